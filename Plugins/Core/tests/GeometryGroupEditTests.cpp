// Editing a geometry group without windows: which groups open an edit, the
// count labels with own and inherited lists, the coordinate-system lists,
// what closing stores, the one undo step, the threshold's spin steps, and
// the selection editor's Enter and Escape.
#include "Client/Editor.h"
#include "Component/AxesComponent.h"
#include "Component/CurveChainComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/EditGeometryDialog.h"
#include "Plugins/Core/GeometryGroupEdit.h"
#include "Plugins/Core/GeometrySelectionEditor.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <sstream>

using component::ComponentId;
using component::GeomGroupComponent;
using krxcore::GeometryGroupEdit;

namespace {

// Exercises geometry group editing on an in-memory project that the fixture builds afresh for each
// test: four square meshes, a parent group whose list 1 names three of them, and an empty child
// group. A test opens a GeometryGroupEdit, which keeps a project transaction open, changes lists
// through storeGeometryList or the selection editor, and ends the edit with close or by dropping
// the pointer. Results are read back from the group lists, the project's selection, the display
// flags and the undo name. Components need buildModelGNode before a test can select them, and the
// selection editor also needs an EditorStack.
class GeometryEditFixture : public ::testing::Test {
protected:
    GeometryEditFixture() : project(coretest::newProject())
    {
        auto pc = component::getProjectComponent(project);
        rootId = pc->getRootGeomGroupId();
        worldId = pc->getWorldAxesId();
        parentId = project->getActiveGeomGroupId();
        project->beginTransaction("fixture");
        for (int i = 0; i < 4; ++i) {
            // A square each, so that the view has a node to select.
            auto mesh = boost::make_shared<component::TriMeshComponent>();
            // An angle of 90 gives a horizontal square, like the floor in the wall preselection
            // test, where 0 gives the upright one.
            mesh->getMeshForWrite() = boost::make_shared<component::TriMeshComponent::Mesh>(coretest::tiltedSquare(90));
            meshes.push_back(project->addComponent(mesh));
        }
        // A child group below the "Geometry" group.
        childId = project->addComponent(boost::make_shared<GeomGroupComponent>());
        // Only three of the four meshes go in, so the child inherits a count of 3 here, while
        // meshes[3] can reach a list only when a test puts it there.
        group(parentId)->getGeomIdsForWrite(1) = {meshes[0], meshes[1], meshes[2]};
        project->endTransaction();
    }
    // The cast gives null for a component of another type, and callers use the result unchecked,
    // so the id must be that of a group.
    boost::shared_ptr<GeomGroupComponent> group(ComponentId id)
    {
        return boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(id));
    }
    // Each call is a finished undo step of its own, named "axes", and the name that shows again
    // once a later edit is undone. With an empty name the parameter stays unset, and the system is
    // then listed as "World".
    ComponentId addAxes(std::string const& name)
    {
        project->beginTransaction("axes");
        auto axes = boost::make_shared<component::AxesComponent>();
        ComponentId id = project->addComponent(axes);
        if (!name.empty())
            axes->getParamsForWrite().setParam("Name", name);
        project->endTransaction();
        return id;
    }
    std::string undoName()
    {
        std::string name;
        project->getUndoName(&name);
        return name;
    }

    boost::shared_ptr<component::Project> project;
    // -1 is the id that names no component; the constructor replaces all four values.
    ComponentId rootId = -1, worldId = -1, parentId = -1, childId = -1;
    std::vector<ComponentId> meshes;
};

// A bare editor stack for the selection editor, as the program has one.
class EditorStack {
public:
    // The manager is global, so the one in place is remembered before the new one is set. The
    // plain Editor at the bottom is what remains when a selection editor finishes, which is why a
    // count of 1 means that it has left the stack.
    EditorStack() : m_previous(editor::EditorManager::getInstance())
    {
        m_manager = boost::make_shared<editor::EditorManager>();
        editor::EditorManager::setInstance(m_manager);
        m_manager->pushEditor(boost::make_shared<editor::Editor>());
    }
    ~EditorStack() { editor::EditorManager::setInstance(m_previous); }
    editor::EditorManager& operator*() { return *m_manager; }
    editor::EditorManager* operator->() { return m_manager.get(); }

private:
    boost::shared_ptr<editor::EditorManager> m_previous, m_manager;
};

