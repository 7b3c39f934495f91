// Shells' models as text: the exports on their own, and a project with an
// imported solid saved, opened, undone and copied through the real module.
#include "Client/ProjectFile.h"
#include "Component/PluginCall.h"
#include "Component/ShellComponent.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ImportRun.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"
#include "Plugins/ShapeBridge/ShapeText.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cstdio>
#include <filesystem>

using namespace shapebridge;
using namespace shapebridge::test;
using component::ShellComponent;
typedef ShellComponent::SerializationHelper Helper;

namespace {

// The explorer reaches a shared part once through each parent, so an edge between two faces counts
// twice: a box gives 24 edges, not 12. The numbers suit comparing two shapes of the same
// structure.
int countOf(TopoDS_Shape const& shape, TopAbs_ShapeEnum kind)
{
    int n = 0;
    for (TopExp_Explorer ex(shape, kind); ex.More(); ex.Next())
        ++n;
    return n;
}

// Stops at the first face that has triangles, so false means that none of the faces has them.
bool anyTriangulation(TopoDS_Shape const& shape)
{
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location l;
        if (!BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), l).IsNull())
            return true;
    }
    return false;
}

// Points plug-in calls at the built modules for the life of the object. The destructor resets the
// folder even when an ASSERT ends the test early, so the setting does not reach later tests.
struct PluginFolder {
    PluginFolder() { plugin::setPluginFolder(std::string(CORVANE_BIN_DIR) + "/Plugins"); }
    ~PluginFolder() { plugin::setPluginFolder(std::string()); }
};

}  // namespace

TEST(ShapeText, EmptyInputsAnswerOneAndChangeNothing)
{
    Helper helper;
    // Text set beforehand shows that a refused save leaves the helper's text as it was, rather
    // than clearing it.
    helper.text = "kept";
    EXPECT_EQ(1, saveShapeToText(helper));
    EXPECT_EQ("kept", helper.text);

    Helper empty;
    // A second pointer to the model is kept so that the check below can tell the same object from
    // an equal one made anew.
    boost::shared_ptr<void> model = makeShapeHandle(BRepPrimAPI_MakeCylinder(5, 10).Shape());
    empty.model = model;
    EXPECT_EQ(1, loadShapeFromText(empty));
    EXPECT_EQ(model, empty.model);
}

TEST(ShapeText, TextThatHoldsNoShapeLeavesTheModelEmpty)
{
    // The first text has no header at all. The second starts like a real one but announces three
    // locations and ends before the first, so the reader fails part of the way through.
    for (std::string text : {std::string("not a shape at all"), std::string("CASCADE Topology V1\nLocations 3\n")}) {
        Helper helper;
        helper.text = text;
        EXPECT_EQ(1, loadShapeFromText(helper)) << text;
        EXPECT_FALSE(helper.model) << text;
    }
}

TEST(ShapeText, RoundTripKeepsTheSolidAndLeavesTheLiveTriangulation)
{
    // The cylinder stands away from the origin and along y, so a position or direction lost in the
    // text would show in the vertex distances below.
    TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 0)), 5, 10).Shape();
    cylinder.Move(TopLoc_Location(gp_Trsf()));
    // Meshing attaches triangles to the faces of this very shape. Without them the later checks,
    // that the text drops triangles and the live shape keeps them, would prove nothing.
    BRepMesh_IncrementalMesh(cylinder, 0.1);
    ASSERT_TRUE(anyTriangulation(cylinder));

    Helper save;
    save.model = makeShapeHandle(cylinder);
    // Saving appends to the text already there. The marker is 7 characters long, which is what
    // substr(7) takes off again before loading.
    save.text = "before:";
    ASSERT_EQ(0, saveShapeToText(save));
    EXPECT_EQ(0u, save.text.find("before:"));
    // The text has no triangles; the shape in memory keeps its own.
    EXPECT_TRUE(anyTriangulation(cylinder));

    Helper load;
    load.text = save.text.substr(7);
    ASSERT_EQ(0, loadShapeFromText(load));
    TopoDS_Shape const& back = shapeOf(load.model);
    // The loaded shape is built from the text alone, so faces without triangles here mean that
    // none were written.
    EXPECT_FALSE(anyTriangulation(back));
    EXPECT_EQ(countOf(cylinder, TopAbs_FACE), countOf(back, TopAbs_FACE));
    EXPECT_EQ(countOf(cylinder, TopAbs_EDGE), countOf(back, TopAbs_EDGE));
    EXPECT_EQ(cylinder.Orientation(), back.Orientation());
    // Both shapes are walked in step and the n-th vertex of one is compared with the n-th of the
    // other, which relies on the text keeping the order of the parts.
    TopExp_Explorer a(cylinder, TopAbs_VERTEX), b(back, TopAbs_VERTEX);
    for (; a.More() && b.More(); a.Next(), b.Next())
        EXPECT_LT(BRep_Tool::Pnt(TopoDS::Vertex(a.Current())).Distance(BRep_Tool::Pnt(TopoDS::Vertex(b.Current()))),
                  1e-9);
}

TEST(ShapeText, ImportedSolidSurvivesSaveOpenUndoAndDeepCopy)
{
    UnitScope metric(true);
    PluginFolder plugins;
    auto project = boost::make_shared<component::Project>();
    project->init();
    ASSERT_EQ(0, importCadFile(project, occtData("step/screw.step"), CadKind::Step, IgesImportDialog(true)));
    auto shells = componentsOf<ShellComponent>(*project);
    ASSERT_EQ(1u, shells.size());
    // The id is the thread through this test: the same number must find the shell in the reopened
    // project and again after the redo.
    component::ComponentId const id = shells[0]->getId();

    std::string const path = (std::filesystem::temp_directory_path() / "shapebridge-text-test.krxc").string();
    client::ProjectFile::writeFile(path, project, client::ProjectFileThumbnail());
    client::ProjectFileReadResult read = client::ProjectFile::readFile(path, client::UpgraderSettings());
    // The file is deleted as soon as it has been read, so an assertion failing later leaves
    // nothing in the temporary folder.
    std::remove(path.c_str());
    read.project->makeProjectPointersConsistent();
    auto loaded = boost::dynamic_pointer_cast<ShellComponent>(read.project->getComponent(id));
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->getModel());
    // The screw has 10 faces. The same count is expected of the opened, the redone and the copied
    // solid.
    EXPECT_EQ(10, countOf(shapeOf(loaded->getModel()), TopAbs_FACE));
    EXPECT_EQ(shells[0]->getFaceIds(), loaded->getFaceIds());

    // Undo removes the import; redo brings the solid back from its snapshot.
    project->undo();
    EXPECT_FALSE(project->getComponent(id));
    project->redo();
    // The shell is looked up afresh, because what counts is the component the project holds after
    // the redo and not the pointer kept from the import.
    auto redone = boost::dynamic_pointer_cast<ShellComponent>(project->getComponent(id));
    ASSERT_TRUE(redone);
    ASSERT_TRUE(redone->getModel());
    EXPECT_EQ(10, countOf(shapeOf(redone->getModel()), TopAbs_FACE));

    boost::shared_ptr<component::Component> deep;
    project->beginTransaction("copy");
    redone->deepCopy(project, deep);
    project->endTransaction();
    auto copy = boost::dynamic_pointer_cast<ShellComponent>(deep);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->getModel());
    // A deep copy needs a model handle of its own. Sharing the pointer would pass the face count
    // below but tie the two shells to one model.
    EXPECT_NE(copy->getModel(), redone->getModel());
    EXPECT_EQ(10, countOf(shapeOf(copy->getModel()), TopAbs_FACE));
}
