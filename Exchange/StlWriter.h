// Writing stereolithography meshes in the binary form: the one writer of the
// program (mesh export, the simulated stock). Reading is StlReader.h's.
#pragma once

#include "GeomImpl/TriMesh.h"

#include <iosfwd>
#include <stdexcept>
#include <string>

namespace exchange {

class StlWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The binary form with a header of '0' characters and unit facet normals
// (zero for a degenerate facet).
void writeBinarySTL(std::ostream& out, topo::mesh::TriMesh3 const& mesh);

// Writes the binary form to a temporary file beside path and renames it over
// path once complete; on failure throws StlWriteError naming the path and the
// reason, and the file at path stays as it was.
void writeBinaryStlFile(std::string const& path, topo::mesh::TriMesh3 const& mesh);

}  // namespace exchange