std::vector<ComponentId> selection(boost::shared_ptr<component::Project> const& project)
{
    std::vector<ComponentId> ids;
    component::getSelectedComponents(project, &ids);
    return ids;
}

}  // namespace

TEST_F(GeometryEditFixture, OnlyAGeometryGroupOpensAnEdit)
{
    // The ids fail for different reasons: -1 names nothing, worldId and meshes[0] are components
    // of other types, and 9999 lies far above the ids this small project has handed out.
    for (ComponentId id : {ComponentId(-1), worldId, meshes[0], ComponentId(9999)}) {
        EXPECT_FALSE(GeometryGroupEdit::open(project, id, false)) << id;
        // The exported entry opens no window and no step either.
        krxcore::editGeometry(project, id);
        EXPECT_FALSE(project->isTransactionOpen()) << id;
    }
    // A missing project is refused even with an id that opens an edit below.
    EXPECT_FALSE(GeometryGroupEdit::open(nullptr, childId, false));

    // The rotary flag chooses the layout for a child group only; the root has the same variant
    // with either value.
    struct Case {
        ComponentId id;
        bool rotary;
        int variant;
    } cases[] = {{rootId, false, krxcore::rootGroupVariant},
                 {rootId, true, krxcore::rootGroupVariant},
                 {childId, false, krxcore::principalGeometryVariant},
                 {childId, true, krxcore::rotaryGeometryVariant}};
    for (Case const& c : cases) {
        auto edit = GeometryGroupEdit::open(project, c.id, c.rotary);
        ASSERT_TRUE(edit);
        EXPECT_EQ(c.variant, edit->variant());
        EXPECT_TRUE(project->isTransactionOpen());
        EXPECT_TRUE(component::getGeomGroupEditingMode());
        // Dropping the edit without calling close must also end the transaction and the global
        // editing mode, or the next turn of the loop would start inside the old edit.
        edit.reset();
        EXPECT_FALSE(project->isTransactionOpen());
        EXPECT_FALSE(component::getGeomGroupEditingMode());
    }
}

TEST_F(GeometryEditFixture, CountLabelsTellOwnFromInherited)
{
    auto child = group(childId);
    // The child's own list is empty, so the number comes from the parent's list, 3 here. When
    // nothing is found there either, as for kind 4, the text still says "Inherited", with 0.
    EXPECT_EQ("Part Surfaces (3 Inherited):", krxcore::geometryCountText(*child, 1));
    EXPECT_EQ("Boundaries (0 Inherited):", krxcore::geometryCountText(*child, 4));

    // Held only for the transaction it keeps open around the write below.
    auto edit = GeometryGroupEdit::open(project, childId, false);
    // A group must not contain itself, so childId is dropped and the other two keep the order
    // given. The own list then replaces the inherited one instead of adding to it: the label
    // counts 2, not 5, and the parent still counts 3.
    krxcore::storeGeometryList(*child, 1, {meshes[3], childId, meshes[0]});
    EXPECT_EQ((std::vector<ComponentId>{meshes[3], meshes[0]}), child->getGeomIds(1));
    EXPECT_EQ("Part Surfaces (2 Selected):", krxcore::geometryCountText(*child, 1));
    EXPECT_EQ("Part Surfaces (3 Selected):", krxcore::geometryCountText(*group(parentId), 1));

    // Which lists the layouts label.
    EXPECT_TRUE(krxcore::hasCountLabel(krxcore::principalGeometryVariant, 7));
    EXPECT_FALSE(krxcore::hasCountLabel(krxcore::principalGeometryVariant, 9));
    EXPECT_TRUE(krxcore::hasCountLabel(krxcore::rotaryGeometryVariant, 12));
    EXPECT_FALSE(krxcore::hasCountLabel(krxcore::rootGroupVariant, 1));
    EXPECT_FALSE(krxcore::hasCountLabel(krxcore::principalGeometryVariant, 6));
}

