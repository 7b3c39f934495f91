/*
 * Checks how geometry groups form a tree inside a project: attaching new members, inheriting lists
 * from ancestors, deleting, deep copying, collecting operations and archiving. Each group has a
 * parent id and thirteen id lists, of which list 6 holds its children. The fixture installs
 * recognisers that make GroupTestOperation count as an operation and OtherComponent as a curve
 * chain, and removes them afterwards. New members find their group through the project's active
 * group id, so tests set it, mostly through addUnder, before adding. The last test runs without
 * the fixture and uses the real component kinds.
 */
#include "Component/GeomGroupComponent.h"
#include "Component/CurveChainComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/LoadOrphans.h"
#include "Component/Selection.h"
#include "Component/tests/StructureTestSupport.h"
#include "Component/tests/TestComponent.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <gtest/gtest.h>

using component::Component;
using component::ComponentId;
using component::GeomGroupComponent;
using component::Project;
using component::test::OtherComponent;
using component::test::TestComponent;

namespace component {
namespace test {

// Stands in for an operation: attaches itself to the active group (or the
// root) when added and goes with its group.
class GroupTestOperation : public Component {
public:
    LOKI_DEFINE_VISITABLE()

    void postAddCallback() override
    {
        // The component already has its id and project when this runs, so it can enter itself in
        // the group's child list.
        boost::shared_ptr<Project> project = getProject();
        ComponentId groupId = project->getActiveGeomGroupId();
        // -1 means that no group is active. Any other id must name a group, since the cast below
        // is used directly.
        if (groupId == -1)
            groupId = getProjectComponent(project)->getRootGeomGroupId();
        m_groupId = groupId;
        boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(groupId))
            ->getGeomIdsForWrite(GeomGroupComponent::childrenType)
            .push_back(getId());
    }
    // Naming the group as parent is what ties the operation to it: changes and deletions of the
    // group are then passed to accept.
    void getParents(std::set<ComponentId>* parents) const override { parents->insert(m_groupId); }
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override
    {
        ++acceptCalls;
        // Deletion is tested first, so a group found in both sets gives 2, delete with it. 1 means
        // modified too, and 0 means unaffected.
        return deletedIds.count(m_groupId) ? 2 : modifiedIds.count(m_groupId) ? 1 : 0;
    }
    void buildModelGNode() override { setModelGNode(boost::make_shared<graphics::GNodeVec>()); }

    // The group id is archived, while acceptCalls is not and starts at 0 in a loaded operation.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
        ar& boost::serialization::make_nvp("groupId", m_groupId);
    }

    ComponentId m_groupId;
    int acceptCalls = 0;
};

}  // namespace test
}  // namespace component

// Boost.Serialization needs a registered key to save or load this class through a Component
// pointer.
BOOST_CLASS_EXPORT_KEY2(component::test::GroupTestOperation, "component::test::GroupTestOperation")
BOOST_CLASS_EXPORT_IMPLEMENT(component::test::GroupTestOperation)

using component::test::GroupTestOperation;

namespace {

typedef std::vector<ComponentId> Ids;

// A new project (root 1, "World" 2, "Geometry" 3 active) in which the test
// operation stands for operations and OtherComponent for curve chains.
class GeomGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recognisers are process-wide, not part of the project, so they are set before each
        // test's project is built.
        component::setGeomGroupOperationTest(
            [](Component const& c) { return dynamic_cast<GroupTestOperation const*>(&c) != nullptr; });
        component::setGeomGroupCurveChainTest(
            [](Component const& c) { return dynamic_cast<OtherComponent const*>(&c) != nullptr; });
        project = component::test::makeInitialisedProject();
    }
    void TearDown() override
    {
        component::setGeomGroupOperationTest(component::ComponentKindTest());
        component::setGeomGroupCurveChainTest(component::ComponentKindTest());
    }

    // Null if the id is missing or names something other than a group.
    boost::shared_ptr<GeomGroupComponent> group(ComponentId id) const
    {
        return boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(id));
    }

    // Adds under the active group (or the given one, made active for it).
    template <class T>
    ComponentId addUnder(ComponentId parent, boost::shared_ptr<T> component = boost::make_shared<T>())
    {
        // The parent is made active only around addComponent, because the new member reads the
        // active group while it is being added. A plain TestComponent does not attach itself, so a
        // test that wants it in a list must enter it by hand.
        ComponentId saved = project->getActiveGeomGroupId();
        project->setActiveGeomGroupId(parent);
        ComponentId id = project->addComponent(component);
        project->setActiveGeomGroupId(saved);
        component->buildGNode(-1);
        return id;
    }

    boost::shared_ptr<Project> project;
};

}  // namespace

