/*
 * Checks how a coordinate system yields its origin and axes, how its arrows are built as display
 * nodes, and how it is archived. The arrow test calls addAxisGNodes directly and pins the layout
 * of cone, shaft and label; the triad test then relies on that layout to find the parts of three
 * arrows by index. The archive test also edits saved XML to imitate a version 0 record.
 */
#include "Common/Util/MathConstants.h"
#include "Component/AxesComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/tests/StructureTestSupport.h"
#include "GeomImpl/TriMesh.h"

#include <gtest/gtest.h>

#include <cmath>

using component::AxesComponent;
using geom::PointNd;
using geom::VecNd;

namespace {

void expectNear(VecNd<3> const& a, VecNd<3> const& b, double tol = 1e-12)
{
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "coordinate " << i;
}

// Goes through vectors so that points and vectors share one comparison and one failure message.
void expectNear(PointNd<3> const& a, PointNd<3> const& b, double tol = 1e-12)
{
    expectNear(VecNd<3>(a[0], a[1], a[2]), VecNd<3>(b[0], b[1], b[2]), tol);
}

}  // namespace

TEST(AxesTest, OriginAndAxesFollowTheTransform)
{
    struct Case {
        const char* what;
        geom::Transform trf;
        PointNd<3> origin;
        VecNd<3> axes[3];
    };
    // A quarter turn about z takes x to (0,1,0) and y to (-1,0,0). The 10 in the last column moves
    // the origin only, so the expected axes show no trace of it.
    geom::Transform turned;
    turned.setRotation(VecNd<3>(0, 0, 1), util::pi / 2);
    turned(0, 3) = 10;
    // Axes keep the scale: with 2 on the diagonal the first axis is (2,0,0), not a unit vector.
    geom::Transform scaled;
    scaled(0, 0) = scaled(1, 1) = scaled(2, 2) = 2;
    const Case cases[] = {
        {"identity", geom::Transform(), PointNd<3>(0, 0, 0), {VecNd<3>(1, 0, 0), VecNd<3>(0, 1, 0), VecNd<3>(0, 0, 1)}},
        {"turned and moved", turned, PointNd<3>(10, 0, 0),
         {VecNd<3>(0, 1, 0), VecNd<3>(-1, 0, 0), VecNd<3>(0, 0, 1)}},
        {"scaled", scaled, PointNd<3>(0, 0, 0), {VecNd<3>(2, 0, 0), VecNd<3>(0, 2, 0), VecNd<3>(0, 0, 2)}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        AxesComponent axes;
        axes.getTransformForWrite() = c.trf;  // outside a project: no snapshot
        expectNear(axes.getOrigin(), c.origin);
        for (int i = 0; i < 3; ++i)
            expectNear(axes.getAxis(i), c.axes[i]);
    }
    // Valid axis indices are 0 to 2, so 3 is the first one that must be refused.
    EXPECT_THROW(AxesComponent().getAxis(3), std::out_of_range);
}

TEST(AxesTest, ArrowHasConeShaftAndLabel)
{
    // The side vector u is the unit cross product of y or z with the direction. For (0,0,1), y x z
    // gives (1,0,0); for (1,0,0), z x x gives (0,1,0). The tilted direction (0.01,0,1) still uses
    // y and gives (1,0,-0.01) before it is scaled to length 1.
    struct Case {
        VecNd<3> direction;
        VecNd<3> u;  // first side vector
    };
    // Nearly vertical directions take their sides from y, others from z.
    const Case cases[] = {
        {VecNd<3>(0, 0, 1), VecNd<3>(1, 0, 0)},
        {VecNd<3>(1, 0, 0), VecNd<3>(0, 1, 0)},
        {VecNd<3>(0.01, 0, 1), geom::cross(VecNd<3>(0, 1, 0), VecNd<3>(0.01, 0, 1)) *
                                   (1.0 / geom::cross(VecNd<3>(0, 1, 0), VecNd<3>(0.01, 0, 1)).length())},
    };
    const PointNd<3> start(1, 2, 3);
    for (Case const& c : cases) {
        graphics::GNodeVec parent;
        component::addAxisGNodes(parent, start, c.direction, 0x123456, "L", 40);
        // Later checks depend on this order of children: cone, shaft, label.
        ASSERT_EQ(parent.m_children.size(), 3u);

        boost::shared_ptr<graphics::GMesh> cone = boost::dynamic_pointer_cast<graphics::GMesh>(parent.m_children[0]);
        ASSERT_TRUE(cone && cone->m_mesh);
        // The 13 vertices are the arrow's start at 0, the tip at 1 and eleven ring points at 2 to
        // 12.
        ASSERT_EQ(cone->m_mesh->vertices.size(), 13u);
        ASSERT_EQ(cone->m_normals.size(), 13u);
        ASSERT_EQ(cone->m_mesh->faces.size(), 10u);
        EXPECT_EQ(cone->m_flags, 40);
        EXPECT_EQ(cone->m_params.getParam<int>("Color"), 0x123456);
        expectNear(cone->m_mesh->vertices[0], start);
        // Lengths are fractions of the direction. From (1,2,3) along (0,0,1) the tip lies at
        // (1,2,3.2), and the first ring point at (1.02,2,3.16).
        expectNear(cone->m_mesh->vertices[1], start + 0.2 * c.direction);
        // Ring point 0 lies along u; the last repeats the first.
        expectNear(cone->m_mesh->vertices[2], start + 0.16 * c.direction + 0.02 * c.u);
        expectNear(cone->m_normals[2], c.u);
        // With the first ring point repeated at the end, the last facet needs no wrap-around of
        // its index.
        expectNear(cone->m_mesh->vertices[12], cone->m_mesh->vertices[2]);
        for (int i = 1; i <= 10; ++i) {
            // Each facet joins the tip to two neighbouring ring points: the first is 1, 2, 3 and
            // the last 1, 11, 12.
            topo::mesh::TriMeshFacet const& f = cone->m_mesh->faces[std::size_t(i - 1)];
            EXPECT_EQ(f.idx[0], 1);
            EXPECT_EQ(f.idx[1], i + 1);
            EXPECT_EQ(f.idx[2], i + 2);
        }

        boost::shared_ptr<graphics::GPolyline> shaft =
            boost::dynamic_pointer_cast<graphics::GPolyline>(parent.m_children[1]);
        ASSERT_TRUE(shaft && shaft->m_points.size() == 2u);
        EXPECT_EQ(shaft->m_flags, 40);
        // The shaft ends at 0.18, between the cone's ring at 0.16 and its tip at 0.2, so no gap
        // shows.
        expectNear(shaft->m_points[1], start + 0.18 * c.direction);

        boost::shared_ptr<graphics::GNodeVec> label =
            boost::dynamic_pointer_cast<graphics::GNodeVec>(parent.m_children[2]);
        ASSERT_TRUE(label && label->m_transform && label->m_children.size() == 1u);
        EXPECT_EQ(label->m_flags, 40);
        // The label's place is held by its group's transform, which takes the local origin to 0.22
        // of the direction, just past the tip.
        expectNear(label->m_transform->transformPoint(PointNd<3>(0, 0, 0)), start + 0.22 * c.direction);
        boost::shared_ptr<graphics::GText> text = boost::dynamic_pointer_cast<graphics::GText>(label->m_children[0]);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->m_text, "L");
        EXPECT_EQ(text->m_flags, 40);
        EXPECT_EQ(text->m_params.getParam<int>("Color"), 0xFFFFFF);
    }

    // A zero direction degenerates to a point without failing.
    graphics::GNodeVec parent;
    // All three children must still be there, so that code which finds them by index keeps
    // working.
    component::addAxisGNodes(parent, start, VecNd<3>(0, 0, 0), 0, "0", 0);
    EXPECT_EQ(parent.m_children.size(), 3u);
}

