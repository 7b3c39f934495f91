// The operation manager's tree, toolbar rules and moves, without windows.
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/PluginCall.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/OperationTreeModel.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

using component::ComponentId;
using component::GeomGroupComponent;
using component::OperationComponent;

namespace {

// root
//   G (the new document's "Geometry"): op1, op2
//   E (empty group)
//   op3
class OperationTreeFixture : public ::testing::Test {
protected:
    // A new component goes into the active group, so the order of the calls here is what builds
    // the tree drawn above. Everything sits in one transaction, so an undo in a test takes back
    // the test's own step and not part of the setup.
    OperationTreeFixture() : project(coretest::newProject())
    {
        auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
            project->getComponent(project->getProjectComponentId()));
        root = pc->getRootGeomGroupId();
        project->beginTransaction("Build");
        g = project->getActiveGeomGroupId();
        op1 = addOperation(g);
        op2 = addOperation(g);
        // addOperation left the first group active. Without this switch the empty group would be
        // added inside it instead of beside it.
        project->setActiveGeomGroupId(root);
        e = project->addComponent(boost::make_shared<GeomGroupComponent>());
        op3 = addOperation(root);
        project->endTransaction();
    }
    ComponentId addOperation(ComponentId group)
    {
        // The group stays active after the call, and the derived fixture relies on the root being
        // left active by the last call in the constructor.
        project->setActiveGeomGroupId(group);
        return project->addComponent(boost::make_shared<OperationComponent>());
    }
    std::vector<ComponentId> children(ComponentId group) const
    {
        // Reads the group's own stored list, independent of the tree model. The id must belong to
        // a geometry group, as the cast result is used at once.
        return boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(group))
            ->getGeomIds(GeomGroupComponent::childrenType);
    }
    // The tree is a snapshot with nodes addressed by index. After a change to the project, build
    // it again before looking up positions.
    krxcore::OperationTree tree() const { return krxcore::OperationTree::build(*project); }

    boost::shared_ptr<component::Project> project;
    ComponentId root, g, e, op1, op2, op3;
};

TEST_F(OperationTreeFixture, TreeShowsGroupsAndOperationsInStoredOrder)
{
    krxcore::OperationTree t = tree();
    // Nodes come depth first, a group directly followed by its children, so index 4 is the empty
    // group and 5 the last operation.
    ASSERT_EQ(6u, t.nodes.size());
    std::vector<ComponentId> order;
    for (auto const& n : t.nodes)
        order.push_back(n.id);
    EXPECT_EQ((std::vector<ComponentId>{root, g, op1, op2, e, op3}), order);
    EXPECT_EQ(krxcore::ImageFolder, t.nodes[4].image);
    EXPECT_EQ("Geometry", t.nodes[4].text);
    EXPECT_EQ("Operation", t.nodes[5].text);

    // Images: out of date red, current green, grey when hidden.
    auto op = boost::dynamic_pointer_cast<OperationComponent>(project->getComponent(op1));
    struct Case {
        bool regen;
        bool hidden;
        int image;
    } cases[] = {{true, true, 2}, {true, false, 0}, {false, false, 1}, {false, true, 3}};
    project->beginTransaction("Flags");
    for (Case const& k : cases) {
        op->setNeedsRegen(k.regen);
        // A visible operation is set up by removing the parameter, so the cases cover a missing
        // entry rather than a stored 0.
        if (k.hidden)
            op->getParamsForWrite().setParam("Hidden", 1);
        else
            op->getParamsForWrite().removeParam("Hidden");
        EXPECT_EQ(k.image, krxcore::operationItemImage(*op));
    }
    // A stored empty name is shown as it is. The default text "Operation" appears when no name is
    // stored, as the tree check above shows.
    op->getParamsForWrite().setParam("Name", std::string());
    EXPECT_EQ("", krxcore::operationItemText(*op, false));
    project->endTransaction();

    // This group belongs to no project, so the flag alone decides between the root's default text
    // and that of other groups.
    GeomGroupComponent unnamed;
    EXPECT_EQ("Operations", krxcore::operationItemText(unnamed, true));
    EXPECT_EQ("Geometry", krxcore::operationItemText(unnamed, false));
}

