// The tool body's meshes for the three shapes of end mill, with the faces
// turned outward, and its place on the operation's node.
#include "Common/Util/ParamNames.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriMesh.h"
#include "Plugins/PathKit/ToolBody.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace pathkit;

namespace {

// Range of a mesh along Z and in distance from the Z axis. The limits start reversed, so the first
// vertex sets both ends; a mesh without vertices would keep them reversed.
struct Extent {
    double zMin = 1e300, zMax = -1e300, radiusMin = 1e300, radiusMax = -1e300;
};

// Radii are taken from the Z axis, so the result describes the tool only while the mesh is in the
// tool's own frame, with its axis on Z.
Extent extentOf(graphics::GMesh const& mesh)
{
    Extent e;
    for (geom::PointNd<3> const& v : mesh.m_mesh->vertices) {
        e.zMin = std::min(e.zMin, v[2]);
        e.zMax = std::max(e.zMax, v[2]);
        double const r = std::hypot(v[0], v[1]);
        e.radiusMin = std::min(e.radiusMin, r);
        e.radiusMax = std::max(e.radiusMax, r);
    }
    return e;
}

// Every triangle faces the way its corners' normals point.
int facetsFacingAgainstTheirNormals(graphics::GMesh const& mesh)
{
    // Counts the triangles whose winding disagrees with the stored normals; zero means the two
    // agree for the whole mesh, apart from triangles without area.
    int wrong = 0;
    for (topo::mesh::TriMeshFacet const& f : mesh.m_mesh->faces) {
        geom::PointNd<3> const& a = mesh.m_mesh->vertices[std::size_t(f.idx[0])];
        // The cross product of two edges from the first corner points to the side from which the
        // corners run counterclockwise.
        geom::VecNd<3> const n = geom::cross(mesh.m_mesh->vertices[std::size_t(f.idx[1])] - a,
                                             mesh.m_mesh->vertices[std::size_t(f.idx[2])] - a);
        // Where two corners coincide, the triangle has no area and so no direction to compare.
        if (n.length() < 1e-12)
            continue;  // the corner's pole
        geom::VecNd<3> sum(0, 0, 0);
        for (int k = 0; k < 3; ++k)
            sum = sum + mesh.m_normals[std::size_t(f.idx[k])];
        // The normals are looked up with the vertex indices, so there must be one for each vertex.
        // Their sum need not be scaled, as the sign alone matters, and a right angle counts as
        // wrong too.
        if (n[0] * sum[0] + n[1] * sum[1] + n[2] * sum[2] <= 0)
            ++wrong;
    }
    return wrong;
}

// Both values are stored as doubles, and the type matters: an integer diameter is refused, as a
// later test shows. The length of cut is left out, so a test that wants one adds it.
util::Parameterized toolParams(double diameter, double corner)
{
    util::Parameterized params;
    params.setParam(util::paramNames::ToolDiameter, diameter);
    params.setParam(util::paramNames::ToolCornerRadius, corner);
    return params;
}

}  // namespace

