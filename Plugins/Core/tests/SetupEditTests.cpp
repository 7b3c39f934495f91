// The setup editor without its window: one undo step for the whole edit,
// the coordinate systems it lists, the stock kinds and the geometry stock
// picked in the view.
#include "Component/AxesComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/PluginCall.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/EditSetupDialog.h"
#include "Plugins/Core/SetupEdit.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

using component::ComponentId;
using component::OperationSetupComponent;
using component::TriMeshComponent;

namespace {

// Drives the setup editor's logic with no window. The fixture builds a project with one setup and
// two coordinate systems; a test then calls SetupEdit::begin, which opens a transaction that stays
// open through the choices until finish, or the edit's destruction, commits it. Choices change the
// setup at once, so stock bodies can be inspected midway, and one undo takes the whole edit back.
// A derived fixture adds an editor manager and meshes to pick geometry stock inside that same
// transaction. Where plain numbers stand for stock kinds, 0 is box, 1 cylinder and 2 geometry.
class SetupEditTest : public ::testing::Test {
protected:
    SetupEditTest() : project(coretest::newProject())
    {
        project->beginTransaction("Setup");
        setup = boost::make_shared<OperationSetupComponent>();
        setupId = project->addComponent(setup);
        auto named = boost::make_shared<component::AxesComponent>();
        namedAxes = project->addComponent(named);
        named->getParamsForWrite().setParam("Name", std::string("Vise"));
        // Deliberately left without a Name; the list of choices shows it as "World".
        unnamedAxes = project->addComponent(boost::make_shared<component::AxesComponent>());
        project->endTransaction();
    }
    // A mesh of one triangle, with the graphics that carry its selection.
    ComponentId addMesh()
    {
        // StockPickTest calls this while an edit holds its own transaction, so this pair nests
        // there and its end must not commit the outer step.
        project->beginTransaction("Mesh");
        auto mesh = boost::make_shared<TriMeshComponent>();
        ComponentId id = project->addComponent(mesh);
        auto m = boost::make_shared<TriMeshComponent::Mesh>();
        m->vertices = {geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(1, 0, 0), geom::PointNd<3>(0, 1, 0)};
        topo::mesh::TriMeshFacet f;
        f.idx[0] = 0, f.idx[1] = 1, f.idx[2] = 2;
        m->faces = {f};
        mesh->getMeshForWrite() = m;
        project->endTransaction();
        // Without the graphics, the selection tests would have nothing to mark on this mesh.
        mesh->buildModelGNode();
        return id;
    }
    // Zero covers several cases: no stock of that kind, a first body that is no mesh, and a body
    // whose mesh has not been built or is empty. Only the first body found is counted.
    std::size_t facets(int stockType)
    {
        std::vector<boost::shared_ptr<component::Component>> found;
        component::getStockComponentsOfType(setup, stockType, &found);
        auto mesh = found.empty() ? nullptr : boost::dynamic_pointer_cast<TriMeshComponent>(found.front());
        return mesh && mesh->getMesh() ? mesh->getMesh()->faces.size() : 0;
    }
    std::string undoName()
    {
        std::string name;
        project->getUndoName(&name);
        return name;
    }

