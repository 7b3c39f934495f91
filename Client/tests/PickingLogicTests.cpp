// What picking makes of the drawer's hits, the snapping arithmetic of the
// point selection and the accept/reject control's rectangles and mouse
// handling: all without a display.
#include "Client/Editor.h"
#include "Client/Overlay.h"
#include "Client/PickCandidates.h"
#include "Client/PluginInterface.h"
#include "Client/PointSnap.h"
#include "Client/ViewNavigation.h"
#include "Common/Util/ParamNames.h"
#include "Component/ComponentFilter.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/NewDocument.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include <unistd.h>

namespace {

using component::ComponentId;
using geom::PointNd;

typedef std::vector<ComponentId> Ids;

// Gives each test a project set up as a new document, with helpers that add parts and return their
// ids. Later parts get larger ids, which the tests for ties and for ascending order build on.
class PickProject : public ::testing::Test {
protected:
    PickProject()
    {
        project = boost::make_shared<component::Project>();
        viewerId = component::initNewDocumentProject(project);
    }
    // Adds the component inside a transaction, then builds its model node, because a test later
    // writes to that node's flags.
    ComponentId add(boost::shared_ptr<component::Component> const& c)
    {
        project->beginTransaction("add");
        ComponentId id = project->addComponent(c);
        project->endTransaction();
        c->buildModelGNode();
        return id;
    }
    // Adds a mesh of one triangle. An owning face of -1 means none, and such a loose mesh is a
    // candidate by itself even in body selection.
    ComponentId addMesh(ComponentId owningFace = -1)
    {
        auto mesh = boost::make_shared<component::TriMeshComponent>();
        auto m = boost::make_shared<component::TriMeshComponent::Mesh>();
        m->vertices = {PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0), PointNd<3>(0, 1, 0)};
        topo::mesh::TriMeshFacet f;
        f.idx[0] = 0, f.idx[1] = 1, f.idx[2] = 2;
        m->faces = {f};
        mesh->getMeshForWrite() = m;
        if (owningFace != -1)
            mesh->setOwningFaceId(owningFace);
        return add(mesh);
    }
    ComponentId addLine(PointNd<3> const& a, PointNd<3> const& b)
    {
        auto curve = boost::make_shared<component::CurveComponent>();
        curve->getCurveForWrite() = geom::createLine<3>(a, b);
        return add(curve);
    }
    // A solid of two faces, each with its surface mesh.
    void addSolid(ComponentId* shell, ComponentId* mesh1, ComponentId* mesh2)
    {
        // The parts refer to each other by id, and an id exists once a part has been added. So the
        // shell, faces and meshes are added first, and the links are set in a transaction of their
        // own.
        auto s = boost::make_shared<component::ShellComponent>();
        *shell = add(s);
        auto face1 = boost::make_shared<component::FaceComponent>();
        auto face2 = boost::make_shared<component::FaceComponent>();
        ComponentId f1 = add(face1), f2 = add(face2);
        *mesh1 = addMesh(f1);
        *mesh2 = addMesh(f2);
        project->beginTransaction("link");
        face1->setShellId(*shell), face1->setSurfaceId(*mesh1);
        face2->setShellId(*shell), face2->setSurfaceId(*mesh2);
        // The shell lists its faces as well as each face naming its shell, so the solid can be
        // followed in both directions.
        s->getFaceIdsForWrite() = {f1, f2};
        project->endTransaction();
    }
    // Each hit is an id and a depth, smaller being nearer. In these tests a snapType of 2 groups
    // the meshes of a solid, 1 treats each mesh by itself and 4 takes no meshes.
    Ids rank(client::PickHits const& hits, int snapType, component::ComponentFilter const* filter = nullptr)
    {
        return client::rankPointCandidates(project, hits, filter, viewerId, snapType);
    }

    boost::shared_ptr<component::Project> project;
    ComponentId viewerId;
};

}  // namespace