TEST(AxesTest, TriadOfAScaledSystem)
{
    boost::shared_ptr<component::Project> project = component::test::makeInitialisedProject();
    boost::shared_ptr<AxesComponent> axes = boost::make_shared<AxesComponent>();
    // The transform is filled in before the component joins the project, and the node is built
    // only after that.
    geom::Transform& trf = axes->getTransformForWrite();
    trf(0, 0) = trf(1, 1) = trf(2, 2) = 2;
    trf(0, 3) = 5;
    project->addComponent(axes);
    axes->buildGNode(-1);

    boost::shared_ptr<graphics::GNodeVec> triad = boost::dynamic_pointer_cast<graphics::GNodeVec>(axes->getModelGNode());
    ASSERT_TRUE(triad && triad->m_transform);
    EXPECT_EQ(triad->m_id, axes->getId());
    EXPECT_EQ(triad->m_flags, 792);
    expectNear(triad->m_transform->transformPoint(PointNd<3>(0, 0, 0)), PointNd<3>(5, 0, 0));
    // Three arrows with three children each: the cone of an axis is at 3 * axis, its label group
    // at 3 * axis + 2.
    ASSERT_EQ(triad->m_children.size(), 9u);
    const int colors[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    const char* labels[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        boost::shared_ptr<graphics::GMesh> cone =
            boost::dynamic_pointer_cast<graphics::GMesh>(triad->m_children[std::size_t(3 * axis)]);
        ASSERT_TRUE(cone);
        EXPECT_EQ(cone->m_flags, 40);
        EXPECT_EQ(cone->m_params.getParam<int>("Color"), colors[axis]);
        boost::shared_ptr<graphics::GNodeVec> label =
            boost::dynamic_pointer_cast<graphics::GNodeVec>(triad->m_children[std::size_t(3 * axis + 2)]);
        EXPECT_EQ(boost::dynamic_pointer_cast<graphics::GText>(label->m_children[0])->m_text, labels[axis]);
    }
    // The X arrow: tip at 0.4 and label at 0.44 from the origin.
    boost::shared_ptr<graphics::GMesh> x = boost::dynamic_pointer_cast<graphics::GMesh>(triad->m_children[0]);
    // The scale of 2 is part of the arrow's own coordinates, as 0.2 * 2 = 0.4, while the shift of
    // 5 is found only in the triad's transform. A tip at 5.4 would mean that the shift was applied
    // twice.
    expectNear(x->m_mesh->vertices[1], PointNd<3>(0.4, 0, 0));
    boost::shared_ptr<graphics::GNodeVec> xLabel = boost::dynamic_pointer_cast<graphics::GNodeVec>(triad->m_children[2]);
    expectNear(xLabel->m_transform->transformPoint(PointNd<3>(0, 0, 0)), PointNd<3>(0.44, 0, 0));
}

TEST(AxesTest, ArchiveFormAndVersionZero)
{
    boost::shared_ptr<AxesComponent> axes = boost::make_shared<AxesComponent>();
    axes->getTransformForWrite()(1, 3) = -7.25;
    axes->setWorldCS(true);
    // The same expectations hold for the XML and the binary form.
    for (boost::shared_ptr<AxesComponent> back :
         {component::test::xmlRoundTrip(axes), component::test::binaryRoundTrip(axes)}) {
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getTransform(), axes->getTransform());
        EXPECT_TRUE(back->isWorldCS());
        EXPECT_TRUE(back->isActive());
    }

    // Version 0 had no active flag: it reads as the world flag.
    for (bool world : {false, true}) {
        boost::shared_ptr<AxesComponent> source = boost::make_shared<AxesComponent>();
        source->setWorldCS(world);
        std::string xml = component::test::toXml(source);
        xml = component::test::replaceOnce(xml, "class_name=\"component::AxesComponent\" tracking_level=\"1\" version=\"1\"",
                                           "class_name=\"component::AxesComponent\" tracking_level=\"1\" version=\"0\"");
        // The saved element reads 1 for both values of world. A result of false for world = false
        // therefore has to come from the world flag and not from the removed element.
        xml = component::test::replaceOnce(xml, "<isActive>1</isActive>", "");
        boost::shared_ptr<AxesComponent> back = boost::dynamic_pointer_cast<AxesComponent>(component::test::fromXml(xml));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->isWorldCS(), world);
        EXPECT_EQ(back->isActive(), world);
    }
}
