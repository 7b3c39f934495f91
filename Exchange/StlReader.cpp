/*
 * Turns a binary or ASCII STL stream into a triangle mesh, or throws StlReadError with a message
 * that names the facet or line where there is one. readStlFile opens the file and calls readSTL,
 * which tries readBinarySTL first; that one asks isAsciiSTL and leaves ASCII content to
 * readAsciiSTL. Telling the forms apart means reading ahead and going back, so the stream must be
 * seekable. Neighbouring facets share no vertices in the mesh: each brings three of its own.
 */
#include "Exchange/StlReader.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace exchange {

namespace {

typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> Mesh;

const std::size_t headerSize = 80;
const std::size_t facetSize = 50;
// Sniffing window for the ASCII keywords.
const std::size_t sniffSize = 1000;
// Every facet adds three vertices numbered by 32-bit indices.
const std::uint64_t maxFacets = std::uint64_t(std::numeric_limits<std::int32_t>::max()) / 3;

char lower(char c)
{
    // The cast matters: tolower is undefined for negative values other than EOF, which a signed
    // char gives for bytes from 0x80 up.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

std::string lowered(std::string text)
{
    for (char& c : text)
        c = lower(c);
    return text;
}

// Case-insensitive search in text up to its first zero byte.
std::size_t findNoCase(std::string const& text, std::string const& word, std::size_t from = 0)
{
    // find answers npos, the largest value, when there is no zero byte, so the minimum is then the
    // whole size. Only text is lowered below: word must come in lower case.
    const std::size_t end = std::min(text.find('\0'), text.size());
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
    // Goes on after a hit that does not fit, since the solid's name may contain the word: in
    // "solid facet1" followed by "facet normal" the second hit counts.
    for (std::size_t at = findNoCase(text, "facet"); at != std::string::npos; at = findNoCase(text, "facet", at + 1)) {
        std::size_t i = at + 5;
        std::size_t spaces = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
            ++spaces;
        }
        if (spaces && findNoCase(text.substr(i, 6), "normal") == 0)
            return true;
    }
    return false;
}

// Printable, white space or beyond ASCII (a name in UTF-8): no control
// bytes, which binary numbers hardly ever lack.
bool isText(std::string const& bytes)
{
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isprint(u) || std::isspace(u) || u >= 0x80))
            return false;
    }
    return true;
}

// Size of the stream from its current position, the position kept. Both
// forms are told apart and checked by going back and by the size.
std::uint64_t remainingSize(std::istream& in)
{
    in.clear();
    const std::streampos start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.clear();
    in.seekg(start);
    if (start == std::streampos(-1) || end == std::streampos(-1) || end < start)
        throw StlReadError("the file cannot be read from its start again");
    return std::uint64_t(end - start);
}

