// A small STEP assembly written here with Open CASCADE: two instances of a
// red 10 x 20 x 30 box whose first face is blue, placed at (100, 0, 0) and
// (0, 200, 0).
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ImportRun.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cstdio>
#include <filesystem>
#include <map>

using namespace shapebridge;
using namespace shapebridge::test;
using component::FaceComponent;
using component::ShellComponent;
using component::TriMeshComponent;

namespace {

// Placement of an assembly component: a pure shift, without rotation.
TopLoc_Location translation(double x, double y, double z)
{
    gp_Trsf t;
    t.SetTranslation(gp_Vec(x, y, z));
    return TopLoc_Location(t);
}

// The STEP file is written once for the whole suite and removed after its last test. The tests
// only read it, each importing into a project of its own, so their order does not matter.
class AssemblyFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Handle(TDocStd_Document) doc;
        XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
        Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
        Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
        TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
        // False adds the box as one plain part rather than having it expanded into an assembly.
        TDF_Label part = shapes->AddShape(box, Standard_False);
        colours->SetColor(part, Quantity_Color(1, 0, 0, Quantity_TOC_sRGB), XCAFDoc_ColorSurf);
        // The explorer stands on the first face at once; a box has six, so there is no need to ask
        // whether there is one.
        TopExp_Explorer first(box, TopAbs_FACE);
        // A face needs a label of its own under the part before it can carry a colour that differs
        // from the part's.
        TDF_Label face = shapes->AddSubShape(part, first.Current());
        colours->SetColor(face, Quantity_Color(0, 0, 1, Quantity_TOC_sRGB), XCAFDoc_ColorSurf);
        // An empty shape label becomes the assembly. Both components refer to the same part label,
        // so the box and its colours are stored once and only the placements differ.
        TDF_Label assembly = shapes->NewShape();
        shapes->AddComponent(assembly, part, translation(100, 0, 0));
        shapes->AddComponent(assembly, part, translation(0, 200, 0));
        // Rebuilds the assembly's compound from its components, which were added after the label
        // was made; it has to come before the transfer.
        shapes->UpdateAssemblies();
        // Set before the assertions below, so that the clean-up knows the name even if writing
        // fails.
        path() = (std::filesystem::temp_directory_path() / "shapebridge-assembly-test.step").string();
        STEPCAFControl_Writer writer;
        // Without the colour mode the file would lack the colours that the first test counts.
        writer.SetColorMode(Standard_True);
        ASSERT_TRUE(writer.Transfer(doc, STEPControl_AsIs));
        ASSERT_EQ(IFSelect_RetDone, writer.Write(path().c_str()));
        XCAFApp_Application::GetApplication()->Close(doc);
    }
    static void TearDownTestSuite() { std::remove(path().c_str()); }
    // A static inside a function, so that the static set-up, the clean-up and the tests share one
    // string without a definition outside the class.
    static std::string& path()
    {
        static std::string p;
        return p;
    }
};

// Starts inside out, so that the first vertex sets both limits. With no vertices it stays that
// way, and lo is greater than hi.
struct Range {
    double lo[3] = {1e30, 1e30, 1e30};
    double hi[3] = {-1e30, -1e30, -1e30};
};

// Bounds of the faces' meshes taken together. A face holds only the id of its surface, so each
// mesh is looked up through the project. The vertices are used as stored, so a placement must
// already be in them to show up here.
Range rangeOf(component::Project const& project, std::vector<component::ComponentId> const& faceIds)
{
    Range r;
    for (component::ComponentId id : faceIds) {
        auto face = boost::dynamic_pointer_cast<FaceComponent>(project.getComponent(id));
        auto mesh = boost::dynamic_pointer_cast<TriMeshComponent>(project.getComponent(face->getSurfaceId()));
        for (auto const& v : mesh->getMesh()->vertices)
            for (int i = 0; i < 3; ++i) {
                r.lo[i] = std::min(r.lo[i], v[i]);
                r.hi[i] = std::max(r.hi[i], v[i]);
            }
    }
    return r;
}

}  // namespace

