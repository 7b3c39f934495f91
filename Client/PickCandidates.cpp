/*
 * Turns the hits of one drawn pick into ordered component ids, and mouse positions into the pixels
 * that pick is drawn in. Point and window picks share one test for what may be picked. A point
 * pick then merges the meshes of a solid, sorts what is left and expands solids into surface ids;
 * a window pick just sorts and drops duplicates. No state is kept between calls.
 */
#include "Client/PickCandidates.h"

#include "Common/Util/ParamNames.h"
#include "Component/Component.h"
#include "Component/ComponentFilter.h"
#include "Component/CurveChainComponent.h"
#include "Component/FaceComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"

#include <boost/pointer_cast.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace client {

namespace {

using component::ComponentId;

// The project component is never a candidate; a hit must name a component
// the filter takes and that has a pickable node in this viewer.
bool pickable(boost::shared_ptr<component::Component> const& c, component::ComponentFilter const* filter,
              ComponentId viewerId)
{
    // A null component is rejected before the filter or its node is asked; a null filter accepts
    // everything.
    if (!c || (filter && !filter->matches(c)))
        return false;
    boost::shared_ptr<graphics::GNode> node = c->getGNode(viewerId);
    return node && !(node->m_flags & graphics::NotPickable);
}

// Translucency is tested first, so a translucent curve chain ranks last, not first. c must not be
// null; pickable has made sure of that.
int rankOf(boost::shared_ptr<component::Component> const& c)
{
    int translucent = 0;
    if (c->getParams().getParam<int>(util::paramNames::Translucent, &translucent) && translucent != 0)
        return rankTranslucent;
    if (boost::dynamic_pointer_cast<component::CurveChainComponent>(c))
        return rankCurveChain;
    return rankOther;
}

struct Candidate {
    ComponentId key;
    int rank;
    float depth;
};

}  // namespace

std::vector<ComponentId> rankPointCandidates(boost::shared_ptr<component::Project> const& project,
                                             PickHits const& hits, component::ComponentFilter const* filter,
                                             ComponentId viewerId, int snapType)
{
    std::vector<ComponentId> list;
    if (!project)
        return list;
    bool const faces = (snapType & 1) != 0;
    bool const bodies = (snapType & 2) != 0;
    ComponentId const projectId = project->getProjectComponentId();
    std::vector<Candidate> candidates;
    for (auto const& hit : hits) {
        if (hit.first == projectId)
            continue;
        boost::shared_ptr<component::Component> c = project->getComponent(hit.first);
        ComponentId key = hit.first;
        // The snap type matters to meshes only: with 0 they are dropped while curve chains still
        // count, and with 3 the bodies bit decides the key.
        if (auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(c)) {
            if (!faces && !bodies)
                continue;
            if (bodies) {
                ComponentId shell = mesh->getShellId();
                // -1 marks a mesh without a solid; it stays a candidate under its own id.
                if (shell != -1)
                    key = shell;
            }
        }
        auto same = std::find_if(candidates.begin(), candidates.end(),
                                 [key](Candidate const& k) { return k.key == key; });
        if (same != candidates.end()) {
            // Two meshes of one solid: the solid is as far as its farther hit.
            same->depth = std::max(same->depth, hit.second);
            continue;
        }
        // The filter judges the component that was hit, so in body selection it sees the mesh and
        // not the solid.
        if (!pickable(c, filter, viewerId))
            continue;
        candidates.push_back(Candidate{key, rankOf(c), hit.second});
    }
    // Rank outweighs depth: an opaque face at 0.9 comes before a translucent one at 0.1. The key
    // settles equal depths, so the order does not hang on the order of the hits.
    std::sort(candidates.begin(), candidates.end(), [](Candidate const& a, Candidate const& b) {
        return std::tie(a.rank, a.depth, a.key) < std::tie(b.rank, b.depth, b.key);
    });
    for (Candidate const& k : candidates) {
        auto shell = bodies ? boost::dynamic_pointer_cast<component::ShellComponent>(project->getComponent(k.key))
                            : boost::shared_ptr<component::ShellComponent>();
        // Outside body selection, or for a key that is no solid, the id goes out as it is.
        if (!shell) {
            list.push_back(k.key);
            continue;
        }
        // A solid stands for every face mesh it has.
        for (ComponentId faceId : shell->getFaceIds()) {
            auto face = boost::dynamic_pointer_cast<component::FaceComponent>(project->getComponent(faceId));
            if (face && face->getSurfaceId() != -1)
                list.push_back(face->getSurfaceId());
        }
    }
    return list;
}

std::vector<ComponentId> windowCandidates(boost::shared_ptr<component::Project> const& project, PickHits const& hits,
                                          component::ComponentFilter const* filter, ComponentId viewerId)
{
    std::vector<ComponentId> list;
    if (!project)
        return list;
    ComponentId const projectId = project->getProjectComponentId();
    for (auto const& hit : hits)
        if (hit.first != projectId && pickable(project->getComponent(hit.first), filter, viewerId))
            list.push_back(hit.first);
    // unique removes only neighbouring duplicates, so the sort must come first.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// The centre is cut to whole pixels and y is flipped: corners (10, 20) and (31, 60) in a viewport
// 600 high give centre (20, 560) and size 21 x 40. The corners may come in any order.
PickWindow windowPickRectangle(int x1, int y1, int x2, int y2, int viewportHeight)
{
    PickWindow w;
    w.x = double(int((x1 + x2) / 2.0));
    w.y = double(viewportHeight - int((y1 + y2) / 2.0));
    w.width = std::abs(x2 - x1);
    w.height = std::abs(y2 - y1);
    return w;
}

// Rounds to the nearest pixel, halves away from zero: 101 at scale 1.5 is 151.5 and becomes 152. A
// scale that is not positive counts as 1.
ViewportPoint toViewportPixels(int x, int y, double contentScale)
{
    double const k = contentScale > 0 ? contentScale : 1.0;
    return ViewportPoint{int(std::lround(x * k)), int(std::lround(y * k))};
}

double pointPickSize(double contentScale) { return 10.0 * (contentScale > 0 ? contentScale : 1.0); }

}  // namespace client
