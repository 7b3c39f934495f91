/*
 * Checks the components that hold a curve: the polyline node they build, their tie to an owner,
 * copying, archiving and layer assignment, and the conversion of a plane curve into a space curve.
 * The curve tests share one path: addCurve fills a component and adds it to the fixture's project,
 * then the test changes, deletes, copies or saves it and reads the result back. Node checks call
 * buildModelGNode first and fetch the result through polylineOf. The last test runs over several
 * component kinds and compares the key each writes to XML with the visitor overload it reaches.
 */
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/PlaneCurveComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/GeomComponentTestSupport.h"
#include "Component/tests/ProjectTestSupport.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using component::ComponentId;
using component::CurveComponent;
using component::PlaneCurveComponent;
using component::test::ids;
using geom::PointNd;

namespace {

// Tests count on ids being handed out from 0 in the order of adding, so a test that adds a second
// component can refer to it as 1.
class CurveComponentTest : public ::testing::Test, public component::test::ProjectFixture {
protected:
    // Filled before it is added, as the archive does, so no snapshot is due.
    boost::shared_ptr<CurveComponent> addCurve(boost::shared_ptr<geom::ParametricCurve<3>> curve,
                                               ComponentId owner = -1)
    {
        boost::shared_ptr<CurveComponent> c = boost::make_shared<CurveComponent>();
        c->getCurveForWrite() = curve;
        // The default of -1 means no owner. The id is stored as given, so a test may name an owner
        // that the project does not hold.
        c->setOwningEdgeId(owner);
        project->addComponent(c);
        return c;
    }

    // Null when no node has been built or when the node is not a polyline, so callers assert the
    // result before reading from it.
    static boost::shared_ptr<graphics::GPolyline> polylineOf(component::Component const& c)
    {
        return boost::dynamic_pointer_cast<graphics::GPolyline>(c.getModelGNode());
    }
};

PointNd<3> p3(double x, double y, double z) { return PointNd<3>(x, y, z); }

}  // namespace

TEST_F(CurveComponentTest, NodeIsTheTessellatedCurveWithTheComponentsParameters)
{
    boost::shared_ptr<CurveComponent> line = addCurve(geom::createLine<3>(p3(0, 0, 0), p3(10, 0, 0)));
    line->getParamsForWrite().setParam("Color", 0x123456);
    line->getParamsForWrite().setParam("Curve Type", 1);
    line->buildModelGNode();
    boost::shared_ptr<graphics::GPolyline> node = polylineOf(*line);
    ASSERT_TRUE(node);
    // A straight line needs no points between its ends, so the polyline is exactly the two end
    // points.
    EXPECT_EQ(node->m_points, (std::vector<PointNd<3>>{p3(0, 0, 0), p3(10, 0, 0)}));
    EXPECT_EQ(node->m_params, line->getParams());
    EXPECT_EQ(node->m_id, line->getId());
    EXPECT_EQ(node->m_flags, 0);

    // A new node on every call; "Hidden" hides it.
    line->getParamsForWrite().setParam("Hidden", 1);
    line->buildModelGNode();
    // The variable node still holds the first polyline, so the new one cannot reuse its address
    // and the pointer comparison is reliable.
    EXPECT_NE(polylineOf(*line), node);
    EXPECT_EQ(polylineOf(*line)->m_flags, graphics::Hidden);

    // The middle control point lies off the chord, so two points cannot represent this curve. The
    // exact number depends on the tessellation, hence the test asks only for more than two and for
    // matching ends.
    std::vector<PointNd<3>> cps{p3(0, 0, 0), p3(1, 2, 0), p3(3, 0, 1)};
    boost::shared_ptr<geom::ParametricCurve<3>> spline =
        boost::make_shared<geom::BSplineCurveImpl<3>>(cps, std::vector<double>{0, 0, 1, 1});
    boost::shared_ptr<CurveComponent> curved = addCurve(spline);
    curved->buildModelGNode();
    // The reference stays valid after the temporary pointer is gone because the component keeps
    // its node. Another buildModelGNode call on curved would replace that node.
    std::vector<PointNd<3>> const& points = polylineOf(*curved)->m_points;
    ASSERT_GT(points.size(), 2u);
    EXPECT_EQ(points.front(), cps.front());
    EXPECT_EQ(points.back(), cps.back());
}

