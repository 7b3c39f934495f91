// Swept faces and offset shells on a shell made here.
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"
#include "Plugins/ShapeBridge/ShapeOperations.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <STEPControl_Reader.hxx>

#include <cstdio>
#include <filesystem>

using namespace shapebridge;
using namespace shapebridge::test;

namespace {

// A project with one shell that holds the given shape as its model, one face component for each
// tag from 0 to numFaces - 1, and one face that belongs to no shell. numFaces is given by the
// caller and is not checked against the shape: 6 fits the box, 3 the cylinder with its side and
// two ends.
struct ShellProject {
    explicit ShellProject(TopoDS_Shape const& shape, int numFaces)
    {
        project = boost::make_shared<component::Project>();
        auto shell = boost::make_shared<component::ShellComponent>();
        shell->getModelForWrite() = makeShapeHandle(shape);
        project->beginTransaction("shell");
        shellId = project->addComponent(shell);
        // The tag ties a face component to a face of the shape. The offset test relies on tag 0
        // being the cylinder's side, as it measures the result by its radius.
        for (int tag = 0; tag < numFaces; ++tag) {
            auto face = boost::make_shared<component::FaceComponent>();
            face->setTag(tag);
            faceIds.push_back(project->addComponent(face));
            face->setShellId(shellId);
        }
        // This face gets neither a tag nor a shell id, so the tests can pass a component that
        // exists but has no shape behind it.
        auto loose = boost::make_shared<component::FaceComponent>();
        looseFaceId = project->addComponent(loose);
        // The set-up is closed as a step of its own, so one undo after an operation takes back
        // that operation and not the shell.
        project->endTransaction();
    }

    boost::shared_ptr<component::Project> project;
    component::ComponentId shellId = -1;
    component::ComponentId looseFaceId = -1;
    std::vector<component::ComponentId> faceIds;
};

}  // namespace

TEST(SweptFace, RevolvesTheFaceIntoAStepFileOrReportsFailure)
{
    ShellProject s(BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), 5, 5, 5).Shape(), 6);
    std::string const path = (std::filesystem::temp_directory_path() / "shapebridge-sweep" / "sweep.step").string();
    // The folder is removed and not made again here, so reading the file back further down also
    // shows that sweepFace creates the folder it writes to.
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());

    SweepHelper sweep;
    sweep.faceId = s.faceIds[0];
    // Half of pi, a quarter turn in radians.
    sweep.angle = 3.14159265358979 / 2;
    ASSERT_EQ(0, sweepFace(*s.project, sweep, path));
    STEPControl_Reader reader;
    ASSERT_EQ(IFSelect_RetDone, reader.ReadFile(path.c_str()));
    EXPECT_GT(reader.TransferRoots(), 0);

    // A face of no shell, an unknown id and a zero angle write nothing.
    std::filesystem::remove(path);
    sweep.faceId = s.looseFaceId;
    EXPECT_EQ(1, sweepFace(*s.project, sweep, path));
    sweep.faceId = 12345;
    EXPECT_EQ(1, sweepFace(*s.project, sweep, path));
    // The good face is put back so that the zero angle is the only reason left for the call to
    // fail.
    sweep.faceId = s.faceIds[0];
    sweep.angle = 0;
    EXPECT_EQ(1, sweepFace(*s.project, sweep, path));
    // One check covers the three refused calls, because the file of the first sweep was removed
    // before them and nothing in between deletes one.
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());

    // The default file lies in the user's cache folder.
    EXPECT_NE(std::string::npos, sweepFilePath().find("Corvane Quarix"));
}

TEST(OffsetShell, OffsetsFacesIntoMeshedFacesOfNoShellAsOneStep)
{
    for (bool metric : {true, false}) {
        // Declared before the project, so the project is built in the chosen units and is gone
        // before metric is set again, also when an ASSERT leaves the loop early.
        UnitScope units(metric);
        // Millimetres in one project unit. The shape is in millimetres but the distance and the
        // mesh are in project units, so the expected radius is (5 + 1) / 1 = 6 in metric and (5 +
        // 25.4) / 25.4, about 1.197, in inches.
        double const f = metric ? 1.0 : 25.4;
        ShellProject s(BRepPrimAPI_MakeCylinder(5, 10).Shape(), 3);
        int const before = s.project->getNumComponents();
        OffsetShellData request;
        // The loose face is passed over without a report: the checks below expect no message and a
        // single mesh, that of the first face.
        request.faceIds = {s.faceIds[0], s.looseFaceId};
        request.distance = 1;
        std::vector<std::string> reports;
        createOffsetShell(*s.project, request, [&](std::string const& t) { reports.push_back(t); });
        EXPECT_TRUE(reports.empty());
        std::string undo;
        s.project->getUndoName(&undo);
        EXPECT_EQ("Create offsets", undo);

        std::vector<boost::shared_ptr<component::TriMeshComponent>> meshes;
        for (auto const& m : componentsOf<component::TriMeshComponent>(*s.project))
            meshes.push_back(m);
        ASSERT_EQ(1u, meshes.size());
        EXPECT_EQ(0x007F7F, meshes[0]->getParams().getParam<int>("Color"));
        auto face = boost::dynamic_pointer_cast<component::FaceComponent>(
            s.project->getComponent(meshes[0]->getOwningFaceId()));
        ASSERT_TRUE(face);
        EXPECT_EQ(-1, face->getShellId());
        // The side of radius 5 mm offset by 1 project unit.
        for (auto const& v : meshes[0]->getMesh()->vertices)
            EXPECT_NEAR((5 + f) / f, std::hypot(v[0], v[1]), 0.002 * (5 + f) / f);

        // A single undo must bring the count back to the one taken after the set-up, which shows
        // that the new face and its mesh were added in the same step.
        s.project->undo();
        EXPECT_EQ(before, s.project->getNumComponents());
    }
}