    boost::shared_ptr<component::Project> project;
    boost::shared_ptr<OperationSetupComponent> setup;
    // Overwritten by the constructor; -1 is also the id the tests use for "no coordinate system".
    ComponentId setupId = -1, namedAxes = -1, unnamedAxes = -1;
};

TEST_F(SetupEditTest, CylinderOnASetupWithoutStockIsOneUndoStepWithEverythingElse)
{
    // With no stock to begin with, the cylinder found below can only have been made by the edit.
    ASSERT_TRUE(setup->getStockIds().empty());
    auto edit = krxcore::SetupEdit::begin(project, setupId);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(project->isTransactionOpen());
    // The edit works with positions in its list of choices, not with component ids, so the id is
    // translated first.
    int vise = krxcore::choiceIndexOf(edit->axesChoices(), namedAxes);
    edit->chooseAxes(vise);
    EXPECT_EQ(namedAxes, setup->getMachiningAxesId());
    edit->chooseStockType(OperationSetupComponent::CylinderStock);
    // The body is there at once, while the dialog is still up.
    std::vector<ComponentId> cylinders;
    component::getStockComponentIdsOfType(setup, OperationSetupComponent::CylinderStock, &cylinders);
    ASSERT_EQ(1u, cylinders.size());
    edit->finish(OperationSetupComponent::CylinderStock, vise);
    EXPECT_FALSE(project->isTransactionOpen());
    EXPECT_EQ("Edit Setup Parameters", undoName());
    EXPECT_TRUE(project->getComponent(cylinders[0]));
    // A second finish (the window going after OK) adds nothing.
    edit->finish(OperationSetupComponent::BoxStock, 0);
    edit.reset();
    // Still the cylinder, although the second finish was given the box: once the step is
    // committed, finish changes nothing.
    EXPECT_EQ(OperationSetupComponent::CylinderStock, setup->getStockType());

    project->undo();
    // Fetched again by id, because the pointer held from before the undo need not be the object
    // the project now uses.
    setup = boost::dynamic_pointer_cast<OperationSetupComponent>(project->getComponent(setupId));
    ASSERT_TRUE(setup);
    EXPECT_FALSE(project->getComponent(cylinders[0]));
    EXPECT_TRUE(setup->getStockIds().empty());
    EXPECT_EQ(OperationSetupComponent::GeometryStock, setup->getStockType());
    EXPECT_NE(namedAxes, setup->getMachiningAxesId());
}

TEST_F(SetupEditTest, SwitchingTheStockKindKeepsBothBodiesAndMeshesOnlyTheChosen)
{
    auto edit = krxcore::SetupEdit::begin(project, setupId);
    edit->chooseStockType(OperationSetupComponent::BoxStock);
    // Each choice creates the body of its kind if needed and leaves the other in place, so one of
    // each exists from here on.
    edit->chooseStockType(OperationSetupComponent::CylinderStock);
    // Dimensions as the post processor's dialogs would set them.
    for (int type : {0, 1}) {
        std::vector<boost::shared_ptr<component::Component>> found;
        component::getStockComponentsOfType(setup, type, &found);
        ASSERT_EQ(1u, found.size());
        util::Parameterized& p = found[0]->getParamsForWrite();
        // The two kinds name their dimensions differently; only "Z Max" is set on both.
        p.setParam(type == 0 ? "X Max" : "Cylinder Length", 5.0);
        p.setParam(type == 0 ? "Y Max" : "Cylinder Diameter", 5.0);
        p.setParam("Z Max", 5.0);
    }
    // Choosing the kind again is what builds the mesh from the new dimensions. A box has 6 sides
    // of 2 triangles, hence 12 facets, while the cylinder, not chosen, has none.
    edit->chooseStockType(OperationSetupComponent::BoxStock);
    EXPECT_EQ(12u, facets(0));
    EXPECT_EQ(0u, facets(1));
    edit->chooseStockType(OperationSetupComponent::CylinderStock);
    edit->finish(OperationSetupComponent::CylinderStock, 0);
    // Both bodies remain listed in the setup; what the switch removes is the mesh of the one not
    // chosen.
    EXPECT_EQ(2u, setup->getStockIds().size());
    EXPECT_EQ(0u, facets(0));
    EXPECT_GT(facets(1), 0u);
}

TEST_F(SetupEditTest, CoordinateSystemsAreListedInIdOrderAndAnUnlistedOneShowsTheFirst)
{
    std::vector<krxcore::AxesChoice> choices = krxcore::coordinateSystemChoices(*project);
    // The project may have systems of its own, so the fixture's two are looked up from the end of
    // the list, where the highest ids stand.
    ASSERT_GE(choices.size(), 2u);
    EXPECT_EQ("Vise", choices[choices.size() - 2].name);
    EXPECT_EQ("World", choices.back().name);
    EXPECT_EQ(unnamedAxes, choices.back().id);
    for (std::size_t i = 1; i < choices.size(); ++i)
        EXPECT_LT(choices[i - 1].id, choices[i].id);

    project->beginTransaction("No system");
    // No choice has the id -1, so the editor falls back to index 0. Finishing with that index then
    // stores the first system's id, even though nobody picked it.
    setup->setMachiningAxesId(-1);
    project->endTransaction();
    auto edit = krxcore::SetupEdit::begin(project, setupId);
    EXPECT_EQ(0, edit->initialAxesIndex());
    EXPECT_EQ(OperationSetupComponent::GeometryStock, edit->initialStockType());
    edit->finish(edit->initialStockType(), edit->initialAxesIndex());
    EXPECT_EQ(choices.front().id, setup->getMachiningAxesId());
}

TEST_F(SetupEditTest, RefusedForAnythingButASetup)
{
    // An id of the wrong kind of component and an id of none are both refused with an empty
    // pointer, before any transaction is opened.
    EXPECT_FALSE(krxcore::SetupEdit::begin(project, namedAxes));
    EXPECT_FALSE(krxcore::SetupEdit::begin(project, 99999));
    EXPECT_FALSE(project->isTransactionOpen());
    // The dialog's own entry must refuse in the same way and return without leaving a step open.
    krxcore::editSetupDialog(project, namedAxes);
    EXPECT_FALSE(project->isTransactionOpen());
}

TEST_F(SetupEditTest, BoxAndCylinderDimensionsWithoutThePostProcessorDoNothing)
{
    coretest::ScratchFolder empty;
    // The plug-in folder is a process-wide setting, so the end of the test sets it back to empty
    // for the tests that follow.
    plugin::setPluginFolder(empty.path());
    auto edit = krxcore::SetupEdit::begin(project, setupId);
    edit->chooseStockType(OperationSetupComponent::BoxStock);
    std::vector<ComponentId> before = setup->getStockIds();
    // The answers differ: -2 for box and cylinder, whose dialogs belong to the absent post
    // processor, and -1 for geometry, which has no dimensions to edit.
    EXPECT_EQ(-2, krxcore::openStockDimensionsDialog(project, setupId, 0));
    EXPECT_EQ(-2, krxcore::openStockDimensionsDialog(project, setupId, 1));
    EXPECT_EQ(-1, krxcore::openStockDimensionsDialog(project, setupId, 2));
    EXPECT_EQ(before, setup->getStockIds());
    // So "Edit..." shows disabled for them; the geometry stock is picked here.
    EXPECT_FALSE(krxcore::canEditStockOfType(OperationSetupComponent::BoxStock));
    EXPECT_FALSE(krxcore::canEditStockOfType(OperationSetupComponent::CylinderStock));
    EXPECT_TRUE(krxcore::canEditStockOfType(OperationSetupComponent::GeometryStock));
    // A post processor with the exports arrives: found by name, and called.
    std::filesystem::copy_file(CORVANE_PROBE_PLUGIN_DIR "/PathKit.so", empty.path() / "PathKit.so");
    // The answer turns from false to true within one edit, so the earlier failed search must not
    // be remembered.
    EXPECT_TRUE(krxcore::canEditStockOfType(OperationSetupComponent::BoxStock));
    EXPECT_TRUE(krxcore::canEditStockOfType(OperationSetupComponent::CylinderStock));
    EXPECT_EQ(0, krxcore::openStockDimensionsDialog(project, setupId, 0));
    EXPECT_TRUE(project->isTransactionOpen());
    edit.reset();
    // Dropped unfinished, the step is still committed.
    EXPECT_FALSE(project->isTransactionOpen());
    plugin::setPluginFolder("");
}

// The geometry stock picked in the view, as the dialog's "Edit..." runs it.
class StockPickTest : public SetupEditTest {
protected:
    // The manager instance is global, so the previous one is kept and put back in TearDown. The
    // plain editor pushed first is the one left when a pick ends.
    void SetUp() override
    {
        m_manager = boost::make_shared<editor::EditorManager>();
        m_previous = editor::EditorManager::getInstance();
        editor::EditorManager::setInstance(m_manager);
        m_manager->pushEditor(boost::make_shared<editor::Editor>());
        edit = krxcore::SetupEdit::begin(project, setupId);
        // Box and cylinder are chosen only to create their bodies, which a pick must not touch.
        // Geometry comes last because a pick replaces the stock of the current kind.
        edit->chooseStockType(OperationSetupComponent::BoxStock);
        edit->chooseStockType(OperationSetupComponent::CylinderStock);
        edit->chooseStockType(OperationSetupComponent::GeometryStock);
        raw = addMesh();
        other = addMesh();
        project->beginTransaction("Stock");
        // Only the first mesh becomes stock; the other stays free to be picked.
        setup->getStockIdsForWrite().push_back(raw);
        project->endTransaction();
    }
    void TearDown() override
    {
        editor::EditorManager::setInstance(m_previous);
        // Commits the transaction that the tests leave open.
        edit.reset();
    }
    // Pushes the selection editor with the current geometry stock as its starting list. The editor
    // receives the list's address, so the list is a member and not a local. The callback captures
    // copies of the project and the id; the counter is static and needs no capture.
    void pick()
    {
        list = edit->geometryStock();
        ComponentId id = setupId;
        auto p = project;
        m_manager->pushEditor(boost::make_shared<krxcore::SelectStockMultipleSelectionEditor>(
            nullptr, project,
            [p, id](std::vector<ComponentId> const& picked) {
                ++calls;
                krxcore::replaceStockOfCurrentType(p, id, picked);
            },
            &list));
    }
    std::vector<ComponentId> stockOf(int type)
    {
        std::vector<ComponentId> ids;
        component::getStockComponentIdsOfType(setup, type, &ids);
        return ids;
    }

