/*
 * Checks the functions that select, unselect, toggle and replace, the signal each of them sends,
 * and the reading of the selection. The selected state is a display flag on a component's model
 * node, not part of the component's data. It therefore makes no undo step and no modification
 * event, and is lost when the node is rebuilt or the object is replaced by undo. Every test starts
 * from the same six components, with 1 and 3 selected.
 */
#include "Component/ComponentFilter.h"
#include "Component/Graphics/GNode.h"
#include "Component/Selection.h"
#include "Component/tests/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using component::ComponentId;
using component::Project;
using component::test::ids;
using component::test::OtherComponent;
using component::test::TestComponent;

namespace {

// Components 0..4 with model nodes, 5 without; 1 and 3 selected.
class SelectionTest : public ::testing::Test, public component::test::ProjectFixture {
protected:
    // The nodes are built before the flags are set, because the flags are stored in them. The
    // observer comes last, so fired holds only what the tests cause.
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i)
            add(std::to_string(i))->buildModelGNode();
        project->addComponent(boost::make_shared<OtherComponent>());
        get(1)->setDisplayFlags(graphics::Selected);
        get(3)->setDisplayFlags(graphics::Selected | graphics::Hidden);
        project->addProjectSelectionObserver([this](std::vector<ComponentId> const& ids) { fired.push_back(ids); });
    }

    std::vector<ComponentId> selected() const
    {
        std::vector<ComponentId> out;
        component::getSelectedComponents(project, &out);
        return out;
    }

    // One entry for each signal, in the order of arrival.
    std::vector<std::vector<ComponentId>> fired;
};

}  // namespace

