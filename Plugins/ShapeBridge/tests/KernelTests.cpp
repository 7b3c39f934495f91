// The modelling-kernel interface, every operation called through the base
// class as the engine library calls it, on a shell made here: a located
// 10 x 20 x 30 box (or a cylinder) placed by a shell transform.
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Exchange/ModelingKernelInterface.h"
#include "GeomImpl/CurveImpl.h"
#include "Exchange/PluginRequests.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>

#include <atomic>
#include <set>
#include <thread>

// Wraps an Open CASCADE shape in a shell component of a new project, then checks what the kernel
// interface reports of it: topology, points, surface evaluation, meshes, curves and offsets. The C
// entry points take the project and a request as untyped shared pointers and write their answers
// into that same request. A test calls makeShell before kernel, because kernel passes on the
// project made there. The shape handles one query returns are the input of the next, usually
// beside the shell's own handle.
extern "C" int createModelingKernelInterfaceOCC(boost::shared_ptr<component::Project> const*,
                                                boost::shared_ptr<void> const*);
extern "C" int faceIdsToFaces(boost::shared_ptr<component::Project> const*, boost::shared_ptr<void> const*);
extern "C" int shellIdToShell(boost::shared_ptr<component::Project> const*, boost::shared_ptr<void> const*);

using namespace shapebridge;
using namespace shapebridge::test;
using exchange::ModelingKernelInterface;
typedef ModelingKernelInterface::Handle Handle_;
typedef ModelingKernelInterface::HandleList HandleList;

namespace {

// Moved puts the shift into the shape's location and leaves the box geometry at the origin.
// Corners therefore have x 50 or 60, and a kernel call that forgot the location would give x 0 or
// 10.
TopoDS_Shape locatedBox()
{
    gp_Trsf t;
    t.SetTranslation(gp_Vec(50, 0, 0));
    return BRepPrimAPI_MakeBox(10, 20, 30).Shape().Moved(TopLoc_Location(t));
}

class KernelTest : public ::testing::Test {
protected:
    // Replaces the project and the shell, so a test may call it again for a fresh pair; a kernel
    // or handle obtained before then still belongs to the old ones.
    void makeShell(TopoDS_Shape const& shape, geom::Transform const& transform = geom::Transform())
    {
        project = boost::make_shared<component::Project>();
        shell = boost::make_shared<component::ShellComponent>();
        shell->getModelForWrite() = makeShapeHandle(shape);
        shell->getTransformForWrite() = transform;
        project->beginTransaction("shell");
        shellId = project->addComponent(shell);
        // Tags count from 0 in the order getShellFaces lists the faces. The six match a box; a
        // cylinder has three faces, so tags 3 to 5 name none there.
        for (int tag = 0; tag < 6; ++tag) {
            auto face = boost::make_shared<component::FaceComponent>();
            face->setTag(tag);
            faceIds.push_back(project->addComponent(face));
            face->setShellId(shellId);
        }
        project->endTransaction();
    }

    // The transform is the frame in which the kernel gives its points, identity by default. The
    // typed pointer and the untyped request share one object, which is why the new kernel can be
    // read from data after the call.
    boost::shared_ptr<ModelingKernelInterface> kernel(geom::Transform const& t = geom::Transform())
    {
        auto data = boost::make_shared<ModelingKernelInterfaceOCCData>();
        data->transform = t;
        boost::shared_ptr<void> request = data;
        EXPECT_EQ(0, createModelingKernelInterfaceOCC(&project, &request));
        return data->kernel;
    }

    // The handle is the shell component itself, not the shape it holds; shell->getModel() gives
    // the shape's handle where a call wants that.
    Handle_ shellHandle() const { return shell; }

    HandleList faces(ModelingKernelInterface& k)
    {
        HandleList f;
        EXPECT_EQ(0, k.getShellFaces(shellHandle(), &f));
        return f;
    }

    boost::shared_ptr<component::Project> project;
    boost::shared_ptr<component::ShellComponent> shell;
    component::ComponentId shellId = -1;
    // After one makeShell, faceIds[i] is the id of the face with tag i. A further call appends six
    // more ids behind the first ones.
    std::vector<component::ComponentId> faceIds;
};

}  // namespace