TEST_F(PickProject, ChainsComeFirstAndTranslucentPartsLastWhateverTheirDepth)
{
    ComponentId mesh = addMesh();
    ComponentId chain = add(boost::make_shared<component::CurveChainComponent>());
    ComponentId glass = addMesh();
    // Translucency is an ordinary parameter of the component, so it is changed inside a
    // transaction like other edits.
    project->beginTransaction("glass");
    project->getComponent(glass)->getParamsForWrite().setParam(util::paramNames::Translucent, 1);
    project->endTransaction();
    // The glass is nearest, the chain farthest.
    EXPECT_EQ(rank({{glass, 0.1f}, {mesh, 0.5f}, {chain, 0.9f}}, 6), (Ids{chain, mesh, glass}));
    // Equal rank: the nearer first; equal depth: the smaller id.
    ComponentId mesh2 = addMesh();
    EXPECT_EQ(rank({{mesh, 0.5f}, {mesh2, 0.4f}}, 6), (Ids{mesh2, mesh}));
    EXPECT_EQ(rank({{mesh2, 0.5f}, {mesh, 0.5f}}, 6), (Ids{mesh, mesh2}));
}

TEST_F(PickProject, BodySelectionMakesOneCandidateOfASolidAndReturnsAllItsFaces)
{
    ComponentId shell, mesh1, mesh2;
    addSolid(&shell, &mesh1, &mesh2);
    ComponentId loose = addMesh();
    // In front of the loose mesh by the nearer face, behind it by the
    // farther: the solid takes the larger depth.
    EXPECT_EQ(rank({{mesh1, 0.2f}, {loose, 0.5f}, {mesh2, 0.7f}}, 2), (Ids{loose, mesh1, mesh2}));
    // Now the solid's larger depth is 0.3, less than the loose mesh's 0.5, so both its meshes come
    // first. In the case above it was 0.7, which put them last.
    EXPECT_EQ(rank({{mesh1, 0.2f}, {loose, 0.5f}, {mesh2, 0.3f}}, 2), (Ids{mesh1, mesh2, loose}));
    // Face selection keys each mesh by itself.
    EXPECT_EQ(rank({{mesh1, 0.2f}, {loose, 0.5f}, {mesh2, 0.7f}}, 1), (Ids{mesh1, loose, mesh2}));
}

TEST_F(PickProject, WhatIsNeverACandidate)
{
    ComponentId mesh = addMesh();
    ComponentId line = addLine(PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0));
    ComponentId hidden = addLine(PointNd<3>(0, 0, 0), PointNd<3>(0, 1, 0));
    // The flag is set on the node that add() built; the component itself stays in the project and
    // still gets hit.
    project->getComponent(hidden)->getModelGNode()->m_flags |= graphics::NotPickable;
    ComponentId const pc = project->getProjectComponentId();
    // The project component is the nearest hit and is dropped all the same, as are the unpickable
    // curve and 9999, an id the project does not hold.
    client::PickHits hits{{pc, 0.1f}, {mesh, 0.2f}, {line, 0.3f}, {hidden, 0.4f}, {9999, 0.5f}};
    EXPECT_EQ(rank(hits, 6), (Ids{mesh, line}));
    // Neither faces nor bodies: meshes go, curves stay.
    EXPECT_EQ(rank(hits, 4), (Ids{line}));
    component::ComponentTypeFilter<component::CurveComponent> curvesOnly;
    EXPECT_EQ(rank(hits, 6, &curvesOnly), (Ids{line}));
    // The window pick: ascending ids, once each, same tests.
    client::PickHits window{{line, 0}, {pc, 0}, {mesh, 0}, {line, 0}, {hidden, 0}};
    // The depths are all 0 here and play no part: the line, hit twice, is listed once and after
    // the mesh with its smaller id.
    EXPECT_EQ(client::windowCandidates(project, window, nullptr, viewerId), (Ids{mesh, line}));
}

TEST(PickWindow, CornersInEitherOrderGiveTheSameWindow)
{
    for (auto corners : {std::array<int, 4>{100, 50, 20, 10}, std::array<int, 4>{20, 10, 100, 50}}) {
        // The window is given by its centre and size, with y counted from the bottom. Corners
        // 20..100 and 10..50 have their centre at (60, 30) from the top, which is 500 - 30 = 470
        // from the bottom, and measure 80 by 40.
        client::PickWindow w = client::windowPickRectangle(corners[0], corners[1], corners[2], corners[3], 500);
        EXPECT_EQ(w.x, 60);
        EXPECT_EQ(w.y, 500 - 30);
        EXPECT_EQ(w.width, 80);
        EXPECT_EQ(w.height, 40);
    }
    // No document, no view to pick in.
    EXPECT_EQ(selectComponent(), nullptr);
}

