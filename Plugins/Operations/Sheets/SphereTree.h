// A tree of bounding spheres over the triangles of a mesh and the nearest-
// triangle search on it: the rotary top of material is the largest distance
// of the shroud from the floor, asked once per shroud vertex.
#pragma once

#include "GeomImpl/Point.h"
#include "GeomImpl/TriMesh.h"

#include <functional>
#include <vector>

namespace sheets {

typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> FloorMesh;

struct SphereNode {
    geom::PointNd<3> centre;
    double radius = 0;
    int parent = -1;
    int firstChild = -1;  // -1: a leaf
    int secondChild = -1;
};

// Leaves first (in insertion order), then the internal nodes. root is -1
// for an empty tree and the only leaf for a tree of one.
struct SphereTree {
    std::vector<SphereNode> nodes;
    std::vector<int> leafIds;  // the triangle identifier of each leaf
    int root = -1;
};

// Inserts triangle `triangle` of the mesh as a leaf with identifier id.
void addTriangleToSphereTree(FloorMesh const& mesh, int triangle, int id, SphereTree& tree);
// Links the leaves into a balanced tree by halving sorted lists.
void buildSphereTree(SphereTree& tree);

// Best-first search for the triangle nearest to p by distance(id). False
// when none is nearer than 1e29; *id is then left as given.
bool findNearestTriangle(SphereTree const& tree, geom::PointNd<3> const& p,
                         std::function<double(int id)> const& distance, double* best, int* id);

double pointTriangleDistance(FloorMesh const& mesh, int triangle, geom::PointNd<3> const& p, double tolerance);
// 0 inside (within the tolerance), 1 outside AB, 2 outside CA, 3 outside BC.
int classifyPointInTriangle(geom::PointNd<3> const& p, geom::PointNd<3> const& a, geom::PointNd<3> const& b,
                            geom::PointNd<3> const& c, double tolerance);
// The point of segment AB nearest to p and its parameter; whether p's
// projection falls within the segment (the tolerance counted as inside).
bool projectPointOntoSegment(geom::PointNd<3> const& a, geom::PointNd<3> const& b, geom::PointNd<3> const& p,
                             double tolerance, geom::PointNd<3>* nearest, double* parameter);

// The largest distance of the shroud vertices (given in the operation's
// coordinate system) from the floor; below 0 when nothing was measured.
double rotaryTopOfMaterial(FloorMesh const& floor, std::vector<geom::PointNd<3>> const& shroudVertices);

}  // namespace sheets

namespace util {
class Parameterized;
}

namespace sheets {

// Stores the measured top of material in "Top Material Z" when it is at
// least 0 and differs by more than 0.00001; true when it did.
bool applyRotaryTopOfMaterial(util::Parameterized& params, double measured);

}  // namespace sheets