TEST_F(GeometryEditFixture, CoordinateSystemListsAndWhatClosingStores)
{
    // Both systems are made before the list is asked for, and in this order, which is the order of
    // their entries after the world axes.
    ComponentId local = addAxes("Fixture");
    ComponentId unnamed = addAxes("");

    auto root = krxcore::coordinateSystemChoice(*project, *group(rootId), 0, true);
    // One entry for the empty list, with id -1, and then the three systems: the world axes,
    // "Fixture" and the unnamed one.
    ASSERT_EQ(4u, root.entries.size());
    EXPECT_EQ("None", root.entries[0].text);
    EXPECT_EQ(ComponentId(-1), root.entries[0].id);
    EXPECT_EQ(worldId, root.entries[1].id);
    EXPECT_EQ("Fixture", root.entries[2].text);
    EXPECT_EQ("World", root.entries[3].text);
    EXPECT_EQ(unnamed, root.entries[3].id);
    EXPECT_EQ(0, root.selected);

    auto parent = krxcore::coordinateSystemChoice(*project, *group(parentId), 0, false);
    EXPECT_EQ("Inherited", parent.entries[0].text);
    // Entry 1 is the world axes, so the active group of a new project already has an own list 0.
    // That gives the later close with -1 something to empty.
    EXPECT_EQ(1, parent.selected);

    // The root: a system stores exactly that one; "None" empties the list.
    GeometryGroupEdit::open(project, rootId, false)->close("ignored", local, -1);
    EXPECT_EQ(std::vector<ComponentId>{local}, group(rootId)->getGeomIds(0));
    // The name passed to close is not stored for the root, while a child group keeps it, as "Top"
    // shows below.
    EXPECT_FALSE(group(rootId)->getParams().hasParam("Name"));
    // The edit is a temporary that lives until the end of the statement, so it is closed and gone
    // before the next line reads the list.
    GeometryGroupEdit::open(project, rootId, false)->close("", -1, -1);
    EXPECT_TRUE(group(rootId)->getGeomIds(0).empty());

    // A child: "Inherited" empties its own list; the rotary axis is left
    // alone outside the rotary layout.
    project->beginTransaction("rotary");
    group(parentId)->getGeomIdsForWrite(8) = {local};
    project->endTransaction();
    // The last argument of close is the rotary axis, kept in list 8. The edit was opened with
    // rotary false, so its -1 is not applied and list 8 still holds the system set above.
    GeometryGroupEdit::open(project, parentId, false)->close("Top", -1, -1);
    EXPECT_TRUE(group(parentId)->getGeomIds(0).empty());
    EXPECT_EQ(std::vector<ComponentId>{local}, group(parentId)->getGeomIds(8));
    EXPECT_EQ("Top", group(parentId)->getParams().getParam<std::string>("Name"));
    // The same -1 in the rotary layout does empty list 8, while the second argument puts the
    // unnamed system in list 0.
    GeometryGroupEdit::open(project, parentId, true)->close("Top", unnamed, -1);
    EXPECT_EQ(std::vector<ComponentId>{unnamed}, group(parentId)->getGeomIds(0));
    EXPECT_TRUE(group(parentId)->getGeomIds(8).empty());

    // A list naming something that is no longer a system shows the first
    // entry, so closing empties it.
    project->beginTransaction("stale");
    // A mesh id stands in list 0, where only a coordinate system can be matched to an entry.
    group(childId)->getGeomIdsForWrite(0) = {meshes[0]};
    project->endTransaction();
    EXPECT_EQ(0, krxcore::coordinateSystemChoice(*project, *group(childId), 0, false).selected);
    GeometryGroupEdit::open(project, childId, false)->close("", -1, -1);
    EXPECT_TRUE(group(childId)->getGeomIds(0).empty());
}

