// The commands on the selection, the debug commands, the properties text,
// the layer list and the height-grid export, on a new document's project.
#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/LayerComponent.h"
#include "Component/OperationComponent.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Core/DebugCommands.h"
#include "Plugins/Core/GeometryImport.h"
#include "Plugins/Core/JournalLines.h"
#include "Plugins/Core/LayerListModel.h"
#include "Plugins/Core/MeshExport.h"
#include "Plugins/Core/PropertiesText.h"
#include "Plugins/Core/SelectionCommands.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

using namespace krxcore;
using namespace coretest;

namespace {

// Adds the curve in a transaction of its own, so each call leaves an undo step behind. Tests that
// count steps read their baseline after the last call.
boost::shared_ptr<component::CurveComponent> addCurve(boost::shared_ptr<component::Project> const& project,
                                                      boost::shared_ptr<geom::ParametricCurve<3>> const& curve)
{
    project->beginTransaction("add");
    auto c = boost::make_shared<component::CurveComponent>();
    project->addComponent(c);
    c->getCurveForWrite() = curve;
    project->endTransaction(true);
    // The selection lives in the model node, which a viewer would build.
    c->buildModelGNode();
    return c;
}

boost::shared_ptr<component::CurveComponent> addLine(boost::shared_ptr<component::Project> const& project, double x0,
                                                     double x1)
{
    return addCurve(project, geom::createLine<3>(geom::PointNd<3>(x0, 0, 0), geom::PointNd<3>(x1, 0, 0)));
}

boost::shared_ptr<component::ProjectComponent> projectComponent(boost::shared_ptr<component::Project> const& p)
{
    return boost::dynamic_pointer_cast<component::ProjectComponent>(p->getComponent(p->getProjectComponentId()));
}

}  // namespace

// The document holds a curve, but nothing is selected and there is no operation, so each of the
// four commands returns 0. An empty step would give the user an undo without effect.
TEST(SelectionCommands, NothingToDoLeavesNoUndoStep)
{
    auto project = newProject();
    auto line = addLine(project, 0, 1);
    const std::size_t steps = project->getUndoStack().size();
    EXPECT_EQ(0, deleteSelectedComponents(project));
    EXPECT_EQ(0, toggleSelectedPartMaterial(project));
    EXPECT_EQ(0, markOperationsClean(project));
    EXPECT_EQ(0, moveSelectionToLayer(project, 5));
    EXPECT_EQ(steps, project->getUndoStack().size());
    EXPECT_FALSE(project->isTransactionOpen());
}

TEST(SelectionCommands, TogglePartMaterialAndDeleteAreOneStepEach)
{
    auto project = newProject();
    auto a = addLine(project, 0, 1);
    auto b = addLine(project, 1, 2);
    component::selectComponent(project, a->getId());
    EXPECT_EQ(1, toggleSelectedPartMaterial(project));
    // CurveType holds the toggle's state: the first call takes it to 1, the second back to 0.
    EXPECT_EQ(1, a->getParams().getParam<int>(util::paramNames::CurveType));
    std::vector<component::ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    EXPECT_TRUE(selected.empty());
    // The toggle has left nothing selected, so the model node is built and the curve selected
    // again before the next command.
    a->buildModelGNode();
    component::selectComponent(project, a->getId());
    toggleSelectedPartMaterial(project);
    EXPECT_EQ(0, a->getParams().getParam<int>(util::paramNames::CurveType));

    a->buildModelGNode();
    component::selectComponents(project, std::vector<component::ComponentId>{a->getId(), b->getId()});
    EXPECT_EQ(2, deleteSelectedComponents(project));
    EXPECT_FALSE(project->getComponent(a->getId()));
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Delete selected objects", name);
    project->undo();
    EXPECT_TRUE(project->getComponent(b->getId()));
}

// Only the curve belongs to the project; the other components are free-standing, so the filters
// have to judge by the component itself.
TEST(SelectionCommands, FiltersAcceptTheirKinds)
{
    auto project = newProject();
    Selection curve{addLine(project, 0, 1)};
    Selection mesh{boost::make_shared<component::TriMeshComponent>()};
    Selection grid{boost::make_shared<component::TriGridMeshComponent>()};
    Selection operation{boost::make_shared<component::OperationComponent>()};
    Selection two{curve.front(), mesh.front()};
    // An empty selection may be moved, which does nothing, but not deleted. One operation among
    // movable components is enough to refuse the move.
    EXPECT_TRUE(canMoveToLayer({}));
    EXPECT_TRUE(canMoveToLayer(two));
    EXPECT_FALSE(canMoveToLayer({curve.front(), operation.front()}));
    EXPECT_TRUE(isCurveSelection(curve));
    EXPECT_FALSE(isCurveSelection(mesh));
    EXPECT_TRUE(isExportableMeshSelection(mesh));
    EXPECT_TRUE(isExportableMeshSelection(grid));
    EXPECT_FALSE(isExportableMeshSelection(two));
    EXPECT_FALSE(isExportableMeshSelection(curve));
    EXPECT_FALSE(canDelete({}));
    EXPECT_TRUE(isSingleSelection(operation));
}

