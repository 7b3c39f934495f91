/*
 * Reads triangle meshes from binary or ASCII STL streams and writes them as binary STL. readSTL
 * tries the binary reader first; that reader sniffs the stream, puts the position back and
 * declines when the content looks ASCII, and only then does the line parser run. Both readers
 * start a new mesh and add facets through appendFacet, so corners are never shared between facets.
 * Malformed input does not throw here: the facets read so far stay in the mesh and the optional
 * report gets a message. Streams must be seekable, because sniffing and sizing move the position
 * and restore it.
 */
#include "Plugins/Core/StlFile.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <vector>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the STL reader and writer copy little-endian numbers as they are"
#endif

namespace krxcore {

namespace {

const std::size_t headerSize = 80;
// One record is 12 floats, a normal and three corners, plus two more bytes: 12 * 4 + 2 = 50.
const std::size_t facetSize = 50;
// Sniffing window for the ASCII keywords.
const std::size_t sniffSize = 1000;
// Every facet adds three vertices numbered by 32-bit indices.
const std::uint64_t maxFacets = std::uint64_t(std::numeric_limits<std::int32_t>::max()) / 3;

char lower(char c)
{
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can have.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

// Case-insensitive search in text up to its first zero byte.
std::size_t findNoCase(std::string const& text, std::string const& word, std::size_t from = 0)
{
    // Without a zero byte find gives npos, and the minimum is then the whole size. Only the text
    // is lowered, so the word must be passed in lower case.
    const std::size_t end = std::min(text.find('\0'), text.size());
    if (word.size() > end)
        return std::string::npos;
    for (std::size_t i = from; i + word.size() <= end; ++i) {
        std::size_t k = 0;
        while (k < word.size() && lower(text[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return i;
    }
    return std::string::npos;
}

// "facet", white space, "normal".
bool hasFacetNormal(std::string const& text)
{
    // Each miss resumes one character further on, so a "facet" inside a name does not hide a real
    // one later in the window.
    for (std::size_t at = findNoCase(text, "facet"); at != std::string::npos; at = findNoCase(text, "facet", at + 1)) {
        std::size_t i = at + 5;
        std::size_t spaces = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
            ++spaces;
        }
        // At least one blank is required, so "facetnormal" does not count. The six characters
        // after the blanks must be the word itself, hence the comparison with position 0.
        if (spaces && findNoCase(text.substr(i, 6), "normal") == 0)
            return true;
    }
    return false;
}

bool isText(std::string const& bytes)
{
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isprint(u) || std::isspace(u)))
            return false;
    }
    return true;
}

// Size of the stream from its current position; the position is kept.
std::uint64_t remainingSize(std::istream& in)
{
    // A stream left in a failed state by a short read would make tellg return -1, so the flags are
    // cleared before measuring and again before seeking back.
    in.clear();
    const std::streampos start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.clear();
    in.seekg(start);
    if (start < 0 || end < start)
        return 0;
    return std::uint64_t(end - start);
}

std::string readUpTo(std::istream& in, std::size_t count)
{
    // Returns fewer bytes when the stream ends early. Such a read also sets the fail and end
    // flags, which the caller has to clear before it seeks.
    std::string bytes(count, '\0');
    in.read(&bytes[0], std::streamsize(count));
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

// True when the stream at its position holds the ASCII form; the position
// is kept.
bool looksAscii(std::istream& in)
{
    const std::streampos start = in.tellg();
    const std::uint64_t size = remainingSize(in);
    std::string head = readUpTo(in, sniffSize);
    in.clear();
    in.seekg(start);
    // "solid" may stand anywhere in the first 80 bytes, not only at the start, but not after a
    // zero byte.
    if (findNoCase(head.substr(0, headerSize), "solid") == std::string::npos)
        return false;
    // Many binary writers begin the header with "solid": the binary form
    // wins when its count accounts for the size exactly.
    if (head.size() >= headerSize + 4) {
        // A count of 2 needs 84 + 50 * 2 = 184 bytes; a stream of exactly that size is taken as
        // binary whatever its header says. The 64-bit arithmetic keeps a huge count from wrapping
        // round to a matching size.
        std::int32_t count = 0;
        std::memcpy(&count, head.data() + headerSize, 4);
        if (count >= 0 && std::uint64_t(headerSize + 4) + facetSize * std::uint64_t(count) == size)
            return false;
    }
    if (hasFacetNormal(head))
        return true;
    // A text file with a long solid line, or an empty solid.
    return head.find('\0') == std::string::npos && isText(head);
}

struct Facet {
    geom::PointNd<3> v[3];
};

void appendFacet(StlMesh& mesh, Facet const& facet)
{
    topo::mesh::TriMeshFacet face;
    // Facet number f, counted from 0, owns vertices 3f to 3f + 2. Callers keep to maxFacets, so
    // these indices fit in 32 bits.
    const std::int32_t base = std::int32_t(mesh.vertices.size());
    for (int k = 0; k < 3; ++k) {
        mesh.vertices.push_back(facet.v[k]);
        face.idx[k] = base + k;
    }
    mesh.faces.push_back(face);
}

std::string lineProblem(std::size_t line, std::string const& what)
{
    std::ostringstream text;
    text << "line " << line << ": " << what;
    return text.str();
}

// Accepts a token only when all of it is one finite number: "1.5x", "nan" and "inf" fail.
// from_chars ignores the locale, so the decimal point is a dot everywhere, but it rejects a
// leading plus sign, which is therefore skipped first.
bool parseReal(std::string const& token, double* value)
{
    char const* first = token.data();
    char const* last = first + token.size();
    if (first != last && *first == '+')
        ++first;
    auto result = std::from_chars(first, last, *value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(*value);
}

std::string keyword(std::string const& token)
{
    std::string k = token;
    for (char& c : k)
        c = lower(c);
    return k;
}

}  // namespace

// Returns false only when the content looks ASCII, with the position unchanged and the report
// untouched, so readAsciiSTL can take over. Otherwise returns true, even for an empty or damaged
// stream, whose mesh may then be empty. An empty stream is not reported as a problem.
bool readBinarySTL(std::istream& in, boost::shared_ptr<StlMesh>& mesh, StlReadReport* report)
{
    mesh = boost::make_shared<StlMesh>();
    if (looksAscii(in))
        return false;
    const std::uint64_t size = remainingSize(in);
    if (size < headerSize + 4) {
        if (report && size > 0)
            report->problem = "the file is too short for a binary STL file";
        return true;
    }
    in.ignore(headerSize);
    std::int32_t count = 0;
    in.read(reinterpret_cast<char*>(&count), 4);
    if (!in || count <= 0)
        return true;
    // The count is only a claim: never size anything by it.
    const std::uint64_t present = (size - headerSize - 4) / facetSize;
    // With 184 bytes and a count of 5, present is (184 - 84) / 50 = 2, so two facets are read and
    // the report names both numbers.
    std::uint64_t wanted = std::min<std::uint64_t>(std::uint64_t(count), present);
    if (report && std::uint64_t(count) > present) {
        std::ostringstream text;
        text << "the file names " << count << " facets but holds " << present;
        report->problem = text.str();
    }
    wanted = std::min(wanted, maxFacets);

    std::vector<char> chunk;
    // Reading 4096 records at a time keeps the buffer at 204800 bytes or less however large the
    // file is.
    const std::uint64_t perChunk = 4096;
    for (std::uint64_t done = 0; done < wanted;) {
        const std::uint64_t n = std::min(perChunk, wanted - done);
        chunk.resize(std::size_t(n * facetSize));
        in.read(chunk.data(), std::streamsize(chunk.size()));
        const std::uint64_t got = std::uint64_t(in.gcount()) / facetSize;
        for (std::uint64_t f = 0; f < got; ++f) {
            // Skips the stored normal, three floats of 4 bytes; it is not kept, and neither are
            // the two bytes after the corners.
            char const* data = chunk.data() + f * facetSize + 12;
            Facet facet;
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c) {
                    float value;
                    // Copied bytewise because a 50-byte record leaves its floats at addresses that
                    // need not be aligned for a float.
                    std::memcpy(&value, data + 12 * k + 4 * c, 4);
                    facet.v[k][c] = value;
                }
            appendFacet(*mesh, facet);
        }
        // A short read ends the loop; the whole facets it did deliver are already in the mesh.
        if (got < n)
            break;
        done += n;
    }
    return true;
}

// Returns false only when the first 80 bytes lack "solid". A syntax problem still returns true:
// parsing stops at the first one, and the facets completed before it remain in the mesh.
bool readAsciiSTL(std::istream& in, boost::shared_ptr<StlMesh>& mesh, StlReadReport* report)
{
    mesh = boost::make_shared<StlMesh>();
    const std::streampos start = in.tellg();
    std::string head = readUpTo(in, headerSize);
    in.clear();
    in.seekg(start);
    if (findNoCase(head, "solid") == std::string::npos)
        return false;

    // Line by line: the first word of a line says what it is; text after
    // the words a line needs is ignored, as some writers leave some there.
    enum State { OutsideSolid, InSolid, InFacet };
    // The state decides which first words are legal. A line with a problem may still change it,
    // which does no harm since the loop ends there.
    State state = OutsideSolid;
    Facet facet;
    int vertices = 0;
    std::string line;
    std::size_t lineNumber = 0;
    std::string problem;
    while (problem.empty() && std::getline(in, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string first;
        if (!(words >> first))
            continue;
        const std::string word = keyword(first);
        if (state == OutsideSolid) {
            if (word == "solid")
                state = InSolid;
            else
                problem = lineProblem(lineNumber, "\"solid\" expected");
        } else if (word == "endsolid") {
            if (state == InFacet)
                problem = lineProblem(lineNumber, "the solid ends inside a facet");
            // Another "solid" may follow; its facets join the same mesh. A file that ends without
            // "endsolid" is accepted too, as long as no facet is open.
            state = OutsideSolid;
        } else if (word == "facet") {
            if (state == InFacet)
                problem = lineProblem(lineNumber, "a facet begins inside a facet");
            state = InFacet;
            // Restarting the count lets the next three vertex lines overwrite the corners left
            // from the previous facet. The normal on the "facet" line is not read.
            vertices = 0;
        } else if (state != InFacet) {
            problem = lineProblem(lineNumber, "\"facet\" expected");
        } else if (word == "outer" || word == "endloop") {
        } else if (word == "vertex") {
            std::string x, y, z;
            // Tested before parsing, because the count is also the index into the facet's three
            // corners.
            if (vertices >= 3) {
                problem = lineProblem(lineNumber, "a facet with more than three vertices");
            } else if (!(words >> x >> y >> z) || !parseReal(x, &facet.v[vertices][0])
                       || !parseReal(y, &facet.v[vertices][1]) || !parseReal(z, &facet.v[vertices][2])) {
                problem = lineProblem(lineNumber, "a vertex without three numbers");
            } else {
                ++vertices;
            }
        } else if (word == "endfacet") {
            // The facet enters the mesh only here, once complete, so a broken one leaves no stray
            // vertices behind.
            if (vertices != 3)
                problem = lineProblem(lineNumber, "a facet without three vertices");
            else if (mesh->faces.size() >= maxFacets)
                problem = lineProblem(lineNumber, "too many facets");
            else
                appendFacet(*mesh, facet);
            state = InSolid;
        } else {
            problem = lineProblem(lineNumber, "unexpected \"" + first + "\"");
        }
    }
    if (problem.empty() && state == InFacet)
        problem = "the file ends inside a facet";
    // Written on success as well, which clears any message the report held before.
    if (report)
        report->problem = problem;
    return true;
}

// The result is never null, since each reader creates a mesh before it can return.
boost::shared_ptr<StlMesh> readSTL(std::istream& in, StlReadReport* report)
{
    boost::shared_ptr<StlMesh> mesh;
    if (!readBinarySTL(in, mesh, report))
        readAsciiSTL(in, mesh, report);
    return mesh;
}

void writeBinarySTL(std::ostream& out, StlMesh const& mesh)
{
    // Filled with the character '0', not zero bytes. It cannot contain "solid", so looksAscii
    // turns the file down and it reads back as binary.
    const std::string header(headerSize, '0');
    out.write(header.data(), std::streamsize(header.size()));
    const std::int32_t count = std::int32_t(mesh.faces.size());
    out.write(reinterpret_cast<char const*>(&count), 4);
    char record[facetSize];
    for (topo::mesh::TriMeshFacet const& face : mesh.faces) {
        geom::PointNd<3> const& a = mesh.vertices[face.idx[0]];
        geom::PointNd<3> const& b = mesh.vertices[face.idx[1]];
        geom::PointNd<3> const& c = mesh.vertices[face.idx[2]];
        // Cross product of b - a and c - a, so the corner order sets the normal's direction. For
        // (0,0,0), (2,0,0), (0,2,0) it is (0,0,4), scaled below to (0,0,1).
        double n[3] = {(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                       (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                       (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A facet with almost no area keeps its tiny raw vector, as dividing by a length near zero
        // would give meaningless or infinite values.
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
        std::memcpy(record, values, sizeof values);
        record[48] = 0;
        record[49] = 0;
        out.write(record, facetSize);
    }
}

}  // namespace krxcore