TEST_F(OperationTreeFixture, MovePositionsWalkTheTreeInDisplayOrder)
{
    krxcore::OperationTree t = tree();
    // A target is a reference item plus a side, and -1 stands for no move. Leaving a group
    // downwards is written as "before the next sibling": op2 leaves its group by going before the
    // empty group that follows. Nothing is moved here, so the rows share one tree.
    struct Case {
        ComponentId item;
        bool up;
        ComponentId reference;
        bool after;
    } cases[] = {
        {op3, true, e, false},     // over an empty group, not into it
        {e, true, op2, true},      // into the group above, at its end
        {op1, true, g, false},     // out of its group, just before it
        {g, true, -1, false},      // top of the root's children
        {op2, false, e, false},    // out of its group, just after it
        {op1, false, op2, true},
        {op3, false, -1, false},   // bottom of the root's children
        {root, true, -1, false},
        {root, false, -1, false},
    };
    for (Case const& k : cases) {
        int node = t.find(k.item);
        krxcore::MoveTarget m = k.up ? krxcore::findMoveUpTarget(t, node) : krxcore::findMoveDownTarget(t, node);
        // The reference is a node index and is turned into an id only when a target exists, since
        // without one there is no node to look up.
        EXPECT_EQ(k.reference, m.exists() ? t.nodes[std::size_t(m.reference)].id : ComponentId(-1))
            << int(k.item) << (k.up ? " up" : " down");
        if (m.exists()) {
            EXPECT_EQ(k.after, m.after) << int(k.item);
        }
    }
}

TEST_F(OperationTreeFixture, MovesChangeListAndHolderAsOneUndoStep)
{
    krxcore::OperationTree t = tree();
    // The item above the empty group is a group with children, so the target is its last child
    // with the after side: the moved group becomes the third child.
    krxcore::MoveTarget m = krxcore::findMoveUpTarget(t, t.find(e));
    ASSERT_TRUE(krxcore::moveComponent(project, e, t.nodes[std::size_t(m.reference)].id, m.after));
    EXPECT_EQ((std::vector<ComponentId>{op1, op2, e}), children(g));
    EXPECT_EQ((std::vector<ComponentId>{g, op3}), children(root));
    // Membership is stored twice, in the group's child list and as the holder's id in the item.
    // Both must change together, and the single undo below must bring both back.
    EXPECT_EQ(g, boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(e))->getParentId());
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Drag and drop edit", name);

    project->undo();
    EXPECT_EQ((std::vector<ComponentId>{op1, op2}), children(g));
    EXPECT_EQ((std::vector<ComponentId>{g, e, op3}), children(root));
    EXPECT_EQ(root, boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(e))->getParentId());

    // Drops: after an operation in its group, at the end of a group.
    krxcore::dropComponent(project, op1, op3);
    EXPECT_EQ((std::vector<ComponentId>{g, e, op3, op1}), children(root));
    EXPECT_EQ(root, boost::dynamic_pointer_cast<OperationComponent>(project->getComponent(op1))->getSetupId());
    krxcore::dropComponent(project, op3, g);
    EXPECT_EQ((std::vector<ComponentId>{op2, op3}), children(g));
    // Dropping an item on the group it is already in is not ignored: it moves to the end, turning
    // (op2, op3) into (op3, op2).
    krxcore::dropComponent(project, op2, g);
    EXPECT_EQ((std::vector<ComponentId>{op3, op2}), children(g));
    // An id that is not in the project makes the move return false.
    EXPECT_FALSE(krxcore::moveComponent(project, op2, 9999, true));
}

TEST_F(OperationTreeFixture, ToolbarFollowsTheHighlight)
{
    krxcore::OperationTree t = tree();
    // A single highlighted group becomes the active one and allows adding; other highlights give
    // -1. Removal is off as soon as the root is included, and moving needs one item with a target
    // in that direction: the first group can go down but not up.
    struct Case {
        std::vector<ComponentId> selected;
        ComponentId active;
        bool add, edit, regen, remove, up, down;
    } cases[] = {
        {{g}, g, true, true, true, true, false, true},
        {{root}, root, true, true, true, false, false, false},
        {{root, op1}, -1, false, false, true, false, false, false},
        {{g, e}, -1, false, false, true, true, false, false},
        {{op2}, -1, false, true, true, true, true, true},
        {{}, -1, false, false, false, false, false, false},
    };
    for (Case const& k : cases) {
        std::vector<int> nodes;
        for (ComponentId id : k.selected)
            nodes.push_back(t.find(id));
        krxcore::OperationToolbarState s = krxcore::updateToolbarState(*project, t, nodes);
        EXPECT_EQ(k.active, s.activeGroup);
        // The update is more than a query: it also writes the active group into the project, so
        // each row replaces what the row before it left.
        EXPECT_EQ(k.active, project->getActiveGeomGroupId());
        EXPECT_EQ(k.add, s.addGeometry);
        EXPECT_EQ(k.edit, s.edit);
        // One expected value stands for four buttons that go together. They need something
        // highlighted, and the root is enough.
        EXPECT_EQ(k.regen, s.regenerate && s.post && s.hide && s.unhide);
        EXPECT_EQ(k.remove, s.remove);
        EXPECT_EQ(k.up, s.moveUp);
        EXPECT_EQ(k.down, s.moveDown);
    }

    component::ProjectModificationData r;
    r.addedIds = {op3, e, op1};
    // A group is made active first so that the -1 afterwards shows that highlighting an operation
    // resets it.
    project->setActiveGeomGroupId(g);
    EXPECT_EQ(op3, krxcore::highlightChangedItem(*project, r));
    EXPECT_EQ(-1, project->getActiveGeomGroupId());
    // With no added ids left, the modified one is highlighted instead.
    r.addedIds.clear();
    r.modifiedIds = {op2};
    EXPECT_EQ(op2, krxcore::highlightChangedItem(*project, r));
}

