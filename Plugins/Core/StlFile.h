// Writing stereolithography files; reading is the model library's
// (Exchange/StlReader.h). Numbers are written with "C" conventions whatever
// the process locale.
#pragma once

#include "GeomImpl/TriMesh.h"

#include <iosfwd>

namespace krxcore {

typedef topo::mesh::TriMesh3 StlMesh;

// The binary form with a header of '0' characters and unit facet normals.
void writeBinarySTL(std::ostream& out, StlMesh const& mesh);

}  // namespace krxcore