TEST_F(KernelTest, TopologyQueries)
{
    UnitScope metric(true);
    makeShell(locatedBox());
    boost::shared_ptr<ModelingKernelInterface> k = kernel();
    HandleList f = faces(*k);
    ASSERT_EQ(6u, f.size());

    HandleList wires, edges, vertices;
    EXPECT_EQ(0, k->getFaceWires(shellHandle(), f[0], &wires));
    ASSERT_EQ(1u, wires.size());
    EXPECT_EQ(0, k->getWireEdges(shellHandle(), wires[0], &edges));
    ASSERT_EQ(4u, edges.size());
    EXPECT_EQ(0, k->getShapeVertices(shellHandle(), f[0], &vertices));
    // Each of the four edges gives both its ends, 4 x 2 = 8, so every corner of the rectangle
    // appears twice.
    EXPECT_EQ(8u, vertices.size());  // repeats included

    // The three upward queries take the shape to search in as their first argument, not the shell
    // component. In a box an edge borders two faces, and three faces and three edges meet at a
    // corner.
    Handle_ model = shell->getModel();
    HandleList edgeFaces, vertexFaces, vertexEdges;
    EXPECT_EQ(0, k->getEdgeFaces(model, edges[0], &edgeFaces));
    EXPECT_EQ(2u, edgeFaces.size());
    EXPECT_EQ(0, k->getVertexFaces(model, vertices[0], &vertexFaces));
    EXPECT_EQ(3u, vertexFaces.size());
    EXPECT_EQ(0, k->getVertexEdges(model, vertices[0], &vertexEdges));
    EXPECT_EQ(3u, vertexEdges.size());

    // Handles are new each time; hashes and sameness identify shapes.
    HandleList again = faces(*k);
    std::set<int> hashes;
    for (std::size_t i = 0; i < f.size(); ++i) {
        EXPECT_NE(f[i], again[i]);
        bool same = false;
        EXPECT_EQ(0, k->isSameShape(f[i], again[i], &same));
        EXPECT_TRUE(same);
        int a = 0, b = 0;
        k->getShapeHash(f[i], &a);
        k->getShapeHash(again[i], &b);
        EXPECT_EQ(a, b);
        hashes.insert(a);
    }
    // Both lists gave equal hashes face by face, so six values in the set mean that no two faces
    // of the box share one.
    EXPECT_EQ(6u, hashes.size());

    // Reversed flips only the orientation and keeps the underlying face and its location. Sameness
    // ignores orientation, so the two still count as one shape while isFaceReversed tells them
    // apart.
    Handle_ reversed = makeShapeHandle(shapeOf(f[0]).Reversed());
    bool same = false, r0 = true, r1 = false;
    k->isSameShape(f[0], reversed, &same);
    k->isFaceReversed(shellHandle(), f[0], &r0);
    k->isFaceReversed(shellHandle(), reversed, &r1);
    EXPECT_TRUE(same);
    EXPECT_NE(r0, r1);

    // The handles of the face components are the same shapes.
    auto request = boost::make_shared<FaceIdsToFacesData>();
    // The ids are out of tag order with an unknown one between them, which shows that the answers
    // follow the request and not the tags.
    request->faceIds = {faceIds[2], 9999, faceIds[0]};
    boost::shared_ptr<void> r = request;
    EXPECT_EQ(0, faceIdsToFaces(&project, &r));
    // One handle per id, the missing face's empty, so later ids keep their place.
    ASSERT_EQ(3u, request->faces.size());
    k->isSameShape(request->faces[0], f[2], &same);
    EXPECT_TRUE(same);
    EXPECT_FALSE(request->faces[1]);
    k->isSameShape(request->faces[2], f[0], &same);
    EXPECT_TRUE(same);
    auto shellRequest = boost::make_shared<ShellIdToShellData>();
    shellRequest->shellId = shellId;
    r = shellRequest;
    EXPECT_EQ(0, shellIdToShell(&project, &r));
    EXPECT_EQ(shell, shellRequest->shell);
    // The request is used again, so the shell found before is cleared first; otherwise it could
    // pass for the answer to the second call.
    shellRequest->shell.reset();
    shellRequest->shellId = faceIds[0];
    // An id that belongs to a face is no failure: the call still returns 0 and leaves the shell
    // empty.
    EXPECT_EQ(0, shellIdToShell(&project, &r));
    EXPECT_FALSE(shellRequest->shell);

    EXPECT_EQ(-1, k->reserved15());
    EXPECT_EQ(-1, k->reserved21());
    // A null shell handle raises an exception instead of giving an error code.
    EXPECT_THROW(k->getShellFaces(Handle_(), &f), std::runtime_error);
}