TEST(OperationTree, ProjectWithoutRootGroupShowsNothing)
{
    // A bare project, not one from coretest::newProject, has no root group, and the build must
    // answer with an empty list.
    component::Project empty;
    EXPECT_TRUE(krxcore::OperationTree::build(empty).nodes.empty());
}

}  // namespace

// ------------------------------------------------- the manager's commands

#include "Common/Util/ArchiveTypes.h"
#include "Component/AxesComponent.h"
#include "Component/Selection.h"
#include "Plugins/Core/OperationManagerCommands.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>

namespace optest {

// The commands take just the project, so the operations report through namespace variables. These
// outlive a test and have to be reset before the next one.
std::vector<ComponentId> regenerated;
ComponentId cancelAt = -1;

// Records its regeneration; the one at cancelAt is cancelled by the user.
class RecordingOperation : public OperationComponent {
public:
    int regenerate() override
    {
        // The cancelled operation leaves before it is recorded, so the list holds exactly those
        // that ran through.
        if (getId() == cancelAt)
            return -1008;
        regenerated.push_back(getId());
        return 0;
    }
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        // The class has no data of its own to save, so it writes its base part alone, under a name
        // that archives with named elements need.
        ar& boost::serialization::make_nvp("OperationComponent", boost::serialization::base_object<OperationComponent>(*this));
    }
};

}  // namespace optest

// Registers the class name with Boost so that objects can be saved and loaded through a base
// pointer. The macro opens namespace boost itself and therefore has to stand at global scope,
// outside the namespaces around it.
BOOST_CLASS_EXPORT_GUID(optest::RecordingOperation, "optest::RecordingOperation")

namespace {

using optest::cancelAt;
using optest::regenerated;
using optest::RecordingOperation;

// Extends the base tree with operations that record their run: three after op1 and op2 in the
// first group, and op4 after op3 under the root. The first group is left active.
class OperationCommandsFixture : public OperationTreeFixture {
protected:
    OperationCommandsFixture()
    {
        regenerated.clear();
        cancelAt = -1;
        project->beginTransaction("More");
        op4 = project->addComponent(boost::make_shared<RecordingOperation>());
        project->setActiveGeomGroupId(g);
        a = project->addComponent(boost::make_shared<RecordingOperation>());
        b = project->addComponent(boost::make_shared<RecordingOperation>());
        c = project->addComponent(boost::make_shared<RecordingOperation>());
        project->endTransaction();
        // Selection marks live on the drawn nodes.
        for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
            if (!it->second->getModelGNode())
                it->second->buildModelGNode();
    }
    krxcore::OperationHighlight highlight(std::vector<ComponentId> ids)
    {
        // Ids are turned into node indices and sorted, so a test may name them in whatever order
        // and the highlight still arrives in tree order.
        krxcore::OperationTree t = tree();
        std::vector<int> nodes;
        for (ComponentId id : ids)
            nodes.push_back(t.find(id));
        std::sort(nodes.begin(), nodes.end());
        return krxcore::collectHighlight(*project, t, nodes);
    }
    // The project's selection and the tree highlight are separate inputs. Regenerating and copying
    // go by the selection; deleting, hiding and most menu entries go by the highlight, so a test
    // may have to set both.
    void select(std::vector<ComponentId> ids) { component::unselectAllAndSelectComponents(project, ids); }
    std::string undoName()
    {
        std::string name;
        project->getUndoName(&name);
        return name;
    }
    bool hidden(ComponentId id)
    {
        int h = 0;
        // A missing parameter and a stored 0 both count as visible.
        return project->getComponent(id)->getParams().getParam<int>("Hidden", &h) && h != 0;
    }