TEST(PickWindow, MousePointsCountInTheViewportsPixelsAtAnyContentScale)
{
    // The toolkit's logical point, the framebuffer's pixel, the pick side.
    struct Case {
        double scale;
        int x, y;
        int px, py;
        double side;
    };
    // Halves round up: at scale 1.5 the point (3, 5) is (4.5, 7.5) and becomes (5, 8). The pick
    // side is 10 times the scale. A scale of 0 counts as 1, so an unset scale does not shrink
    // everything to nothing.
    Case const cases[] = {
        {1.0, 300, 250, 300, 250, 10}, {2.0, 300, 250, 600, 500, 20}, {1.5, 3, 5, 5, 8, 15}, {0.0, 7, 9, 7, 9, 10},
    };
    for (Case const& c : cases) {
        client::ViewportPoint p = client::toViewportPixels(c.x, c.y, c.scale);
        EXPECT_EQ((std::array<int, 2>{c.px, c.py}), (std::array<int, 2>{p.x, p.y})) << c.scale;
        EXPECT_EQ(c.side, client::pointPickSize(c.scale)) << c.scale;
    }
    // A rubber band from (20, 10) to (100, 50) on a 500-high view at scale
    // 2: the window of a 1000-high viewport, twice as large.
    client::ViewportPoint a = client::toViewportPixels(20, 10, 2), b = client::toViewportPixels(100, 50, 2);
    // In pixels the corners are (40, 20) and (200, 100): centre (120, 60), size 160 by 80.
    client::PickWindow w = client::windowPickRectangle(a.x, a.y, b.x, b.y, 1000);
    EXPECT_EQ((std::array<double, 4>{120, 1000 - 60, 160, 80}), (std::array<double, 4>{w.x, w.y, w.width, w.height}));
}

// ------------------------------------------------------------- snapping

namespace {

namespace snap = editor::snap;

// A top view of 1000 x 500 pixels where one world unit is one pixel and
// the world origin lies at window (500, 250).
class SnapView : public ::testing::Test {
protected:
    // The scale 2 / 500 takes y 250 to 1, the top edge of the view, so 500 world units fill its
    // 500 pixels. The projection captures this and reads m at each call, so a test that changed m
    // would change the projection too.
    SnapView()
    {
        client::view::fromTransform(client::view::uniformScale(2.0 / 500), m);
        toWindow = [this](PointNd<3> const& p) { return client::view::project(m, p, 1000, 500); };
    }
    // Takes the cursor as an offset from the world origin, so x and y read as world units and as
    // pixels alike. The outputs are reset first, so the result of an earlier call cannot pass for
    // this one's.
    bool snapAt(component::Component const& c, double x, double y, int flags)
    {
        found = PointNd<3>(-1, -1, -1);
        type = 0;
        return snap::snapComponent(c, 500 + x, 250 + y, flags, toWindow, 1e-4, &found, &type);
    }
    // Wraps a curve in a component that belongs to no project; snapping needs just the component
    // and the projection.
    static boost::shared_ptr<component::CurveComponent> curve(boost::shared_ptr<geom::ParametricCurve<3>> c)
    {
        auto component = boost::make_shared<component::CurveComponent>();
        component->getCurveForWrite() = c;
        return component;
    }

    client::view::ModelMatrix m;
    snap::WindowProjection toWindow;
    // Last snapped point and its kind, meaningful when snapAt() returned true; before each attempt
    // they are set to (-1, -1, -1) and 0.
    PointNd<3> found;
    int type = 0;
};

void expectPoint(PointNd<3> const& p, double x, double y, double z, double tol = 1e-9)
{
    EXPECT_NEAR(p.coord[0], x, tol);
    EXPECT_NEAR(p.coord[1], y, tol);
    EXPECT_NEAR(p.coord[2], z, tol);
}

}  // namespace