std::string readUpTo(std::istream& in, std::size_t count)
{
    std::string bytes(count, '\0');
    in.read(&bytes[0], std::streamsize(count));
    // Near the end fewer bytes come than asked for. The text shrinks to those read and the stream
    // is left failed, so callers clear it before they seek.
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

std::uint32_t readCount(char const* b)
{
    // Without the unsigned step a byte such as 0xFF could be widened as -1 and fill the higher
    // bytes. Bytes 01 02 00 00 give 1 + 512 = 513, whatever the byte order of the host.
    auto u = [&](int i) { return std::uint32_t(static_cast<unsigned char>(b[i])); };
    return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

float readFloatLE(char const* b)
{
    const std::uint32_t u = readCount(b);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

void addFacet(Mesh& mesh, geom::PointNd<3> const (&v)[3])
{
    topo::mesh::TriMeshFacet f;
    for (int k = 0; k < 3; ++k) {
        // The index is taken before the push, so facet n, counted from 0, gets 3n, 3n + 1 and 3n +
        // 2: the third facet gets 6, 7 and 8.
        f.idx[k] = static_cast<std::int32_t>(mesh.vertices.size());
        mesh.vertices.push_back(v[k]);
    }
    mesh.faces.push_back(f);
}

[[noreturn]] void refuse(std::string const& what)
{
    throw StlReadError(what);
}

[[noreturn]] void refuseFacet(std::uint64_t facet, std::string const& what)
{
    refuse("facet " + std::to_string(facet) + ": " + what);
}

[[noreturn]] void refuseLine(std::size_t line, std::string const& what)
{
    refuse("line " + std::to_string(line) + ": " + what);
}

// A word of the file as a message shows it: short, control bytes replaced.
std::string shown(std::string const& word)
{
    std::string out;
    for (char c : word.substr(0, 24))
        out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (word.size() > 24)
        out += "...";
    return "\"" + out + "\"";
}

std::string facets(std::uint64_t n)
{
    return std::to_string(n) + (n == 1 ? " facet" : " facets");
}

// Why a binary file's size does not hold the facets its header names.
std::string sizeProblem(std::uint64_t count, std::uint64_t dataBytes, std::string const& head)
{
    if (isText(head))
        return "the file is text but not STL (an ASCII STL file begins with \"solid\")";
    // Whole facets in the data. With 3 named, 120 bytes hold 2 and 20 bytes over, so the file ends
    // inside facet 3; 100 bytes end it after facet 2.
    const std::uint64_t present = dataBytes / facetSize;
    std::ostringstream text;
    if (count > present) {
        if (dataBytes % facetSize)
            text << "the file ends inside facet " << present + 1 << " of the " << facets(count)
                 << " its header names";
        else
            text << "the file ends after facet " << present << " of the " << facets(count) << " its header names";
    } else {
        text << "the header names " << facets(count) << " but the file holds " << dataBytes - count * facetSize
             << " bytes more";
    }
    return text.str();
}

bool parseReal(std::string const& token, double* value)
{
    char const* first = token.data();
    char const* last = first + token.size();
    if (first != last && *first == '+')
        ++first;
    // from_chars ignores the locale, so a decimal point is read alike everywhere, but it takes no
    // leading plus sign. It stops at the first character that does not fit, so 1.5x fails the end
    // test, and it accepts inf and nan, which isfinite turns down.
    auto result = std::from_chars(first, last, *value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(*value);
}

}  // namespace

bool isAsciiSTL(std::istream& in)
{
    const std::streampos start = in.tellg();
    // The full size is needed for the check against the binary count below: a count of 2 means 80
    // + 4 + 2 * 50 = 184 bytes.
    const std::uint64_t size = remainingSize(in);
    std::string head = readUpTo(in, sniffSize);
    in.clear();
    in.seekg(start);
    if (findNoCase(head.substr(0, headerSize), "solid") == std::string::npos)
        return false;
    // Many binary writers begin the header with "solid": the binary form
    // wins when its count accounts for the size exactly.
    if (head.size() >= headerSize + 4 &&
        headerSize + 4 + facetSize * std::uint64_t(readCount(head.data() + headerSize)) == size)
        return false;
    if (hasFacetNormal(head))
        return true;
    // A text file with a long solid line, or a solid without facets.
    return isText(head);
}

bool readBinarySTL(std::istream& in, StlMeshPtr& mesh)
{
    mesh = boost::make_shared<Mesh>();
    if (isAsciiSTL(in))
        return false;
    const std::streampos start = in.tellg();
    const std::uint64_t size = remainingSize(in);
    std::string head = readUpTo(in, headerSize + 4);
    if (head.size() < headerSize + 4) {
        if (head.empty())
            refuse("the file is empty");
        if (isText(head))
            refuse("the file is text but not STL (an ASCII STL file begins with \"solid\")");
        refuse("the file is too short for an STL file (" + std::to_string(head.size()) + " bytes)");
    }
    const std::uint64_t count = readCount(head.data() + headerSize);
    // Cannot wrap below zero, as 84 bytes have just been read from a stream of this size. The
    // product below is taken in 64 bits, so even the largest 32-bit count times 50 does not
    // overflow.
    const std::uint64_t dataBytes = size - headerSize - 4;
    if (count * facetSize != dataBytes) {
        in.clear();
        in.seekg(start);
        refuse(sizeProblem(count, dataBytes, readUpTo(in, sniffSize)));
    }
    if (count == 0)
        refuse("the file holds no facets");
    if (count > maxFacets)
        refuse("the header names " + facets(count) + ", more than can be read");

    std::vector<char> chunk;
    const std::uint64_t perChunk = 4096;
    for (std::uint64_t done = 0; done < count;) {
        // Pieces of at most 4096 facets (204800 bytes) keep the buffer small whatever the count.
        // The last piece takes the rest: 5000 facets are read as 4096 and 904.
        const std::uint64_t n = std::min(perChunk, count - done);
        chunk.resize(std::size_t(n * facetSize));
        in.read(chunk.data(), std::streamsize(chunk.size()));
        const std::uint64_t got = std::uint64_t(in.gcount()) / facetSize;
        for (std::uint64_t f = 0; f < got; ++f) {
            // The 50 bytes of a facet are the normal (12, skipped), three vertices of 12 each and
            // 2 bytes that are not used. Coordinate c of vertex k starts at byte 12 + 12k + 4c.
            char const* data = chunk.data() + f * facetSize + 12;
            geom::PointNd<3> v[3];
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c) {
                    const float value = readFloatLE(data + 12 * k + 4 * c);
                    if (!std::isfinite(value))
                        refuseFacet(done + f + 1, "a vertex coordinate is not a finite number");
                    v[k][c] = value;
                }
            addFacet(*mesh, v);
        }
        // The size was checked; a stream that still ends early failed.
        if (got < n)
            refuse("the file ends inside facet " + std::to_string(done + got + 1) + " of the " + facets(count) +
                   " its header names");
        done += n;
    }
    return true;
}

bool readAsciiSTL(std::istream& in, StlMeshPtr& mesh)
{
    mesh = boost::make_shared<Mesh>();
    const std::streampos start = in.tellg();
    std::string head = readUpTo(in, headerSize);
    in.clear();
    in.seekg(start);
    if (findNoCase(head, "solid") == std::string::npos)
        return false;

    // Line by line, each line's first word saying what it is, in any case.
    // A facet is exactly: "facet" (its normal is not used), "outer loop",
    // three vertices of three finite numbers, "endloop", "endfacet".
    enum State { OutsideSolid, InSolid, InFacet, InLoop, AfterLoop };
    // A file may hold several solids, since "endsolid" leads back to OutsideSolid; their facets
    // all land in the one mesh.
    State state = OutsideSolid;
    geom::PointNd<3> v[3];
    int vertices = 0;
    bool anySolid = false;
    std::string line;
    std::size_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string first;
        // Blank lines are skipped but counted, so the numbers in messages match the file. The
        // carriage return of a CRLF line passes as white space here.
        if (!(words >> first))
            continue;
        const std::string word = lowered(first);
        // Does not come back: refuseLine throws, so the state changes that follow a call to it are
        // not reached.
        auto expected = [&](char const* what) { refuseLine(lineNumber, what + std::string(" expected, not ") + shown(first)); };
        switch (state) {
        case OutsideSolid:
            if (word != "solid") {
                if (!anySolid)
                    refuseLine(lineNumber, "the file does not begin with \"solid\"");
                expected("\"solid\" or the end of the file");
            }
            anySolid = true;
            state = InSolid;
            break;
        case InSolid:
            if (word == "facet") {
                state = InFacet;
            } else if (word == "endsolid") {
                state = OutsideSolid;
            } else {
                expected("\"facet\" or \"endsolid\"");
            }
            break;
        case InFacet: {
            std::string second;
            if (word != "outer" || !(words >> second) || lowered(second) != "loop")
                expected("\"outer loop\"");
            state = InLoop;
            vertices = 0;
            break;
        }
        case InLoop:
            if (word == "vertex") {
                // Tested before the numbers are stored: a fourth vertex would be written past the
                // end of v.
                if (vertices == 3)
                    refuseLine(lineNumber, "a facet with more than three vertices");
                std::string numbers[3], more;
                if (!(words >> numbers[0] >> numbers[1] >> numbers[2]) || (words >> more))
                    refuseLine(lineNumber, "a vertex needs exactly three numbers");
                for (int c = 0; c < 3; ++c)
                    if (!parseReal(numbers[c], &v[vertices][c]))
                        refuseLine(lineNumber, shown(numbers[c]) + " is not a finite number");
                ++vertices;
            } else if (word == "endloop") {
                if (vertices != 3)
                    refuseLine(lineNumber, "a facet with " + std::to_string(vertices) + " vertices, not three");
                state = AfterLoop;
            } else {
                expected(vertices == 3 ? "\"endloop\"" : "\"vertex\"");
            }
            break;
        case AfterLoop:
            if (word != "endfacet")
                expected("\"endfacet\"");
            // With the limit at 715827882 facets the highest vertex index is 2147483645, which
            // still fits 32 bits.
            if (mesh->faces.size() >= maxFacets)
                refuseLine(lineNumber, "more facets than can be read");
            addFacet(*mesh, v);
            state = InSolid;
            break;
        }
    }
    if (state != OutsideSolid)
        refuseLine(lineNumber + 1, state == InSolid ? "the file ends before \"endsolid\"" : "the file ends inside a facet");
    if (mesh->faces.empty())
        refuse("the file holds no facets");
    return true;
}

StlMeshPtr readSTL(std::istream& in, std::string const& name)
{
    StlMeshPtr mesh;
    try {
        // False comes with the stream back at its start, so readAsciiSTL reads the same bytes
        // again; it also replaces the empty mesh left here.
        if (!readBinarySTL(in, mesh)) {
            in.clear();
            readAsciiSTL(in, mesh);
        }
    } catch (StlReadError const& e) {
        throw StlReadError("The STL file \"" + name + "\" cannot be read: " + e.what());
    }
    return mesh;
}

StlMeshPtr readStlFile(std::string const& path)
{
    // Binary mode even for ASCII files: the size check counts bytes, and a text mode that
    // translates line ends would upset it.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw StlReadError("Cannot open the STL file \"" + path + "\"");
    return readSTL(in, path);
}

}  // namespace exchange
