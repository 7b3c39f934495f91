// Channels and slots of the engagement-controlled planner: a piece of the
// area narrower than a tool diameter slotted along its centre line and
// lapped out to its walls, a channel about as wide all along cut in one row
// of loops, and the narrow stretches between islands and walls slotted
// before the laps. It reads and cuts the removal state, adds its sections
// through the links, marks the narrow passages it slots on the way, enters
// pieces with the entries, and asks the planner for ways and laps through
// Moves. It keeps only whether a channel was cut in loops. Not installed.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveEntries.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptiveNarrowPassages.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/AdaptiveToolWays.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/RasterGrid.h"

#include <cstdint>
#include <vector>

namespace engine2d {
namespace adaptive {

class ChannelCuts {
public:
    // What the channels need of the planner: ways for the tool and the
    // laps along the walls.
    class Moves : public ToolWays {
    public:
        // Whether the tool anywhere in the area reaches stock not yet cut.
        virtual bool stockInReach(IPaths const& area) const = 0;
        // A piece narrower than a tool diameter all along.
        virtual bool narrowerThanTool(IPaths const& piece) const = 0;
        // The band along the part walls has laps of its own.
        virtual bool wallBand() const = 0;
        // The centre area farther than band from the part walls, its parts
        // that meet piece.
        virtual IPaths awayFromWallsAbout(IPaths const& piece, double band) const = 0;
        // A lap of the wall pass inset from the walls, along lap (its area).
        virtual void finishWalls(double inset, IPaths const* lap) = 0;

    protected:
        ~Moves() = default;
    };

    // With the raster's geometry.
    struct Settings : RasterGeometry {
        double r = 0;          // the tool radius
        double s = 0;          // the stepover
        double goal = 0;       // a straight cut's engagement at the stepover
        double minRadius = 0;  // the tightest turn of a path
        double delta = 0;      // how far the narrow passages lie from the wide parts
        double pitch = 0;      // between laps
        double arcTol = 1;     // offsets' arc tolerance, in integer units
        bool closedPocket = false;  // no open or partial stock, part walls all round
    };

    ChannelCuts() = default;
    // slottedEnds: the dead ends cut as slots so far, added to as the
    // slots pass them. All of it outlives this.
    ChannelCuts(AdaptiveJob const& job, IntScale const& scale, RemovalState& removal, LinkPlanner& links,
                NarrowPassages& narrow, IPaths& slottedEnds, Entries& entries, Moves& moves, Settings const& s)
        : m_job(&job), m_scale(scale), m_grid(s), m_removal(&removal), m_links(&links),
          m_narrow(&narrow), m_slottedEnds(&slottedEnds), m_entries(&entries), m_moves(&moves), m_set(s)
    {
    }

    // The centre line of a piece of the area, between its two places
    // farthest apart along it, inside the piece; halfWidth: the centre
    // area's typical half width about it. Empty when there is none.
    std::vector<P2> centreLine(IPaths const& piece, double* halfWidth) const;

    // A piece narrower than a tool diameter cut as a slot along its centre
    // line (with its end faces and the narrow passages beside it), then
    // laps. 0: not such a piece (nothing added); 1: slotted, the wall pass
    // takes the rest; 2: entered, the paths take the rest (no straight way
    // from the entry to the line); -1: no entry.
    int slot(IPaths const& piece);

    // A closed pocket's piece that is a channel up to about two and a half
    // tool diameters wide, about as wide all along: cut as one row of
    // loops along its centre line, the paths to take what they leave.
    // Whether that beats the paths alone shows only in the whole plan
    // (what the paths leave goes to the wall pass and the rest plans): the
    // caller plans both (AdaptivePlan::loopedChannels). 0: no such piece
    // (nothing added); 2: looped, the paths to clear the rest; -1: no
    // entry.
    int loop(IPaths const& piece);
    bool looped() const { return m_looped; }

    // The stretches of the centre area narrower than a tool diameter
    // (channels between islands and walls), as their centre lines.
    std::vector<std::vector<P2>> narrowStretches() const;
    // Those stretches slotted along their centre lines from a clear place
    // at an end, before the laps: the laps then take their sides at their
    // own pitch. The ones with no clear place yet are left in *stretches.
    void slotNarrowStretches(std::vector<std::vector<P2>>* stretches);

private:
    // Entered, then the loops from the entry to either end, each loop's
    // advance held so that its front takes no more than the paths' load.
    // False: no entry.
    bool loopRow(IPaths const& piece, std::vector<P2> const& line, double length);
    // The loops along line from arc length t0 toward t1 (either way).
    void loopAlong(std::vector<P2> const& line, double t0, double t1);
    // The largest rim angle in stock at a point along a loop, against the
    // cuts made so far and the loop's own; once past limit, the first
    // angle found beyond it.
    double loopLoad(std::vector<P2> const& loop, double limit = 1e9) const;

    // The stretch of the polyline between the first points from either
    // end that lie at least depth inside the centre area; empty if none.
    std::vector<P2> onRidge(std::vector<P2> const& line, double depth) const;
    // A slot section of straight lines (no arcs fitted: a slot's ends
    // touch the walls, where a fitted arc would stray toward them).
    void addLineSlot(std::vector<P2> pts);
    // Exactly (not on the raster): the segment a-b stays in the centre area.
    bool inCentre(P2 const& a, P2 const& b) const;
    std::size_t index(int i, int j) const { return std::size_t(j) * m_set.nx + i; }

    AdaptiveJob const* m_job = nullptr;
    IntScale m_scale{1.0};
    RasterGrid m_grid{0, 0, 1, 0, 0};
    RemovalState* m_removal = nullptr;
    LinkPlanner* m_links = nullptr;
    NarrowPassages* m_narrow = nullptr;
    IPaths* m_slottedEnds = nullptr;
    Entries* m_entries = nullptr;
    Moves* m_moves = nullptr;
    Settings m_set;
    bool m_looped = false;  // a channel cut in loops
};

}  // namespace adaptive
}  // namespace engine2d