TEST_F(SnapView, ProjectionIsTheInverseOfTheUnprojection)
{
    // World (10, -20) lies at 500 + 10 and 250 - 20, as window y runs upward; a z of 0 falls in
    // the middle of the depth range, 0.5.
    PointNd<3> w = toWindow(PointNd<3>(10, -20, 0));
    expectPoint(w, 510, 230, 0.5);
    // Client y runs downward.
    expectPoint(client::view::unproject(m, w.coord[0], 500 - w.coord[1], w.coord[2], 1000, 500), 10, -20, 0);
}

TEST_F(SnapView, EndpointSnapsWithinSevenPixelsAndNotAtEight)
{
    auto line = curve(geom::createLine<3>(PointNd<3>(0, 0, 0), PointNd<3>(100, 0, 0)));
    // The last two cases show that the reach is a true distance: (4, 5) is about 6.4 pixels from
    // the end and snaps, while (5, 6.5) is about 8.2 away and does not, though each of its offsets
    // is below 7. The endX value is read for the cases that snap.
    struct Case {
        double x, y;
        bool snaps;
        double endX;
    } const cases[] = {{7, 0, true, 0}, {8, 0, false, 0}, {-7, 0, true, 0}, {93, 0, true, 100},
                       {92, 0, false, 0}, {4, 5, true, 0}, {5, 6.5, false, 0}};
    for (Case const& c : cases) {
        EXPECT_EQ(snapAt(*line, c.x, c.y, snap::endpoint), c.snaps) << c.x << "," << c.y;
        if (c.snaps) {
            EXPECT_EQ(type, snap::endpoint);
            expectPoint(found, c.endX, 0, 0);
        }
    }
    // Midpoint at parameter 0.5, with the same reach.
    EXPECT_TRUE(snapAt(*line, 55, 0, snap::midpoint));
    expectPoint(found, 50, 0, 0);
    // The middle lies at 50, so 58 is 8 pixels off, while 55 above is 5 off.
    EXPECT_FALSE(snapAt(*line, 58, 0, snap::midpoint));
    // Smart Snap tries the end before the middle.
    EXPECT_TRUE(snapAt(*line, 3, 0, snap::smartSnap));
    EXPECT_EQ(type, snap::endpoint);
}

TEST_F(SnapView, ArcCentreAndPointOnCurveAndTheFrontVertex)
{
    // An arc of radius 40 about (10, 20, 5), lifted into z 5.
    geom::Transform lift;
    lift.setTranslation(geom::VecNd<3>(0, 0, 5));
    // A quarter circle that starts at (50, 20). The cursor is put on that start, 40 pixels from
    // the centre, far beyond the reach of an endpoint.
    auto arc = curve(geom::createPlaneCurve3d(geom::createArc(PointNd<2>(10, 20), 40, 0, 3.14159265358979 / 2), lift));
    // Any point of the arc gives its centre, however far.
    EXPECT_TRUE(snapAt(*arc, 50, 20, snap::arcCenter));
    EXPECT_EQ(type, snap::arcCenter);
    // The z of 5 comes from the lift: the centre is transformed along with the curve.
    expectPoint(found, 10, 20, 5);

    // Point on Curve: the nearest point of the tessellation.
    auto line = curve(geom::createLine<3>(PointNd<3>(0, 0, 0), PointNd<3>(100, 0, 0)));
    EXPECT_TRUE(snapAt(*line, 30, 3, snap::pointOnCurve));
    EXPECT_EQ(type, snap::pointOnCurve);
    expectPoint(found, 30, 0, 0);
    // The cursor is 6 pixels past the end at 100. An endpoint would still be caught there, but a
    // point on the curve has a shorter reach.
    EXPECT_FALSE(snapAt(*line, 106, 0, snap::pointOnCurve));

    // Two vertices over one pixel: the one nearer the eye (higher z).
    auto mesh = boost::make_shared<component::TriMeshComponent>();
    auto m3 = boost::make_shared<component::TriMeshComponent::Mesh>();
    // The first vertex lies right under the cursor and the second one pixel away. Both are within
    // reach, so the depth decides and z 4 wins over the better aim. The third is far outside.
    m3->vertices = {PointNd<3>(0, 0, -3), PointNd<3>(1, 0, 4), PointNd<3>(50, 50, 0)};
    mesh->getMeshForWrite() = m3;
    EXPECT_TRUE(snapAt(*mesh, 0, 0, snap::vertex));
    EXPECT_EQ(type, snap::vertex);
    expectPoint(found, 1, 0, 4);
    // A mesh offers vertices but no curve ends, so the endpoint flag finds nothing.
    EXPECT_FALSE(snapAt(*mesh, 0, 0, snap::endpoint));
}