TEST_F(GeomGroupTest, NewGroupsAttachToTheActiveGroupOrTheRoot)
{
    ComponentId a = project->addComponent(boost::make_shared<GeomGroupComponent>());
    EXPECT_EQ(group(a)->getParentId(), 3);
    // List 6 is the child list, so attaching works both ways: the new group names 3 as parent and
    // 3 lists the new group.
    EXPECT_EQ(group(3)->getGeomIds(6), Ids{a});

    project->setActiveGeomGroupId(-1);
    ComponentId b = project->addComponent(boost::make_shared<GeomGroupComponent>());
    EXPECT_EQ(group(b)->getParentId(), 1);
    // With no active group the root takes the new one, after the "Geometry" group 3 that it
    // already lists.
    EXPECT_EQ(group(1)->getGeomIds(6), (Ids{3, b}));

    // Active id that is no group: a preset parent keeps the new group.
    project->setActiveGeomGroupId(2);
    boost::shared_ptr<GeomGroupComponent> c = boost::make_shared<GeomGroupComponent>();
    c->setParentId(a);
    project->addComponent(c);
    EXPECT_EQ(c->getParentId(), a);
    EXPECT_EQ(group(a)->getGeomIds(6), Ids{c->getId()});

    // Valid list numbers run from 0 to 12, so these two calls test the first number past each end.
    EXPECT_THROW(group(a)->getGeomIds(13), std::out_of_range);
    EXPECT_THROW(group(a)->getGeomIds(-1), std::out_of_range);
}

TEST_F(GeomGroupTest, DeletedParentTakesItsSubtreeAndDeletedMembersLeaveTheLists)
{
    ComponentId a = addUnder<GeomGroupComponent>(3);
    ComponentId b = addUnder<GeomGroupComponent>(a);
    ComponentId op = addUnder<GroupTestOperation>(b);
    ComponentId curve = project->addComponent(boost::make_shared<TestComponent>());
    ComponentId other = project->addComponent(boost::make_shared<TestComponent>());
    // The tree is now 3 -> a -> b -> op. List 1 of a holds both plain components, and other also
    // sits among the children of b, so one deletion can touch two groups.
    group(a)->getGeomIdsForWrite(1) = {curve, other};
    group(b)->getGeomIdsForWrite(6).push_back(other);  // a stray member of the child list

    // A deleted curve leaves the list and the group counts as modified, so
    // the operations below are asked in turn.
    std::vector<component::ProjectModificationData> events;
    project->addProjectModificationObserver([&](component::ProjectModificationData const& d) { events.push_back(d); });
    project->beginTransaction("delete curve");
    // The effect travels down the tree: a loses a list entry, b follows as its parent changed, and
    // op follows as its group changed. That makes three modified ids from one deleted curve.
    project->deleteComponent(curve);
    project->endTransaction();
    EXPECT_EQ(group(a)->getGeomIds(1), Ids{other});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].deletedIds, Ids{curve});
    EXPECT_EQ(events[0].modifiedIds, (Ids{a, b, op}));  // b: its parent changed; op: its group did

    // A change of a child alone does not change the group.
    events.clear();
    project->beginTransaction("delete stray child");
    // Here other is in list 1 of a and in the child list of b. Both entries go, and op stays as
    // the only child of b.
    project->deleteComponent(other);
    project->endTransaction();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].modifiedIds, (Ids{a, b, op}));
    EXPECT_TRUE(group(b)->getGeomIds(6) == Ids{op});

    events.clear();
    project->beginTransaction("delete group");
    // Only a is deleted explicitly. Its sub-group b and then op go with it, while group 3 merely
    // loses an entry and is reported as modified, all in one event.
    project->deleteComponent(a);
    project->endTransaction();
    for (ComponentId id : {a, b, op})
        EXPECT_FALSE(project->getComponent(id)) << id;
    EXPECT_TRUE(group(3)->getGeomIds(6).empty());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].deletedIds, (Ids{a, b, op}));
    EXPECT_EQ(events[0].modifiedIds, Ids{3});

    // One undo brings back the whole subtree and also the entry in the child list of group 3.
    project->undo();
    for (ComponentId id : {a, b, op})
        EXPECT_TRUE(project->getComponent(id)) << id;
    EXPECT_EQ(group(3)->getGeomIds(6), Ids{a});
}

