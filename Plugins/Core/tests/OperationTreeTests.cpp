// The operation manager's tree, toolbar rules and moves, without windows.
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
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
    OperationTreeFixture() : project(coretest::newProject())
    {
        auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
            project->getComponent(project->getProjectComponentId()));
        root = pc->getRootGeomGroupId();
        project->beginTransaction("Build");
        g = project->getActiveGeomGroupId();
        op1 = addOperation(g);
        op2 = addOperation(g);
        project->setActiveGeomGroupId(root);
        e = project->addComponent(boost::make_shared<GeomGroupComponent>());
        op3 = addOperation(root);
        project->endTransaction();
    }
    ComponentId addOperation(ComponentId group)
    {
        project->setActiveGeomGroupId(group);
        return project->addComponent(boost::make_shared<OperationComponent>());
    }
    std::vector<ComponentId> children(ComponentId group) const
    {
        return boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(group))
            ->getGeomIds(GeomGroupComponent::childrenType);
    }
    krxcore::OperationTree tree() const { return krxcore::OperationTree::build(*project); }

    boost::shared_ptr<component::Project> project;
    ComponentId root, g, e, op1, op2, op3;
};

TEST_F(OperationTreeFixture, TreeShowsGroupsAndOperationsInStoredOrder)
{
    krxcore::OperationTree t = tree();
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
        if (k.hidden)
            op->getParamsForWrite().setParam("Hidden", 1);
        else
            op->getParamsForWrite().removeParam("Hidden");
        EXPECT_EQ(k.image, krxcore::operationItemImage(*op));
    }
    op->getParamsForWrite().setParam("Name", std::string());
    EXPECT_EQ("", krxcore::operationItemText(*op, false));
    project->endTransaction();

    GeomGroupComponent unnamed;
    EXPECT_EQ("Operations", krxcore::operationItemText(unnamed, true));
    EXPECT_EQ("Geometry", krxcore::operationItemText(unnamed, false));
}

TEST_F(OperationTreeFixture, MovePositionsWalkTheTreeInDisplayOrder)
{
    krxcore::OperationTree t = tree();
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
    krxcore::MoveTarget m = krxcore::findMoveUpTarget(t, t.find(e));
    ASSERT_TRUE(krxcore::moveComponent(project, e, t.nodes[std::size_t(m.reference)].id, m.after));
    EXPECT_EQ((std::vector<ComponentId>{op1, op2, e}), children(g));
    EXPECT_EQ((std::vector<ComponentId>{g, op3}), children(root));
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
    krxcore::dropComponent(project, op2, g);
    EXPECT_EQ((std::vector<ComponentId>{op3, op2}), children(g));
    EXPECT_FALSE(krxcore::moveComponent(project, op2, 9999, true));
}

TEST_F(OperationTreeFixture, ToolbarFollowsTheHighlight)
{
    krxcore::OperationTree t = tree();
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
        EXPECT_EQ(k.active, project->getActiveGeomGroupId());
        EXPECT_EQ(k.add, s.addGeometry);
        EXPECT_EQ(k.edit, s.edit);
        EXPECT_EQ(k.regen, s.regenerate && s.post && s.hide && s.unhide);
        EXPECT_EQ(k.remove, s.remove);
        EXPECT_EQ(k.up, s.moveUp);
        EXPECT_EQ(k.down, s.moveDown);
    }

    component::ProjectModificationData r;
    r.addedIds = {op3, e, op1};
    project->setActiveGeomGroupId(g);
    EXPECT_EQ(op3, krxcore::highlightChangedItem(*project, r));
    EXPECT_EQ(-1, project->getActiveGeomGroupId());
    r.addedIds.clear();
    r.modifiedIds = {op2};
    EXPECT_EQ(op2, krxcore::highlightChangedItem(*project, r));
}

TEST(OperationTree, ProjectWithoutRootGroupShowsNothing)
{
    component::Project empty;
    EXPECT_TRUE(krxcore::OperationTree::build(empty).nodes.empty());
}

}  // namespace