TEST(PointSnap, SegmentTestAndItsMargins)
{
    double t;
    PointNd<2> closest;
    PointNd<2> const a(0, 0), b(100, 0);
    // The margin of 5 applies along the segment, past its ends, and not across it: a point 30
    // units to the side passes. The foot of the perpendicular is at 40 of 100, so t is 0.4.
    EXPECT_TRUE(snap::testSegment(a, b, PointNd<2>(40, 30), 5, &t, &closest));
    EXPECT_DOUBLE_EQ(t, 0.4);
    EXPECT_DOUBLE_EQ(closest.coord[0], 40);
    // Four units before the start is within the margin, and t is held at 0 instead of going to
    // -0.04.
    EXPECT_TRUE(snap::testSegment(a, b, PointNd<2>(-4, 0), 5, &t, &closest));
    EXPECT_EQ(t, 0);
    // The margin itself is excluded: exactly 5 before the start is refused, as is exactly 5 past
    // the end below.
    EXPECT_FALSE(snap::testSegment(a, b, PointNd<2>(-5, 0), 5, &t, &closest));
    EXPECT_TRUE(snap::testSegment(a, b, PointNd<2>(104, 1), 5, &t, &closest));
    EXPECT_EQ(t, 1);
    EXPECT_FALSE(snap::testSegment(a, b, PointNd<2>(105, 0), 5, &t, &closest));
    // A segment of no length has no direction to project on and is refused even when the point
    // lies on it.
    EXPECT_FALSE(snap::testSegment(a, a, PointNd<2>(0, 0), 5, &t, &closest));
}

TEST(PointSnap, IntersectionOfLines)
{
    PointNd<3> p;
    // Perpendicular lines in one plane cross where they cross.
    ASSERT_TRUE(snap::intersectLines(PointNd<3>(-10, 5, 2), PointNd<3>(30, 5, 2), PointNd<3>(7, -4, 2),
                                     PointNd<3>(7, 40, 2), &p));
    expectPoint(p, 7, 5, 2, 1e-9);
    // Long lines too: 200 and 1000 units, and the same crossing a thousand
    // times larger.
    ASSERT_TRUE(snap::intersectLines(PointNd<3>(-100, 0, 0), PointNd<3>(100, 0, 0), PointNd<3>(0, -100, 0),
                                     PointNd<3>(0, 100, 0), &p));
    expectPoint(p, 0, 0, 0, 1e-9);
    ASSERT_TRUE(snap::intersectLines(PointNd<3>(0, 0, 0), PointNd<3>(1000, 0, 0), PointNd<3>(300, -500, 0),
                                     PointNd<3>(300, 500, 0), &p));
    expectPoint(p, 300, 0, 0, 1e-9);
    ASSERT_TRUE(snap::intersectLines(PointNd<3>(-10000, 5000, 2000), PointNd<3>(30000, 5000, 2000),
                                     PointNd<3>(7000, -4000, 2000), PointNd<3>(7000, 40000, 2000), &p));
    // The tolerance grows with the coordinates, which are a thousand times those of the first
    // case.
    expectPoint(p, 7000, 5000, 2000, 1e-6);
    // Nearly parallel (1e-5 rad) is refused, whatever the length; 1e-3 is not.
    EXPECT_FALSE(snap::intersectLines(PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0), PointNd<3>(0, 1, 0),
                                      PointNd<3>(1, 1 + 1e-5, 0), &p));
    // A rise of 1e-5 over a length of 0.01 is an angle of 1e-3. The angle decides, so a short line
    // is not mistaken for a parallel one.
    EXPECT_TRUE(snap::intersectLines(PointNd<3>(0, 0, 0), PointNd<3>(0.01, 0, 0), PointNd<3>(0, 1, 0),
                                     PointNd<3>(0.01, 1 + 1e-5, 0), &p));
    // Lines that start at one point cross there: no refusal.
    ASSERT_TRUE(snap::intersectLines(PointNd<3>(3, 3, 0), PointNd<3>(10, 3, 0), PointNd<3>(3, 3, 0),
                                     PointNd<3>(3, 9, 0), &p));
    expectPoint(p, 3, 3, 0, 1e-9);
    // Skew lines: the middle of their closest points.
    ASSERT_TRUE(snap::intersectLines(PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0), PointNd<3>(0, 0, 2),
                                     PointNd<3>(0, 1, 2), &p));
    // The closest points are (0, 0, 0) on the first line and (0, 0, 2) on the second, which puts
    // the middle at z 1.
    expectPoint(p, 0, 0, 1, 1e-9);
    // Parallel and degenerate lines have none.
    EXPECT_FALSE(snap::intersectLines(PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0), PointNd<3>(0, 1, 0),
                                      PointNd<3>(5, 1, 0), &p));
    // The first line has equal end points and so no direction.
    EXPECT_FALSE(snap::intersectLines(PointNd<3>(0, 0, 0), PointNd<3>(0, 0, 0), PointNd<3>(0, 1, 0),
                                      PointNd<3>(5, 1, 0), &p));
    // Only straight lines take part.
    EXPECT_TRUE(snap::isStraightLine(*geom::createLine<3>(PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0))));
    // A line in a plane that was lifted into space still counts as straight; the test looks
    // through the wrapper, which is why the circle below is refused.
    EXPECT_TRUE(snap::isStraightLine(*geom::createPlaneCurve3d(geom::createLine<2>(PointNd<2>(0, 0), PointNd<2>(1, 0)))));
    EXPECT_FALSE(snap::isStraightLine(*geom::createPlaneCurve3d(geom::createCircle(PointNd<2>(0, 0), 1))));
}

