// A bounding-sphere tree over the triangles of a mesh, for nearest-triangle
// searches with a caller's distance. Built once, then only read.
#pragma once

#include "GeomImpl/Point.h"
#include "GeomImpl/TriMesh.h"

#include <functional>
#include <vector>

namespace shapebridge {

// Two unit vectors perpendicular to d and to each other: r1 = (0, 0, 1) x d
// normalised, or (0, 1, 0) x d when d is nearly the z axis; r2 = d x r1.
void referencePair(geom::VecNd<3> const& d, geom::VecNd<3>* r1, geom::VecNd<3>* r2);
// The zero vector stays zero.
geom::VecNd<3> normalised(geom::VecNd<3> const& v);

// 0 when p lies inside the triangle's three edges by more than the
// tolerance in its plane, else the first edge it is outside of: 1 for AB,
// 2 for CA, 3 for BC.
int classifyPointInTriangle(geom::PointNd<3> const& p, geom::PointNd<3> const& a, geom::PointNd<3> const& b,
                            geom::PointNd<3> const& c, double tolerance);

class TriangleSphereTree {
public:
    typedef std::function<double(int triangle)> Distance;

    // Adds triangle i of the mesh as an entry with its bounding sphere.
    void addTriangle(topo::mesh::TriMesh3 const& mesh, int triangle);
    // Top-down: a node's entries are split at half along their widest axis.
    void build();
    // Best-first search; distance measures a candidate. False (distance
    // 1e30, triangle -1) when the tree is empty.
    bool findNearest(geom::PointNd<3> const& point, Distance const& distance, double* best, int* triangle) const;

private:
    struct Sphere {
        geom::PointNd<3> centre;
        double radius = 0;
    };
    struct Node {
        Sphere sphere;
        // A child is an entry (>= 0: triangle index in m_entries) or a node
        // (< 0: -1 - node index).
        int children[2] = {0, 0};
        int numChildren = 0;
    };
    int buildNode(std::vector<int>& entries, int begin, int end);

    std::vector<Sphere> m_entrySpheres;
    std::vector<int> m_entryTriangles;
    std::vector<Node> m_nodes;
    int m_root = 0;  // same encoding as Node::children; no root when empty
    bool m_hasRoot = false;
};

}  // namespace shapebridge
