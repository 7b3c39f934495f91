// The narrow passages of the engagement-controlled planner cut as slots:
// each passage along its outline from the nearest clear place, a dead end
// from its mouth once the paths have opened it. It owns the passages found
// (NarrowPassages) and the dead ends slotted so far, which the channels add
// to and the wall pass crosses; it reads the removal state, adds its slots
// through the links and asks the planner only for ways. Not installed.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptiveNarrowPassages.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/AdaptiveToolWays.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/RasterGrid.h"

#include <vector>

namespace engine2d {
namespace adaptive {

class PassageSlots {
public:
    // What the slots need of the planner: ways for the tool only.
    class Moves : public ToolWays {
    protected:
        ~Moves() = default;
    };

    // With the raster's geometry.
    struct Settings : RasterGeometry {
        double r = 0;       // the tool radius
        double s = 0;       // the stepover
        double delta = 0;   // how far the narrow passages lie from the wide parts
        double arcTol = 1;  // offsets' arc tolerance, in integer units
    };

    PassageSlots() = default;
    // arena: the job's threads, or null. All of it outlives this.
    PassageSlots(AdaptiveJob const& job, IntScale const& scale, RemovalState& removal, LinkPlanner& links,
                 tbb::task_arena* arena, Moves& moves, Settings const& s)
        : m_job(&job), m_scale(scale), m_grid(s), m_removal(&removal), m_links(&links),
          m_arena(arena), m_moves(&moves), m_set(s)
    {
    }

    // The passages, and the dead ends cut as slots so far.
    NarrowPassages& narrow() { return m_narrow; }
    IPaths& slottedEnds() { return m_slottedEnds; }

    // The parts of the centre area narrower than a stepover, found in the
    // area the paths may use (allowed).
    void find(IPaths const& allowed);

    // Parts of the centre area narrower than a stepover: the tool can only
    // enter them full width. Each is cut along its outline as a slot, from
    // the nearest place of the cleared area.
    // deadEndsLeft: the slots of the dead ends no clear place gave an
    // entry to.
    void cut(IPaths const& allowed, std::vector<std::vector<P2>>* deadEndsLeft = nullptr);

    // The dead ends whose mouths the paths have just opened, cut as slots
    // from there.
    void slotPassedEnds();

    // A dead end's slot (slotRound) from its mouth; false (and nothing
    // added) when it is empty or no clear place beside the mouth serves.
    bool slotDeadEnd(std::vector<P2> slot);

    // Whether the tool anywhere in the area reaches stock not yet cut.
    bool stockInReach(IPaths const& area) const;

private:
    // The stock the tool reaches from the area, and whether any of it is
    // left: stockInReach in two parts.
    IPaths stockReach(IPaths const& area) const;
    bool stockLeftIn(IPaths const& reach) const;

    AdaptiveJob const* m_job = nullptr;
    IntScale m_scale{1.0};
    RasterGrid m_grid{0, 0, 1, 0, 0};
    RemovalState* m_removal = nullptr;
    LinkPlanner* m_links = nullptr;
    tbb::task_arena* m_arena = nullptr;
    Moves* m_moves = nullptr;
    Settings m_set;
    NarrowPassages m_narrow;
    IPaths m_slottedEnds;  // dead ends cut as slots so far
};

}  // namespace adaptive
}  // namespace engine2d