TEST(PointSnap, MeasuringToleranceOnAFreshProfileIsTheInchDefault)
{
    // A profile without "Options": no exception, inch.
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("snap-tol-" + std::to_string(::getpid()));
    // The process id in the folder name keeps test runs side by side from sharing a profile.
    ProfileSettings::Roots roots{(root / "config").string(), (root / "machine").string(), (root / "cache").string()};
    auto settings = boost::make_shared<ProfileSettings>(roots);
    settings->setProfile("Default");
    // These settings hold for the whole process, and measuringTolerance() without arguments reads
    // them.
    setProfileSettings(settings);
    EXPECT_DOUBLE_EQ(snap::measuringTolerance(), 0.0001);
    // Options without "Units" is inch too; metric takes its own default.
    util::Parameterized options;
    // The suffix names the unit system, _1 for metric and _0 for inch. With "Units" missing the
    // inch value applies, so this 0.05 has no effect until "Units" is 1.
    options.setParam("Measuring Tolerance_1", 0.05);
    ASSERT_TRUE(settings->writeParams("Options", options));
    EXPECT_DOUBLE_EQ(snap::measuringTolerance(), 0.0001);
    options.setParam("Units", 1);
    ASSERT_TRUE(settings->writeParams("Options", options));
    EXPECT_DOUBLE_EQ(snap::measuringTolerance(), 0.05);
    // Taken out before the folder is deleted, so that later tests do not work with a profile whose
    // files are gone.
    setProfileSettings(boost::shared_ptr<ProfileSettings>());
    std::filesystem::remove_all(root);

    // Null options give the default of the unit system asked for, here metric.
    EXPECT_DOUBLE_EQ(snap::measuringTolerance(nullptr, true), 0.002);
    util::Parameterized tiny;
    tiny.setParam("Measuring Tolerance_0", 1e-9);
    // A stored tolerance of 1e-9 is not used as it stands: 1e-4 comes back.
    EXPECT_DOUBLE_EQ(snap::measuringTolerance(&tiny, false), 1e-4);
}

// --------------------------------------------------------------- overlay

