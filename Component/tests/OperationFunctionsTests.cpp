// Z levels from geometry, previous operations, hiding and showing.
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/OperationFunctions.h"
#include "Component/TriMeshComponent.h"
#include "Component/UnitSystem.h"
#include "Component/tests/OperationTestSupport.h"
#include "GeomImpl/CurveImpl.h"

#include <gtest/gtest.h>

namespace component {
namespace test {
namespace {

// Switches the unit setting for one block. The destructor sets non-metric units rather than the
// earlier value, so a scope nested in a metric one would leave the outer block non-metric. Without
// the reset, a metric case would affect the tests that run after it.
struct UnitsScope {
    explicit UnitsScope(bool metric) { setMetricUnits(metric); }
    ~UnitsScope() { setMetricUnits(false); }
};

// The project is a base class and so is complete before the constructor body adds the operation.
// That operation goes to the active group, "Geometry", whose lists the helpers below fill.
struct OperationFunctionsTest : ::testing::Test, StructuredProject {
    OperationFunctionsTest() { op = addOperation(); }

    // A mesh with one vertex per given z, listed under the geometry type.
    void addMesh(int type, std::initializer_list<double> zs)
    {
        boost::shared_ptr<TriMeshComponent> mesh = boost::make_shared<TriMeshComponent>();
        mesh->getMeshForWrite() = boost::make_shared<TriMeshComponent::Mesh>();
        double x = 0;
        // The running x keeps the vertices apart, so a mesh with several heights has no coinciding
        // points. Only z matters to the tests.
        for (double z : zs)
            mesh->getMeshForWrite()->vertices.push_back(geom::PointNd<3>(x++, 1, z));
        geometry->getGeomIdsForWrite(type).push_back(project->addComponent(mesh));
    }

    void addChainAtZ(double z)
    {
        boost::shared_ptr<CurveComponent> curve = boost::make_shared<CurveComponent>();
        // The line climbs by 7, so its start and end have different heights and a test can tell
        // which of them was used.
        curve->getCurveForWrite() = geom::createLine<3>(geom::PointNd<3>(0, 0, z), geom::PointNd<3>(5, 0, z + 7));
        ComponentId curveId = project->addComponent(curve);
        boost::shared_ptr<CurveChainComponent> chain = boost::make_shared<CurveChainComponent>();
        chain->getCurveIdsForWrite().push_back(curveId);
        // One flag for the one curve: the ids and flags are filled in step.
        chain->getFlagsForWrite().push_back(0);
        geometry->getGeomIdsForWrite(4).push_back(project->addComponent(chain));
    }

    double param(const char* name) const { return op->getParams().getParam<double>(name); }

