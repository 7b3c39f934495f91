// Welding of a triangle mesh's vertices: an STL file repeats every corner
// for each facet that meets there; welding makes those repeats one shared
// vertex so that the mesh is connected.
#pragma once

#include "GeomImpl/TriMesh.h"

#include <cstdint>
#include <vector>

namespace krxcore {

// Merges, in place, vertices closer than tolerance (strictly). The vertices
// are visited in a pseudo-random order seeded from the mesh itself and
// matched through a bounding-sphere tree; vertices the tree leaves apart
// although they lie within the tolerance of a kept vertex are merged
// afterwards through a hash grid, so that coincident corners always become
// one vertex. The numbering depends only on the mesh: importing one file
// twice gives the same vertices in the same order. Faces keep their
// corner order, also faces that become degenerate.
void weldMeshVertices(topo::mesh::TriMesh3& mesh, double tolerance);

// The visiting order of n vertices for the seed (exposed for tests).
std::vector<std::uint32_t> weldVisitOrder(std::uint32_t seed, std::size_t n);
std::uint32_t weldSeed(topo::mesh::TriMesh3 const& mesh);

}  // namespace krxcore
