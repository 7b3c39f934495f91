// Wall preselection: which faces of the part's solids lie near enough to
// parallel to the group's Z axis.
#include "Component/AxesComponent.h"
#include "Component/FaceComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/StockBodies.h"
#include "Plugins/Core/WallPreselection.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <cmath>

using component::ComponentId;
using geom::PointNd;
using Mesh = component::TriMeshComponent::Mesh;

namespace {

using coretest::tiltedSquare;

class WallFixture : public ::testing::Test {
protected:
    WallFixture() : project(coretest::newProject())
    {
        // The tests work on the geometry group the new project already has as its active one.
        group = boost::dynamic_pointer_cast<component::GeomGroupComponent>(
            project->getComponent(project->getActiveGeomGroupId()));
    }
    ComponentId face(Mesh const& mesh, ComponentId solid) { return coretest::addFaceSurface(project, mesh, solid); }
    // Opens and closes a transaction of its own, so it is called between transactions, not within
    // one. Slot 1 of the group holds the part surfaces; slot 0, used further down, holds its axes.
    void parts(std::vector<ComponentId> ids)
    {
        project->beginTransaction("parts");
        group->getGeomIdsForWrite(1) = ids;
        project->endTransaction();
    }

    boost::shared_ptr<component::Project> project;
    boost::shared_ptr<component::GeomGroupComponent> group;
};

}  // namespace

TEST(WallSurface, ThresholdDecidesByArea)
{
    const geom::VecNd<3> z(0, 0, 1);
    // The limit is a sine because a surface tilted by t from the Z axis has a unit normal whose Z
    // part is sin(t): 0.34 at 20 degrees passes 0.5, 0.64 at 40 does not. A floor has exactly 1
    // and still passes a limit of 1.0, while a mesh without triangles is no wall at any limit
    // tried here.
    const double s30 = std::sin(30 * 3.14159265358979323846 / 180);
    Mesh cylinder;
    // The two ends cover about 628 of 1885 units of area, a third of the surface.
    krxcore::makeCylinderMesh(10, 20, 0.01, cylinder);
    struct Case {
        char const* what;
        Mesh mesh;
        double limit;
        bool wall;
    } cases[] = {
        {"vertical wall", tiltedSquare(0), s30, true},
        {"tilted 20 degrees", tiltedSquare(20), s30, true},
        {"tilted 40 degrees", tiltedSquare(40), s30, false},
        {"floor", tiltedSquare(90), s30, false},
        {"floor above 90 degrees", tiltedSquare(90), 1.0, true},
        {"no triangles", Mesh(), 1.0, false},
    };
    for (Case const& k : cases)
        EXPECT_EQ(k.wall, krxcore::isWallSurface(k.mesh, z, k.limit)) << k.what;
    // A closed cylinder has its two ends: well over one percent of floor.
    EXPECT_FALSE(krxcore::isWallSurface(cylinder, z, s30));
}

TEST_F(WallFixture, FacesOfThePartsSolidsInTheGroupsSystem)
{
    EXPECT_TRUE(krxcore::preselectWalls(*project, *group, 30).noPartSurfaces);

    // The first three faces share solid 500. The last is as vertical as the first but belongs to
    // solid 600, which has no part surface, so it must not be found.
    ComponentId wall = face(tiltedSquare(0), 500), floor = face(tiltedSquare(90), 500),
                steep = face(tiltedSquare(20), 500), elsewhere = face(tiltedSquare(0), 600);
    (void)elsewhere;
    parts({floor});
    krxcore::WallPreselection found = krxcore::preselectWalls(*project, *group, 30);
    EXPECT_FALSE(found.noPartSurfaces);
    // Only the floor was given as a part; the walls come in through its solid. The floor itself is
    // left out because it is no wall, and the result follows the order in which the faces were
    // added.
    EXPECT_EQ((std::vector<ComponentId>{wall, steep}), found.surfaces);

    // In a system turned on its side, the floor is the wall.
    project->beginTransaction("axes");
    auto axes = boost::make_shared<component::AxesComponent>();
    ComponentId axesId = project->addComponent(axes);
    // A quarter turn about X lays the group's Z along the world's Y. The floor's normal, along
    // world Z, is now square to it, while the two upright faces drop out.
    axes->getTransformForWrite().setRotation(geom::VecNd<3>(1, 0, 0), 3.14159265358979323846 / 2);
    group->getGeomIdsForWrite(0) = {axesId};
    project->endTransaction();
    EXPECT_EQ(std::vector<ComponentId>{floor}, krxcore::preselectWalls(*project, *group, 30).surfaces);
}