TEST(LayerList, RowsCountsAndEdits)
{
    auto project = newProject();
    LayerListModel model;
    model.setProject(project);
    model.rebuild();
    // rows(true) lists all 256 layers, rows(false) just those holding entities, which is none in a
    // new document.
    ASSERT_EQ(256u, model.rows(true).size());
    EXPECT_TRUE(model.rows(false).empty());
    EXPECT_TRUE(model.rows(true).front().active);

    auto a = addLine(project, 0, 1);
    auto b = addLine(project, 1, 2);
    auto c = addLine(project, 2, 3);
    component::selectComponents(project, std::vector<component::ComponentId>{a->getId(), b->getId(), c->getId()});
    const std::size_t steps = project->getUndoStack().size();
    EXPECT_EQ(3, model.moveSelectionTo(4));
    // Layers count from 0 in the code and from 1 in the message, so index 4 reads as layer 5.
    EXPECT_EQ("3 element(s) moved to layer 5", LayerListModel::movedMessage(3, 4));
    EXPECT_EQ(steps + 1, project->getUndoStack().size());
    model.rebuild();
    ASSERT_EQ(1u, model.rows(false).size());
    EXPECT_EQ(4, model.rows(false).front().index);
    EXPECT_EQ(3, model.rows(false).front().entities);

    // Blanks and tabs around the text are cut off. The name shows in the row without a rebuild, as
    // does the visibility below; the undo goes past the model and is followed by one.
    model.setDescription(4, "  Walls \t");
    EXPECT_EQ("Walls", model.row(4).name);
    model.toggleVisibility(4);
    EXPECT_FALSE(model.row(4).visible);
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Change Layer Visibility", name);
    project->undo();
    model.rebuild();
    EXPECT_TRUE(model.row(4).visible);

    model.setAllVisible(false);
    model.rebuild();
    for (auto const& row : model.rows(true))
        EXPECT_FALSE(row.visible);
    const std::size_t before = project->getUndoStack().size();
    // Every layer is hidden already, so this call has nothing to change and must add no step.
    model.setAllVisible(false);
    EXPECT_EQ(before, project->getUndoStack().size());

    // Layer 0 is active from the start, so choosing it again returns false and adds no step. Layer
    // 4 can become active although it is hidden at this point.
    EXPECT_FALSE(model.makeActive(0));
    EXPECT_EQ(before, project->getUndoStack().size());
    EXPECT_TRUE(model.makeActive(4));
    model.rebuild();
    EXPECT_TRUE(model.row(4).active);
    EXPECT_FALSE(model.row(0).active);
}

// The toggle must leave the dialog's transaction open and still survive its abort: layer 2 stays
// hidden, so the edit was not part of what was rolled back.
TEST(LayerList, EditsBesideAnOpenTransactionAreTheirOwnStep)
{
    auto project = newProject();
    LayerListModel model;
    model.setProject(project);
    model.rebuild();
    project->beginTransaction("dialog");
    model.toggleVisibility(2);
    EXPECT_TRUE(project->isTransactionOpen());
    project->abortTransaction();
    model.rebuild();
    EXPECT_FALSE(model.row(2).visible);
}

TEST(DebugCommands, MarkOperationsCleanIsUndoable)
{
    auto project = newProject();
    project->beginTransaction("add");
    auto operation = boost::make_shared<component::OperationComponent>();
    project->addComponent(operation);
    operation->setNeedsRegen(true);
    project->endTransaction(true);
    EXPECT_EQ(1, markOperationsClean(project));
    EXPECT_FALSE(operation->needsRegen());
    project->undo();
    // The operation is fetched again by id, so the check reads the object the project holds after
    // the undo, not the earlier pointer.
    EXPECT_TRUE(boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(operation->getId()))
                    ->needsRegen());
}

TEST(DebugCommands, CurvesDxfReadsBack)
{
    ScratchFolder folder;
    auto project = newProject();
    std::string error;
    const std::string path = (folder.path() / "curves.dxf").string();
    // Without a curve the export fails and leaves no file, so nobody finds an empty drawing at the
    // path.
    EXPECT_FALSE(writeCurvesDxf(project, path, &error));
    EXPECT_FALSE(std::filesystem::exists(path));
    addLine(project, 0, 10);
    addCurve(project, geom::createPlaneCurve3d(geom::createCircle(geom::PointNd<2>(0, 0), 5), geom::Transform()));
    ASSERT_TRUE(writeCurvesDxf(project, path, &error)) << error;
    // The import goes into a second project, so nothing the first one holds can add to the result.
    auto other = newProject();
    RecordingSink sink;
    EXPECT_GT(importDxfFile(other, path), 10);
    EXPECT_FALSE(writeCurvesDxf(project, "/nonexistent/folder/curves.dxf", &error));
    EXPECT_NE("", error);
    setDebugSwitch("CORVANE_DISPLAY_STATISTICS");
    EXPECT_STREQ("1", std::getenv("CORVANE_DISPLAY_STATISTICS"));
}

