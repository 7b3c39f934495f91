/*
 * Draws an ordered chain of curves as one group node and keeps its settings undoable. Both public
 * builders end in buildGNode, which clones and recolours the members' nodes, joins touching dashed
 * ones into runs and adds direction cones from buildEndCone. The setters and ForWrite accessors
 * call preTouch before the change, so the snapshot holds the old state. After a commit, accept
 * either asks for deletion or drops the nodes, and the next build reads the members afresh.
 */
#include "Component/CurveChainComponent.h"

#include "Common/Util/Assert.h"
#include "Common/Util/MathConstants.h"
#include "Common/Util/ParamNames.h"
#include "Component/CurveComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "GeomImpl/TriMesh.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace component {

namespace {

const int chainColor = 0xFFFF00;
const int startConeColor = 0x00FF00;
const int endConeColor = 0xFF0000;
// Dashed members whose ends lie closer than this are one polyline.
const double joinDistance = 1e-5;

geom::VecNd<3> normalised(geom::VecNd<3> const& v)
{
    // A zero vector gives a default-constructed one instead of a division by zero, as when a
    // curve's derivative vanishes at its end.
    double length = v.length();
    return length > 0 ? v * (1.0 / length) : geom::VecNd<3>();
}

// Joins the points of a dashed member into the open run when an end of one
// touches an end of the other; false when they do not touch.
bool joinIntoRun(std::vector<geom::PointNd<3>>& run, std::vector<geom::PointNd<3>> const& next)
{
    // Both lists must hold points, since front and back are read at once; buildGNode leaves empty
    // polylines out. The new points are reversed when like ends meet: a run A, B and a next C, B
    // give A, B, B, C. The shared point stays in twice.
    if (geom::distance(run.back(), next.front()) < joinDistance)
        run.insert(run.end(), next.begin(), next.end());
    else if (geom::distance(run.back(), next.back()) < joinDistance)
        run.insert(run.end(), next.rbegin(), next.rend());
    else if (geom::distance(run.front(), next.front()) < joinDistance)
        run.insert(run.begin(), next.rbegin(), next.rend());
    else if (geom::distance(run.front(), next.back()) < joinDistance)
        run.insert(run.begin(), next.begin(), next.end());
    else
        return false;
    return true;
}

}  // namespace

CurveChainComponent::CurveChainComponent() : m_isClosed(true), m_chainTol(0.001) {}

CurveChainComponent::CurveChainComponent(CurveChainComponent const& other)
    : Component(other),
      m_curveIds(other.m_curveIds),
      m_flags(other.m_flags),
      m_isClosed(other.m_isClosed),
      m_name(other.m_name),
      m_chainTol(other.m_chainTol)
{
}

CurveChainComponent& CurveChainComponent::operator=(CurveChainComponent const& other)
{
    Component::operator=(other);
    m_curveIds = other.m_curveIds;
    m_flags = other.m_flags;
    m_isClosed = other.m_isClosed;
    m_name = other.m_name;
    m_chainTol = other.m_chainTol;
    return *this;
}

CurveChainComponent::~CurveChainComponent() = default;

void CurveChainComponent::setName(std::string const& name)
{
    preTouch();
    m_name = name;
}

void CurveChainComponent::setClosed(bool closed)
{
    preTouch();
    m_isClosed = closed;
}

void CurveChainComponent::setChainTol(double tol)
{
    preTouch();
    m_chainTol = tol;
}

std::vector<ComponentId>& CurveChainComponent::getCurveIdsForWrite()
{
    // The snapshot is taken once, at the call. A reference kept into a later transaction would
    // change the list without one.
    preTouch();
    return m_curveIds;
}

std::vector<int>& CurveChainComponent::getFlagsForWrite()
{
    preTouch();
    return m_flags;
}

void CurveChainComponent::getParents(std::set<ComponentId>* parents) const
{
    parents->insert(m_curveIds.begin(), m_curveIds.end());
}