TEST(AcceptRejectControl, ButtonsSitOnTheDiagonalOfTheTopRightCorner)
{
    overlay::ButtonRect done, clear;
    // The margin is 6 and each button 48 square. Counted from the right, clear spans 946 to 994
    // and done 898 to 946; done starts at y 6 and clear at 54, so the two touch at one corner.
    overlay::layoutAcceptReject(1000, 48, 48, &done, &clear);
    EXPECT_EQ((std::array<int, 4>{done.left, done.top, done.right, done.bottom}), (std::array<int, 4>{898, 6, 946, 54}));
    EXPECT_EQ((std::array<int, 4>{clear.left, clear.top, clear.right, clear.bottom}),
              (std::array<int, 4>{946, 54, 994, 102}));
    // Narrower than the buttons: still laid out from the right edge.
    overlay::layoutAcceptReject(80, 48, 48, &done, &clear);
    // 80 - 6 - 2 * 48 = -22: the done button runs off the left edge instead of being squeezed or
    // moved.
    EXPECT_EQ(done.left, -22);
    EXPECT_EQ(clear.right, 74);
}

TEST(AcceptRejectControl, HoverClicksAndWhatItLeavesToTheEditor)
{
    overlay::Overlay over;
    std::vector<int> posted;
    std::string tip;
    over.setCommandPoster([&](int id) { posted.push_back(id); });
    over.setToolTipSetter([&](std::string const& text) { tip = text; });
    auto control = boost::make_shared<overlay::AcceptRejectControl>();
    over.getControls().push_back(control);
    // At this width the done button covers (898..946, 6..54) and the clear button (946..994,
    // 54..102); the mouse points below are chosen from these.
    over.resize(1000, 500);
    // Twice a button's width of 48 and once its height.
    EXPECT_EQ(control->getButtons().getWidth(), 96);
    EXPECT_EQ(control->getButtons().getHeight(), 48);

    typedef overlay::Message M;
    bool redraw = false;
    // Hidden: nothing is taken.
    EXPECT_FALSE(control->handleMouse(&over, M{M::LButtonDown, 950, 60}, &redraw));
    EXPECT_TRUE(posted.empty());

    control->setVisible(true);
    EXPECT_TRUE(control->handleMouse(&over, M{M::MouseMove, 950, 60}, &redraw));
    EXPECT_TRUE(redraw);
    EXPECT_TRUE(control->isClearHover());
    EXPECT_EQ(tip, "Clear selection");
    // Staying on the button changes nothing to draw.
    redraw = false;
    EXPECT_TRUE(control->handleMouse(&over, M{M::MouseMove, 960, 70}, &redraw));
    EXPECT_FALSE(redraw);
    EXPECT_TRUE(control->handleMouse(&over, M{M::MouseMove, 900, 10}, &redraw));
    EXPECT_TRUE(redraw);
    EXPECT_TRUE(control->isDoneHover());
    EXPECT_EQ(tip, "Done selecting");
    // In the corner but off the buttons: moves are taken, clicks are not.
    EXPECT_TRUE(control->handleMouse(&over, M{M::MouseMove, 990, 140}, &redraw));
    EXPECT_FALSE(control->handleMouse(&over, M{M::LButtonDown, 990, 140}, &redraw));
    EXPECT_FALSE(control->handleMouse(&over, M{M::MouseMove, 700, 100}, &redraw));
    EXPECT_FALSE(control->isDoneHover());

    // The corner shared by both buttons. Left and top edges belong to a button, right and bottom
    // ones do not, so (946, 54) is clear's first pixel and (945, 53) is done's last; no point hits
    // both.
    EXPECT_TRUE(control->handleMouse(&over, M{M::LButtonDown, 946, 54}, &redraw));
    EXPECT_TRUE(control->handleMouse(&over, M{M::LButtonDown, 945, 53}, &redraw));
    // The clear button posts 31001 and the done button 31002, in the order clicked.
    EXPECT_EQ(posted, (std::vector<int>{31001, 31002}));
}