TEST_F(GeomGroupTest, MembersAreInheritedFromTheNearestAncestor)
{
    ComponentId a = addUnder<GeomGroupComponent>(3);
    ComponentId b = addUnder<GeomGroupComponent>(a);
    // The ids 77 and 88 are mere markers that show which group a list came from.
    group(a)->getGeomIdsForWrite(4) = {77};
    group(b)->getGeomIdsForWrite(5) = {88};

    // The walk goes from b to its parent and on upwards, stopping at the first group whose list of
    // that number is not empty. For list 0 both b and a are empty, so 3 supplies {2}.
    EXPECT_EQ(group(b)->getGeomIdsWithInheritance(0), Ids{2});   // from "Geometry"
    EXPECT_EQ(group(b)->getGeomIdsWithInheritance(4), Ids{77});  // from a
    EXPECT_EQ(group(b)->getGeomIdsWithInheritance(5), Ids{88});  // its own
    EXPECT_TRUE(group(b)->getGeomIdsWithInheritance(3).empty()); // the root's empty list
    EXPECT_EQ(component::getGeomGroupProviderId(project, b, 0), 3);
    EXPECT_EQ(component::getGeomGroupProviderId(project, b, 4), a);
    // When no group on the way up has entries, there is no provider and the answer is -1, matching
    // the empty list above.
    EXPECT_EQ(component::getGeomGroupProviderId(project, b, 3), -1);
    EXPECT_EQ(component::getGeomGroupProviderId(project, 2, 0), -1);  // not a group

    // A parent that names no group ends the walk.
    group(a)->setParentId(2);
    // Before this change list 0 came from group 3. Now the walk checks b and a, meets component 2,
    // which is no group, and ends empty.
    EXPECT_TRUE(group(b)->getGeomIdsWithInheritance(0).empty());
}

TEST_F(GeomGroupTest, ParentCyclesAndChildCyclesEndTheWalks)
{
    ComponentId a = addUnder<GeomGroupComponent>(3);
    ComponentId b = addUnder<GeomGroupComponent>(a);
    ComponentId op = addUnder<GroupTestOperation>(b);
    project->beginTransaction("damage");
    // Both links are damaged: the parent links form a loop for the upward walks, and the child
    // lists form one for the downward walks and the copy.
    group(a)->setParentId(b);                           // a -> b -> a
    group(b)->getGeomIdsForWrite(6).push_back(a);       // b lists a among its children
    project->endTransaction();

    // Group 3 still has a list 0, but it is no longer reachable from b. The walk sees b and a,
    // both empty, and must stop instead of going round.
    EXPECT_TRUE(group(b)->getGeomIdsWithInheritance(0).empty());
    EXPECT_EQ(component::getGeomGroupProviderId(project, b, 0), -1);
    group(a)->getGeomIdsForWrite(0) = {2};
    // The loop does not hide entries that lie on it: b is empty, a is next and supplies {2}.
    EXPECT_EQ(group(b)->getGeomIdsWithInheritance(0), Ids{2});
    EXPECT_EQ(component::getGeomGroupProviderId(project, b, 0), a);

    // A group that is its own parent.
    ComponentId self = addUnder<GeomGroupComponent>(3);
    group(self)->setParentId(self);
    EXPECT_TRUE(group(self)->getGeomIdsWithInheritance(1).empty());
    EXPECT_EQ(component::getGeomGroupProviderId(project, self, 1), -1);

    std::vector<ComponentId> ops;
    component::getDescendantOperationIds(group(a), false, &ops);
    // The way down is a, then b, then op and a again. The second visit to a is skipped, so op is
    // reported once.
    EXPECT_EQ(ops, Ids{op});

    // Copying a group that lists its ancestor does not copy the ancestor
    // into itself again.
    project->beginTransaction("copy");
    boost::shared_ptr<Component> copy;
    group(a)->deepCopy(project, copy);
    project->endTransaction();
    ASSERT_TRUE(copy);
    ASSERT_EQ(group(copy->getId())->getGeomIds(6).size(), 1u);
    // The copy of a has a single child, the copy of b, whose own list would have led back to a.
    boost::shared_ptr<GeomGroupComponent> bCopy = group(group(copy->getId())->getGeomIds(6)[0]);
    ASSERT_TRUE(bCopy);
    ASSERT_EQ(bCopy->getGeomIds(6).size(), 1u);  // the copy of op only
    EXPECT_TRUE(boost::dynamic_pointer_cast<GroupTestOperation>(project->getComponent(bCopy->getGeomIds(6)[0])));
}