TEST_F(GeometryEditFixture, TheWholeEditIsOneUndoStep)
{
    // Made before the edit opens, so that it is a separate step lying directly under the edit's.
    ComponentId local = addAxes("Fixture");
    auto edit = GeometryGroupEdit::open(project, childId, false);
    krxcore::storeGeometryList(*group(childId), 1, {meshes[3]});
    krxcore::storeGeometryList(*group(childId), 7, {meshes[2]});
    // A boundary chain made while the edit is open belongs to it too.
    auto chain = boost::make_shared<component::CurveChainComponent>();
    // The edit's transaction is already open, so the test begins none of its own, and the undo
    // below removes the component along with the list entry.
    ComponentId chainId = project->addComponent(chain);
    group(childId)->getGeomIdsForWrite(4) = {chainId};
    edit->close("Pocket", local, -1);
    EXPECT_FALSE(project->isTransactionOpen());
    EXPECT_EQ("Edit Geometry", undoName());

    project->undo();
    // Fetched after the undo, so that the checks read what the project holds now.
    auto child = group(childId);
    // The kinds cover each way a list was written: 0 by close, 1 and 7 by storeGeometryList, 4
    // directly on the group.
    for (int kind : {0, 1, 4, 7})
        EXPECT_TRUE(child->getGeomIds(kind).empty()) << kind;
    EXPECT_FALSE(child->getParams().hasParam("Name"));
    EXPECT_FALSE(project->getComponent(chainId));
    // A single undo uncovers the step made before the edit, so the edit left no second step
    // behind.
    EXPECT_EQ("axes", undoName());
}

TEST_F(GeometryEditFixture, SelectionChangesRedrawWithoutLosingTheSelection)
{
    // Nodes to carry the selected state, as the view has built them.
    for (ComponentId id : meshes)
        project->getComponent(id)->buildModelGNode();
    // Each notification overwrites this, so it holds the ids of the latest one only. The check
    // below therefore needs both meshes to be announced together.
    std::vector<ComponentId> redrawn;
    auto watch = project->addProjectModificationObserver(
        [&](component::ProjectModificationData const& d) { redrawn = d.modifiedIds; });
    auto edit = GeometryGroupEdit::open(project, childId, false);
    component::selectComponents(project, std::vector<ComponentId>{meshes[1], meshes[2]});
    EXPECT_EQ((std::vector<ComponentId>{meshes[1], meshes[2]}), redrawn);
    EXPECT_EQ((std::vector<ComponentId>{meshes[1], meshes[2]}), selection(project));
    // Closing clears the selection.
    edit.reset();
    EXPECT_TRUE(selection(project).empty());
    // The observer refers to a local variable, while the project belongs to the fixture and
    // outlives this function.
    watch.disconnect();
}