// The archive allows a curve component without a curve.
TEST_F(CurveComponentTest, WithoutACurveTheNodeIsAnEmptyPolyline)
{
    boost::shared_ptr<CurveComponent> empty = addCurve(nullptr);
    empty->buildModelGNode();
    ASSERT_TRUE(polylineOf(*empty));
    EXPECT_TRUE(polylineOf(*empty)->m_points.empty());
}

TEST_F(CurveComponentTest, DeletedWithItsOwnerOnly)
{
    boost::shared_ptr<CurveComponent> free = addCurve(geom::createLine<3>());
    std::set<ComponentId> parents;
    free->getParents(&parents);
    EXPECT_TRUE(parents.empty());
    // An unowned curve stores -1 as its owner, so -1 in the modified and deleted sets must not
    // count as a match. The result 0 means unaffected.
    EXPECT_EQ(free->accept({-1}, {-1}, 0), 0);

    add("owner");  // id 1
    boost::shared_ptr<CurveComponent> edge = addCurve(geom::createLine<3>(), 1);
    // The set is still empty from the call on the free curve, so it now holds just what the owned
    // curve inserted.
    edge->getParents(&parents);
    EXPECT_EQ(parents, (std::set<ComponentId>{1}));

    project->beginTransaction("modify owner");
    get(1)->setPayload("changed");
    project->endTransaction();
    // A modified owner leaves the curve in place; only the deletion below removes it.
    EXPECT_TRUE(project->getComponent(edge->getId()));

    project->beginTransaction("delete owner");
    project->deleteComponent(1);
    project->endTransaction();
    EXPECT_FALSE(project->getComponent(edge->getId()));
    // The free curve took id 0, the owner 1 and the edge 2. Deleting 1 takes 2 along in the same
    // event, while 0 stays.
    EXPECT_EQ(events.back().deletedIds, ids({1, 2}));
    EXPECT_TRUE(project->getComponent(free->getId()));
}

TEST_F(CurveComponentTest, CopiesShareTheCurveDeepCopiesDoNot)
{
    boost::shared_ptr<CurveComponent> source = addCurve(geom::createLine<3>(p3(0, 0, 0), p3(1, 0, 0)), 5);
    CurveComponent copy(*source);
    // Compares pointers, not shapes: copy construction and assignment both refer to the same curve
    // object as the source.
    EXPECT_EQ(copy.getCurve(), source->getCurve());
    EXPECT_EQ(copy.getOwningEdgeId(), 5);
    CurveComponent assigned;
    assigned = *source;
    EXPECT_EQ(assigned.getCurve(), source->getCurve());

    boost::shared_ptr<component::Component> deep;
    project->beginTransaction("copy");
    source->deepCopy(project, deep);
    project->endTransaction();
    boost::shared_ptr<CurveComponent> deepCurve = boost::dynamic_pointer_cast<CurveComponent>(deep);
    ASSERT_TRUE(deepCurve);
    EXPECT_NE(deepCurve->getCurve(), source->getCurve());

    // Reversing through the source shows who shares the curve. The plain copy now starts at (1, 0,
    // 0), the former end, while the deep copy still starts at (0, 0, 0).
    source->getCurve()->reverse();
    PointNd<3> start;
    copy.getCurve()->evaluate(0, start, 0, nullptr);
    EXPECT_EQ(start, p3(1, 0, 0));
    deepCurve->getCurve()->evaluate(0, start, 0, nullptr);
    EXPECT_EQ(start, p3(0, 0, 0));
}