TEST_F(GeomGroupTest, DeepCopyOfTheActiveGroupMakesASibling)
{
    ComponentId a = addUnder<GeomGroupComponent>(3);
    ComponentId sub = addUnder<GeomGroupComponent>(a);
    ComponentId subOp = addUnder<GroupTestOperation>(sub);
    ComponentId op = addUnder<GroupTestOperation>(a);
    ComponentId curve = project->addComponent(boost::make_shared<TestComponent>());
    ComponentId chain = project->addComponent(boost::make_shared<OtherComponent>());
    // Mixes a repeated id, the -1 marker and an id that no component has, to show which entries
    // survive copying.
    group(a)->getGeomIdsForWrite(1) = {curve, -1, 999, curve};
    group(a)->getGeomIdsForWrite(2) = {chain};
    group(a)->getGeomIdsForWrite(0) = {2};
    project->setActiveGeomGroupId(a);

    project->beginTransaction("copy group");
    boost::shared_ptr<Component> copy;
    group(a)->deepCopy(project, copy);
    project->endTransaction();

    ASSERT_TRUE(copy);
    boost::shared_ptr<GeomGroupComponent> g = group(copy->getId());
    ASSERT_TRUE(g);
    EXPECT_EQ(project->getActiveGeomGroupId(), a);
    // The source is the active group here. Its copy must go next to it under 3, not inside it,
    // where it would become part of its own source.
    EXPECT_EQ(g->getParentId(), 3);
    EXPECT_EQ(group(3)->getGeomIds(6), (Ids{a, g->getId()}));

    EXPECT_EQ(g->getGeomIds(0), Ids{2});               // shared
    // List 1 keeps its order and the repeated entry: {curve, -1, 999, curve} becomes {curve,
    // curve}, with the ids still naming the original component.
    EXPECT_EQ(g->getGeomIds(1), (Ids{curve, curve}));  // shared; -1 and the missing id dropped
    ASSERT_EQ(g->getGeomIds(2).size(), 1u);
    // Unlike the shared lists, the chain in list 2 is recognised as such and gets a copy of its
    // own with a new id.
    EXPECT_NE(g->getGeomIds(2)[0], chain);
    EXPECT_TRUE(boost::dynamic_pointer_cast<OtherComponent>(project->getComponent(g->getGeomIds(2)[0])));

    ASSERT_EQ(g->getGeomIds(6).size(), 2u);
    boost::shared_ptr<GeomGroupComponent> subCopy = group(g->getGeomIds(6)[0]);
    ASSERT_TRUE(subCopy);
    EXPECT_NE(subCopy->getId(), sub);
    EXPECT_EQ(subCopy->getParentId(), g->getId());
    ASSERT_EQ(subCopy->getGeomIds(6).size(), 1u);
    EXPECT_NE(subCopy->getGeomIds(6)[0], subOp);
    boost::shared_ptr<GroupTestOperation> opCopy =
        boost::dynamic_pointer_cast<GroupTestOperation>(project->getComponent(g->getGeomIds(6)[1]));
    ASSERT_TRUE(opCopy);
    EXPECT_NE(opCopy->getId(), op);
    // The operation takes its group from the active id while it is added. It can only end up here
    // if the new group is active while its children are copied, yet a is active again afterwards.
    EXPECT_EQ(opCopy->m_groupId, g->getId());

    // The source is unchanged and the copy is one undo step.
    EXPECT_EQ(group(a)->getGeomIds(6), (Ids{sub, op}));
    int before = project->getNumComponents();
    project->undo();
    EXPECT_EQ(project->getNumComponents(), before - 5);  // group, sub-group, two operations, chain
    EXPECT_EQ(group(3)->getGeomIds(6), Ids{a});

    // A group that is not active is copied into the active group.
    project->setActiveGeomGroupId(3);
    project->beginTransaction("copy again");
    // The parent of sub is a, but 3 is active, and the active group wins over the source's own
    // parent.
    group(sub)->deepCopy(project, copy);
    project->endTransaction();
    EXPECT_EQ(group(copy->getId())->getParentId(), 3);
    EXPECT_EQ(project->getActiveGeomGroupId(), 3);
}

