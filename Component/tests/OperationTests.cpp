// The operation component: placement in the group tree, geometry lookup,
// reactions to changes, toolpath and hole storage, node and archive forms.
#include "Component/ExtraProjectSerializationData.h"
#include "Component/Graphics/GNode.h"
#include "Component/tests/GeomComponentTestSupport.h"
#include "Component/tests/OperationTestSupport.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/ToolpathRecords.h"
#include "Component/CurveComponent.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <sstream>

namespace component {
namespace test {

// An operation kind that also depends on its boundary chains (type 4).
class BoundaryOperation : public OperationComponent {
public:
    // The base adds its own types first and 4 is appended, so edits to the chain list are judged
    // with the inherited ones. Leaving out the base call would drop the inherited types from the
    // reaction to changes.
    void getGoverningGeomTypes(std::vector<int>* types) override
    {
        OperationComponent::getGoverningGeomTypes(types);
        types->push_back(4);
    }

    // The class adds no state, so the base part is all there is to store. The name given by
    // make_nvp is needed because an XML archive accepts only named values.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("OperationComponent",
                                           boost::serialization::base_object<OperationComponent>(*this));
    }
};

}  // namespace test
}  // namespace component

// The macro has to stand at global scope, which is why the namespaces are closed and reopened
// around it. It ties the key text to the type, so that an operation held through a base pointer
// can be written and created again as a BoundaryOperation.
BOOST_CLASS_EXPORT_GUID(component::test::BoundaryOperation, "component::test::BoundaryOperation")