TEST_F(AssemblyFile, EachInstanceIsImportedOnceAtItsPlacementWithTheFileColours)
{
    UnitScope metric(true);
    auto project = boost::make_shared<component::Project>();
    ASSERT_EQ(0, importCadFile(project, path(), CadKind::Step, IgesImportDialog(true)));
    auto shells = componentsOf<ShellComponent>(*project);
    ASSERT_EQ(2u, shells.size());
    std::vector<double> xs, ys;
    for (auto const& shell : shells) {
        // Six faces in each shell: neither instance may bring the other's faces or its own twice.
        ASSERT_EQ(6u, shell->getFaceIds().size());
        Range r = rangeOf(*project, shell->getFaceIds());
        // Differences of the limits give the box's size wherever it stands; the low corners are
        // kept for the placement checks below.
        EXPECT_NEAR(10, r.hi[0] - r.lo[0], 1e-6);
        EXPECT_NEAR(20, r.hi[1] - r.lo[1], 1e-6);
        xs.push_back(r.lo[0]);
        ys.push_back(r.lo[1]);
        // One blue face; the faces after it keep the part's red.
        std::map<int, int> colours;
        for (auto id : shell->getFaceIds()) {
            auto face = boost::dynamic_pointer_cast<FaceComponent>(project->getComponent(id));
            auto mesh = boost::dynamic_pointer_cast<TriMeshComponent>(project->getComponent(face->getSurfaceId()));
            ++colours[mesh->getParams().getParam<int>("Color")];
        }
        // Colours are packed as 0xRRGGBB. One blue and five red make up the six faces, so a blue
        // that leaked to the following faces would show in both counts.
        EXPECT_EQ(1, colours[0x0000FF]);
        EXPECT_EQ(5, colours[0xFF0000]);
    }
    // Sorting makes the check independent of the order in which the instances arrive. The low
    // corners (100, 0) and (0, 200) give x values 0 and 100 and y values 0 and 200.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    EXPECT_NEAR(0, xs[0], 1e-6);
    EXPECT_NEAR(100, xs[1], 1e-6);
    EXPECT_NEAR(0, ys[0], 1e-6);
    EXPECT_NEAR(200, ys[1], 1e-6);
}

// Sewing gives one shell for both instances. The boxes do not touch, so all 2 x 6 = 12 faces
// remain.
TEST_F(AssemblyFile, SewingKeepsEachInstanceAtItsPlacement)
{
    UnitScope metric(true);
    auto project = boost::make_shared<component::Project>();
    IgesImportDialog options(true);
    options.m_sewAfterImport = 1;
    ASSERT_EQ(0, importCadFile(project, path(), CadKind::Step, options));
    auto shells = componentsOf<ShellComponent>(*project);
    ASSERT_EQ(1u, shells.size());
    EXPECT_EQ(12u, shells[0]->getFaceIds().size());
    Range r = rangeOf(*project, shells[0]->getFaceIds());
    EXPECT_NEAR(0, r.lo[0], 1e-6);
    // The far limits come from different instances: 100 + 10 = 110 in x from the first, 200 + 20 =
    // 220 in y from the second. A lost placement would change at least one of them.
    EXPECT_NEAR(110, r.hi[0], 1e-6);
    EXPECT_NEAR(0, r.lo[1], 1e-6);
    EXPECT_NEAR(220, r.hi[1], 1e-6);
}

TEST_F(AssemblyFile, CurvesAndSurfacesCanBeLeftOut)
{
    UnitScope metric(true);
    struct Case {
        // Surfaces alone, then curves alone.
        int curves, surfaces;
    } const cases[] = {{0, 1}, {1, 0}};
    for (Case c : cases) {
        auto project = boost::make_shared<component::Project>();
        IgesImportDialog options(true);
        options.m_importCurves = c.curves;
        options.m_importSurfaces = c.surfaces;
        ASSERT_EQ(0, importCadFile(project, path(), CadKind::Step, options));
        // The shells do not depend on either option: both instances keep theirs even when no faces
        // are imported.
        EXPECT_EQ(2u, componentsOf<ShellComponent>(*project).size());
        // Compares presence with the option, so each case checks both that the wanted kind is
        // there and that the other is missing.
        EXPECT_EQ(c.curves != 0, !componentsOf<component::CurveComponent>(*project).empty());
        EXPECT_EQ(c.surfaces != 0, !componentsOf<FaceComponent>(*project).empty());
        EXPECT_EQ(c.surfaces != 0, !componentsOf<TriMeshComponent>(*project).empty());
    }
}
