// The wall pass of the engagement-controlled planner: the tool along the
// outline of the centre area (or along a lap that far in from it), checked
// in short steps; where a step would load the tool too much, the planner's
// paths take the excess first, and what stays heavy is cut as a slot. It
// reads and cuts the removal state, adds its sections through the links,
// and asks the planner for everything else through Moves. It keeps the
// stretches no way led to. Not installed.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/AdaptiveToolWays.h"
#include "Platform/Engines/Engine2dTypes.h"

#include <functional>
#include <utility>
#include <vector>

namespace engine2d {
namespace adaptive {

class WallPass {
public:
    // What the pass needs of the planner: ways for the tool, and paths and
    // slots for what the pass itself cannot take.
    class Moves : public ToolWays {
    public:
        // The length of the way from a to b through cut area.
        virtual double tripLength(P2 const& a, P2 const& b) = 0;
        // Engagement-controlled paths for the stock about q; enough: after
        // a path that took stock, whether the rest may be left.
        virtual bool clearNear(P2 const& q, double radius, std::function<bool()> const& enough) = 0;
        // The dead ends whose mouths the tool has just opened, slotted.
        virtual void slotPassedEnds() = 0;

    protected:
        ~Moves() = default;
    };

    struct Settings {
        double r = 0;        // the tool radius
        double h = 1;        // the raster cell
        double stepMin = 0;  // the paths' shortest step
        double goal = 0;     // a straight cut's engagement at the stepover
        double aim = 0;      // the load the paths hold
        double skip = 0;     // a step loading the tool beyond this is slotted
        double s = 0;        // the stepover
        double delta = 0;    // how far the narrow passages lie from the wide parts
        double arcTol = 1;   // offsets' arc tolerance, in integer units
    };

    WallPass() = default;
    // slottedEnds: the dead ends cut as slots so far (the pass crosses
    // their mouths); all of it outlives the pass.
    WallPass(AdaptiveJob const& job, IntScale const& scale, RemovalState& removal, LinkPlanner& links,
             IPaths const& slottedEnds, Moves& moves, Settings const& s)
        : m_job(&job), m_scale(scale), m_removal(&removal), m_links(&links), m_slottedEnds(&slottedEnds),
          m_moves(&moves), m_set(s)
    {
    }

    // The pass along the walls: the outline of the centre area (with open
    // stock only where it follows a part wall), entered on a slant from
    // the nearest clear place. inset > 0: a lap that far from the walls,
    // lap its area (the centre area less that band; unused with partial
    // stock).
    void run(double inset = 0, IPaths const* lap = nullptr);

    // The pass from the current position along pts, checked in short
    // steps: where a step would load the tool beyond a straight cut at the
    // stepover (a corner, stock the paths gave up), the pass takes it
    // itself, or where laps ring an island or the job says so
    // (lapsRingAnIsland, AdaptiveJob::lapPaths) paths from there take the
    // excess first and the pass goes on from where it stopped. Where the
    // load stays too high even so (the tip of a passage narrowing to less
    // than the tool, whose stock is only reached head-on), that stretch is
    // cut as a slot. skipAir (the laps): long stretches that meet no stock
    // are linked over. step:
    // the length of the steps checked (0: half the paths' shortest).
    void walk(std::vector<P2> const& pts, bool skipAir = false, double step = 0);

    // Open stretches of a ring clipped by a band turned so that area lies
    // on their cutting side, and those that meet end to start joined.
    void orderOpen(IPaths const& area, std::vector<std::vector<P2>>* pieces, std::vector<char>* closed) const;

    // The piece not done yet whose start lies nearest by `away` (a closed
    // ring may start at any vertex, an open stretch only at its first):
    // the piece, and the vertex to start at.
    static std::pair<std::size_t, std::size_t> nearestStart(std::vector<std::vector<P2>> const& pieces,
                                                            std::vector<char> const& closed,
                                                            std::vector<char> const& done,
                                                            std::function<double(P2 const&)> const& away);

    // Stretches of the wall pass no way led to, left to the caller.
    std::vector<std::vector<P2>> const& left() const { return m_left; }
    // Whether the laps ring an island (the band leaves the paths a ring):
    // then they send paths to the heavy stock they meet, else they take it
    // themselves unless the job says otherwise (AdaptiveJob::lapPaths).
    void lapsRingAnIsland(bool ring) { m_ringBand = ring; }
    // A lap took heavy stock itself.
    bool lapsTook() const { return m_lapsTook; }

private:
    // A closed ring whose start the tool cannot reach turned to start at
    // its nearest point that lies clear, the tool gone there (from above
    // where the way round is long); false (and nothing added) when none
    // does.
    bool startClear(std::vector<P2>* ring);
    // A lap whose start has no clear place beside it turned to start at
    // its nearest point that has one (q); false when none has.
    bool turnToClearBeside(std::vector<P2>* ring, P2* q);
    // A closed ring (its last point repeating the first) turned to start
    // at its point nearest the tool, after the first, that serves; false
    // (the ring as it was) when none does.
    bool turnToNearest(std::vector<P2>* ring, std::function<bool(P2 const&)> const& serves) const;
    // The dead ends cut as slots already: the slot went round their walls,
    // so the pass crosses their mouths instead of walking them again.
    void acrossSlottedEnds(std::vector<P2>* ring) const;
    // Exactly (not on the raster): the segment a-b stays in the centre area.
    bool inCentre(P2 const& a, P2 const& b) const;

    AdaptiveJob const* m_job = nullptr;
    IntScale m_scale{1.0};
    RemovalState* m_removal = nullptr;
    LinkPlanner* m_links = nullptr;
    IPaths const* m_slottedEnds = nullptr;
    Moves* m_moves = nullptr;
    Settings m_set;
    std::vector<std::vector<P2>> m_left;
    bool m_ringBand = false;
    bool m_lapsTook = false;
};

}  // namespace adaptive
}  // namespace engine2d
