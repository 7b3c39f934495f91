// The STL reader: both forms told apart, a file read whole or refused with
// the place of the damage, the damaged files found by fuzzing, and real files
// of Debian packages.
#include "Exchange/StlReader.h"
#include "Exchange/tests/StlTestFiles.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>

using namespace stltest;

namespace {

// Holds either a mesh and an empty error, or a null mesh and the text of the refusal. Tests can so
// check both results of a read without catching exceptions themselves.
struct Outcome {
    exchange::StlMeshPtr mesh;
    std::string error;
};

// Reads from memory under the name mem.stl, which the refusal tests expect to find in the message.
// Only StlReadError is turned into an Outcome; another exception type would escape and fail the
// test.
Outcome readBytes(std::string const& bytes)
{
    std::istringstream in(bytes);
    try {
        return {exchange::readSTL(in, "mem.stl"), ""};
    } catch (exchange::StlReadError const& e) {
        return {nullptr, e.what()};
    }
}

// Same as readBytes but through the path, so a file that cannot be opened is reported here too.
Outcome readFile(std::string const& path)
{
    try {
        return {exchange::readStlFile(path), ""};
    } catch (exchange::StlReadError const& e) {
        return {nullptr, e.what()};
    }
}

// Lists the corner points facet by facet, three entries each, so 12 facets give 36. Going through
// the facet indices makes the result independent of how vertices are numbered or shared, but the
// order of facets and of their corners still counts.
std::vector<std::vector<double>> corners(exchange::StlMeshPtr const& mesh)
{
    std::vector<std::vector<double>> out;
    for (auto const& face : mesh->faces)
        for (int k = 0; k < 3; ++k) {
            auto const& p = mesh->vertices[face.idx[k]];
            out.push_back({p[0], p[1], p[2]});
        }
    return out;
}

// Line n (from 1) of text replaced by with, or dropped when with is null.
std::string lineChanged(std::string const& text, int n, char const* with)
{
    // The replacement may itself contain a line end and so become two lines, as in the case with
    // four vertices, which puts a fourth vertex before endloop. Dropping a line moves the
    // following ones up by one, so an error is then reported at the number of the dropped line.
    // The result ends with a line end even if the text did not.
    std::istringstream in(text);
    std::string out, line;
    for (int i = 1; std::getline(in, line); ++i)
        if (i != n)
            out += line + "\n";
        else if (with)
            out += std::string(with) + "\n";
    return out;
}

// Returns the text up to and including the nth line end. The text must hold at least n of them: a
// failed find gives npos, npos + 1 is 0, and the count would begin again at the start.
std::string firstLines(std::string const& text, int n)
{
    std::size_t at = 0;
    for (int i = 0; i < n; ++i)
        at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

// A mesh without vertices gives minus infinity, which cannot pass for a real height.
double maxZ(exchange::StlMeshPtr const& mesh)
{
    double z = -std::numeric_limits<double>::infinity();
    for (auto const& v : mesh->vertices)
        z = std::max(z, v[2]);
    return z;
}

// A missing folder gives an empty list instead of an exception, which lets the test of the Debian
// files skip itself. The extension is compared exactly, so names ending in capitals are left out.
// Sorting is needed for a stable order, because directory iteration promises none.
std::vector<std::string> stlFilesIn(std::string const& folder)
{
    std::vector<std::string> out;
    if (!std::filesystem::is_directory(folder))
        return out;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".stl")
            out.push_back(entry.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string fixture(std::string const& name)
{
    return std::string(CORVANE_SOURCE_DIR) + "/Exchange/tests/data/" + name;
}

}  // namespace

TEST(StlReader, BothFormsInEveryShapeWritersUseGiveTheCube)
{
    // In the ASCII cube line 1 is "solid", facet k (from 0) takes lines
    // 2 + 7k to 8 + 7k, vertices on 4 + 7k to 6 + 7k.
    const std::string ascii = asciiStl(cubeFacets());
    // The facets are still unchanged here. The NaN is written into the finished bytes at offset
    // 84, just after the 80 byte header and the 4 byte count, where the x of the first normal
    // lies.
    std::vector<Tri> nanNormal = cubeFacets();
    std::string binaryNanNormal = binaryStl(nanNormal);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&binaryNanNormal[84], &nan, 4);
    // Each line feed becomes CR LF and the other characters are copied, so the words and the line
    // count stay those of the plain text.
    std::string crlf;
    for (char c : ascii)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string tabs = ascii;
    for (char& c : tabs)
        if (c == ' ')
            c = '\t';
    // Two solids of six facets each.
    const std::string twoSolids = firstLines(ascii, 1 + 6 * 7) + "endsolid a\nsolid b\n" +
                                  ascii.substr(firstLines(ascii, 1 + 6 * 7).size());
    struct Case {
        char const* name;
        std::string bytes;
    } cases[] = {
        {"binary", binaryStl(cubeFacets())},
        {"binary with a solid header", binaryStl(cubeFacets(), "solid cube exported")},
        // The size accounts for the count: binary, whatever its header says.
        {"binary whose header names facets", binaryStl(cubeFacets(), "solid part facet normal 0 0 1")},
        {"binary with a NaN normal, which is not used", binaryNanNormal},
        {"ascii", ascii},
        {"ascii in capitals", asciiStl(cubeFacets(), true)},
        // The first "facet normal" beyond the sniffed kilobyte.
        {"ascii with a long solid name", "solid " + std::string(1200, 'x') + ascii.substr(10)},
        {"ascii with a long name in UTF-8", "solid W\xc3\xbcrfel" + std::string(1200, 'x') + ascii.substr(10)},
        {"ascii with CR LF line ends", crlf},
        {"ascii with tabs", tabs},
        {"ascii with a NaN normal", lineChanged(ascii, 9, "facet normal nan nan nan")},
        {"ascii with signs and exponents", lineChanged(ascii, 4, "vertex +0e0 -0.0 0.0E+00")},
        {"ascii of two solids", twoSolids},
    };
    // The plain binary cube is the reference, and the comparison with it is exact, without a
    // tolerance. A written -0.0 still passes, since it compares equal to 0.0. The 36 vertices are
    // 12 facets times three: the reader does not merge equal corners.
    const auto cube = corners(readBytes(binaryStl(cubeFacets())).mesh);
    for (Case const& c : cases) {
        Outcome read = readBytes(c.bytes);
        // ASSERT is needed here because the next lines dereference the mesh.
        ASSERT_TRUE(read.mesh) << c.name << ": " << read.error;
        EXPECT_EQ(12u, read.mesh->faces.size()) << c.name;
        EXPECT_EQ(36u, read.mesh->vertices.size()) << c.name;
        EXPECT_EQ(cube, corners(read.mesh)) << c.name;
    }
}

TEST(StlReader, AFileThatCannotBeReadWholeIsRefusedSayingWhere)
{
    const std::string ascii = asciiStl(cubeFacets());
    const std::string binary = binaryStl(cubeFacets());
    // Messages count facets from 1, so index 2 is reported as facet 3 and index 11 as facet 12.
    std::vector<Tri> nanFacet = cubeFacets(), infFacet = cubeFacets();
    nanFacet[2].v[1][2] = std::numeric_limits<float>::quiet_NaN();
    infFacet[11].v[0][0] = -std::numeric_limits<float>::infinity();
    std::string solidHeaderCut = binaryStl(cubeFacets(), "solid cube");
    // The whole file has 84 + 12 * 50 = 684 bytes. Without the last 30, 570 bytes of facets
    // remain, which is 11 whole facets and 20 bytes of the twelfth. The size no longer matches the
    // count, and the file must still be taken as binary despite its header.
    solidHeaderCut.resize(solidHeaderCut.size() - 30);
    struct Case {
        char const* name;
        std::string bytes;
        char const* says;
    } cases[] = {
        {"a vertex reading nan", lineChanged(ascii, 4, "vertex nan 0 0"), "line 4: \"nan\" is not a finite number"},
        {"a vertex reading abc", lineChanged(ascii, 12, "  vertex 1 abc 0"), "line 12: \"abc\" is not a finite"},
        {"an infinite vertex", lineChanged(ascii, 5, "vertex 0 0 inf"), "line 5: \"inf\""},
        {"a number beyond a double", lineChanged(ascii, 6, "vertex 0 0 1e999"), "line 6: \"1e999\""},
        {"a number with a tail", lineChanged(ascii, 6, "vertex 0 0 1.5mm"), "line 6: \"1.5mm\""},
        {"a vertex of two numbers", lineChanged(ascii, 4, "vertex 0 0"), "line 4: a vertex needs exactly three"},
        {"a vertex of four numbers", lineChanged(ascii, 4, "vertex 0 0 0 0"), "line 4: a vertex needs exactly three"},
        {"no outer loop", lineChanged(ascii, 3, nullptr), "line 3: \"outer loop\" expected, not \"vertex\""},
        {"an outer without loop", lineChanged(ascii, 3, "outer"), "line 3: \"outer loop\" expected"},
        {"no endloop", lineChanged(ascii, 7, nullptr), "line 7: \"endloop\" expected, not \"endfacet\""},
        {"no endfacet", lineChanged(ascii, 8, nullptr), "line 8: \"endfacet\" expected, not \"facet\""},
        {"four vertices", lineChanged(ascii, 7, "vertex 0 0 0\nendloop"), "line 7: a facet with more than three"},
        {"two vertices", lineChanged(ascii, 6, nullptr), "line 6: a facet with 2 vertices, not three"},
        {"a vertex outside a facet", lineChanged(ascii, 2, nullptr), "line 2: \"facet\" or \"endsolid\" expected"},
        {"cut inside a facet", firstLines(ascii, 40), "line 41: the file ends inside a facet"},
        {"no endsolid", asciiStl(cubeFacets(), false, false), "line 86: the file ends before \"endsolid\""},
        {"a solid without facets", "solid x\nendsolid x\n", "the file holds no facets"},
        {"text after the solid", ascii + "garbage\n", "line 87: \"solid\" or the end of the file expected"},
        {"a first line that is not solid", "some solid\n", "line 1: the file does not begin with \"solid\""},
        {"binary count above the data", binaryStl(cubeFacets(), "", 13), "ends after facet 12 of the 13 facets"},
        {"binary count far above the data", binaryStl(cubeFacets(), "", 2000000000), "of the 2000000000 facets"},
        {"binary count below the data", binaryStl(cubeFacets(), "", 1), "names 1 facet but the file holds 550"},
        {"binary count negative", binaryStl(cubeFacets(), "", -5), "ends after facet 12 of the 4294967291"},
        {"binary count 0", binaryStl({}, "", 0), "the file holds no facets"},
        {"binary cut inside a facet", binary.substr(0, binary.size() - 10), "ends inside facet 12 of the 12"},
        {"binary with a solid header, cut", solidHeaderCut, "ends inside facet 12 of the 12"},
        {"binary NaN vertex", binaryStl(nanFacet), "facet 3: a vertex coordinate is not a finite number"},
        {"binary infinite vertex", binaryStl(infFacet), "facet 12: a vertex coordinate is not a finite number"},
        {"empty", "", "the file is empty"},
        {"ten bytes", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x00", 10), "too short for an STL file"},
        {"short text", "hello\n", "the file is text but not STL"},
        {"long text", std::string(500, 'x') + "\n0\nEOF\n", "the file is text but not STL"},
    };
    for (Case const& c : cases) {
        Outcome read = readBytes(c.bytes);
        EXPECT_FALSE(read.mesh) << c.name;
        // Position 0 means that the message must begin with the file's name; the reason may follow
        // anywhere after it.
        EXPECT_EQ(0u, read.error.find("The STL file \"mem.stl\" cannot be read: ")) << c.name << ": " << read.error;
        EXPECT_NE(std::string::npos, read.error.find(c.says)) << c.name << ": " << read.error;
    }
}

TEST(StlReader, TheTwoReadersTakeTheStreamWhereItIsAndPutItBack)
{
    const std::string ascii = "solid s\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n"
                              "   vertex 0 1 0\n  endloop\n endfacet\nendsolid s\n";
    // The four letters in front stand for data that a caller has already consumed. A reader that
    // went back to offset 0 instead of 4 would meet them and fail.
    std::istringstream in("junk" + ascii);
    in.seekg(4);
    exchange::StlMeshPtr mesh, before = boost::make_shared<topo::mesh::TriMeshFacets<geom::PointNd<3>>>();
    // The second pointer keeps the old mesh alive, so a new mesh cannot get the same address and
    // the comparison below is reliable.
    mesh = before;
    EXPECT_TRUE(exchange::isAsciiSTL(in));
    EXPECT_EQ(std::streampos(4), in.tellg());
    EXPECT_FALSE(exchange::readBinarySTL(in, mesh));
    // A new mesh, empty, and the stream back at the start of the file.
    ASSERT_TRUE(mesh);
    EXPECT_NE(before, mesh);
    EXPECT_TRUE(mesh->faces.empty());
    // The return to offset 4 after a refusal is what allows the ASCII reader to be tried next on
    // the same stream, without another seek.
    EXPECT_EQ(std::streampos(4), in.tellg());
    EXPECT_TRUE(exchange::readAsciiSTL(in, mesh));
    ASSERT_EQ(1u, mesh->faces.size());
    EXPECT_DOUBLE_EQ(1.0, mesh->vertices[1][0]);

    // The ASCII reader answers false only when there is no "solid" at all.
    std::istringstream binary(binaryStl(cubeFacets(), "by a writer"));
    // The mesh still holds the facet read above, so the empty result shows that a refused read
    // does not leave old facets behind.
    EXPECT_FALSE(exchange::readAsciiSTL(binary, mesh));
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->faces.empty());

    // A binary file whose header starts with "solid" stays binary.
    std::string bin = "solid but binary";
    // The header is padded to its fixed 80 bytes. With the count of 1 and one facet of 50 zero
    // bytes the file has 134 bytes, which agrees with the count. The facet has all its corners at
    // the origin and is still read as a facet.
    bin.resize(80, ' ');
    std::uint32_t one = 1;
    bin.append(reinterpret_cast<char const*>(&one), 4);
    bin.append(50, '\0');
    std::istringstream b(bin);
    EXPECT_FALSE(exchange::isAsciiSTL(b));
    EXPECT_TRUE(exchange::readBinarySTL(b, mesh));
    EXPECT_EQ(1u, mesh->faces.size());
}

TEST(StlReader, DamagedFilesFoundByFuzzingAreRefusedNamingTheFile)
{
    // What each file must give: a refusal saying where, or the facets of a
    // valid file (the huge stocks are bounded by the jobs, not here).
    struct Expect {
        // Null marks a file that must be read; facets and topZ are compared only then and are 0
        // for the refused files.
        char const* says;
        std::size_t facets;
        double topZ;
    };
    const std::map<std::string, Expect> expected = {
        {"ascii-first-vertex-nan.stl", {"line 4: \"nan\" is not a finite number", 0, 0}},
        {"ascii-no-outer-loop.stl", {"line 3: \"outer loop\" expected", 0, 0}},
        {"ascii-upper-case.stl", {nullptr, 12, 1.96850394}},
        {"binary-count-below-data.stl", {"the header names 1 facet but the file holds 550 bytes more", 0, 0}},
        {"binary-cut-mid-facet.stl", {"the file ends inside facet 6 of the 12 facets", 0, 0}},
        {"dxf-named-stl.stl", {"the file is text but not STL", 0, 0}},
        {"solid-without-facets.stl", {"line 3: \"outer loop\" expected, not \"endsolid\"", 0, 0}},
        {"stock-one-facet-z1e20.stl", {nullptr, 1, 1e20}},
        {"stock-one-vertex-z1e20.stl", {nullptr, 12, 1e20}},
        {"stock-one-vertex-z1e9.stl", {nullptr, 12, 1e9}},
    };
    const std::vector<std::string> files = stlFilesIn(fixture("fuzz/stl"));
    // Equal sizes, together with the lookup of each name below, make a file added without an
    // expectation fail, and also an expectation whose file is gone.
    ASSERT_EQ(expected.size(), files.size());
    for (std::string const& file : files) {
        const std::string name = std::filesystem::path(file).filename().string();
        auto found = expected.find(name);
        ASSERT_NE(expected.end(), found) << name << " needs an expectation";
        Outcome read = readFile(file);
        if (found->second.says) {
            EXPECT_FALSE(read.mesh) << name;
            EXPECT_EQ(0u, read.error.find("The STL file \"" + file + "\" cannot be read: ")) << read.error;
            EXPECT_NE(std::string::npos, read.error.find(found->second.says)) << read.error;
        } else {
            ASSERT_TRUE(read.mesh) << name << ": " << read.error;
            EXPECT_EQ(found->second.facets, read.mesh->faces.size()) << name;
            // The tolerance grows with the height: about 2e-6 for 1.96850394 but 1e14 for 1e20. A
            // fixed one could not serve both, as a float carries only about seven digits.
            EXPECT_NEAR(found->second.topZ, maxZ(read.mesh), 1e-6 * found->second.topZ) << name;
        }
    }
    // A file that cannot be opened has its own wording, different from the one for damaged
    // contents.
    Outcome missing = readFile(fixture("fuzz/stl/missing.stl"));
    EXPECT_NE(std::string::npos, missing.error.find("Cannot open the STL file \"" + fixture("fuzz/stl/missing.stl")))
        << missing.error;
}

TEST(StlReader, RealFilesOfDebianPackagesRead)
{
    // openscad-testing-data holds damaged files on purpose; every other file
    // of it and of occt-misc reads whole, with finite coordinates.
    const std::map<std::string, char const*> damaged = {
        {"empty.stl", "the file is empty"},
        {"empty2.stl", "the file holds no facets"},
        {"invalidvertex.stl", "is not a finite number"},
        {"toomanyvertices.stl", "a facet with more than three vertices"},
        {"unparseable.stl", "line 4: a vertex needs exactly three numbers"},
    };
    std::vector<std::string> files = stlFilesIn("/usr/share/openscad/testdata");
    for (std::string const& f : stlFilesIn("/usr/share/opencascade/data/stl"))
        files.push_back(f);
    // The threshold guards against missing packages: with fewer than 20 files the checks below
    // would have little or nothing to work on, and the test is skipped instead of failing.
    if (files.size() < 20)
        GTEST_SKIP() << "openscad-testing-data and occt-misc are not installed";
    std::set<std::string> refused;
    for (std::string const& file : files) {
        Outcome read = readFile(file);
        const std::string name = std::filesystem::path(file).filename().string();
        auto bad = damaged.find(name);
        if (bad != damaged.end()) {
            // A set of names, so that a damaged file present in two folders counts once in the
            // final comparison, which requires each name of the table to have been met.
            refused.insert(name);
            EXPECT_NE(std::string::npos, read.error.find(bad->second)) << file << ": " << read.error;
            // The remaining checks need a mesh, which a damaged file does not give.
            continue;
        }
        ASSERT_TRUE(read.mesh) << read.error;
        EXPECT_GT(read.mesh->faces.size(), 0u) << file;
        EXPECT_NO_THROW(read.mesh->checkFacetIndices()) << file;
        for (auto const& v : read.mesh->vertices)
            ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) << file;
    }
    EXPECT_EQ(damaged.size(), refused.size());

    // admesh's ASCII copy of openscad's import.stl gives its facets.
    const std::string original = "/usr/share/openscad/testdata/scad/3D/features/import.stl";
    Outcome admesh = readFile(fixture("stl_admesh_ascii.stl"));
    ASSERT_TRUE(admesh.mesh) << admesh.error;
    Outcome source = readFile(original);
    ASSERT_TRUE(source.mesh) << source.error;
    auto a = corners(admesh.mesh), b = corners(source.mesh);
    // The loop indexes both lists by the size of the first, so unequal sizes must end the test
    // here. Corners are compared place by place, so the copy must keep the order of facets; 1e-6
    // allows for digits rounded in the text form.
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(b[i][k], a[i][k], 1e-6);
}