// A point goes from model millimetres to project units, then through the shell's placement, then
// into the kernel's frame. For a corner at (50, 0, 0) in inches, x is 50 / 25.4 + 1 = 2.9685 and z
// is 0 + 3 - 10 = -7. The placement and the frame are already in project units and are not
// divided.
TEST_F(KernelTest, PointsComeOutInTheKernelFrameAndUnits)
{
    geom::Transform shellPlacement;
    shellPlacement.setTranslation(geom::VecNd<3>(1, 2, 3));
    geom::Transform frame;
    frame.setTranslation(geom::VecNd<3>(0, 0, 10));
    for (bool metric : {true, false}) {
        UnitScope units(metric);
        double const f = metric ? 1.0 : 25.4;
        makeShell(locatedBox(), shellPlacement);
        boost::shared_ptr<ModelingKernelInterface> k = kernel(frame);
        HandleList vertices;
        k->getShapeVertices(shellHandle(), shell->getModel(), &vertices);
        // BRep_Tool::Pnt applies the vertex's location, so this point already contains the shift
        // by 50.
        gp_Pnt const model = BRep_Tool::Pnt(TopoDS::Vertex(shapeOf(vertices[0])));
        geom::PointNd<3> p;
        EXPECT_EQ(0, k->getVertexPoint(shellHandle(), vertices[0], &p));
        EXPECT_NEAR(model.X() / f + 1, p[0], 1e-9);
        EXPECT_NEAR(model.Y() / f + 2, p[1], 1e-9);
        EXPECT_NEAR(model.Z() / f + 3 - 10, p[2], 1e-9);

        // Evaluation, projection and meshing agree on the located faces.
        for (Handle_ const& face : faces(*k)) {
            ModelingKernelInterface::MeshPtr mesh;
            std::vector<geom::PointNd<2>> uvs;
            EXPECT_EQ(0, k->triangulateFace(shellHandle(), face, 0.01, 0.5, &mesh, &uvs));
            ASSERT_TRUE(mesh);
            ASSERT_EQ(mesh->vertices.size(), uvs.size());
            geom::PointNd<3> q;
            std::vector<geom::VecNd<3>> derivs;  // sized by the kernel
            // uvs[0] is the parameter pair of mesh vertex 0, so evaluating there must give that
            // vertex. Order 1 yields two derivatives, one along u and one along v; order 0 below
            // yields none.
            EXPECT_EQ(0, k->evaluateFace(shellHandle(), face, uvs[0], &q, 1, &derivs));
            ASSERT_EQ(2u, derivs.size());
            EXPECT_LT(geom::distance(q, mesh->vertices[0]), 1e-9);
            geom::PointNd<2> uv;
            EXPECT_EQ(0, k->projectPointOnFace(shellHandle(), face, q, &uv));
            EXPECT_NEAR(uvs[0][0], uv[0], 1e-6);
            EXPECT_NEAR(uvs[0][1], uv[1], 1e-6);
            geom::PointNd<2> lo, hi;
            EXPECT_EQ(0, k->getFaceUVBounds(shellHandle(), face, &lo, &hi));
            EXPECT_LE(lo[0], uv[0] + 1e-9);
            EXPECT_GE(hi[0], uv[0] - 1e-9);
            std::vector<geom::VecNd<3>> none;
            EXPECT_EQ(0, k->evaluateFace(shellHandle(), face, uvs[0], &q, 0, &none));
            EXPECT_TRUE(none.empty());
        }
    }
}

// A reversed face keeps the first corner of every triangle and swaps the other two: (0, 1, 2)
// becomes (0, 2, 1), which turns the normal round.
TEST_F(KernelTest, ReversedFacesMeshTheOtherWay)
{
    UnitScope metric(true);
    makeShell(locatedBox());
    boost::shared_ptr<ModelingKernelInterface> k = kernel();
    Handle_ face = faces(*k)[0];
    Handle_ reversed = makeShapeHandle(shapeOf(face).Reversed());
    ModelingKernelInterface::MeshPtr a, b;
    std::vector<geom::PointNd<2>> ua, ub;
    k->triangulateFace(shellHandle(), face, 0.1, 0.5, &a, &ua);
    k->triangulateFace(shellHandle(), reversed, 0.1, 0.5, &b, &ub);
    ASSERT_EQ(a->faces.size(), b->faces.size());
    for (std::size_t i = 0; i < a->faces.size(); ++i) {
        EXPECT_EQ(a->faces[i].idx[0], b->faces[i].idx[0]);
        EXPECT_EQ(a->faces[i].idx[1], b->faces[i].idx[2]);
        EXPECT_EQ(a->faces[i].idx[2], b->faces[i].idx[1]);
    }
}