    ComponentId op4, a, b, c;
};

}  // namespace

TEST_F(OperationCommandsFixture, RegenerateFollowsTheSelectionAndStopsAtACancel)
{
    // Nothing selected: no step at all.
    EXPECT_EQ(0, krxcore::regenerateOperations(project));
    // The last undo name is still the fixture's own, which shows that the call with nothing
    // selected recorded no step.
    EXPECT_EQ("More", undoName());

    // The root selected stands for every operation, in tree order.
    select({root});
    EXPECT_EQ((std::vector<ComponentId>{op1, op2, a, b, c, op3, op4}), krxcore::operationsToRegenerate(project));
    // A selected group stands for its operations.
    select({g, op4});
    EXPECT_EQ((std::vector<ComponentId>{op1, op2, a, b, c, op4}), krxcore::operationsToRegenerate(project));

    select({a, b, c});
    // The first of the three runs, the second cancels, and the third is never reached: the count
    // is 1 and the record holds just the first.
    cancelAt = b;
    EXPECT_EQ(1, krxcore::regenerateOperations(project));
    EXPECT_EQ(std::vector<ComponentId>{a}, regenerated);
}

TEST_F(OperationCommandsFixture, DeleteKeepsTheRootAndIsOneStep)
{
    krxcore::OperationHighlight h = highlight({root, e, op3});
    EXPECT_TRUE(h.rootSelected);
    // The menu refuses removal when the root is in the highlight, yet the delete call still works
    // with such a highlight: it skips the root and deletes the rest.
    EXPECT_FALSE(krxcore::operationMenuState(project, h, false).remove);
    krxcore::deleteHighlighted(project, h);
    EXPECT_TRUE(project->getComponent(root));
    EXPECT_FALSE(project->getComponent(e));
    EXPECT_FALSE(project->getComponent(op3));
    EXPECT_EQ(ComponentId(-1), project->getActiveGeomGroupId());
    EXPECT_EQ("Delete operations", undoName());
    // One undo brings back both the group and the operation, so they were deleted in the same
    // step.
    project->undo();
    EXPECT_TRUE(project->getComponent(op3));
    EXPECT_TRUE(project->getComponent(e));
}

TEST_F(OperationCommandsFixture, HidingAGroupChangesOnlyItsVisibleOperations)
{
    int signals = 0;
    auto connection = project->addProjectModificationObserver(
        [&](component::ProjectModificationData const& r) { signals += r.type == 0 ? 1 : 0; });
    // The result is the number of operations whose state changed, not the number covered by the
    // highlight.
    EXPECT_EQ(1, krxcore::setOperationsHidden(project, tree(), highlight({op1}), true));
    EXPECT_EQ(1, signals);
    // op1 is hidden already: the group hides the other four.
    EXPECT_EQ(4, krxcore::setOperationsHidden(project, tree(), highlight({g}), true));
    EXPECT_TRUE(hidden(op2) && hidden(c));
    EXPECT_FALSE(hidden(op3));
    EXPECT_EQ("Hide Operations", undoName());
    // Unhiding a visible operation changes nothing and leaves no step.
    EXPECT_EQ(0, krxcore::setOperationsHidden(project, tree(), highlight({op3}), false));
    // Two signals came from the two calls that changed something, one each, although the second
    // call hid four operations.
    EXPECT_EQ(2, signals);
    EXPECT_EQ("Hide Operations", undoName());
    // The root covers all seven operations, but op3 and op4 were never hidden, so five change.
    EXPECT_EQ(5, krxcore::setOperationsHidden(project, tree(), highlight({root}), false));
    EXPECT_FALSE(hidden(op1));
    connection.disconnect();
}

