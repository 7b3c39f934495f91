// How the passes get the tool down into uncut stock without a ramp: at a
// pre-drilled hole, from beside open stock, or in cleared stock nearby and
// across. It alone asks the job's EntryPlanner and tells it which entries
// were cut, for the passes and for the engagement-controlled plans alike.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/EntryPlanner.h"
#include "Platform/Engines/PocketAreas.h"
#include "Platform/Engines/PocketCuts.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/PocketRegion.h"

#include <memory>
#include <vector>

namespace engine2d {
namespace pocket {

class ContourEntries {
public:
    ContourEntries(PocketParams const& p, IntScale const& scale, PocketRegion const& region, CentreArea& area,
                   LevelCuts& cuts);

    // Before the first level, once the centre area is built.
    void start(double lowestLevel);
    // The job's entries and holes (none before start).
    EntryPlanner const* planner() const { return m_entries.get(); }

    Entry plan(EntryRequest const& request) { return m_entries->plan(request); }
    void noteUnused(P2 const& point, int reason) { m_entries->noteUnused(point, reason); }
    double helixRadius(double clearance) const { return m_entries->helixRadius(clearance); }
    // The point deepest inside a piece and its depth (real units).
    P2 deepestPoint(IPaths const& piece, double* depth) const { return m_entries->deepestPoint(piece, depth); }

    // Entries go straight down: at pre-drilled holes, or beside stock open
    // to the outside.
    bool straightEntries() const;

    // Down at a straight entry and on to target at z.
    void enterAt(Entry const& e, P2 const& target, double zAbove, double z);

    // The next step down of the same entry: back along the cut in (cleared
    // at zAbove), down at the entry point, and in again.
    void reenter(Entry const& e, P2 const& target, double zAbove, double z);

    // Gets the tool down to contour[0] at zCut without a ramp: into cleared
    // stock nearby and across, or at an entry of the planner (the contour
    // may be rotated). False when a ramp is left (or the target's disc is
    // already clear, so a plain plunge does).
    bool enterNear(std::vector<P2>& contour, double zCut, double zTop);

    // A pre-drilled hole for the piece of an engagement-controlled plan.
    bool holeFor(IPaths const& piece, P2 const& deepest, double depth, P2* hole, double* clear, int* id);
    // That plan's hole entry (id from holeFor) cut at z, or its helix cut
    // where no hole served.
    void usedKept(int id, double z) { m_entries->usedKept(id, z); }
    void helixCut(P2 const& centre) { m_entries->helixCut(centre); }

private:
    // A tool position near target whose disc lies in cleared stock and from
    // which a straight cut reaches target inside the centre area.
    bool clearedSpotNear(P2 const& target, P2* spot) const;

    PocketParams const& m_p;
    IntScale m_scale;
    PocketRegion const& m_region;
    CentreArea& m_area;
    // The level's, from LevelCuts: the entries' cuts go through it, which
    // clears what they sweep; the re-entries down the same hole only move.
    ToolMoves& m_out;
    ClearedArea const& m_cleared;
    StockRaster const& m_raster;
    LevelCuts& m_cuts;
    double m_arcTol = 1, m_r = 0;
    std::unique_ptr<EntryPlanner> m_entries;
};

}  // namespace pocket
}  // namespace engine2d
