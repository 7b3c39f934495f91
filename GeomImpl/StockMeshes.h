// Closed triangle meshes of the simple stock bodies: an axis-aligned box and
// a cylinder standing on the XY plane along +Z. The core plug-in's setup
// stock and the post plug-in's stock dialogs build the same meshes.
#pragma once

#include "GeomImpl/Transform.h"
#include "GeomImpl/TriMesh.h"

namespace topo {
namespace mesh {

// Bounds on the cylinder's approximation: a tolerance that is not a positive
// number would ask for an endless polygon.
extern double const minCylinderTolerance;
extern int const maxCylinderSegments;

// 8 corners (low x, y, z first, then round the bottom and the top) and 12
// triangles facing outward.
void makeBoxMesh(geom::PointNd<3> const& low, geom::PointNd<3> const& high, TriMesh3& mesh);

// Segments whose chords stay within tolerance of the circle:
// 1 + floor(pi / acos(1 - tolerance / radius)), at least 2.
int cylinderSegmentCount(double radius, double tolerance);

// n segments: the bottom ring, the top ring, the bottom and the top centre
// (2n + 2 vertices); the side pairs, then the bottom and top fans (4n
// triangles), all facing outward.
void makeCylinderMesh(double radius, double length, double tolerance, TriMesh3& mesh);

// Stands the cylinder mesh along axis (0 X, 1 Y, 2 Z) with its bottom
// centre at base: X turns +Z by +90 degrees about Y, Y by -90 degrees
// about X; then the translation.
geom::Transform cylinderPlacement(int axis, geom::PointNd<3> const& base);

}  // namespace mesh
}  // namespace topo