TEST(Properties, CurveInTheActiveCoordinateSystem)
{
    auto project = newProject();
    auto line = addLine(project, 0, 10);
    auto circle = addCurve(project, geom::createPlaneCurve3d(geom::createCircle(geom::PointNd<2>(0, 0), 5),
                                                             geom::Transform()));
    project->beginTransaction("axes");
    auto axes = boost::make_shared<component::AxesComponent>();
    project->addComponent(axes);
    geom::Transform moved;
    // Points are reported relative to the active system's origin. With that at X 10, the line from
    // 0 to 10 reads as 0 - 10 = -10 to 10 - 10 = 0, while the circle's radius stays 5.
    moved.setTranslation(geom::VecNd<3>(10, 0, 0));
    axes->getTransformForWrite() = moved;
    axes->getParamsForWrite().setParam(util::paramNames::Name, std::string("Fixture"));
    projectComponent(project)->setActiveAxesId(axes->getId());
    project->endTransaction(true);

    PropertiesText text = describeComponent(project, line->getId());
    EXPECT_EQ("Fixture", text.coordinateSystem);
    EXPECT_EQ("Curve", text.kind);
    EXPECT_EQ("Start point: (-10.000000 0.000000 0.000000)\r\nEnd point: (0.000000 0.000000 0.000000)\r\n", text.text);
    text = describeComponent(project, circle->getId());
    EXPECT_NE(std::string::npos, text.text.find("Radius: 5.000000 \tAngle: 360.000000")) << text.text;
    EXPECT_EQ("", describeComponent(project, 99999).kind);
}

TEST(MeshExport, HeightGridTriangulation)
{
    component::TriGridMeshComponent::Grid grid;
    grid.numX = 3;
    grid.numY = 2;
    grid.deltaX = 1;
    grid.deltaY = 2;
    grid.bbox.min = geom::PointNd<2>(0, 0);
    // The outer index runs along Y, the inner one along X. The 3 by 2 points make (3 - 1) * (2 -
    // 1) = 2 cells of two facets each, hence 6 vertices and 4 faces.
    grid.z = {{1, 1, 0}, {1, 1, 1}};
    boost::shared_ptr<topo::mesh::TriMesh3> mesh;
    triangulateHeightGrid(grid, -1e30, mesh);
    EXPECT_EQ(6u, mesh->vertices.size());
    EXPECT_EQ(4u, mesh->faces.size());
    // Vertices go row by row along X: number 3 starts the second row, at Y 0 + 1 * 2 = 2.
    EXPECT_EQ(2.0, mesh->vertices[3][1]);
    // Heights equal to the threshold are dropped with their facets.
    triangulateHeightGrid(grid, 0.0, mesh);
    // The one height of 0 is a corner of the right-hand cell. Both facets of that cell go, leaving
    // 5 vertices and the left cell's two facets. Each call fills the mesh anew, or the counts
    // would add up.
    EXPECT_EQ(5u, mesh->vertices.size());
    EXPECT_EQ(2u, mesh->faces.size());
    grid.numY = 1;
    // z keeps as many rows as numY says. A single row encloses no cell, so no facet comes out, yet
    // there is still a mesh to pass on.
    grid.z.resize(1);
    triangulateHeightGrid(grid, -1e30, mesh);
    EXPECT_EQ(0u, mesh->faces.size());

    std::string error;
    EXPECT_FALSE(writeMeshFile(*mesh, "/nonexistent/folder/mesh.stl", &error));
    EXPECT_NE(std::string::npos, error.find("Cannot write"));
}

TEST(Journal, LinesOfTheRecordedActions)
{
    // The lines are compared whole, down to the zeros for hi and lParam and the minus sign of a
    // negative coordinate.
    EXPECT_EQ("WM_COMMAND lo 22001 hi 0 lParam 0", journalCommandLine(22001));
    EXPECT_EQ("WM_LBUTTONDOWN x 10 y -3", journalMouseLine(JournalMouse::LeftDown, 10, -3));
    EXPECT_EQ("WM_MBUTTONUP x 0 y 0", journalMouseLine(JournalMouse::MiddleUp, 0, 0));
    EXPECT_EQ("WM_CHAR 'a'", journalCharLine('a'));
}