TEST_F(GeomGroupTest, DescendantOperations)
{
    // 3 -> [a, op1]; a -> [op2, b, curve]; b -> [op3]
    ComponentId a = addUnder<GeomGroupComponent>(3);
    ComponentId op1 = addUnder<GroupTestOperation>(3);
    ComponentId op2 = addUnder<GroupTestOperation>(a);
    ComponentId b = addUnder<GeomGroupComponent>(a);
    ComponentId op3 = addUnder<GroupTestOperation>(b);
    ComponentId curve = addUnder<TestComponent>(a);
    // Entered by hand because a TestComponent does not attach itself. It shows that a child that
    // is neither group nor operation is passed over.
    group(a)->getGeomIdsForWrite(6).push_back(curve);
    group(3)->buildGNode(-1);

    struct Case {
        std::vector<ComponentId> selected;
        bool selectedOnly;
        Ids expected;
    };
    // Results follow the child lists depth first, so op2 and op3 below a come before op1, which 3
    // lists after a.
    const Case cases[] = {
        {{}, false, {op2, op3, op1}},
        {{}, true, {}},
        {{op3}, true, {op3}},
        {{a}, true, {op2, op3}},      // a selected group stands for all below it
        {{b, op1}, true, {op3, op1}},
        {{curve}, true, {}},
    };
    for (Case const& c : cases) {
        // Replaces the whole selection, so no case inherits the selection of the one before.
        component::unselectAllAndSelectComponents(project, c.selected);
        std::vector<ComponentId> ops = {42};
        component::getDescendantOperationIds(group(3), c.selectedOnly, &ops);
        Ids expected = c.expected;
        expected.insert(expected.begin(), 42);  // appended
        EXPECT_EQ(ops, expected);
    }
}