namespace component {
namespace test {
namespace {

// Builds a new hole list from triples of x, y and usable depth: {1, 2, 3} gives a hole centred at
// (1, 2) with depth 3. Other fields keep what the hole's constructor gives them.
boost::shared_ptr<exchange::CorvaneDrillHoles> holes(std::initializer_list<std::array<double, 3>> xyDepth)
{
    boost::shared_ptr<exchange::CorvaneDrillHoles> result = boost::make_shared<exchange::CorvaneDrillHoles>();
    for (auto const& h : xyDepth) {
        exchange::CorvaneDrillHole hole;
        hole.center = geom::PointNd<2>(h[0], h[1]);
        hole.usableDepth = h[2];
        result->Holes.push_back(hole);
    }
    return result;
}

// The test framework constructs a new fixture for each test, so each starts from its own project
// and edits made in one test cannot reach another.
struct OperationTest : ::testing::Test, StructuredProject {};

TEST_F(OperationTest, NewOperationJoinsActiveGroupOrRoot)
{
    boost::shared_ptr<OperationComponent> op = addOperation();
    EXPECT_EQ(geometry->getId(), op->getSetupId());
    // Type 6 is the list of a group's operations and child groups, and a new entry goes to its
    // end, hence back().
    EXPECT_EQ(op->getId(), geometry->getGeomIds(6).back());
    EXPECT_TRUE(op->needsRegen());
    EXPECT_EQ(world->getId(), op->getAxesId());

    // With -1 no group is active, and the new operation falls back to the root group.
    project->setActiveGeomGroupId(-1);
    boost::shared_ptr<OperationComponent> second = addOperation();
    EXPECT_EQ(root->getId(), second->getSetupId());
    EXPECT_EQ(second->getId(), root->getGeomIds(6).back());
}

TEST_F(OperationTest, GeometryIsInheritedFromTheNearestGroupThatHasIt)
{
    boost::shared_ptr<GeomGroupComponent> child = addGroup();  // below "Geometry"
    project->setActiveGeomGroupId(child->getId());
    boost::shared_ptr<OperationComponent> op = addOperation();
    // Neither the operation nor the child group holds a system, so the lookup climbs from the
    // child to "Geometry". The provider reported for type 0 is therefore the group that holds the
    // list, not the one the operation sits in.
    EXPECT_EQ(world->getId(), op->getAxesId());
    EXPECT_EQ(geometry->getId(), op->getIdOfGeomGroupProvider(0));
    // No group on the way up holds type 3, which gives an empty list and provider -1 rather than
    // an error.
    EXPECT_TRUE(op->getGeomIds(3).empty());
    EXPECT_EQ(-1, op->getIdOfGeomGroupProvider(3));

    // This was the list the lookup had found. Once it is empty the group no longer counts as a
    // provider, and the search ends with -1.
    geometry->getGeomIdsForWrite(0).clear();
    EXPECT_EQ(-1, op->getAxesId());
    EXPECT_EQ(-1, op->getIdOfGeomGroupProvider(0));

    op->setSetupId(12345);  // names no group
    EXPECT_TRUE(op->getGeomIds(0).empty());
    EXPECT_EQ(-1, op->getAxesId());
}

TEST_F(OperationTest, DeletingTheGroupDeletesTheOperation)
{
    boost::shared_ptr<GeomGroupComponent> child = addGroup();
    project->setActiveGeomGroupId(child->getId());
    // Just the identifier is kept, so the test holds no pointer of its own to the operation when
    // its group is deleted.
    ComponentId opId = addOperation()->getId();
    // The active group is moved off the child first, so the deletion does not hit the group that
    // new components are added to.
    project->setActiveGeomGroupId(geometry->getId());

    project->beginTransaction("delete");
    project->deleteComponent(child->getId());
    project->endTransaction();
    EXPECT_FALSE(project->getComponent(opId));
}

TEST_F(OperationTest, OperationAddedInTheSameTransactionIsNotAffected)
{
    project->beginTransaction("add");
    boost::shared_ptr<OperationComponent> op = addOperation();
    world->getTransformForWrite() = translation(1, 0, 0);
    std::set<ComponentId> modified{world->getId()};
    // The modified set names the very system the operation depends on, yet the answer is 0,
    // because the operation itself came in with the transaction that is still open.
    EXPECT_EQ(0, op->accept(modified, std::set<ComponentId>(), 1));
    project->endTransaction();
}

TEST_F(OperationTest, EditedCoordinateSystemMarksTheToolpathOutOfDate)
{
    boost::shared_ptr<OperationComponent> op = addOperation();
    project->beginTransaction("regenerate");
    // A new operation already needs regeneration. Storing records clears the flag, and without
    // this step the final check would pass even if the move had no effect.
    op->updateToolpathRecords(boost::make_shared<exchange::ToolpathRecords>());
    project->endTransaction();
    ASSERT_FALSE(op->needsRegen());

    project->beginTransaction("move");
    world->getTransformForWrite() = translation(0, 0, 1);
    project->endTransaction();
    // The operation is fetched again by its identifier, so the check reads the object the project
    // holds after the transaction.
    op = as<OperationComponent>(project, op->getId());
    EXPECT_TRUE(op->needsRegen());

}

TEST_F(OperationTest, GoverningTypesOtherThanAxesReactToListChangesAndDeletions)
{
    boost::shared_ptr<CurveComponent> curve = boost::make_shared<CurveComponent>();
    project->addComponent(curve);
    // The curve is put into list 4 before any transaction of the test begins, so each abort below
    // returns to a group that still lists it.
    geometry->getGeomIdsForWrite(4).push_back(curve->getId());
    boost::shared_ptr<OperationComponent> op = addOperation<BoundaryOperation>();
    std::set<ComponentId> none;

    // Runs one change in a transaction, asks accept() for its verdict and then aborts, so that
    // each case starts from the same state. The flag is cleared inside the transaction, before the
    // change. The pointers are captured by reference and renewed after the abort; the identifiers
    // in the sets stay valid throughout.
    auto verdict = [&](std::set<ComponentId> const& modified, std::set<ComponentId> const& deleted,
                       std::function<void()> change) {
        project->beginTransaction("t");
        op->setNeedsRegen(false);
        change();
        int result = op->accept(modified, deleted, 1);
        project->abortTransaction();
        // The abort makes the snapshots live again.
        op = as<OperationComponent>(project, op->getId());
        geometry = as<GeomGroupComponent>(project, geometry->getId());
        curve = as<CurveComponent>(project, curve->getId());
        return result;
    };
    std::set<ComponentId> curveSet{curve->getId()};
    // The curve is reported as modified, but for type 4 an edit to a listed component does not
    // count. This differs from type 0, where moving the system marks the toolpath out of date.
    EXPECT_EQ(0, verdict(curveSet, none, [&] { curve->getParamsForWrite().setParam("Color", 1); }));
    // Nothing is really deleted here; the set of deleted identifiers alone is enough for the
    // verdict 1.
    EXPECT_EQ(1, verdict(none, curveSet, [] {}));
    // Both sets are empty, so the verdict has to come from the group's list itself, which had one
    // entry before the transaction and has none now.
    EXPECT_EQ(1, verdict(none, none, [&] { geometry->getGeomIdsForWrite(4).clear(); }));
    // Renaming the group touches it too, but leaves its governing lists as they were, so a changed
    // group alone is no reason to react.
    EXPECT_EQ(0, verdict(none, none, [&] { geometry->getParamsForWrite().setParam("Name", std::string("x")); }));
}

TEST_F(OperationTest, HolesFollowTheCoordinateSystem)
{
    boost::shared_ptr<AxesComponent> first = addAxes(translation(10, 0, 0));
    boost::shared_ptr<AxesComponent> second = addAxes(translation(0, 5, 0));
    // The starting state is set up outside a transaction, so the later undo takes back just the
    // switch to the second system.
    geometry->getGeomIdsForWrite(0).assign(1, first->getId());
    boost::shared_ptr<OperationComponent> op = addOperation();
    op->getParamsForWrite().setParam("Top Material Z", 0.0);
    op->getPreDrilledHolesForWrite() = holes({{1, 0, 2}});

    project->beginTransaction("move to another system");
    geometry->getGeomIdsForWrite(0).assign(1, second->getId());
    project->endTransaction();

    op = as<OperationComponent>(project, op->getId());
    ASSERT_EQ(1, op->getNumberOfPreDrilledHoles());
    // The hole keeps its place in the world while its coordinates are rewritten. Local (1, 0) in
    // the first system is (11, 0) in the world; taking off the second system's origin (0, 5) gives
    // (11, -5).
    EXPECT_NEAR(11, op->getPreDrilledHoles()->Holes[0].center[0], 1e-12);
    EXPECT_NEAR(-5, op->getPreDrilledHoles()->Holes[0].center[1], 1e-12);
    EXPECT_TRUE(op->needsRegen());

    // Undo brings the holes back where they were.
    project->undo();
    op = as<OperationComponent>(project, op->getId());
    EXPECT_NEAR(1, op->getPreDrilledHoles()->Holes[0].center[0], 1e-12);
}

TEST_F(OperationTest, HolesStayWhenTheNewSystemCannotBeInverted)
{
    boost::shared_ptr<AxesComponent> first = addAxes(translation(10, 0, 0));
    geom::Transform flat = translation(0, 5, 0);
    // A zero on the diagonal makes the determinant 0, so world positions cannot be converted into
    // this system.
    flat(2, 2) = 0;  // squashes z: no inverse
    boost::shared_ptr<AxesComponent> singular = addAxes(flat);
    geometry->getGeomIdsForWrite(0).assign(1, first->getId());
    boost::shared_ptr<OperationComponent> op = addOperation();
    op->getPreDrilledHolesForWrite() = holes({{1, 0, 2}});
    // The flag starts out set on a new operation; clearing it makes the last check depend on the
    // move.
    op->setNeedsRegen(false);

    project->beginTransaction("move");
    geometry->getGeomIdsForWrite(0).assign(1, singular->getId());
    project->endTransaction();
    op = as<OperationComponent>(project, op->getId());
    // The coordinates are compared exactly, because the holes must be left as stored and not
    // passed through a partial conversion. The operation still asks for regeneration, since its
    // system did change.
    EXPECT_EQ(1, op->getPreDrilledHoles()->Holes[0].center[0]);
    EXPECT_EQ(0, op->getPreDrilledHoles()->Holes[0].center[1]);
    EXPECT_TRUE(op->needsRegen());
}

TEST_F(OperationTest, RegeneratedHolesMergeDepthsOrReplace)
{
    boost::shared_ptr<OperationComponent> op = addOperation();
    op->getPreDrilledHolesForWrite() = holes({{0, 0, 7}, {5, 5, 7}});
    // This pointer is held to show that both kinds of update fill the same list object. Holders of
    // an earlier pointer therefore see the new contents.
    boost::shared_ptr<exchange::CorvaneDrillHoles const> stored = op->getPreDrilledHoles();
    // Two incoming holes match the stored one at (0, 0) with depths 2 and 5, and it ends with 5,
    // not its old 7. The stored hole at (5, 5) has no match and gets -1. The one at (9, 9) matches
    // nothing and is not added, so the count stays 2.
    op->updatePreDrilledHoles(holes({{0, 0, 2}, {0, 0, 5}, {9, 9, 1}}));
    ASSERT_EQ(2, op->getNumberOfPreDrilledHoles());
    EXPECT_EQ(5, op->getPreDrilledHoles()->Holes[0].usableDepth);
    EXPECT_EQ(-1, op->getPreDrilledHoles()->Holes[1].usableDepth);
    EXPECT_EQ(stored, op->getPreDrilledHoles());
    EXPECT_TRUE(op->needsRegen());  // the merge leaves the flag to the records

    // With this parameter set the incoming list replaces the stored one, so (9, 9) is taken over
    // this time. This path also clears the regeneration flag, which the merge does not.
    op->getParamsForWrite().setParam("Detect Optimal Pre-Drill Points", 1);
    op->updatePreDrilledHoles(holes({{9, 9, 1}}));
    ASSERT_EQ(1, op->getNumberOfPreDrilledHoles());
    EXPECT_EQ(9, op->getPreDrilledHoles()->Holes[0].center[0]);
    EXPECT_EQ(stored, op->getPreDrilledHoles());  // same object, new contents
    EXPECT_FALSE(op->needsRegen());
}

TEST_F(OperationTest, StoringRecordsShowsTheOperationAgain)
{
    boost::shared_ptr<OperationComponent> op = addOperation();
    // The parameter is set and a node built beforehand, so that the test can see both of them
    // disappear when records are stored.
    op->getParamsForWrite().setParam("Hidden", 1);
    op->buildModelGNode();
    boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
    op->updateToolpathRecords(records);
    EXPECT_FALSE(op->getParams().hasParam("Hidden"));
    EXPECT_TRUE(op->getGNodeMap().empty());
    // This compares pointers: the operation keeps the caller's object rather than a copy, so later
    // edits through the caller's pointer would show in the operation.
    EXPECT_EQ(records, op->getToolpathRecords());
    EXPECT_FALSE(op->needsRegen());
}

TEST_F(OperationTest, DumpOfHoles)
{
    boost::shared_ptr<OperationComponent> op = addOperation();
    std::ostringstream none;
    op->dumpPreDrilledHoles(none);
    // Without holes nothing is written at all, not even a line with a count of 0.
    EXPECT_EQ("", none.str());

    // Diameter, angle and Z in the output come from these parameters and apply to the operation as
    // a whole. A hole supplies just its X, Y and usable depth.
    op->getParamsForWrite().setParam("Drill Diameter", 0.5);
    op->getParamsForWrite().setParam("Drill Angle", 118.0);
    op->getParamsForWrite().setParam("Top Material Z", 0.0);
    op->getPreDrilledHolesForWrite() = holes({{1, 2, 3}});
    std::ostringstream out;
    op->dumpPreDrilledHoles(out);
    EXPECT_EQ("Number of pre-drilled holes: 1\n"
              "X: 1 Y: 2 Z: 0 Usable depth: 3 Drill Diameter: 0.5 Drill Angle: 118\n",
              out.str());
}

TEST_F(OperationTest, ModelNodeDrawsTheRecordsInTheOperationsSystem)
{
    boost::shared_ptr<AxesComponent> axes = addAxes(translation(1, 2, 3));
    geometry->getGeomIdsForWrite(0).assign(1, axes->getId());
    boost::shared_ptr<OperationComponent> op = addOperation();
    op->buildModelGNode();
    // The casts check the shape of the node: a group that carries the transform, with the toolpath
    // as its single child. Records are drawn in local coordinates, so the transform belongs on the
    // group.
    boost::shared_ptr<graphics::GNodeVec> group = boost::dynamic_pointer_cast<graphics::GNodeVec>(op->getModelGNode());
    ASSERT_TRUE(group);
    ASSERT_TRUE(group->m_transform);
    EXPECT_EQ(translation(1, 2, 3), *group->m_transform);
    ASSERT_EQ(1u, group->m_children.size());
    boost::shared_ptr<graphics::GToolpath> toolpath =
        boost::dynamic_pointer_cast<graphics::GToolpath>(group->m_children[0]);
    ASSERT_TRUE(toolpath);
    EXPECT_EQ(graphics::Dashed | graphics::Annotation, toolpath->m_flags);

    // Without a system, no transform; hidden operations install a hidden node.
    geometry->getGeomIdsForWrite(0).clear();
    op->getParamsForWrite().setParam("Hidden", 1);
    op->buildModelGNode();
    group = boost::dynamic_pointer_cast<graphics::GNodeVec>(op->getModelGNode());
    EXPECT_FALSE(group->m_transform);
    EXPECT_TRUE(group->m_flags & graphics::Hidden);
}

// ------------------------------------------------------------------ archive

TEST_F(OperationTest, ArchiveRoundTripKeepsEveryMember)
{
    boost::shared_ptr<OperationComponent> op = addOperation();
    op->getPreDrilledHolesForWrite() = holes({{1, 2, 3}});
    boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
    // One record is enough to tell a list that was read back from an empty one.
    records->Records.push_back(exchange::FeedRate{12.5});
    op->updateToolpathRecords(records);
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        boost::shared_ptr<OperationComponent> copy = roundTripComponent(kind, *op);
        ASSERT_TRUE(copy);
        EXPECT_EQ(op->getSetupId(), copy->getSetupId());
        // A newly made operation has this flag set, so false here shows that the stored value was
        // read.
        EXPECT_FALSE(copy->needsRegen());
        ASSERT_TRUE(copy->getToolpathRecords());
        EXPECT_EQ(1u, copy->getToolpathRecords()->Records.size());
        ASSERT_EQ(1, copy->getNumberOfPreDrilledHoles());
        EXPECT_EQ(3, copy->getPreDrilledHoles()->Holes[0].usableDepth);
    }
    std::string xml = saveComponent(archivetest::Xml, *op);
    std::size_t c = xml.find("<Component"), r = xml.find("<pRecords"), n = xml.find("<needsRegen"),
                s = xml.find("<setupId"), h = xml.find("<pPreDrilledHoles");
    // The order of the elements is part of the format. A failed find gives npos, the largest
    // value, so a missing element breaks one of the strict comparisons. Just the last one needs
    // its own test, because s < npos would hold.
    EXPECT_TRUE(c < r && r < n && n < s && s < h && h != std::string::npos) << xml;
}

// Older records: the elements a version lacks, and the group an operation of
// version 2 or less leaves for the upgrade.
TEST_F(OperationTest, OlderVersionsLoadWithDefaultsAndLeaveTheirGroup)
{
    boost::shared_ptr<OperationComponent> op = addOperation();
    op->getPreDrilledHolesForWrite() = holes({{1, 2, 3}});
    const std::string xml = saveComponent(archivetest::Xml, *op);
    // The 19 is the length of the closing tag, so the text cut out runs from the start of the
    // opening tag through the end of the closing one.
    const std::string holesElement = xml.substr(xml.find("<pPreDrilledHoles"),
                                                xml.find("</pPreDrilledHoles>") + 19 - xml.find("<pPreDrilledHoles"));

    // One row describes what a record of that version contains and what loading must give.
    // groupAxes is the expected list 0 of the group left for the upgrade.
    struct Case {
        int version;
        bool hasSetupId;
        const char* axesId;  // written for version 2
        bool groupMade;
        bool hasHoles;
        std::vector<ComponentId> groupAxes;
    };
    // setupId is present from version 1 and the holes from version 4, while axesId occurs in
    // version 2 alone. Versions 0 to 2 leave a group. A stored "7" becomes the list {7}, but "-1"
    // means no system and gives an empty list, not a list holding -1.
    const Case cases[] = {
        {0, false, nullptr, true, false, {}},
        {1, true, nullptr, true, false, {}},
        {2, true, "7", true, false, {7}},
        {2, true, "-1", true, false, {}},
        {3, true, nullptr, false, false, {}},
        {4, true, nullptr, false, true, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.version);
        std::string old = xml;
        if (!c.hasHoles)
            old = replaceOnce(old, holesElement, "");
        // The archive reads elements in order, so axesId has to come directly after setupId.
        if (c.axesId)
            old = replaceOnce(old, "</setupId>", std::string("</setupId>\n<axesId><id>") + c.axesId + "</id></axesId>");
        if (!c.hasSetupId) {
            std::size_t from = old.find("<setupId"), to = old.find("</setupId>") + 10;
            old.erase(from, to - from);
        }
        // The number in the class header decides which elements the loader expects, so it must
        // agree with the elements removed or added above.
        old = replaceOnce(old, "class_name=\"component::OperationComponent\" tracking_level=\"1\" version=\"4\"",
                          "class_name=\"component::OperationComponent\" tracking_level=\"1\" version=\"" +
                              std::to_string(c.version) + "\"");

        // Each case gets a scope of its own. Otherwise a group left by one version would still be
        // in the table for the next, under the same operation identifier.
        ExtraProjectSerializationDataScope scope;
        boost::shared_ptr<OperationComponent> loaded =
            boost::dynamic_pointer_cast<OperationComponent>(loadComponent(archivetest::Xml, old));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(c.hasSetupId ? op->getSetupId() : ComponentId(-1), loaded->getSetupId());
        EXPECT_EQ(c.hasHoles ? 1 : 0, loaded->getNumberOfPreDrilledHoles());
        // The static cast is not checked, so the key must be the one under which a group is
        // stored. Asking for a slot that was never filled gives a null pointer, which is what
        // versions 3 and 4 expect.
        boost::shared_ptr<GeomGroupComponent> group = boost::static_pointer_cast<GeomGroupComponent>(
            getExtraProjectSerializationData(op->getId(), extraDataGeomGroupKey));
        ASSERT_EQ(c.groupMade, bool(group));
        if (group) {
            EXPECT_EQ(c.groupAxes, group->getGeomIds(0));
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace component
