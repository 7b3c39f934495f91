// The 5-axis job's helpers the operation calls with faces from the modelling
// kernel: the projective floor (floor coordinates u = x, v = y of the
// operation, w along the floor's normal) and the flank-constraint chains
// (rulings along wall faces with their outward normals).
#pragma once

#include "Exchange/Corvane5xFloor.h"
#include "Exchange/JobBoundaries.h"
#include "Exchange/ModelingKernelInterface.h"
#include "GeomImpl/ParametricSurface.h"
#include "Platform/Engines/Vec5x.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace engine5x {

// A floor seen from above: its triangles, projected along Z, say where the
// floor lies under a point; the vertex normals are interpolated across them.
// Points beyond the floor's outline take the plane of the nearest triangle.
class ProjectiveFloor : public exchange::Corvane5xFloor {
public:
    // Throws std::invalid_argument for a mesh without triangles, normals
    // that do not match its vertices, or a floor that is vertical somewhere.
    ProjectiveFloor(boost::shared_ptr<topo::mesh::TriMesh3> const& mesh, std::vector<geom::VecNd<3>> const& normals);

    bool mapToSpaceWithDirection(geom::PointNd<3> const& floorPt, geom::VecNd<3> const& floorDir,
                                 geom::PointNd<3>& spacePt, geom::VecNd<3>& spaceDir) const override;
    bool mapToSpace(geom::PointNd<3> const& floorPt, geom::PointNd<3>& spacePt) const override;
    bool mapToFloor(geom::PointNd<3> const& spacePt, geom::PointNd<3>& floorPt) const override;
    boost::shared_ptr<topo::mesh::TriMesh3> getMesh() const override { return m_mesh; }
    std::vector<geom::VecNd<3>> const& getVertexNormals() const override { return m_normals; }

private:
    // The floor point and unit normal over (x, y).
    void under(double x, double y, V3* point, V3* normal) const;
    int triangleUnder(double x, double y) const;

    boost::shared_ptr<topo::mesh::TriMesh3> m_mesh;
    std::vector<geom::VecNd<3>> m_normals;
    double m_x0 = 0, m_y0 = 0, m_cell = 1;
    int m_nx = 1, m_ny = 1;
    std::vector<std::vector<int>> m_bins;
};

// The rulings of one face as a chain: the face's straighter parameter
// direction is the ruling, taken between the ends of its iso-curves; the
// rulings are spaced by at most a quarter of the tool diameter along the
// other direction, closer where the face turns (to the tolerance). Each
// starts at its end nearer the floor (floor points; with none, its lower
// end in Z) and carries the face's outward normal at its middle.
// Returns 0, or 1 when the face could not be evaluated.
int faceChain(exchange::ModelingKernelInterface& kernel, boost::shared_ptr<void> const& shell,
              boost::shared_ptr<void> const& face, double toolDiameter, double tolerance,
              std::vector<V3> const& floor, std::vector<exchange::Corvane5xFlankConstraint>* chain);

}  // namespace engine5x
