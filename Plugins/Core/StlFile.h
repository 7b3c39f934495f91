// Stereolithography files: the two readers (binary and ASCII, with the rule
// that tells them apart) and the binary writer. Numbers are read and
// written with "C" conventions whatever the process locale.
#pragma once

#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <string>

namespace krxcore {

typedef topo::mesh::TriMesh3 StlMesh;

// What went wrong while reading, when the file was damaged; the facets
// before the damage are kept.
struct StlReadReport {
    std::string problem;
};

// Reads the binary form into a new mesh stored in *mesh. False, reading
// nothing, when the stream holds the ASCII form. The binary form is trusted
// when 84 + 50 x count is the stream's size; a count that promises more
// facets than the data holds reads the facets present.
bool readBinarySTL(std::istream& in, boost::shared_ptr<StlMesh>& mesh, StlReadReport* report = nullptr);
// Reads the ASCII form into a new mesh stored in *mesh: only complete
// facets are kept. False when the start holds no "solid".
bool readAsciiSTL(std::istream& in, boost::shared_ptr<StlMesh>& mesh, StlReadReport* report = nullptr);
// Either form, as the detection decides.
boost::shared_ptr<StlMesh> readSTL(std::istream& in, StlReadReport* report = nullptr);

// The binary form with a header of '0' characters and unit facet normals.
void writeBinarySTL(std::ostream& out, StlMesh const& mesh);

}  // namespace krxcore