TEST_F(GeometryEditFixture, ShowSelectsAListAndDrawsChainsInPlaceOfTheirCurves)
{
    project->beginTransaction("chain");
    // The two lines meet at (10, 0, 0) and form an L, which the chain then joins.
    ComponentId a = coretest::addLineComponent(project, geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(10, 0, 0));
    ComponentId b = coretest::addLineComponent(project, geom::PointNd<3>(10, 0, 0), geom::PointNd<3>(10, 10, 0));
    auto chain = boost::make_shared<component::CurveChainComponent>();
    ComponentId chainId = project->addComponent(chain);
    chain->getCurveIdsForWrite() = {a, b};
    // The chain starts out hidden. The parameter is set before buildModelGNode is called, and the
    // display flag is checked before the edit opens, so that a later change of the flag is due to
    // the edit.
    chain->getParamsForWrite().setParam("Hidden", 1);
    project->endTransaction();
    for (ComponentId id : {a, b, chainId, meshes[0], meshes[1], meshes[2]})
        project->getComponent(id)->buildModelGNode();
    auto flags = [&](ComponentId id) { return project->getComponent(id)->getDisplayFlags(); };
    ASSERT_TRUE(flags(chainId) & graphics::Hidden);

    auto edit = GeometryGroupEdit::open(project, childId, false);
    // Nothing to show: the selection is emptied.
    component::selectComponent(project, meshes[0]);
    // Neither the child nor its parent has anything in list 4 yet, so the mesh selected above must
    // go.
    edit->showGeometry(4);
    EXPECT_TRUE(selection(project).empty());
    // Inherited part surfaces.
    edit->showGeometry(1);
    EXPECT_EQ((std::vector<ComponentId>{meshes[0], meshes[1], meshes[2]}), selection(project));

    krxcore::storeGeometryList(*group(childId), 4, {chainId});
    edit->showGeometry(4);
    // The list names the chain alone, but its two curves are selected with it.
    EXPECT_EQ((std::vector<ComponentId>{a, b, chainId}), selection(project));
    // Showing swaps the display: the chain loses its Hidden flag and is marked as an annotation,
    // and its curves take the Hidden flag instead.
    EXPECT_FALSE(flags(chainId) & graphics::Hidden);
    EXPECT_TRUE(flags(chainId) & graphics::Annotation);
    EXPECT_TRUE(flags(a) & graphics::Hidden);

    // The curves come back with the end of the edit; the chain goes.
    edit->close("", -1, -1);
    // close ends the transaction but the object still exists; the flags are read once it has been
    // destroyed as well.
    edit.reset();
    EXPECT_FALSE(flags(a) & graphics::Hidden);
    EXPECT_FALSE(flags(b) & graphics::Hidden);
    EXPECT_TRUE(flags(chainId) & graphics::Hidden);
    // Only the display flags were switched. The stored parameter is still 1, so nothing about
    // showing the chain is saved.
    EXPECT_EQ(1, project->getComponent(chainId)->getParams().getParam<int>("Hidden"));
}

TEST_F(GeometryEditFixture, ShowingInheritedChainsChangesNothing)
{
    project->beginTransaction("chain");
    ComponentId a = coretest::addLineComponent(project, geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(10, 0, 0));
    auto chain = boost::make_shared<component::CurveChainComponent>();
    ComponentId chainId = project->addComponent(chain);
    chain->getCurveIdsForWrite() = {a};
    chain->getParamsForWrite().setParam("Hidden", 1);
    // The chain goes in the parent's list, so the child's own list 4 stays empty and showGeometry
    // has to find the chain by inheritance.
    group(parentId)->getGeomIdsForWrite(4) = {chainId};
    project->endTransaction();
    std::vector<ComponentId> modified;
    // Connected after the set-up step is committed, so that step is not gathered. Only commits
    // count, because a change of selection also sends modified ids, as the redraw test shows.
    auto watch = project->addProjectModificationObserver([&](component::ProjectModificationData const& d) {
        if (d.type == component::ProjectModificationData::Commit)
            modified.insert(modified.end(), d.modifiedIds.begin(), d.modifiedIds.end());
    });

    // A look at the boundaries is no edit: no step to undo, nothing for
    // operations to regenerate.
    auto edit = GeometryGroupEdit::open(project, childId, false);
    edit->showGeometry(4);
    EXPECT_FALSE(project->getComponent(chainId)->getDisplayFlags() & graphics::Hidden);
    // An empty name and two -1 match what the child already has, so closing has nothing to write.
    edit->close("", -1, -1);
    edit.reset();
    // The set-up step is still on top: an edit that changed nothing leaves no step.
    EXPECT_EQ("chain", undoName());
    EXPECT_TRUE(modified.empty());
    watch.disconnect();
}