TEST_F(GeomGroupTest, ArchiveFormAndOlderVersions)
{
    ComponentId a = addUnder<GeomGroupComponent>(3);
    boost::shared_ptr<GeomGroupComponent> g = group(a);
    g->getGeomIdsForWrite(0) = {2};
    g->getGeomIdsForWrite(5) = {7, 8};
    for (boost::shared_ptr<GeomGroupComponent> back :
         {component::test::xmlRoundTrip(g), component::test::binaryRoundTrip(g)}) {
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getParentId(), 3);
        // Compares all thirteen lists, so empty ones must come back empty and in their places too.
        for (int t = 0; t < GeomGroupComponent::numGeomTypes; ++t)
            EXPECT_EQ(back->getGeomIds(t), g->getGeomIds(t)) << t;
    }

    // Version 3 with seven lists loads with thirteen; a current record
    // with fewer is refused.
    const std::string emptyList = "\t\t\t<item>\n\t\t\t\t<count>0</count>\n\t\t\t\t<item_version>0</item_version>\n\t\t\t</item>\n";
    std::string xml = component::test::toXml(g);
    // Strips lists 12 down to 7 from the end of the XML. They are empty, as only 0 and 5 were
    // filled, and the comparison makes sure that just the text of an empty list is erased.
    for (int i = 0; i < 6; ++i) {
        std::string::size_type end = xml.find("\t\t</geomIds>");
        ASSERT_EQ(xml.compare(end - emptyList.size(), emptyList.size(), emptyList), 0);
        xml.erase(end - emptyList.size(), emptyList.size());
    }
    // The stored count has to agree with the seven items left, otherwise the load would fail for a
    // different reason than the one tested.
    xml = component::test::replaceOnce(xml, "<count>13</count>", "<count>7</count>");
    {
        component::LoadOrphanScope orphans;
        // The record still says version 4, for which seven lists are too few.
        EXPECT_THROW(component::test::fromXml(xml), std::runtime_error);
    }
    // The same text with only the version lowered to 3 must load, which ties the tolerance to the
    // version.
    xml = component::test::replaceOnce(xml, "class_name=\"component::GeomGroupComponent\" tracking_level=\"1\" version=\"4\"",
                                       "class_name=\"component::GeomGroupComponent\" tracking_level=\"1\" version=\"3\"");
    boost::shared_ptr<GeomGroupComponent> old = boost::dynamic_pointer_cast<GeomGroupComponent>(component::test::fromXml(xml));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->getGeomIds(0), Ids{2});
    EXPECT_EQ(old->getGeomIds(5), (Ids{7, 8}));
    // List 12 was not in the record. Reading it without an exception shows that the lists were
    // filled up to thirteen.
    EXPECT_TRUE(old->getGeomIds(12).empty());
}

TEST(GeomGroupEditingModeTest, IsAProcessWideFlag)
{
    EXPECT_FALSE(component::getGeomGroupEditingMode());
    component::setGeomGroupEditingMode(true);
    EXPECT_TRUE(component::getGeomGroupEditingMode());
    // Puts the flag back to its initial value, since it outlives this test.
    component::setGeomGroupEditingMode(false);
    EXPECT_FALSE(component::getGeomGroupEditingMode());
}

// Without any stand-in recogniser, the real chain and operation kinds are
// copied with the group.
TEST(GeomGroupRealKinds, DeepCopyCopiesChainsAndOperations)
{
    boost::shared_ptr<component::Project> project = component::test::makeInitialisedProject();
    project->beginTransaction("setup");
    ComponentId chain = project->addComponent(boost::make_shared<component::CurveChainComponent>());
    ComponentId op = project->addComponent(boost::make_shared<component::OperationComponent>());
    project->endTransaction();
    boost::shared_ptr<GeomGroupComponent> geometry =
        boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(3));
    ASSERT_TRUE(geometry);
    project->beginTransaction("lists");
    // The chain is entered in list 2 by hand, the list whose members a deep copy duplicates.
    geometry->getGeomIdsForWrite(2) = {chain};
    project->endTransaction();
    // Checked before the copy, because an unrecognised chain would make the later comparison of
    // ids fail without showing the cause.
    ASSERT_TRUE(component::isGeomGroupCurveChain(*project->getComponent(chain)));
    ASSERT_TRUE(component::isGeomGroupOperation(*project->getComponent(op)));

    project->beginTransaction("copy");
    boost::shared_ptr<component::Component> copy;
    geometry->deepCopy(project, copy);
    project->endTransaction();
    boost::shared_ptr<GeomGroupComponent> g = boost::dynamic_pointer_cast<GeomGroupComponent>(copy);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->getGeomIds(2).size(), 1u);
    EXPECT_NE(g->getGeomIds(2)[0], chain);
    EXPECT_TRUE(boost::dynamic_pointer_cast<component::CurveChainComponent>(project->getComponent(g->getGeomIds(2)[0])));
}