    boost::shared_ptr<editor::EditorManager> m_manager, m_previous;
    std::unique_ptr<krxcore::SetupEdit> edit;
    std::vector<ComponentId> list;
    ComponentId raw = -1, other = -1;
    static int calls;
};
int StockPickTest::calls = 0;

TEST_F(StockPickTest, EscKeepsTheStockAndEnterStoresThePicks)
{
    // The counter is static and outlives each fixture object, so it has to be reset here.
    calls = 0;
    pick();
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    // The pick starts with the present stock already selected.
    EXPECT_EQ(std::vector<ComponentId>{raw}, selected);
    // Clicks in the view: the old stock off, another mesh on.
    component::toggleComponentSelection(project, raw);
    component::toggleComponentSelection(project, other);
    // Esc also runs the callback, but with the starting list: the count becomes 1 and the stock is
    // still raw, whatever was toggled. It also ends the editor and clears the selection.
    EXPECT_TRUE(m_manager->getActiveEditor()->OnEscKey());
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    EXPECT_EQ(1, calls);
    EXPECT_EQ(std::vector<ComponentId>{raw}, stockOf(2));
    selected.clear();
    component::getSelectedComponents(project, &selected);
    EXPECT_TRUE(selected.empty());

    pick();
    component::toggleComponentSelection(project, other);
    EXPECT_TRUE(m_manager->getActiveEditor()->OnEnterKey());
    // The second pick starts from raw again, so toggling the other mesh adds to it instead of
    // replacing it.
    EXPECT_EQ((std::vector<ComponentId>{raw, other}), stockOf(2));
    EXPECT_EQ(2, calls);
}

TEST_F(StockPickTest, EnterWithNothingRemovesTheGeometryStockOnly)
{
    // Recorded before the pick, to show afterwards that the very same bodies are there and not new
    // ones.
    std::vector<ComponentId> box = stockOf(0), cylinder = stockOf(1);
    ASSERT_EQ(1u, box.size());
    ASSERT_EQ(1u, cylinder.size());
    pick();
    // Drops the preselected raw as well, so Enter hands over an empty list, which means no
    // geometry stock and not "leave as it was".
    component::unselectAllComponents(project);
    m_manager->getActiveEditor()->OnEnterKey();
    EXPECT_TRUE(stockOf(2).empty());
    EXPECT_EQ(box, stockOf(0));
    EXPECT_EQ(cylinder, stockOf(1));
    EXPECT_EQ(2u, setup->getStockIds().size());
    // All of it is still inside the edit's one step.
    EXPECT_TRUE(project->isTransactionOpen());
}

}  // namespace