TEST(GeometryEdit, ThresholdStepsStayWithin0And90)
{
    // A positive delta lowers the threshold: from 30, a delta of 1 gives 29 and -1 gives 31. The
    // result is then held to the range, so 89.5 goes to 90 and not 90.5, and 0.5 goes to 0 and not
    // -0.5. A delta of 0 still pulls 120 back to 90.
    struct Case {
        double from;
        int delta;
        double to;
    } cases[] = {{30, -1, 31}, {30, 1, 29}, {0, 1, 0}, {90, -1, 90}, {89.5, -1, 90}, {0.5, 1, 0}, {120, 0, 90}};
    for (Case const& c : cases)
        EXPECT_DOUBLE_EQ(c.to, krxcore::stepAngularThreshold(c.from, c.delta)) << c.from << " " << c.delta;
}

TEST(GeometryEdit, PickingOfEachKind)
{
    // Kind 5 has the same snap type as 7, 9 and 12 but takes no curves, so the curve setting
    // cannot be derived from the snap type.
    struct Case {
        int kind, snap;
        bool curves;
    } cases[] = {{1, 2, false}, {2, 2, false}, {3, 2, false}, {5, 1, false}, {7, 1, true}, {9, 1, true}, {12, 1, true}};
    for (Case const& c : cases) {
        EXPECT_EQ(c.snap, krxcore::surfacePicking(c.kind).snapType) << c.kind;
        EXPECT_EQ(c.curves, krxcore::surfacePicking(c.kind).acceptCurves) << c.kind;
    }
    // Every component but number 5 passes. A null pointer is refused although it is not number 5,
    // so component 1 has to exist in a new project for the first check to hold.
    krxcore::ExcludeComponentFilter filter(5);
    auto project = coretest::newProject();
    EXPECT_TRUE(filter.matches(project->getComponent(1)));
    EXPECT_FALSE(filter.matches(nullptr));
}

TEST_F(GeometryEditFixture, EnterStoresTheSelectionWithoutTheGroupAndEscapeKeepsTheList)
{
    for (ComponentId id : meshes)
        project->getComponent(id)->buildModelGNode();
    // The group needs a node too, because the test selects it together with the meshes.
    group(childId)->buildModelGNode();
    // Declared before the edit and so destroyed after it: the edit ends while this editor manager
    // is still in place.
    EditorStack stack;
    auto edit = GeometryGroupEdit::open(project, childId, false);
    int refreshed = 0;
    // Builds a fresh editor without a view for each push; the last argument counts how often the
    // editor reports a stored list.
    auto picker = [&](int kind, bool preselect) {
        return boost::make_shared<krxcore::EGSelectSurfacesMultipleSelectionEditor>(
            nullptr, project, 2, group(childId), kind, preselect, false, 30.0, [&] { ++refreshed; });
    };

    // Enter: the selection, the group itself left out.
    stack->pushEditor(picker(1, false));
    // The child inherits three part surfaces, yet none is selected: the editor starts from the
    // group's own list, which is empty.
    EXPECT_TRUE(selection(project).empty());
    component::selectComponents(project, std::vector<ComponentId>{meshes[3], childId, meshes[1]});
    // Enter stores the list, calls the refresh callback once and takes the editor off the stack.
    EXPECT_TRUE(stack->getActiveEditor()->OnEnterKey());
    EXPECT_EQ(1u, stack->getNumberOfEditors());
    // The stored ids are in ascending order, not in the order they were passed for selection.
    EXPECT_EQ((std::vector<ComponentId>{meshes[1], meshes[3]}), group(childId)->getGeomIds(1));
    EXPECT_EQ(1, refreshed);

    // Opening again selects the list; Escape after more clicks keeps it.
    // (Without a view the base editor cannot reach the project to empty
    // the selection on its first activation: done here.)
    component::unselectAllComponents(project);
    stack->pushEditor(picker(1, false));
    EXPECT_EQ((std::vector<ComponentId>{meshes[1], meshes[3]}), selection(project));
    // Toggling turns {1, 3} into {2, 3}. The selection now differs from the stored list, so an
    // Escape that stored it would be noticed.
    component::toggleComponentsSelection(project, std::vector<ComponentId>{meshes[1], meshes[2]});
    EXPECT_TRUE(stack->getActiveEditor()->OnEscKey());
    EXPECT_EQ((std::vector<ComponentId>{meshes[1], meshes[3]}), group(childId)->getGeomIds(1));

    // Enter with nothing selected: the kind is inherited again.
    stack->pushEditor(picker(1, false));
    // The editor selected the stored list when it was pushed, so the selection has to be emptied
    // before Enter.
    component::unselectAllComponents(project);
    stack->getActiveEditor()->OnEnterKey();
    EXPECT_TRUE(group(childId)->getGeomIds(1).empty());
    EXPECT_EQ("Part Surfaces (3 Inherited):", krxcore::geometryCountText(*group(childId), 1));
}

