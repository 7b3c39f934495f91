/*
 * Gives a project coordinate system its placement, its on-screen triad and its entry in the
 * program's lists. The transform is the one source of geometry: getOrigin and getAxis derive
 * points from it, and buildModelGNode turns these into three arrows through addAxisGNodes. Writers
 * go through preTouch first, so the project can snapshot the old state. Changing the transform
 * here does not rebuild the triad.
 */
#include "Component/AxesComponent.h"

#include "Common/Util/MathConstants.h"
#include "Common/Util/ParamNames.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "GeomImpl/TriMesh.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

namespace component {

namespace {

geom::VecNd<3> unitOrZero(geom::VecNd<3> const& v)
{
    // The test keeps a zero-length vector from being divided by its length.
    double length = v.length();
    return length > 0.0 ? v * (1.0 / length) : geom::VecNd<3>();
}

geom::VecNd<3> toVec(geom::PointNd<3> const& p) { return geom::VecNd<3>(p[0], p[1], p[2]); }

boost::shared_ptr<geom::Transform> translation(geom::PointNd<3> const& p)
{
    boost::shared_ptr<geom::Transform> trf = boost::make_shared<geom::Transform>();
    trf->setTranslation(toVec(p));
    return trf;
}

// Both tables are indexed by the axis number that getAxis takes, so their order must stay x, y, z.
const int triadColors[3] = {0xFF0000, 0x00FF00, 0x0000FF};
const char* const triadLabels[3] = {"X", "Y", "Z"};

}  // namespace

void addAxisGNodes(graphics::GNodeVec& parent, geom::PointNd<3> const& start, geom::VecNd<3> const& direction,
                   int color, std::string const& label, int flags)
{
    // Up must not be parallel to direction, or the cross product vanishes and the cone has no
    // radius. For direction (0,0,1) up becomes (0,1,0), which gives u = (1,0,0) and v = (0,1,0).
    const double nearlyVertical = 1.0 / 64.0;
    geom::VecNd<3> up = std::fabs(direction[0]) < nearlyVertical && std::fabs(direction[1]) < nearlyVertical
                            ? geom::VecNd<3>(0, 1, 0)
                            : geom::VecNd<3>(0, 0, 1);
    geom::VecNd<3> u = unitOrZero(geom::cross(up, direction));
    geom::VecNd<3> v = unitOrZero(geom::cross(direction, u));

    boost::shared_ptr<graphics::TriMesh3> mesh = boost::make_shared<graphics::TriMesh3>();
    boost::shared_ptr<graphics::GMesh> cone = boost::make_shared<graphics::GMesh>();
    cone->m_mesh = mesh;
    // Start and tip take vertices 0 and 1, so the ring begins at index 2. Each vertex needs its
    // normal pushed in the same step to keep the two lists parallel.
    mesh->vertices.push_back(start);
    cone->m_normals.push_back(direction);
    mesh->vertices.push_back(start + 0.2 * direction);
    cone->m_normals.push_back(direction);
    const int segments = 10;
    // Runs to segments inclusive: the 11th ring vertex repeats the position of the first, so the
    // last facet closes the cone without wrapping its index.
    for (int i = 0; i <= segments; ++i) {
        double a = i * 2.0 * util::pi / segments;
        geom::VecNd<3> radial = std::cos(a) * u + std::sin(a) * v;
        mesh->vertices.push_back(start + 0.16 * direction + 0.02 * radial);
        cone->m_normals.push_back(radial);
    }
    for (int i = 1; i <= segments; ++i) {
        topo::mesh::TriMeshFacet facet;
        // Each facet joins the tip to two neighbouring ring vertices: i = 1 gives 1, 2, 3 and i =
        // 10 gives 1, 11, 12.
        facet.idx[0] = 1;
        facet.idx[1] = i + 1;
        facet.idx[2] = i + 2;
        mesh->faces.push_back(facet);
    }
    cone->m_flags = flags;
    cone->m_params.setParam("Color", color);

    boost::shared_ptr<graphics::GPolyline> shaft = boost::make_shared<graphics::GPolyline>();
    shaft->m_points.push_back(start);
    // Ends between the cone's base at 0.16 and its tip at 0.2, so no gap shows.
    shaft->m_points.push_back(start + 0.18 * direction);
    shaft->m_flags = flags;
    shaft->m_params.setParam("Color", color);

    boost::shared_ptr<graphics::GText> text = boost::make_shared<graphics::GText>();
    text->m_text = label;
    text->m_flags = flags;
    text->m_params.setParam("Color", 0xFFFFFF);
    boost::shared_ptr<graphics::GNodeVec> labelNode = boost::make_shared<graphics::GNodeVec>();
    // The text node is given no position here; the transform of its wrapping node puts it just
    // beyond the tip.
    labelNode->m_transform = translation(start + 0.22 * direction);
    labelNode->m_flags = flags;
    labelNode->m_children.push_back(text);

    parent.m_children.push_back(cone);
    parent.m_children.push_back(shaft);
    parent.m_children.push_back(labelNode);
}

geom::Transform& AxesComponent::getTransformForWrite()
{
    // The snapshot is taken once per call, so a reference kept for later writes triggers no
    // further one.
    preTouch();
    return m_trf;
}

void AxesComponent::setWorldCS(bool isWorld)
{
    preTouch();
    m_isWorld = isWorld;
}

geom::PointNd<3> AxesComponent::getOrigin() const { return m_trf.transformPoint(geom::PointNd<3>(0, 0, 0)); }

geom::VecNd<3> AxesComponent::getAxis(int index) const
{
    if (index < 0 || index > 2)
        throw std::out_of_range("coordinate system axis " + std::to_string(index) + " is not 0, 1 or 2");
    geom::PointNd<3> unit(0, 0, 0);
    unit[std::size_t(index)] = 1.0;
    // Subtracting the origin cancels the translation. With a scale of 2 and a shift of (5,0,0),
    // the x unit point maps to (7,0,0) and the axis is (2,0,0).
    return m_trf.transformPoint(unit) - getOrigin();
}

void AxesComponent::buildModelGNode()
{
    boost::shared_ptr<graphics::GNodeVec> node = boost::make_shared<graphics::GNodeVec>();
    node->m_id = getId();
    node->m_flags = graphics::NotPickable | graphics::VisibleSetOnly | graphics::ConstantSize | graphics::Thick;
    // Only the translation goes on the node; rotation and scale already come in through getAxis,
    // so the arrows start at (0,0,0).
    node->m_transform = translation(getOrigin());
    for (int axis = 0; axis < 3; ++axis)
        addAxisGNodes(*node, geom::PointNd<3>(0, 0, 0), getAxis(axis), triadColors[axis], triadLabels[axis],
                      graphics::Annotation | graphics::Thick);
    setModelGNode(node);
}

std::vector<ListedAxes> listCoordinateSystems(Project const& project)
{
    std::vector<ListedAxes> listed;
    for (auto it = project.getComponentBegin(); it != project.getComponentEnd(); ++it) {
        // Components of other classes give a null pointer here and are skipped.
        auto axes = boost::dynamic_pointer_cast<AxesComponent>(it->second);
        if (!axes)
            continue;
        ListedAxes entry;
        entry.id = it->first;
        axes->getParams().getParam<std::string>(util::paramNames::Name, &entry.name);
        if (entry.name.empty())
            entry.name = "World";
        // The entry shares the project's own object, so changes made through it reach the project.
        entry.axes = axes;
        listed.push_back(std::move(entry));
    }
    return listed;
}

}  // namespace component