TEST_F(SelectionTest, ChangesAndSignals)
{
    typedef std::function<void(boost::shared_ptr<Project> const&)> Action;
    // An action together with the selection and the signals it must leave; an empty signal list
    // means that nothing may fire.
    struct Case {
        const char* name;
        Action action;
        std::vector<ComponentId> selectedAfter;
        std::vector<std::vector<ComponentId>> signals;
    };
    using namespace component;
    // Selecting, unselecting or toggling a list passes on the list as given, even the unknown 42,
    // while a single unknown component fires nothing. Replacing signals only the components whose
    // state changed, ascending: from 1 and 3 to 3, 4 and 42, component 1 goes off and 4 comes on,
    // so {1, 4} fires. With 2, 2 and 5 the repeat counts once and 5 cannot be selected without a
    // node, which gives {1, 2, 3}.
    Case const cases[] = {
        {"select one", [](auto& p) { selectComponent(p, 2); }, ids({1, 2, 3}), {ids({2})}},
        {"select selected fires again", [](auto& p) { selectComponent(p, 1); }, ids({1, 3}), {ids({1})}},
        {"select missing fires nothing", [](auto& p) { selectComponent(p, 42); }, ids({1, 3}), {}},
        {"select without node", [](auto& p) { selectComponent(p, 5); }, ids({1, 3}), {ids({5})}},
        {"unselect one", [](auto& p) { unselectComponent(p, 3); }, ids({1}), {ids({3})}},
        {"toggle one", [](auto& p) { toggleComponentSelection(p, 1); }, ids({3}), {ids({1})}},
        {"select list in caller order", [](auto& p) { selectComponents(p, ids({4, 42, 0})); }, ids({0, 1, 3, 4}),
         {ids({4, 42, 0})}},
        {"select empty list", [](auto& p) { selectComponents(p, std::vector<ComponentId>()); }, ids({1, 3}), {}},
        {"unselect list", [](auto& p) { unselectComponents(p, ids({3, 1})); }, {}, {ids({3, 1})}},
        {"toggle list", [](auto& p) { toggleComponentsSelection(p, ids({1, 2})); }, ids({2, 3}), {ids({1, 2})}},
        {"select set ascending", [](auto& p) { selectComponents(p, std::set<ComponentId>{4, 0}); },
         ids({0, 1, 3, 4}), {ids({0, 4})}},
        {"unselect set", [](auto& p) { unselectComponents(p, std::set<ComponentId>{3}); }, ids({1}), {ids({3})}},
        {"toggle set", [](auto& p) { toggleComponentsSelection(p, std::set<ComponentId>{3, 4}); }, ids({1, 4}),
         {ids({3, 4})}},
        {"unselect all", [](auto& p) { unselectAllComponents(p); }, {}, {ids({1, 3})}},
        {"replace selection", [](auto& p) { unselectAllAndSelectComponents(p, ids({3, 4, 42})); }, ids({3, 4}),
         {ids({1, 4})}},
        {"replace by the same", [](auto& p) { unselectAllAndSelectComponents(p, ids({3, 1})); }, ids({1, 3}), {}},
        {"replace with repeats", [](auto& p) { unselectAllAndSelectComponents(p, ids({2, 2, 5})); }, ids({2}),
         {ids({1, 2, 3})}},
        {"replace by set", [](auto& p) { unselectAllAndSelectComponents(p, std::set<ComponentId>{0, 1}); },
         ids({0, 1}), {ids({0, 3})}},
        {"replace by one", [](auto& p) { unselectAllAndSelectComponent(p, 3); }, ids({3}), {ids({1})}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the nodes back to 1 and 3 selected, since each case changes them. This bypasses the
        // selection functions and also removes the Hidden flag that SetUp gave to 3.
        for (int i = 0; i < 5; ++i)
            get(i)->setDisplayFlags(i == 1 || i == 3 ? graphics::Selected : 0);
        fired.clear();
        events.clear();
        c.action(project);
        EXPECT_EQ(selected(), c.selectedAfter);
        EXPECT_EQ(fired, c.signals);
        // Selection is not a change of the project.
        EXPECT_TRUE(events.empty());
        EXPECT_FALSE(project->canUndo());
        EXPECT_FALSE(project->canRedo());
    }
    // Other bits survive a change of the selected bit.
    get(3)->setDisplayFlags(graphics::Selected | graphics::Hidden);
    unselectComponent(project, 3);
    // Unselecting clears a single bit; assigning 0 instead would make a hidden component visible.
    EXPECT_EQ(get(3)->getDisplayFlags(), graphics::Hidden);
}

TEST_F(SelectionTest, ReadingWithFiltersAndRebuiltNodes)
{
    std::vector<boost::shared_ptr<component::Component>> components;
    component::getSelectedComponents(project, &components);
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0], get(1));

    component::ComponentTypeFilter<OtherComponent> none;
    // Starts with a foreign entry to show that the function appends and does not clear the vector.
    std::vector<ComponentId> out = ids({7});
    component::getSelectedComponents(project, none, &out);
    EXPECT_EQ(out, ids({7}));  // appended to, nothing matched
    component::ComponentTypeFilter<TestComponent> tests;
    component::getSelectedComponents(project, tests, &out);
    EXPECT_EQ(out, ids({7, 1, 3}));

    // The selected state lives in the model node: a rebuild forgets it.
    get(1)->clearGNodes();
    get(1)->buildGNode(-1);
    // The new node starts without flags, so only 3 is still selected.
    EXPECT_EQ(selected(), ids({3}));
}

TEST_F(SelectionTest, SelectionIsNeitherSnapshottedNorUndone)
{
    project->beginTransaction("change");
    get(1)->setPayload("x");
    project->endTransaction();
    // Selected after the commit and outside a transaction, so the undo that follows has no record
    // of it.
    component::selectComponent(project, 0);
    project->undo();
    // The restored object has no node yet; the others keep their state.
    EXPECT_EQ(get(1)->getDisplayFlags(), 0);
    // Undo replaces only component 1, the one that was changed. Components 0 and 3 keep their
    // objects and nodes, and with them their selection.
    EXPECT_EQ(selected(), ids({0, 3}));
}