TEST_F(GeometryEditFixture, WallPreselectionAndItsEscape)
{
    // Two faces of one solid: a vertical wall and a floor.
    std::vector<ComponentId> surfaces = {coretest::addFaceSurface(project, coretest::tiltedSquare(0), 500),
                                         coretest::addFaceSurface(project, coretest::tiltedSquare(90), 500)};
    project->beginTransaction("lists");
    // Only the floor is a part surface. The wall is in no list, so it can be selected only by way
    // of the solid it shares with the floor.
    group(childId)->getGeomIdsForWrite(1) = {surfaces[1]};
    // List 5 already holds a mesh that is not part of the solid, which tells a preselected wall
    // from a list that was merely loaded.
    group(childId)->getGeomIdsForWrite(5) = {meshes[0]};
    project->endTransaction();
    for (ComponentId id : surfaces)
        project->getComponent(id)->buildModelGNode();
    project->getComponent(meshes[0])->buildModelGNode();

    EditorStack stack;
    auto edit = GeometryGroupEdit::open(project, childId, false);
    stack->pushEditor(boost::make_shared<krxcore::EGSelectSurfacesMultipleSelectionEditor>(
        nullptr, project, 1, group(childId), 5, true, false, 30.0, nullptr));
    // Preselection takes the place of the stored list: the wall is selected and meshes[0] is not,
    // although it has a node and could be.
    EXPECT_EQ(std::vector<ComponentId>{surfaces[0]}, selection(project));
    // Escape leaves list 5 as it was, although the selection now shows the wall.
    stack->getActiveEditor()->OnEscKey();
    EXPECT_EQ(std::vector<ComponentId>{meshes[0]}, group(childId)->getGeomIds(5));

    // No part surfaces: said so, and nothing is preselected.
    std::ostringstream said;
    StreamMessageSink sink(said);
    // The sink is global and the new one is local, so the old one is put back as soon as the
    // editor has been pushed, which is when the message is sent.
    MessageSink* previous = setMessageSink(&sink);
    // All three levels are emptied, since the child would otherwise inherit the parent's three
    // meshes. The edit opened above is still alive, so its transaction covers these writes.
    group(rootId)->getGeomIdsForWrite(1).clear();
    group(parentId)->getGeomIdsForWrite(1).clear();
    group(childId)->getGeomIdsForWrite(1).clear();
    component::unselectAllComponents(project);
    stack->pushEditor(boost::make_shared<krxcore::EGSelectSurfacesMultipleSelectionEditor>(
        nullptr, project, 1, group(childId), 5, true, false, 30.0, nullptr));
    setMessageSink(previous);
    EXPECT_NE(std::string::npos, said.str().find("No Part surfaces selected. Preselect not available."));
    EXPECT_TRUE(selection(project).empty());
    // With nothing selected, Enter replaces the list that Escape had kept with an empty one.
    stack->getActiveEditor()->OnEnterKey();
    EXPECT_TRUE(group(childId)->getGeomIds(5).empty());
}
