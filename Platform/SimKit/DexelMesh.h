// The material of a tri-dexel model as a closed triangle mesh: for the
// stock's export, its drawing and the comparison with the target.
//
// Marching tetrahedra on the lattice nodes: a node is inside when the z line
// through it is; each lattice cube is split into six tetrahedra round its
// diagonal from the lowest to the highest corner (the same in every cube, so
// neighbours share their face diagonals). Where an axis edge changes from
// inside to outside the crossing is the face the line of that axis holds
// there (exact); on the diagonals it follows from the faces the lines
// through both ends meet nearest (exact for a plane). Vertices are shared
// by edge, so the mesh is watertight and manifold, and it never crosses
// itself (each triangle stays in its tetrahedron). The result does not
// depend on the number of threads.
#pragma once

#include "GeomImpl/TriMesh.h"
#include "Platform/SimKit/TriDexel.h"

#include <string>

namespace simkit {

struct DexelMeshOptions {
    // Flat faces normal to an axis are retriangulated with as few triangles
    // as their outline allows (a milled floor is otherwise eight triangles a
    // cell).
    bool mergeFlat = true;
};

// Facets face outward (topo::mesh::TriMeshFacet's order).
topo::mesh::TriMesh3 dexelMesh(TriDexel const& model, DexelMeshOptions const& options = {});

// The part of that mesh made in the columns of lattice cubes whose lower
// corner has x index in [i0, i1) and y index in [j0, j1), all of z: a
// drawing that keeps the stock in bricks remeshes only those a cut
// changed. Vertices are placed as in the whole mesh, so the meshes of
// neighbouring columns meet without cracks (flat faces are merged only
// within a brick).
topo::mesh::TriMesh3 dexelMeshColumns(TriDexel const& model, int i0, int i1, int j0, int j1,
                                      DexelMeshOptions const& options = {});

// The model's mesh as a binary STL file, written beside path and renamed over
// it; throws exchange::StlWriteError naming the path and the reason, leaving
// the file at path as it was.
void writeDexelStl(TriDexel const& model, std::string const& path, DexelMeshOptions const& options = {});

}  // namespace simkit