TEST_F(CurveComponentTest, ArchiveFormAndVersionZero)
{
    boost::shared_ptr<CurveComponent> source = addCurve(geom::createLine<3>(p3(1, 2, 3), p3(4, 5, 6)), 7);
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        boost::shared_ptr<CurveComponent> loaded = component::test::roundTripComponent(kind, *source);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->getOwningEdgeId(), 7);
        EXPECT_EQ(loaded->getId(), source->getId());
        PointNd<3> end;
        loaded->getCurve()->evaluate(1, end, 0, nullptr);
        EXPECT_EQ(end, p3(4, 5, 6));
    }

    std::string xml = component::test::saveComponent(archivetest::Xml, *source);
    // Element order matters because an XML archive is read back in the order it was written: the
    // curve comes first, then the owner.
    EXPECT_LT(xml.find("<curve"), xml.find("<owningEdgeId"));
    // Turns the record into version 0 by cutting out the owner element; the helper throws if that
    // element is absent. Loading must then give -1 instead of the 7 that was saved.
    std::string old = component::test::olderXmlRecord(xml, "component::CurveComponent", 0, {"owningEdgeId"});
    boost::shared_ptr<CurveComponent> loaded =
        boost::dynamic_pointer_cast<CurveComponent>(component::test::loadComponent(archivetest::Xml, old));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getOwningEdgeId(), -1);
    EXPECT_TRUE(loaded->getCurve());
    // Saving the upgraded component writes the current form, so the owner element is back.
    std::string again = component::test::saveComponent(archivetest::Xml, *loaded);
    EXPECT_NE(again.find("<owningEdgeId"), std::string::npos);
}

TEST_F(CurveComponentTest, AddingPutsTheCurveOnTheActiveLayer)
{
    EXPECT_EQ(addCurve(geom::createLine<3>())->getLayerId(), -1);
    // The lookup applies to every project and is reset when the scope ends, so the layer does not
    // leak into other tests.
    component::test::ActiveLayerScope active(4);
    EXPECT_EQ(addCurve(geom::createLine<3>())->getLayerId(), 4);
}

TEST(PlaneCurveComponentTest, ReadOnlyKindBecomesACurveComponent)
{
    PlaneCurveComponent plane;
    std::set<ComponentId> parents;
    plane.getParents(&parents);
    EXPECT_TRUE(parents.empty());
    // Reports 0 even when the same id is both modified and deleted, as the component has no
    // parents to follow.
    EXPECT_EQ(plane.accept({1}, {1}, 0), 0);
    plane.buildModelGNode();
    EXPECT_FALSE(plane.getModelGNode());

    // The plane line from (0, 0) to (1, 0), lifted by 5 along z, must become the space line from
    // (0, 0, 5) to (1, 0, 5) checked at the end.
    plane.setCurve(geom::createLine<2>(PointNd<2>(0, 0), PointNd<2>(1, 0)));
    geom::Transform up;
    up.setTranslation(geom::VecNd<3>(0, 0, 5));
    plane.setTransform(up);
    plane.getParamsForWrite().setParam("Color", 0xFF);

    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        boost::shared_ptr<PlaneCurveComponent> loaded = component::test::roundTripComponent(kind, plane);
        ASSERT_TRUE(loaded && loaded->getCurve());
        EXPECT_EQ(loaded->getTransform(), up);
    }

    // What the load upgrade puts in its place, under the same identifier.
    boost::shared_ptr<component::Project> project = boost::make_shared<component::Project>();
    boost::shared_ptr<PlaneCurveComponent> stored = boost::make_shared<PlaneCurveComponent>(plane);
    // Takes id 0, so that the stored component gets 1 and the check of the taken-over identifier
    // cannot pass on a zero.
    project->addComponent(boost::make_shared<component::test::TestComponent>());
    project->addComponent(stored);
    boost::shared_ptr<CurveComponent> curve = stored->makeCurveComponent();
    EXPECT_EQ(curve->getId(), 1);
    EXPECT_EQ(curve->getProject(), project);
    EXPECT_EQ(curve->getParams(), plane.getParams());
    PointNd<3> start, end;
    curve->getCurve()->evaluate(0, start, 0, nullptr);
    curve->getCurve()->evaluate(1, end, 0, nullptr);
    EXPECT_EQ(start, PointNd<3>(0, 0, 5));
    EXPECT_EQ(end, PointNd<3>(1, 0, 5));
    // Without a plane curve the conversion still returns a component, but one whose curve is null.
    EXPECT_FALSE(PlaneCurveComponent().makeCurveComponent()->getCurve());
}