TEST_F(OperationCommandsFixture, NewGroupsTakeTheWorldSystemOnlyAtTheRoot)
{
    project->beginTransaction("Axes");
    auto local = boost::make_shared<component::AxesComponent>();
    project->addComponent(local);
    auto world = boost::make_shared<component::AxesComponent>();
    project->addComponent(world);
    world->setWorldCS(true);
    project->endTransaction();
    // The project may hold another world system before the one added here, so the expected id is
    // looked up as the first in the project's order instead of being assumed.
    ComponentId firstWorld = -1;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd() && firstWorld == -1; ++it) {
        auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(it->second);
        if (axes && axes->isWorldCS())
            firstWorld = it->first;
    }

    project->setActiveGeomGroupId(root);
    ComponentId top = krxcore::addGeometryGroup(project);
    auto group = boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(top));
    ASSERT_TRUE(group);
    EXPECT_EQ(top, project->getActiveGeomGroupId());
    EXPECT_EQ("Add Geometry", undoName());
    EXPECT_EQ(root, group->getParentId());
    std::string text;
    EXPECT_TRUE(group->getParams().getParam<std::string>("Name", &text));
    EXPECT_EQ("Geometry", text);
    EXPECT_EQ(std::vector<ComponentId>{firstWorld}, group->getGeomIds(0));

    // The first new group was left active, so this one lands inside it and takes no coordinate
    // system.
    ComponentId nested = krxcore::addGeometryGroup(project);
    auto inner = boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(nested));
    EXPECT_EQ(top, inner->getParentId());
    EXPECT_TRUE(inner->getGeomIds(0).empty());
}

TEST_F(OperationCommandsFixture, RenamingStoresTheTextEvenWhenEmpty)
{
    EXPECT_TRUE(krxcore::renameComponent(project, op1, "Roughing"));
    EXPECT_EQ("Change Name", undoName());
    EXPECT_EQ("Roughing", krxcore::operationItemText(*project->getComponent(op1), false));
    EXPECT_TRUE(krxcore::renameComponent(project, op1, ""));
    // The tree built from the project must show the empty text too, not fall back to the default.
    // The index from one build fits the other because nothing changes in between.
    EXPECT_EQ("", tree().nodes[std::size_t(tree().find(op1))].text);
    EXPECT_FALSE(krxcore::renameComponent(project, 4242, "x"));
}

TEST_F(OperationCommandsFixture, MenuEntriesFollowTheHighlight)
{
    // Copying looks at the project's selection, so it is set along with the highlight. The last
    // argument says whether pasting is possible and is what turns the paste entry on or off.
    select({op1});
    krxcore::OperationMenuState one = krxcore::operationMenuState(project, highlight({op1}), true);
    EXPECT_TRUE(one.edit && one.several && one.copy && one.paste && one.remove);
    krxcore::OperationMenuState two = krxcore::operationMenuState(project, highlight({op1, op2}), false);
    EXPECT_FALSE(two.edit);
    EXPECT_TRUE(two.several);
    EXPECT_FALSE(two.paste);
    // The root in the selection blocks copying even when an operation is selected with it.
    select({root, op1});
    EXPECT_FALSE(krxcore::canCopySelection(project));
    select({});
    EXPECT_FALSE(krxcore::canCopySelection(project));
    // Without an active group there is nowhere to put a new one, so the entry is off.
    project->setActiveGeomGroupId(-1);
    EXPECT_FALSE(krxcore::operationMenuState(project, highlight({op1}), false).addGeometry);
}

// Backplot and Verify call exports of other plug-ins: disabled while the
// export is missing, enabled as soon as a module with it is in the folder.
TEST_F(OperationCommandsFixture, BackplotAndVerifyWaitForTheirExports)
{
    coretest::ScratchFolder plugins;
    plugin::setPluginFolder(plugins.path().string());
    // The state is worked out afresh at each call, so an export found missing once must be looked
    // for again after a file is copied in.
    auto state = [&] { return krxcore::operationMenuState(project, highlight({op1}), false); };
    EXPECT_FALSE(state().backplot);
    EXPECT_FALSE(state().verify);
    // The macro has to expand to a string literal, since it is joined with the file name by
    // literal concatenation. Copying this module switches on backplot and leaves verify off.
    std::filesystem::copy_file(CORVANE_PROBE_PLUGIN_DIR "/PathKit.so", plugins.path() / "PathKit.so");
    EXPECT_TRUE(state().backplot);
    EXPECT_FALSE(state().verify);
    std::filesystem::copy_file(CORVANE_PROBE_PLUGIN_DIR "/KRVerify.so", plugins.path() / "KRVerify.so");
    EXPECT_TRUE(state().verify);
    // Nothing highlighted: nothing to play.
    krxcore::OperationMenuState none = krxcore::operationMenuState(project, highlight({}), false);
    // Both modules are in the folder by now, so the empty highlight alone keeps the two entries
    // off.
    EXPECT_FALSE(none.backplot || none.verify);
    // The folder was set through a free function and not on the fixture, so the test itself has to
    // take the scratch path out again.
    plugin::setPluginFolder("");
}