    boost::shared_ptr<OperationComponent> op;
};

TEST_F(OperationFunctionsTest, RapidPlaneClearsTheMaterialByTheUnitsMargin)
{
    struct Case {
        bool metric;
        double rapidBefore;  // NAN: absent
        double rapidAfter;
    };
    // Metric units use a margin of 5 and round up to a multiple of 10: 12.3 / 10 + 0.5 = 1.73, up
    // to 2, gives 20. Otherwise the margin is 0.5 and the result a whole number: 12.5 is below
    // 12.8 and becomes 13, while 12.9 is high enough and stays. A plane that already clears the
    // material is not lowered.
    const Case cases[] = {
        {true, 18, 18},    // 18 is not below 12.3 + 5
        {true, 17, 20},    // 10 ceil(12.3 / 10 + 0.5)
        {false, 12.5, 13}, // ceil(12.8)
        {false, 12.9, 12.9},
        {false, NAN, 13},
    };
    addMesh(1, {-25, 3, 12.3});
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metric << " " << c.rapidBefore);
        UnitsScope units(c.metric);
        // The same operation serves all cases, so the plane left by the previous one must go
        // first; otherwise the case without a plane would not test its absence.
        op->getParamsForWrite().removeParam("Rapid Plane Z");
        if (!std::isnan(c.rapidBefore))
            op->getParamsForWrite().setParam("Rapid Plane Z", c.rapidBefore);
        ASSERT_TRUE(setParamsFromGeometry(project, op->getId(), PartGeometryFlag));
        EXPECT_EQ(-25, param("Bottom Material Z"));
        EXPECT_EQ(12.3, param("Top Material Z"));
        EXPECT_EQ(c.rapidAfter, param("Rapid Plane Z"));
    }
}

TEST_F(OperationFunctionsTest, ChainsCountWithTheStartOfEachCurve)
{
    addChainAtZ(0);
    addMesh(1, {50});  // not asked for
    // With the top at 0 the margin alone decides: 10 * ceil(0 / 10 + 0.5) = 10 in metric units and
    // ceil(0.5) = 1 otherwise. Counting the mesh at z 50 would raise both.
    for (bool metric : {false, true}) {
        UnitsScope units(metric);
        op->getParamsForWrite().removeParam("Rapid Plane Z");
        ASSERT_TRUE(setParamsFromGeometry(project, op->getId(), BoundaryChainFlag));
        EXPECT_EQ(0, param("Bottom Material Z"));
        EXPECT_EQ(0, param("Top Material Z"));  // the end at z 7 does not count
        EXPECT_EQ(metric ? 10 : 1, param("Rapid Plane Z"));
    }
}

TEST_F(OperationFunctionsTest, NothingFoundChangesNothing)
{
    addMesh(1, {1, 2});
    addMesh(5, {3});
    addChainAtZ(0);
    // Only the last combination covers something the geometry group holds; the others must report
    // false.
    for (int flags : {0, 1, 64, 32 | 2 | 16 | 1}) {
        bool found = setParamsFromGeometry(project, op->getId(), flags);
        EXPECT_EQ(flags == (32 | 2 | 16 | 1), found) << flags;
    }
    // The successful call above has written this parameter. Removing it makes a write by the
    // failing call visible.
    op->getParamsForWrite().removeParam("Top Material Z");
    EXPECT_FALSE(setParamsFromGeometry(project, op->getId(), StockGeometryFlag | CheckGeometryFlag));
    EXPECT_FALSE(op->getParams().hasParam("Top Material Z"));
    // A group is not an operation, and 999 names no component; both are answered with false.
    EXPECT_FALSE(setParamsFromGeometry(project, geometry->getId(), PartGeometryFlag));
    EXPECT_FALSE(setParamsFromGeometry(project, 999, PartGeometryFlag));
}

TEST_F(OperationFunctionsTest, BoxIsMeasuredInTheOperationsSystem)
{
    addMesh(1, {10, 20});
    boost::shared_ptr<AxesComponent> raised = addAxes(translation(0, 0, 10));
    // Replaces whatever the list held, so the raised system is the only one. World heights 10 and
    // 20 then read as 0 and 10 in it.
    geometry->getGeomIdsForWrite(0).assign(1, raised->getId());
    ASSERT_TRUE(setParamsFromGeometry(project, op->getId(), PartGeometryFlag));
    EXPECT_EQ(0, param("Bottom Material Z"));
    EXPECT_EQ(10, param("Top Material Z"));

    // A system without an inverse: the box stays in world coordinates.
    geom::Transform flat = translation(0, 0, 10);
    // Zero on the z diagonal makes the matrix singular, so there is no way back from world to
    // system coordinates.
    flat(2, 2) = 0;
    raised->getTransformForWrite() = flat;
    ASSERT_TRUE(setParamsFromGeometry(project, op->getId(), PartGeometryFlag));
    EXPECT_EQ(10, param("Bottom Material Z"));
    EXPECT_EQ(20, param("Top Material Z"));
}

TEST_F(OperationFunctionsTest, PreviousOperationsBelowThePartProvider)
{
    addMesh(2, {0});  // "Geometry" provides type 2
    boost::shared_ptr<OperationComponent> second = addOperation();
    boost::shared_ptr<GeomGroupComponent> sub = addGroup();
    // New operations attach to the active group, so switching it decides where each one lands: the
    // third below the subgroup, the last directly below the root.
    project->setActiveGeomGroupId(sub->getId());
    boost::shared_ptr<OperationComponent> third = addOperation();
    project->setActiveGeomGroupId(root->getId());
    boost::shared_ptr<OperationComponent> outside = addOperation();  // below the root, beside "Geometry"

    auto previous = [](boost::shared_ptr<OperationComponent> const& operation) {
        std::vector<ComponentId> ids;
        getPreviousOperationIds(operation, &ids);
        return ids;
    };
    EXPECT_EQ(std::vector<ComponentId>(), previous(op));
    EXPECT_EQ(std::vector<ComponentId>{op->getId()}, previous(second));
    // The subgroup lists no geometry of its own, so the search goes on up to "Geometry". The
    // result holds the earlier operations of that tree in order, without the operation itself.
    EXPECT_EQ((std::vector<ComponentId>{op->getId(), second->getId()}), previous(third));
    EXPECT_EQ(std::vector<ComponentId>(), previous(outside));  // no provider above it

    // Below the root, which now provides type 2, but "Geometry" comes first.
    root->getGeomIdsForWrite(2).push_back(geometry->getGeomIds(2).front());
    EXPECT_EQ((std::vector<ComponentId>{op->getId(), second->getId(), third->getId()}), previous(outside));
    // An operation that the provider's tree does not hold gets nothing.
    outside->setSetupId(geometry->getId());
    EXPECT_EQ(std::vector<ComponentId>(), previous(outside));
}

TEST_F(OperationFunctionsTest, HideAndShow)
{
    op->buildModelGNode();
    ProjectModificationData data;
    EXPECT_FALSE(operationIsHidden(op));
    // Showing a visible operation changes nothing and so must not report it as modified.
    unhideOperation(&data, op);
    EXPECT_TRUE(data.modifiedIds.empty());

    hideOperation(&data, op);
    EXPECT_TRUE(operationIsHidden(op));
    EXPECT_EQ(std::vector<ComponentId>{op->getId()}, data.modifiedIds);
    // Bits 1 and 4 are both set while hidden; showing the operation clears 4 and leaves 1.
    EXPECT_EQ(1 | 4, op->getDisplayFlags() & (1 | 4));
    // Hiding twice reports once. The list accumulates over the calls, so the later count of 2 is
    // one entry for hiding and one for showing.
    hideOperation(&data, op);
    EXPECT_EQ(1u, data.modifiedIds.size());

    unhideOperation(&data, op);
    EXPECT_FALSE(operationIsHidden(op));
    // Showing removes the parameter instead of setting it to 0, though a 0 is also read as
    // visible, as checked below.
    EXPECT_FALSE(op->getParams().hasParam("Hidden"));
    EXPECT_EQ(1, op->getDisplayFlags() & (1 | 4));
    EXPECT_EQ(2u, data.modifiedIds.size());

    op->getParamsForWrite().setParam("Hidden", 0);
    EXPECT_FALSE(operationIsHidden(op));
    // The value must be an integer: a double is not converted, and reading it throws.
    op->getParamsForWrite().setParam("Hidden", 1.0);
    EXPECT_THROW(operationIsHidden(op), boost::bad_get);
}

}  // namespace
}  // namespace test
}  // namespace component