namespace {

// Names the kind it was handed; a kind without its own dispatch would reach
// none of these.
class KindVisitor : public Loki::BaseVisitor,
                    public Loki::Visitor<CurveComponent>,
                    public Loki::Visitor<PlaneCurveComponent>,
                    public Loki::Visitor<component::CurveChainComponent>,
                    public Loki::Visitor<component::TriMeshComponent>,
                    public Loki::Visitor<component::TriGridMeshComponent>,
                    public Loki::Visitor<component::FaceComponent>,
                    public Loki::Visitor<component::ShellComponent> {
public:
    // Each overload records the same string as the export key in the table below, so one expected
    // value serves both checks.
    void Visit(CurveComponent&) override { visited = "component::CurveComponent"; }
    void Visit(PlaneCurveComponent&) override { visited = "component::PlaneCurveComponent"; }
    void Visit(component::CurveChainComponent&) override { visited = "component::CurveChainComponent"; }
    void Visit(component::TriMeshComponent&) override { visited = "component::TriMeshComponent"; }
    void Visit(component::TriGridMeshComponent&) override { visited = "component::TriGridMeshComponent"; }
    void Visit(component::FaceComponent&) override { visited = "component::FaceComponent"; }
    void Visit(component::ShellComponent&) override { visited = "component::ShellComponent"; }
    std::string visited;
};

// Visits curve components only.
class CurveVisitor : public Loki::BaseVisitor, public Loki::Visitor<CurveComponent> {
public:
    // Loki calls this only if the visited object dispatches as CurveComponent; for other kinds its
    // default handling leaves the count at 0.
    void Visit(CurveComponent&) override { ++visits; }
    int visits = 0;
};

}  // namespace

TEST(GeometryKindsTest, EachKindHasItsExportKeyAndOwnVisitorDispatch)
{
    std::vector<std::pair<boost::shared_ptr<component::Component>, std::string>> kinds{
        {boost::make_shared<CurveComponent>(), "component::CurveComponent"},
        {boost::make_shared<PlaneCurveComponent>(), "component::PlaneCurveComponent"},
        {boost::make_shared<component::CurveChainComponent>(), "component::CurveChainComponent"},
        {boost::make_shared<component::TriMeshComponent>(), "component::TriMeshComponent"},
        {boost::make_shared<component::TriGridMeshComponent>(), "component::TriGridMeshComponent"},
        {boost::make_shared<component::FaceComponent>(), "component::FaceComponent"},
        {boost::make_shared<component::ShellComponent>(), "component::ShellComponent"},
    };
    for (auto const& kind : kinds) {
        SCOPED_TRACE(kind.second);
        // Saving goes through a base pointer, which makes the archive write the class_name
        // attribute with the registered key.
        std::string xml = component::test::saveComponent(archivetest::Xml, *kind.first);
        EXPECT_NE(xml.find("class_name=\"" + kind.second + "\""), std::string::npos);
        // The capital letter tells the base-class part apart from the outer element, which
        // saveComponent names "component".
        EXPECT_NE(xml.find("<Component "), std::string::npos);
        KindVisitor all;
        kind.first->Accept(all);
        EXPECT_EQ(all.visited, kind.second);
        CurveVisitor curves;
        kind.first->Accept(curves);
        EXPECT_EQ(curves.visits, kind.second == "component::CurveComponent" ? 1 : 0);
    }
}
