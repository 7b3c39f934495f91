// The ways the engagement-controlled planner moves the tool between the
// places its parts ask for; not installed.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/AdaptiveRouteSearch.h"
#include "Platform/Engines/AdaptiveToolWays.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/RasterGrid.h"

#include <vector>

namespace engine2d {
namespace adaptive {

// The ways themselves (ToolWays): straight links and routes through cut
// area (the route search is its own), light cuts where every way cuts,
// and drops from above. It reads the removal state and adds its links,
// cuts and drops through the links.
class Ways final : public ToolWays {
public:
    // With the raster's geometry.
    struct Settings : RasterGeometry {
        double r = 0;          // the tool radius
        double s = 0;          // the stepover
        double linkSlack = 0;  // slivers thinner than this do not stop a link
        double fineSlack = 0;  // the slack that keeps links to the cusps between passes
    };

    Ways() = default;
    // All of it outlives this.
    Ways(AdaptiveJob const& job, IntScale const& scale, RemovalState& removal, LinkPlanner& links, Settings const& s)
        : m_job(&job), m_scale(scale), m_grid(s), m_removal(&removal), m_links(&links),
          m_routes(removal, s.r), m_set(s)
    {
    }

    // To q at the cutting level: straight or along a route through cut
    // area; else from above when q's tool disc holds no uncut stock.
    // False (nothing added) when neither is possible.
    bool goTo(P2 const& q) override;

    // To q through cut area only; false (and nothing added) without a way.
    // local: routes are searched only about the two ends. straightCut:
    // where every way cuts, the straight one is tried first as a light cut.
    bool linkTo(P2 const& q, bool local = false, bool straightCut = false);

    // goTo, but from above rather than by a route far longer than the way.
    bool goToOrDrop(P2 const& q) override;

    // The length of the way from a to b through cut area (straight where
    // none is found).
    double tripLength(P2 const& a, P2 const& b);

    // The place nearest to p (within reach of it) where the tool disc holds
    // no stock and the centre is in the area.
    // inLine: a straight cut from there to p stays in the area (or in `area`).
    bool clearBeside(P2 const& p, P2* q, bool inLine = false, IPaths const* area = nullptr) const override;

private:
    // A route of free cells (tool disc without stock, centre inside the
    // area) from a to b, shortened to straight links (m_routes, with the
    // slack and the checks the links take now).
    bool findRoute(P2 const& a, P2 const& b, std::vector<P2>* route, bool local = false);

    // Exactly (not on the raster): the segment a-b stays in the centre area.
    bool segmentInCentre(P2 const& a, P2 const& b) const;

    AdaptiveJob const* m_job = nullptr;
    IntScale m_scale{1.0};
    RasterGrid m_grid{0, 0, 1, 0, 0};
    RemovalState* m_removal = nullptr;
    LinkPlanner* m_links = nullptr;
    RouteSearch m_routes;
    Settings m_set;
    bool m_strict = false;  // routes cut nothing
};

}  // namespace adaptive
}  // namespace engine2d