TEST_F(KernelTest, CurvesOffsetsAndIsoCurves)
{
    UnitScope metric(true);
    TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(5, 10).Shape();
    makeShell(cylinder);
    boost::shared_ptr<ModelingKernelInterface> k = kernel();
    HandleList f = faces(*k);
    ASSERT_EQ(3u, f.size());
    Handle_ lateral = f[0];  // the cylinder's side comes first

    // Edges of the side: the seam line and the two circles.
    HandleList wires, edges;
    k->getFaceWires(shellHandle(), lateral, &wires);
    k->getWireEdges(shellHandle(), wires[0], &edges);
    int lines = 0, circles = 0;
    for (Handle_ const& e : edges) {
        ModelingKernelInterface::Curve3dPtr c3;
        ModelingKernelInterface::Curve2dPtr c2;
        EXPECT_EQ(0, k->getEdgeCurve(shellHandle(), e, 0, &c3));
        EXPECT_EQ(0, k->getEdgePCurve(shellHandle(), e, lateral, 0, &c2));
        ASSERT_TRUE(c3);
        ASSERT_TRUE(c2);
        if (boost::dynamic_pointer_cast<geom::Line<3>>(c3))
            ++lines;
        if (boost::dynamic_pointer_cast<geom::PlaneCurve3d>(c3))
            ++circles;
    }
    // The wire of the side runs along the seam twice, once each way, so the single seam line
    // counts as 2. Each circle is passed once.
    EXPECT_EQ(2, lines);
    EXPECT_EQ(2, circles);

    // The u-iso of the side runs up the cylinder: from z 0 to 10 at radius 5.
    ModelingKernelInterface::Curve3dPtr iso;
    ModelingKernelInterface::Curve2dPtr isoUV;
    // The flag true holds u fixed, here at 0.5. The curve returned runs over 0 to 1 whatever its
    // length, so parameter 1 is the top at z 10.
    EXPECT_EQ(0, k->getIsoCurve(shellHandle(), lateral, true, 0.5, 0, &iso, &isoUV));
    ASSERT_TRUE(iso);
    geom::PointNd<3> a, b;
    iso->evaluate(0, a, 0, nullptr);
    iso->evaluate(1, b, 0, nullptr);
    EXPECT_NEAR(0, a[2], 1e-9);
    EXPECT_NEAR(10, b[2], 1e-9);
    EXPECT_NEAR(5, std::hypot(a[0], a[1]), 1e-9);

    // Offsetting the side by 1 gives a shell of radius 6, in no project.
    Handle_ offset;
    EXPECT_EQ(0, k->offsetFace(shellHandle(), lateral, 1.0, 0, &offset));
    // An offset comes back as a whole shell component, not as a bare shape, and the static cast
    // relies on that. The id of -1 shows it was added to no project.
    auto offsetShell = boost::static_pointer_cast<component::ShellComponent>(offset);
    ASSERT_TRUE(offsetShell->getModel());
    EXPECT_EQ(-1, offsetShell->getId());
    HandleList offsetFaces;
    k->getShellFaces(offset, &offsetFaces);
    ASSERT_EQ(1u, offsetFaces.size());
    ModelingKernelInterface::MeshPtr mesh;
    std::vector<geom::PointNd<2>> uvs;
    k->triangulateFace(offset, offsetFaces[0], 0.01, 0.5, &mesh, &uvs);
    ASSERT_TRUE(mesh);
    for (auto const& v : mesh->vertices)
        EXPECT_NEAR(6, std::hypot(v[0], v[1]), 0.02);
}

// Two kernels work on the same face, so a lock held per kernel object would not be enough. The
// triangle count taken before the threads start is what each of the 4 x 20 calls must reproduce.
TEST_F(KernelTest, ConcurrentCallsRunOneAfterTheOther)
{
    UnitScope metric(true);
    makeShell(BRepPrimAPI_MakeCylinder(5, 10).Shape());
    boost::shared_ptr<ModelingKernelInterface> k1 = kernel();
    boost::shared_ptr<ModelingKernelInterface> k2 = kernel();
    Handle_ face = faces(*k1)[0];
    // Meshing cleans and rebuilds the one shared face: interleaved, the
    // calls would see each other's half-made triangulations.
    std::size_t expected = 0;
    {
        ModelingKernelInterface::MeshPtr mesh;
        std::vector<geom::PointNd<2>> uvs;
        k1->triangulateFace(shellHandle(), face, 0.01, 0.3, &mesh, &uvs);
        expected = mesh->faces.size();
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Odd threads use the first kernel and even ones the second, so calls compete both
            // within one kernel and across the two.
            ModelingKernelInterface& k = t % 2 ? *k1 : *k2;
            for (int i = 0; i < 20; ++i) {
                ModelingKernelInterface::MeshPtr mesh;
                std::vector<geom::PointNd<2>> uvs;
                k.triangulateFace(shellHandle(), face, 0.01, 0.3, &mesh, &uvs);
                if (!mesh || mesh->faces.size() != expected)
                    ++mismatches;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, mismatches.load());
}