int CurveChainComponent::accept(std::set<ComponentId> const&, std::set<ComponentId> const& deletedIds, int)
{
    std::vector<ComponentId> members(m_curveIds);
    // set_intersection needs sorted ranges, but m_curveIds must keep its chain order, so a copy is
    // sorted. With members 7, 3, 5 and 5 deleted, the intersection is 5 and the answer is 2.
    std::sort(members.begin(), members.end());
    std::vector<ComponentId> deletedMembers;
    std::set_intersection(members.begin(), members.end(), deletedIds.begin(), deletedIds.end(),
                          std::back_inserter(deletedMembers));
    if (!deletedMembers.empty())
        return 2;
    // Rebuilt from the members' current nodes at the next drawing.
    clearGNodes();
    // A changed curve alters only the drawing, as the chain stores nothing of it but the
    // identifier, so the chain does not report itself as modified.
    return 0;
}

int CurveChainComponent::flagOf(std::size_t member) const
{
    return member < m_flags.size() ? m_flags[member] : 0;
}

void CurveChainComponent::buildModelGNode()
{
    int hidden = 0;
    getParams().getParam<int>(util::paramNames::Hidden, &hidden);
    buildGNode(hidden != 0);
}

void CurveChainComponent::buildShownModelGNode()
{
    buildGNode(false);
    // setModelGNode sets the hidden bit again from the parameter, so the bit is cleared after the
    // build. Only the node changes; the parameter stays and no snapshot is taken.
    setDisplayFlags(getDisplayFlags() & ~graphics::Hidden);
}

void CurveChainComponent::buildGNode(bool hidden)
{
    boost::shared_ptr<graphics::GNodeVec> group = boost::make_shared<graphics::GNodeVec>();
    group->m_id = getId();
    // A hidden chain still gets a group, though an empty one, so that a model node exists to carry
    // the identifier and display flags.
    if (hidden) {
        setModelGNode(group);
        return;
    }

    boost::shared_ptr<Project> project = getProject();
    KRX_ASSERT(project);

    boost::shared_ptr<graphics::GPolyline> run;
    for (std::size_t j = 0; j < m_curveIds.size(); ++j) {
        boost::shared_ptr<Component> member = project->getComponent(m_curveIds[j]);
        if (!member)
            continue;
        boost::shared_ptr<graphics::GNode> node = member->getModelGNode();
        // A member not drawn yet gets its node built here, so the chain does not depend on the
        // order in which components are drawn.
        if (!node) {
            member->buildModelGNode();
            node = member->getModelGNode();
        }
        if (!node)
            continue;

        // The member's own node stays as it is; a hidden member curve still
        // shows in its chain.
        boost::shared_ptr<graphics::GNode> clone = node->clone();
        clone->m_flags = graphics::Thick;
        clone->m_id = getId();
        clone->m_params.setParam(util::paramNames::DisplayColor, chainColor);
        if (!(flagOf(j) & DashedJoined)) {
            group->m_children.push_back(clone);
            continue;
        }

        clone->m_params.setParam(util::paramNames::CurveType, 1);
        boost::shared_ptr<graphics::GPolyline> polyline = boost::dynamic_pointer_cast<graphics::GPolyline>(clone);
        // Only polylines with points can be joined; anything else would draw
        // nothing as a dashed run.
        if (!polyline || polyline->m_points.empty())
            continue;
        // The run stays open across undashed members, so dashed members on either side of one can
        // still join. Only the latest run is tried; a finished one is not looked at again.
        if (!run) {
            run = polyline;
        } else if (!joinIntoRun(run->m_points, polyline->m_points)) {
            group->m_children.push_back(run);
            run = polyline;
        }
    }
    if (run)
        group->m_children.push_back(run);

    if (!m_curveIds.empty()) {
        if (boost::shared_ptr<graphics::GMesh> cone = buildEndCone(0, true))
            group->m_children.push_back(cone);
    }
    if (m_curveIds.size() >= 2 && !m_isClosed) {
        if (boost::shared_ptr<graphics::GMesh> cone = buildEndCone(m_curveIds.size() - 1, false))
            group->m_children.push_back(cone);
    }

    group->m_flags = graphics::Thick;
    setModelGNode(group);
}

