// What the view's picking makes of the drawer's hits, without GL: which
// components count, how they are keyed (a face mesh by its solid in body
// selection), and the order a click or Tab steps through them. The view
// draws the pick and hands the hits here.
#pragma once

#include "Client/HostApi.h"
#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

namespace component {
class ComponentFilter;
class Project;
}  // namespace component

namespace client {

typedef std::vector<std::pair<component::ComponentId, float>> PickHits;

// Ranks of a point pick's candidates: chains first, translucent last.
enum PickRank { rankCurveChain = 0, rankOther = 1, rankTranslucent = 2 };

// The candidates under a point, in the order a click takes them: by rank,
// then depth key (nearer first), then key. snapType is the view's snap-type
// word (1 faces, 2 bodies). In body selection a picked solid is returned as
// the surface ids of all its faces. Hits of the project component, of
// missing components, of components the filter rejects or without a
// pickable node for the viewer are left out.
CORVANE_HOST_API std::vector<component::ComponentId> rankPointCandidates(
    boost::shared_ptr<component::Project> const& project, PickHits const& hits,
    component::ComponentFilter const* filter, component::ComponentId viewerId, int snapType);

// The components inside a window rectangle: the same tests, ascending ids,
// selection mode and depth not used.
CORVANE_HOST_API std::vector<component::ComponentId> windowCandidates(
    boost::shared_ptr<component::Project> const& project, PickHits const& hits,
    component::ComponentFilter const* filter, component::ComponentId viewerId);

// The pick window of a rectangle spanned by two client corners (y down) in
// GL window coordinates (y up): centre and size.
struct PickWindow {
    double x, y, width, height;
};
CORVANE_HOST_API PickWindow windowPickRectangle(int x1, int y1, int x2, int y2, int viewportHeight);

// The toolkit gives the mouse in logical pixels; the GL viewport, the pick
// windows and the overlay count the framebuffer's, contentScale of them to
// a logical one (2 under GDK_SCALE=2).
struct ViewportPoint {
    int x, y;
};
CORVANE_HOST_API ViewportPoint toViewportPixels(int x, int y, double contentScale);
// The side of a point pick's window: ten logical pixels.
CORVANE_HOST_API double pointPickSize(double contentScale);

}  // namespace client