// The flute starts at the height of the corner radius and ends at the length of cut, or at four
// diameters when there is none: 4 * 10 = 40. The flat bottom reaches to the tool radius less the
// corner radius, so the bull nose has 5 - 1 = 4 and the ball has no bottom.
TEST(ToolBody, FlatBullNoseAndBallEndMills)
{
    struct Case {
        char const* what;
        double diameter, corner, lengthOfCut;  // 0: none
        double fluteFrom, fluteTo;
        double bottomRadius;   // 0: no bottom face
        double cornerRadius;   // 0: no corner mesh
    } const cases[] = {
        {"flat", 10, 0, 0, 0, 40, 5, 0},
        {"ball", 10, 5, 0, 5, 40, 0, 5},
        {"bull nose with a length of cut", 10, 1, 25, 1, 25, 4, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        util::Parameterized params = toolParams(c.diameter, c.corner);
        if (c.lengthOfCut > 0)
            params.setParam(util::paramNames::ToolLengthOfCut, c.lengthOfCut);
        graphics::GNodeVec node;
        node.m_children.push_back(boost::make_shared<graphics::GNodeVec>());  // replaced
        fillToolBody(node, toolShapeOf(params, true));
        ASSERT_TRUE(node.m_transform);
        EXPECT_EQ(geom::Transform(), *node.m_transform);
        // The flute and the cap are there for each shape, and each comparison adds 1 when true:
        // the flat and the ball give 3, the bull nose 4. The child put in beforehand would make
        // the count one too high if it stayed.
        std::size_t const expected = 2 + (c.bottomRadius > 0) + (c.cornerRadius > 0);
        ASSERT_EQ(expected, node.m_children.size());
        std::vector<boost::shared_ptr<graphics::GMesh>> meshes;
        for (auto const& child : node.m_children) {
            // The cast gives null for a node of another type, so the check after it must stop the
            // test before the mesh is used.
            meshes.push_back(boost::dynamic_pointer_cast<graphics::GMesh>(child));
            ASSERT_TRUE(meshes.back());
            EXPECT_EQ(8421504, meshes.back()->m_params.getParam<int>(util::paramNames::Color));
            EXPECT_TRUE(meshes.back()->m_flags & graphics::Thick);  // shaded in every display mode
            EXPECT_EQ(meshes.back()->m_mesh->vertices.size(), meshes.back()->m_normals.size());
            EXPECT_EQ(0, facetsFacingAgainstTheirNormals(*meshes.back()));
            EXPECT_NO_THROW(meshes.back()->m_mesh->checkFacetIndices());
        }
        Extent const flute = extentOf(*meshes[0]);
        EXPECT_DOUBLE_EQ(c.fluteFrom, flute.zMin);
        EXPECT_DOUBLE_EQ(c.fluteTo, flute.zMax);
        EXPECT_NEAR(c.diameter / 2, flute.radiusMax, 1e-12);
        Extent const cap = extentOf(*meshes[1]);
        // Equal lowest and highest Z mean that the cap is a flat disc at the top of the flute.
        EXPECT_DOUBLE_EQ(c.fluteTo, cap.zMin);
        EXPECT_DOUBLE_EQ(c.fluteTo, cap.zMax);
        // The children come in a fixed order: flute, cap, then the bottom if there is one, then
        // the corner if there is one. The corner is thus at index 2 for the ball and 3 for the
        // bull nose.
        std::size_t next = 2;
        if (c.bottomRadius > 0) {
            Extent const bottom = extentOf(*meshes[next++]);
            EXPECT_EQ(0, bottom.zMax);
            EXPECT_NEAR(c.bottomRadius, bottom.radiusMax, 1e-12);
        }
        if (c.cornerRadius > 0) {
            graphics::GMesh const& corner = *meshes[next];
            Extent const e = extentOf(corner);
            EXPECT_NEAR(0, e.zMin, 1e-12);
            EXPECT_NEAR(c.cornerRadius, e.zMax, 1e-12);
            EXPECT_NEAR(c.diameter / 2, e.radiusMax, 1e-12);
            // Every point lies on the torus (a sphere for the ball) about the
            // corner's centre circle.
            double const R = c.diameter / 2, r = c.cornerRadius;
            // For the bull nose the centre circle has radius 4 at height 1, so the point (5, 0, 1)
            // gives hypot(1, 0) = 1. For the ball the circle shrinks to a point at height 5, and
            // the tip gives hypot(0, -5) = 5.
            for (geom::PointNd<3> const& v : corner.m_mesh->vertices)
                EXPECT_NEAR(r, std::hypot(std::hypot(v[0], v[1]) - (R - r), v[2] - r), 1e-9);
        }
    }
}

// The first call creates the node and hands it back through the last argument; the second call,
// given the same node, must reuse it.
TEST(ToolBody, TheVerifyBodyIsFourDiametersAndAddedOnce)
{
    component::test::StructuredProject p;
    boost::shared_ptr<component::OperationComponent> op = p.addOperation();
    util::Parameterized params = toolParams(10, 1);
    params.setParam(util::paramNames::ToolLengthOfCut, 25.0);
    op->getParamsForWrite() = params;
    graphics::GNodeVec group;
    boost::shared_ptr<graphics::GNodeVec> tool;
    buildToolBody(p.project, op->getId(), group, tool);
    ASSERT_TRUE(tool);
    // Moves the node away so that the next call can be seen to put it back to the identity.
    tool->m_transform->setTranslation(geom::VecNd<3>(1, 2, 3));
    buildToolBody(p.project, op->getId(), group, tool);
    ASSERT_EQ(1u, group.m_children.size());
    EXPECT_EQ(geom::Transform(), *tool->m_transform);
    // Child 0 is the flute. It ends at 4 * 10 = 40 although the length of cut is 25, so this body
    // does not follow the length of cut.
    EXPECT_DOUBLE_EQ(40, extentOf(*boost::dynamic_pointer_cast<graphics::GMesh>(tool->m_children[0])).zMax);
}

TEST(ToolBody, TheBackplotBodyBecomesChildOneAndNeedsTheToolSize)
{
    component::test::StructuredProject p;
    boost::shared_ptr<component::OperationComponent> op = p.addOperation();
    op->getParamsForWrite() = toolParams(6, 0);
    // The model node must exist first: the tool body goes in after the child that is already
    // there, at index 1.
    op->buildModelGNode();
    boost::shared_ptr<graphics::GNodeVec> tool = buildToolBody(*op, 99);
    ASSERT_TRUE(tool);
    auto node = boost::dynamic_pointer_cast<graphics::GNodeVec>(op->getModelGNode());
    ASSERT_EQ(2u, node->m_children.size());
    EXPECT_EQ(tool, node->m_children[1]);

    boost::shared_ptr<component::OperationComponent> noSize = p.addOperation();
    // The node is built here as well, so that the lack of a tool size is what sets this operation
    // apart from the one above.
    noSize->buildModelGNode();
    EXPECT_ANY_THROW(buildToolBody(*noSize, 99));
    util::Parameterized intDiameter;
    // The literal 6 is stored as an int. The same number as a double was accepted above, so the
    // type is what makes this throw.
    intDiameter.setParam(util::paramNames::ToolDiameter, 6);
    intDiameter.setParam(util::paramNames::ToolCornerRadius, 0.0);
    EXPECT_ANY_THROW(toolShapeOf(intDiameter, true));
}

// The rows cover a unit axis, an axis of length 2 that must be scaled down, a tilted one, and a
// zero axis, which falls back to Z.
TEST(ToolBody, FrameAlongTheToolAxis)
{
    double const s = std::sqrt(0.5);
    struct Case {
        geom::VecNd<3> axis, z;
    } const cases[] = {{geom::VecNd<3>(0, 0, 1), geom::VecNd<3>(0, 0, 1)},
                       {geom::VecNd<3>(0, 0, 2), geom::VecNd<3>(0, 0, 1)},
                       {geom::VecNd<3>(1, 0, 1), geom::VecNd<3>(s, 0, s)},
                       {geom::VecNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1)}};
    for (Case const& c : cases) {
        geom::Transform const t = toolFrameTransform(geom::PointNd<3>(1, 2, 3), c.axis);
        geom::PointNd<3> const tip = t.transformPoint(geom::PointNd<3>(0, 0, 0));
        // Directions must turn without being shifted; the tip offset of (1, 2, 3) would otherwise
        // show up in the result.
        geom::VecNd<3> const z = t.transformVector(geom::VecNd<3>(0, 0, 1));
        geom::VecNd<3> const x = t.transformVector(geom::VecNd<3>(1, 0, 0));
        EXPECT_NEAR(0, (tip - geom::PointNd<3>(1, 2, 3)).length(), 1e-12);
        EXPECT_NEAR(0, (z - c.z).length(), 1e-12);
        // The X direction is held to unit length and a right angle to the tool axis. Its turn
        // about that axis is left open by this test.
        EXPECT_NEAR(1, x.length(), 1e-12);
        EXPECT_NEAR(0, x[0] * z[0] + x[1] * z[1] + x[2] * z[2], 1e-12);
    }
}
