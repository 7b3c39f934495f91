// The floor of rotary 5-axis jobs: a profile revolved about the rotary axis,
// mapped to floor coordinates u (arc length around the axis at the floor's
// radius), v (arc length along the profile) and w (offset along the
// normal). Everything is prepared at construction; the queries only read.
#pragma once

#include "Component/Project.h"
#include "Exchange/Corvane5xFloor.h"
#include "GeomImpl/Curve.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/ShapeBridge/TriangleSphereTree.h"

#include <boost/shared_ptr.hpp>

struct Corvane5xFloorMappingData;

namespace shapebridge {

// Lengthens a B-spline or a line by distance at both ends, along its end
// tangents; other curves stay as they are.
void extendCurveEnds(boost::shared_ptr<geom::ParametricCurve<3>>& curve, double distance);

class OCCRevolvedFloor : public exchange::Corvane5xFloor {
public:
    // mesh: the material the floor must cover (at least one vertex);
    // direction of unit length.
    OCCRevolvedFloor(boost::shared_ptr<topo::mesh::TriMesh3> const& mesh,
                     boost::shared_ptr<geom::ParametricCurve<3>> const& profile, double extension, double tolerance,
                     geom::PointNd<3> const& axisOrigin, geom::VecNd<3> const& axisDirection);

    // False when the point lies more than half a turn from the profile.
    bool mapToSpaceWithDirection(geom::PointNd<3> const& floorPt, geom::VecNd<3> const& floorDir,
                                 geom::PointNd<3>& spacePt, geom::VecNd<3>& spaceDir) const override;
    bool mapToSpace(geom::PointNd<3> const& floorPt, geom::PointNd<3>& spacePt) const override;
    // False only when the floor has no triangles.
    bool mapToFloor(geom::PointNd<3> const& spacePt, geom::PointNd<3>& floorPt) const override;
    boost::shared_ptr<topo::mesh::TriMesh3> getMesh() const override { return m_mesh; }
    std::vector<geom::VecNd<3>> const& getVertexNormals() const override { return m_normals; }

    std::vector<geom::PointNd<3>> const& getFloorCoordinates() const { return m_floorCoordinates; }
    boost::shared_ptr<geom::ParametricCurve<3>> const& getProfile() const { return m_profile; }
    double getProfileLength() const { return m_profileLength; }

private:
    double angleOf(geom::PointNd<3> const& p) const;
    // The angle in the middle of the points' angular range about the axis.
    double middleAngle(std::vector<geom::PointNd<3>> const& points) const;
    // Point, frame and the turn beta of a floor point; false past half a turn.
    bool map(geom::PointNd<3> const& floorPt, geom::PointNd<3>* point, geom::VecNd<3>* c, geom::VecNd<3>* n) const;

    boost::shared_ptr<geom::ParametricCurve<3>> m_profile;
    double m_tolerance;
    geom::PointNd<3> m_axisOrigin;
    geom::VecNd<3> m_axisDirection;
    geom::VecNd<3> m_axisX, m_axisY;
    boost::shared_ptr<topo::mesh::TriMesh3> m_mesh;
    std::vector<geom::VecNd<3>> m_normals;
    std::vector<geom::PointNd<3>> m_floorCoordinates;
    boost::shared_ptr<geom::PolylineImpl<3>> m_profilePolyline;
    double m_profileLength = 0;
    std::vector<double> m_radii;
    TriangleSphereTree m_triangleTree;
};

// The export's work: fills request.result, or leaves it empty when there is
// no profile.
void createFloorMapping(boost::shared_ptr<component::Project> const& project, Corvane5xFloorMappingData& request);

}  // namespace shapebridge