boost::shared_ptr<graphics::GMesh> CurveChainComponent::buildEndCone(std::size_t member, bool atStart) const
{
    boost::shared_ptr<CurveComponent> curve =
        boost::dynamic_pointer_cast<CurveComponent>(getProject()->getComponent(m_curveIds[member]));
    // A member that is gone, is not a CurveComponent or has no curve gets no cone; the caller
    // tests for the empty pointer.
    if (!curve || !curve->getCurve())
        return boost::shared_ptr<graphics::GMesh>();
    bool reversed = (flagOf(member) & Reversed) != 0;
    // A forward member starts at parameter 0, a reversed one at 1: for the start of a reversed
    // member, true != true is false, so t is 1.0. The derivative points towards rising parameters,
    // so it is negated below to follow the chain.
    double t = atStart != reversed ? 0.0 : 1.0;
    geom::PointNd<3> point;
    std::vector<geom::VecNd<3>> derivs(1);
    curve->getCurve()->evaluate(t, point, 1, &derivs);
    geom::VecNd<3> direction = normalised(derivs[0]);
    if (reversed)
        direction = -direction;
    boost::shared_ptr<graphics::GMesh> cone = createArrowGNode(point, direction);
    cone->m_id = getId();
    cone->m_params.setParam(util::paramNames::DisplayColor, atStart ? startConeColor : endConeColor);
    return cone;
}

boost::shared_ptr<graphics::GMesh> CurveChainComponent::createArrowGNode(geom::PointNd<3> const& base,
                                                                         geom::VecNd<3> const& direction)
{
    const double length = 0.04;
    const double radius = length * 0.5;
    const int segments = 10;

    geom::VecNd<3> const& d = direction;
    // The cross product with the z axis vanishes when d is parallel to it, so near z the y axis
    // serves instead. For d = (0, 0, 1), u is (1, 0, 0) and v is (0, 1, 0).
    bool nearZ = std::fabs(d[0]) < 1.0 / 64 && std::fabs(d[1]) < 1.0 / 64;
    geom::VecNd<3> u = normalised(geom::cross(nearZ ? geom::VecNd<3>(0, 1, 0) : geom::VecNd<3>(0, 0, 1), d));
    geom::VecNd<3> v = normalised(geom::cross(d, u));

    boost::shared_ptr<graphics::TriMesh3> mesh = boost::make_shared<graphics::TriMesh3>();
    boost::shared_ptr<graphics::GMesh> node = boost::make_shared<graphics::GMesh>();
    mesh->vertices.push_back(base);
    node->m_normals.push_back(d);
    mesh->vertices.push_back(base + length * d);
    node->m_normals.push_back(d);
    // The ring's last vertex repeats its first, closing the fan.
    for (int i = 0; i <= segments; ++i) {
        double a = i * 2 * util::pi / segments;
        geom::VecNd<3> radial = std::cos(a) * u + std::sin(a) * v;
        mesh->vertices.push_back(base + radius * radial);
        node->m_normals.push_back(radial);
    }
    // From the tip to the ring; the base stays open.
    for (int i = 1; i <= segments; ++i) {
        topo::mesh::TriMeshFacet facet;
        // Vertex 0 is the base, 1 the tip and 2 to 12 the ring. The first facet is 1, 2, 3 and the
        // last, with i = 10, is 1, 11, 12.
        facet.idx[0] = 1;
        facet.idx[1] = i + 1;
        facet.idx[2] = i + 2;
        mesh->faces.push_back(facet);
    }
    node->m_mesh = mesh;
    node->m_flags = graphics::Thick | graphics::ConstantSize;
    return node;
}

}  // namespace component
