// Reading stereolithography meshes, binary or ASCII, into a triangle mesh.
// Every facet adds three new vertices and one triangle in file order; no
// vertex is shared. Both readers start at the stream's current position.
#pragma once

#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <istream>
#include <string>

namespace exchange {

typedef boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> StlMeshPtr;

// Sets mesh to a new mesh and reads the binary form into it. False, with the
// stream back where it started, when the stream holds ASCII STL. A facet
// count beyond the data is bounded by the bytes that follow; reading stops
// at the end of the stream.
bool readBinarySTL(std::istream& in, StlMeshPtr& mesh);

// Sets mesh to a new mesh and reads the ASCII form into it; false when the
// first 80 bytes hold no "solid".
bool readAsciiSTL(std::istream& in, StlMeshPtr& mesh);

// Reads a file of either form; throws std::runtime_error naming the path
// when it cannot be opened.
StlMeshPtr readStlFile(std::string const& path);

}  // namespace exchange