TEST(AcceptRejectControl, AtAContentScaleOfTwoTheButtonsKeepTheirPlaceUnderTheCursor)
{
    // A 1000 x 500 view at scale 2: the overlay counts 2000 x 1000 pixels,
    // the mouse comes in logical ones.
    overlay::Overlay over;
    std::string tip;
    std::vector<int> posted;
    over.setToolTipSetter([&](std::string const& text) { tip = text; });
    over.setCommandPoster([&](int id) { posted.push_back(id); });
    auto control = boost::make_shared<overlay::AcceptRejectControl>();
    over.getControls().push_back(control);
    // The scale is given before the size, so that the layout made for 2000 pixels can use it.
    over.setContentScale(2.0);
    over.resize(2000, 1000);
    control->setVisible(true);
    overlay::ButtonRect const& done = control->getDoneRect();
    // Each number is twice that of the layout at scale 1: 2 * 898 = 1796, 2 * 6 = 12, 2 * 946 =
    // 1892 and 2 * 54 = 108. Margin and buttons grow together.
    EXPECT_EQ((std::array<int, 4>{1796, 12, 1892, 108}), (std::array<int, 4>{done.left, done.top, done.right, done.bottom}));

    typedef overlay::Message M;
    // Turns a logical mouse point into pixels before the message is built; the control compares in
    // pixels and does no scaling of the mouse itself.
    auto at = [](M::Type type, int x, int y) {
        client::ViewportPoint p = client::toViewportPixels(x, y, 2.0);
        return M{type, p.x, p.y};
    };
    bool redraw = false;
    // The done button lies at logical (898..946, 6..54), as at scale 1.
    EXPECT_TRUE(control->handleMouse(&over, at(M::MouseMove, 920, 30), &redraw));
    EXPECT_TRUE(control->isDoneHover());
    EXPECT_EQ(tip, "Done selecting");
    // The corner's moves are the control's as far out as at scale 1.
    EXPECT_TRUE(control->handleMouse(&over, at(M::MouseMove, 990, 140), &redraw));
    EXPECT_FALSE(control->handleMouse(&over, at(M::MouseMove, 700, 100), &redraw));
    // Logical (970, 70) becomes (1940, 140), inside the clear button's doubled rectangle
    // (1892..1988, 108..204).
    EXPECT_TRUE(control->handleMouse(&over, at(M::LButtonDown, 970, 70), &redraw));
    EXPECT_EQ(posted, (std::vector<int>{31001}));

    // Hiding the control takes its hover and its tool tip with it.
    EXPECT_TRUE(control->handleMouse(&over, at(M::MouseMove, 920, 30), &redraw));
    ASSERT_EQ(tip, "Done selecting");
    control->setVisible(false);
    // Hiding takes both calls: setVisible() is given no overlay, while hidden() gets the one that
    // carries the tool tip setter.
    control->hidden(&over);
    EXPECT_EQ(tip, "");
    EXPECT_FALSE(control->isDoneHover());
}

TEST_F(PickProject, AcceptRejectCommandsClearTheSelectionAndEndTheEditor)
{
    ComponentId line = addLine(PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0));
    component::selectComponent(project, line);
    // The manager is installed for the whole process, and the last line of the test takes it out
    // again so that later tests find none.
    auto manager = boost::make_shared<editor::EditorManager>();
    editor::EditorManager::setInstance(manager);
    manager->pushEditor(boost::make_shared<editor::Editor>());
    // Two editors are pushed so that ending one leaves another to count.
    manager->pushEditor(boost::make_shared<editor::Editor>());

    overlay::Overlay over;
    overlay::AcceptRejectControl control;
    EXPECT_TRUE(control.handleCommand(&over, 31001, project));
    // Bit 1 of the display flags marks a selected component. The clear command takes it off and
    // leaves both editors in place.
    EXPECT_EQ(project->getComponent(line)->getDisplayFlags() & 1, 0);
    EXPECT_EQ(manager->getNumberOfEditors(), 2u);
    EXPECT_TRUE(control.handleCommand(&over, 31002, project));
    EXPECT_EQ(manager->getNumberOfEditors(), 1u);
    // An id that is neither of the two commands is reported as not handled, which leaves it to
    // others.
    EXPECT_FALSE(control.handleCommand(&over, 31003, project));
    editor::EditorManager::setInstance(boost::shared_ptr<editor::EditorManager>());
}
