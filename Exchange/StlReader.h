// Reading stereolithography meshes, binary or ASCII, into a triangle mesh:
// the one reader of the program (jobs, import, verification). Every facet
// adds three new vertices and one triangle in file order; no vertex is
// shared. Both readers start at the stream's current position.
//
// A file is read whole or not at all: a damaged, truncated or foreign file,
// a vertex that is not a finite number and a file without facets throw
// StlReadError saying where (the line of an ASCII file, the facet of a
// binary one), so that no job cuts from part of a mesh.
#pragma once

#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <istream>
#include <stdexcept>
#include <string>

namespace exchange {

typedef boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> StlMeshPtr;

class StlReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the stream at its position holds the ASCII form; the position is
// kept. Keywords count in any case; a header beginning with "solid" is still
// binary when its facet count accounts for the stream's size exactly. The
// stream must be able to go back (StlReadError otherwise).
bool isAsciiSTL(std::istream& in);

// Sets mesh to a new mesh and reads the binary form into it. False, with the
// stream back where it started, when the stream holds ASCII STL. The facet
// count must match the data exactly.
bool readBinarySTL(std::istream& in, StlMeshPtr& mesh);

// Sets mesh to a new mesh and reads the ASCII form into it; false when the
// first 80 bytes hold no "solid".
bool readAsciiSTL(std::istream& in, StlMeshPtr& mesh);

// Either form, as the detection decides; a refusal names the file as name.
StlMeshPtr readSTL(std::istream& in, std::string const& name);

// Reads a file of either form; throws StlReadError naming the path when it
// cannot be opened or read.
StlMeshPtr readStlFile(std::string const& path);

}  // namespace exchange
