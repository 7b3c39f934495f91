/*
 * Builds a tool's surface as up to four separate triangle meshes under one group node, and the
 * frame that places it. Tool parameters become a ToolShape, and fillToolBody turns that into
 * meshes. The two buildToolBody overloads differ in ownership: one appends a new node at each
 * call, the other refills a node the caller keeps. The meshes share no vertices, so each has its
 * own normals and the rims stay sharp in shading.
 */
#include "Plugins/PathKit/ToolBody.h"

#include "Common/Util/ParamNames.h"
#include "Common/Util/Params.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/Tessellate.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriMesh.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <vector>

namespace pathkit {

namespace {

const double tessellationTolerance = 0.001;

struct MeshBuilder {
    boost::shared_ptr<graphics::TriMesh3> mesh = boost::make_shared<graphics::TriMesh3>();
    std::vector<geom::VecNd<3>> normals;

    // Keeps vertices and normals in step: the normal at an index belongs to the vertex at the same
    // index, so add vertices only through here.
    void vertex(double x, double y, double z, geom::VecNd<3> const& normal)
    {
        mesh->vertices.push_back(geom::PointNd<3>(x, y, z));
        normals.push_back(normal);
    }
    void triangle(int a, int b, int c)
    {
        topo::mesh::TriMeshFacet f;
        f.idx[0] = a, f.idx[1] = b, f.idx[2] = c;
        mesh->faces.push_back(f);
    }
    void appendTo(graphics::GNodeVec& node)
    {
        boost::shared_ptr<graphics::GMesh> m = boost::make_shared<graphics::GMesh>();
        m->m_mesh = mesh;
        m->m_normals = normals;
        m->m_params.setParam(util::paramNames::Color, toolBodyColor);
        // Shaded in every display mode, like the other solid annotations,
        // and grey also over a selected toolpath.
        m->m_flags = graphics::Thick | graphics::OwnColor;
        node.m_children.push_back(m);
    }
};

std::vector<geom::PointNd<2>> arcPoints(geom::PointNd<2> const& centre, double radius, double from, double to)
{
    std::vector<geom::PointNd<2>> points;
    geom::tessellate(*geom::createArc(centre, radius, from, to), tessellationTolerance, &points);
    return points;
}

}  // namespace

ToolShape toolShapeOf(util::Parameterized const& params, bool lengthOfCut)
{
    ToolShape shape;
    shape.radius = params.getParam<double>(util::paramNames::ToolDiameter) / 2;
    shape.cornerRadius = params.getParam<double>(util::paramNames::ToolCornerRadius);
    shape.length = 8 * shape.radius;
    // The length of cut is optional. The pointer form of boost::get gives null for another type
    // instead of throwing, so the default stays: diameter 10 gives radius 5 and length 40.
    util::Parameterized::ParamMap::const_iterator it = params.getParams().find(util::paramNames::ToolLengthOfCut);
    if (lengthOfCut && it != params.getParams().end())
        if (double const* length = boost::get<double>(&it->second))
            shape.length = *length;
    return shape;
}

void fillToolBody(graphics::GNodeVec& node, ToolShape const& shape)
{
    double const R = shape.radius, r = shape.cornerRadius, L = shape.length;
    // The old meshes and placement go first, even if the function then returns early. A caller
    // that positions the tool must therefore set the transform after filling.
    node.m_children.clear();
    node.m_transform = boost::make_shared<geom::Transform>();
    std::vector<geom::PointNd<2>> const p = arcPoints(geom::PointNd<2>(0, 0), R, 0, 2 * M_PI);
    // The full circle ends where it starts, so n + 1 points make n segments and the loops below
    // need no wrap-around.
    int const n = int(p.size()) - 1;
    if (n < 1)
        return;

    MeshBuilder flute;
    for (geom::PointNd<2> const& q : p) {
        double const d = std::hypot(q[0], q[1]);
        geom::VecNd<3> const normal = d > 0 ? geom::VecNd<3>(q[0] / d, q[1] / d, 0) : geom::VecNd<3>(0, 0, 0);
        flute.vertex(q[0], q[1], r, normal);
        flute.vertex(q[0], q[1], L, normal);
    }
    // Even indices are the lower ring at height r, odd ones the upper ring at L. For i = 1 the
    // triangles are (1, 0, 2) and (2, 3, 1), counter-clockwise seen from outside.
    for (int i = 1; i <= n; ++i) {
        flute.triangle(2 * i - 1, 2 * i - 2, 2 * i);
        flute.triangle(2 * i, 2 * i + 1, 2 * i - 1);
    }
    flute.appendTo(node);

    MeshBuilder cap;
    for (geom::PointNd<2> const& q : p)
        cap.vertex(q[0], q[1], L, geom::VecNd<3>(0, 0, 1));
    cap.vertex(0, 0, L, geom::VecNd<3>(0, 0, 1));
    // The rim takes indices 0 to n, so the centre is n + 1. The bottom face swaps the last two
    // indices to face down.
    for (int i = 1; i <= n; ++i)
        cap.triangle(n + 1, i - 1, i);
    cap.appendTo(node);

    if (R - r > 1e-5) {
        MeshBuilder bottom;
        // Shrinks the circle to the flat inside the corner: R = 5 and r = 1 give 0.8, a disc of
        // radius 4.
        double const scale = (R - r) / R;
        for (geom::PointNd<2> const& q : p)
            bottom.vertex(q[0] * scale, q[1] * scale, 0, geom::VecNd<3>(0, 0, -1));
        bottom.vertex(0, 0, 0, geom::VecNd<3>(0, 0, -1));
        for (int i = 1; i <= n; ++i)
            bottom.triangle(n + 1, i, i - 1);
        bottom.appendTo(node);
    }

    if (r > 1e-5) {
        // This quarter arc is tessellated only to learn how many steps m the corner needs; its
        // points are dropped.
        int const m = int(arcPoints(geom::PointNd<2>(R - r, r), r, 3 * M_PI / 2, 2 * M_PI).size()) - 1;
        if (m < 1)
            return;
        MeshBuilder corner;
        for (int k = 0; k <= m; ++k) {
            // Runs from -90 degrees at k = 0 (radius R - r, height 0, the edge of the flat) to 0
            // at k = m (radius R, height r, the lower edge of the flute). With r = R the first
            // ring shrinks to a point.
            double const a = (m - k) * (-M_PI / 2) / m;
            for (int j = 0; j <= n; ++j) {
                double const b = j * 2 * M_PI / n;
                double const ring = r * std::cos(a) + R - r;
                corner.vertex(ring * std::cos(b), ring * std::sin(b), (std::sin(a) + 1) * r,
                              geom::VecNd<3>(std::cos(a) * std::cos(b), std::cos(a) * std::sin(b), std::sin(a)));
            }
        }
        for (int j = 1; j <= n; ++j)
            for (int k = 0; k < m; ++k) {
                // Each ring has n + 1 vertices, so q + n + 1 lies above q and q + n above q - 1.
                // With n = 4, k = 0 and j = 1 the triangles are (0, 1, 5) and (5, 1, 6).
                int const q = k * (n + 1) + j;
                corner.triangle(q - 1, q, q + n);
                corner.triangle(q + n, q, q + n + 1);
            }
        corner.appendTo(node);
    }
}

boost::shared_ptr<graphics::GNodeVec> buildToolBody(component::OperationComponent const& operation,
                                                    component::ComponentId viewerId)
{
    boost::shared_ptr<graphics::GNodeVec> group =
        boost::dynamic_pointer_cast<graphics::GNodeVec>(operation.getGNode(viewerId));
    if (!group)
        return group;
    boost::shared_ptr<graphics::GNodeVec> tool = boost::make_shared<graphics::GNodeVec>();
    fillToolBody(*tool, toolShapeOf(operation.getParams(), true));
    // There is no check for an earlier body, so a second call on the same group adds a second one.
    group->m_children.push_back(tool);
    return tool;
}

void buildToolBody(boost::shared_ptr<component::Project> const& project, component::ComponentId operationId,
                   graphics::GNodeVec& group, boost::shared_ptr<graphics::GNodeVec>& tool)
{
    boost::shared_ptr<component::Component> operation = project ? project->getComponent(operationId) : nullptr;
    // When the operation is not found, a body built earlier stays as it was.
    if (!operation)
        return;
    ToolShape const shape = toolShapeOf(operation->getParams(), false);
    // A tool that is already set is not appended again, so it must stay paired with the group it
    // was first added to.
    if (!tool) {
        tool = boost::make_shared<graphics::GNodeVec>();
        group.m_children.push_back(tool);
    }
    fillToolBody(*tool, shape);
}

geom::Transform toolFrameTransform(geom::PointNd<3> const& position, geom::VecNd<3> const& axis)
{
    double const length = axis.length();
    // The axis is scaled to unit length first, since a longer one would not give a rigid frame;
    // the test also avoids dividing by zero.
    geom::Transform frame = geom::makeOcsTransform(length > 0 ? axis * (1 / length) : geom::VecNd<3>(0, 0, 1), 0);
    for (int row = 0; row < 3; ++row)
        frame(row, 3) = position[row];
    return frame;
}

}  // namespace pathkit
