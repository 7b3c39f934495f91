// The engagement-controlled plans cut at a level: a root's plan (see
// RootPlans) written section by section, the passes' arc fits made side by
// side first on more threads, and what the plan reached taken off the
// level's stock.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/MoveWriter.h"
#include "Platform/Engines/PocketAreas.h"
#include "Platform/Engines/PocketCuts.h"
#include "Platform/Engines/PocketEntries.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/PocketRootPlans.h"

#include <functional>
#include <vector>

namespace engine2d {
namespace pocket {

class PlanSections {
public:
    PlanSections(PocketParams const& p, CentreArea& area, RootPlans& plans, LevelCuts& cuts, ContourEntries& entries,
                 std::function<void()> checkCancel);

    // Cuts the root's plan at z (zTop: the floor above); false when it has none.
    bool clearAdaptive(int rootId, double z, double zTop);

private:
    void cutSection(AdaptiveSection const& s);
    // A cut or wall pass with stretches through air, those at the high feed.
    void airPolyline(AdaptiveSection const& s, double z);

    PocketParams const& m_p;
    CentreArea& m_area;
    RootPlans& m_plans;
    LevelCuts& m_cuts;
    // The level's, from m_cuts.
    ToolMoves& m_out;
    ClearedArea& m_cleared;
    StockRaster& m_raster;
    ContourEntries& m_entries;
    std::function<void()> m_checkCancel;
    double m_arcTol = 1, m_r = 0;
    double m_z = 0, m_zTop = 0;
    // The fit of the pass being written, when made ahead (see clearAdaptive).
    std::vector<MoveWriter::Piece> const* m_passFit = nullptr;
};

}  // namespace pocket
}  // namespace engine2d
