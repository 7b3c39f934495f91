/*
 * Writes an indexed triangle mesh as a binary STL stream: a header, a 32-bit facet count and one
 * fixed-size record per face, in face order. The file function checks the facet count, passes the
 * stream function as a callback to the file-replacing helper and turns that helper's
 * FileWriteError into StlWriteError. Numbers are copied straight from memory, which is why the
 * build stops on a target that is not little-endian.
 */
#include "Exchange/StlWriter.h"

#include "Common/Util/FileReplace.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the STL writer copies little-endian numbers as they are"
#endif

namespace exchange {

namespace {

const std::size_t headerSize = 80;
// Twelve 4-byte floats and a 2-byte attribute field: 12 * 4 + 2 = 50.
const std::size_t facetSize = 50;

}  // namespace

void writeBinarySTL(std::ostream& out, topo::mesh::TriMesh3 const& mesh)
{
    const std::string header(headerSize, '0');
    out.write(header.data(), std::streamsize(header.size()));
    // Needs at most 2^31 - 1 faces; writeBinaryStlFile checks this before it calls.
    const std::int32_t count = std::int32_t(mesh.faces.size());
    out.write(reinterpret_cast<char const*>(&count), 4);
    char record[facetSize];
    for (topo::mesh::TriMeshFacet const& face : mesh.faces) {
        geom::PointNd<3> const& a = mesh.vertices[face.idx[0]];
        geom::PointNd<3> const& b = mesh.vertices[face.idx[1]];
        geom::PointNd<3> const& c = mesh.vertices[face.idx[2]];
        double n[3] = {(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                       (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                       (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The length is twice the facet's area. At 1e-8 or below the division is skipped, so a
        // degenerate facet causes no division by zero.
        if (length > 1e-8)
            for (double& v : n)
                v /= length;
        float values[12];
        for (int k = 0; k < 3; ++k) {
            values[k] = float(n[k]);
            values[3 + k] = float(a[k]);
            values[6 + k] = float(b[k]);
            values[9 + k] = float(c[k]);
        }
        // Fills bytes 0 to 47 in file order: normal, a, b, c.
        std::memcpy(record, values, sizeof values);
        record[48] = 0;
        record[49] = 0;
        out.write(record, facetSize);
    }
}

void writeBinaryStlFile(std::string const& path, topo::mesh::TriMesh3 const& mesh)
{
    // The count field is 32 bits: more facets cannot be told to a reader.
    if (mesh.faces.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw StlWriteError("Cannot write the file \"" + path + "\": the mesh has more facets than an STL file holds.");
    try {
        util::writeFileReplacing(path, [&](std::ostream& out) { writeBinarySTL(out, mesh); });
    } catch (util::FileWriteError const& e) {
        throw StlWriteError("Cannot write the file \"" + path + "\": " + e.what() + ".");
    }
}

}  // namespace exchange
