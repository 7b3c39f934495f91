#include "Platform/Engines/PocketSections.h"

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Parallel.h"

#include <algorithm>

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

PlanSections::PlanSections(PocketParams const& p, CentreArea& area, RootPlans& plans, LevelCuts& cuts,
                           ContourEntries& entries, std::function<void()> checkCancel)
    : m_p(p), m_area(area), m_plans(plans), m_cuts(cuts), m_out(cuts.out()),
      m_cleared(cuts.cleared()), m_raster(cuts.raster()), m_entries(entries), m_checkCancel(std::move(checkCancel)),
      m_arcTol(cuts.arcTol()), m_r(cuts.toolRadius())
{
}

bool PlanSections::clearAdaptive(int rootId, double z, double zTop)
{
    m_z = z;
    m_zTop = zTop;
    int key;
    IPaths centre;
    if (!m_plans.planKey(rootId, &key, &centre))
        return false;
    if (m_plans.pieceCutAt(key, m_z))
        return true;
    AdaptivePlan const& plan = m_plans.plan(key, centre);
    if (!plan.ok)
        return false;
    // The passes' arc fits are geometry alone: on more threads they are
    // made side by side first.
    std::size_t const n = plan.sections.size();
    std::vector<std::vector<MoveWriter::Piece>> fits;
    std::vector<char> fitted;
    if (m_p.threads > 1 && n > 1) {
        fits.resize(n);
        fitted.assign(n, 0);
        runIndexed(n, m_p.threads, [&](std::size_t i) {
            AdaptiveSection const& s = plan.sections[i];
            if (s.kind != AdaptiveSection::Cut && s.kind != AdaptiveSection::Wall)
                return;
            std::vector<P2> middle = ToolMoves::edgedMiddle(s.pts);
            if (!middle.empty()) {
                fits[i] = m_out.fitPolyline(middle);
                fitted[i] = 1;
            }
        });
    }
    for (std::size_t i = 0; i < n; ++i) {
        m_passFit = !fitted.empty() && fitted[i] ? &fits[i] : nullptr;
        cutSection(plan.sections[i]);
    }
    m_passFit = nullptr;
    m_plans.pieceCut(key, m_z);

    // What the plan reached is cut, but for what it left: links and
    // plunges of other roots and levels rely on it.
    IPaths reach = clipPolygons(offsetPolygons(centre, m_r, m_arcTol), m_area.stock(), ctIntersection);
    if (!plan.left.empty())
        reach = clipPolygons(reach, plan.left, ctDifference);
    m_raster.cutArea(reach);
    m_cleared.add(reach);
    return true;
}

}  // namespace pocket
}  // namespace engine2d
