// The bands along the walls of the engagement-controlled planner: in a
// closed pocket the paths clear the area a band's width from the part
// walls and laps parallel to them take the band from the inside out, the
// last being the wall pass; a ring about an island too narrow for the
// paths is slotted round; open stock is taken in laps from its edges
// inward. It owns the band's width and what the ring slot left; it walks
// its laps with the wall pass, slots the narrow stretches between them
// with the channels, enters pieces with the entries, and asks the planner
// for the rest through Moves. Not installed.
#pragma once

#include "Platform/Engines/AdaptiveChannels.h"
#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveEntries.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/AdaptiveToolWays.h"
#include "Platform/Engines/AdaptiveWalls.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/RasterGrid.h"

#include <cstdint>
#include <vector>

namespace engine2d {
namespace adaptive {

class WallBands {
public:
    // What the bands need of the planner: ways for the tool, and the wall
    // pass with the start searches reset.
    class Moves : public ToolWays {
    public:
        // A lap of the wall pass inset from the walls, along lap (its area,
        // or null to have it made).
        virtual void finishWalls(double inset, IPaths const* lap) = 0;
        // The start searches begin afresh: no start is known dead.
        virtual void freshStarts() = 0;

    protected:
        ~Moves() = default;
    };

    // With the raster's geometry.
    struct Settings : RasterGeometry {
        double r = 0;          // the tool radius
        double s = 0;          // the stepover
        double delta = 0;      // how far the narrow passages lie from the wide parts
        double minRadius = 0;  // the tightest turn of a path
        double stepMax = 0;    // the paths' longest step
        double arcTol = 1;     // offsets' arc tolerance, in integer units
    };

    WallBands() = default;
    // arena: the job's threads, or null. All of it outlives this.
    WallBands(AdaptiveJob const& job, IntScale const& scale, RemovalState& removal, LinkPlanner& links, WallPass& walls,
              ChannelCuts& channels, Entries& entries, tbb::task_arena* arena, Moves& moves, Settings const& s)
        : m_job(&job), m_scale(scale), m_grid(s), m_removal(&removal), m_links(&links),
          m_walls(&walls), m_channels(&channels), m_entries(&entries), m_arena(arena), m_moves(&moves), m_set(s)
    {
    }

    // The width of the band the laps take (0: none).
    double band() const { return m_band; }
    // Where there is none: the widest band the wall pass alone takes
    // (0: none).
    double edge() const { return m_edge; }
    // The distance between laps.
    double lapPitch() const;

    // The pieces the paths clear: the allowed area less a band along the
    // part walls (band(), 0 when there is none) that the laps take.
    IPaths bandedPieces(IPaths const& allowed);

    // The centre area farther than `band` from the part walls.
    IPaths awayFromWalls(double band) const;
    // Its parts that meet piece: a lap about that piece only.
    IPaths awayFromWallsAbout(IPaths const& piece, double band) const;
    // A closed pocket, cut whole: laps and slots of their own. Over open
    // stock the paths start outside it; rest plans take only leftovers.
    bool closedPocket() const;
    // A piece narrower than a tool diameter all along: paths held to it
    // only nibble about their entry.
    bool narrowerThanTool(IPaths const& piece) const;

    // The laps of the band, from the inside out, up to the wall pass.
    void cutBands();
    // The ring the ring band leaves the paths, narrower than the tool:
    // entered and slotted round along its innermost lap; or a groove too
    // narrow for any band, slotted round its middle and lapped out to its
    // walls. 0: not such a ring, nothing cut; 1: slotted; 2: entered, the
    // paths to clear it.
    int slotRing(IPaths const& piece);

    // Open stock taken in laps from its edges inward, a pitch apart, each
    // round what is left (and the walls inside it): no pass comes back
    // over its own cut. What they leave goes to the paths.
    void cutOpenLaps();

private:
    // The pieces inside the wall pass's own band (edge()), where the
    // pocket is too shallow for laps.
    IPaths edgePieces(IPaths const& allowed);
    // Whether deepestPoint would find the centre area deeper than depth,
    // told by one inset where it is well deeper.
    bool deepEnough(double depth) const;

    // One lap's stretches: rings round the stock k pitches in from the air
    // (and the walls it meets), cut where they leave the centre area.
    // last: there is no such lap.
    struct Lap {
        bool last = true;
        std::vector<std::vector<P2>> pieces;
        std::vector<char> closed;
    };
    Lap lapStretches(IPaths const& solid, IPaths const& holes, int k) const;

    // The laps' stretches in turn, nearest first; closed ones entered on
    // a slant, open ones (that start at a wall) head on.
    void walkLaps(std::vector<std::vector<P2>> const& pieces, std::vector<char> const& closed);

    // Whether the tool anywhere along the polyline may reach stock left
    // (false: surely none).
    bool stockAlong(std::vector<P2> const& pts, bool closed) const;

    // Exactly (not on the raster): the segment a-b stays in the centre area.
    bool inCentre(P2 const& a, P2 const& b) const;

    AdaptiveJob const* m_job = nullptr;
    IntScale m_scale{1.0};
    RasterGrid m_grid{0, 0, 1, 0, 0};
    RemovalState* m_removal = nullptr;
    LinkPlanner* m_links = nullptr;
    WallPass* m_walls = nullptr;
    ChannelCuts* m_channels = nullptr;
    Entries* m_entries = nullptr;
    tbb::task_arena* m_arena = nullptr;
    Moves* m_moves = nullptr;
    Settings m_set;
    double m_band = 0;
    double m_edge = 0;
    bool m_ringBand = false;  // the band leaves the paths a ring about an island
    int m_ringLap = 0;  // the innermost lap when a ring was slotted, else 0
};

}  // namespace adaptive
}  // namespace engine2d
