// The DXF writer, read back by an independent reader (ezdxf, Debian's
// python3-ezdxf): the frame opens cleanly and every arc case gives the
// entity a CAD program draws.
#include "Plugins/Operations/DxfWriter.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Common/Util/MathConstants.h"
#include "Exchange/JobBoundaries.h"
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/Transform.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Debian's module is installed for the system's interpreter only.
char const* const systemPython = "/usr/bin/python3";

// Prints "AUDIT <errors>", "LAYERS <names>", "LTYPES <count>" and one line
// per model-space entity: kind, layer and its numbers.
char const* const readerScript = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
layers = ' '.join(sorted(l.dxf.name for l in doc.layers))
auditor = doc.audit()
print('AUDIT', len(auditor.errors))
print('LAYERS', layers)
print('LTYPES', len(doc.linetypes))
print('UNITS', doc.header.get('$INSUNITS', -1))
for e in doc.modelspace():
    t = e.dxftype()
    if t == 'LINE':
        s, n = e.dxf.start, e.dxf.end
        print('LINE', e.dxf.layer, s.x, s.y, s.z, n.x, n.y, n.z)
    elif t == 'ARC':
        c = e.dxf.center
        print('ARC', e.dxf.layer, c.x, c.y, c.z, e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle)
    elif t == 'CIRCLE':
        c = e.dxf.center
        print('CIRCLE', e.dxf.layer, c.x, c.y, c.z, e.dxf.radius)
    else:
        print(t, e.dxf.layer)
)";

// One line of the reader's output. The meaning of the numbers depends on the kind: six for a LINE
// (start, then end), four for a CIRCLE (centre, radius) and six for an ARC (centre, radius, start
// and end in degrees). Other kinds carry no numbers.
struct Entity {
    std::string kind;
    std::string layer;
    std::vector<double> numbers;
};

// The defaults are values a good drawing does not give, so a reader that stops before printing a
// line makes the matching check fail.
struct Drawing {
    int auditErrors = -1;
    std::string layers;
    int lineTypes = 0;
    int units = -1;
    std::vector<Entity> entities;
};

class DxfWriterTest : public operations::test::ScratchFolderTest {
protected:
    // Writes the Python script into the scratch folder, runs it on the file and parses what it
    // prints. The checks inside are EXPECT and not ASSERT, because a fatal googletest check cannot
    // be used in a function that returns a value.
    Drawing readBack(std::string const& file) const
    {
        std::string const script = (m_folder / "read.py").string();
        // The temporary stream is destroyed at the end of this statement, so the script is flushed
        // and closed before the interpreter opens it.
        std::ofstream(script) << readerScript;
        // Standard error joins the output, so a Python traceback ends up in the failure text of
        // the status check.
        std::string const command = std::string(systemPython) + " " + script + " " + file + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        // Waits for the interpreter to end. An exception in the script gives a non-zero status,
        // and so does a missing interpreter or module.
        int const status = pipe ? ::pclose(pipe) : -1;
        EXPECT_EQ(status, 0) << output;

        Drawing drawing;
        std::istringstream lines(output);
        std::string line;
        // The first word of a line selects the field, and an unknown word is taken as an entity
        // kind. Entities keep the order of the file, which lets the tests match them to their
        // curves by index.
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "AUDIT")
                in >> drawing.auditErrors;
            else if (kind == "LAYERS")
                std::getline(in >> std::ws, drawing.layers);
            else if (kind == "LTYPES")
                in >> drawing.lineTypes;
            else if (kind == "UNITS")
                in >> drawing.units;
            else {
                Entity e{kind, "", {}};
                in >> e.layer;
                double v;
                // Reading stops at the end of the line, so the count of numbers follows from the
                // kind and expectNumbers can check it.
                while (in >> v)
                    e.numbers.push_back(v);
                drawing.entities.push_back(e);
            }
        }
        return drawing;
    }

};

double deg(double d) { return d * util::pi / 180.0; }

// An arc about (1, 2) with radius 3, lifted to height z. The angles are in radians and their order
// gives the direction: a0 greater than a1 runs clockwise.
boost::shared_ptr<geom::ParametricCurve<3>> flatArc(double a0, double a1, double z = 0.0)
{
    geom::Transform t;
    t.setIdentity();
    t.setTranslation(geom::VecNd<3>(0.0, 0.0, z));
    return geom::createPlaneCurve3d(boost::make_shared<geom::Arc2Impl>(geom::PointNd<2>(1.0, 2.0), 3.0, a0, a1), t);
}

void expectNumbers(Entity const& e, std::vector<double> const& expected)
{
    // A wrong count leaves this helper before the loop can read past the end of the shorter list.
    // The calling test goes on.
    ASSERT_EQ(e.numbers.size(), expected.size()) << e.kind;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(e.numbers[i], expected[i], 1e-9) << e.kind << " value " << i;
}

TEST_F(DxfWriterTest, EmptyListGivesACompleteDrawing)
{
    operations::writeCurvesDXF({}, path("empty.dxf"));
    Drawing const d = readBack(path("empty.dxf"));
    EXPECT_EQ(d.auditErrors, 0);
    // The reader adds its own "Defpoints".
    EXPECT_EQ(d.layers, "0 Defpoints anotherlayer mainlayer");
    // Every line type of the frame, with its pattern.
    EXPECT_GE(d.lineTypes, 25);
    // In the DXF header a unit code of 1 means inches; the script prints -1 when the header has no
    // such entry.
    EXPECT_EQ(d.units, 1);
    EXPECT_TRUE(d.entities.empty());
}

TEST_F(DxfWriterTest, ArcCasesReadBackAsCadProgramsDrawThem)
{
    struct Case {
        char const* name;
        boost::shared_ptr<geom::ParametricCurve<3>> curve;
        char const* kind;
        std::vector<double> numbers;  // centre, radius[, start and end degrees]
    };
    // A DXF arc runs counterclockwise from its start to its end angle, in degrees. So 350 to 370
    // reads back as 350 to 10, -90 becomes 270, and the clockwise arc from 90 to 0 has its ends
    // swapped to 0 and 90. A full turn would start and end at the same angle, hence the circle.
    std::vector<Case> const cases = {
        {"350 to 370", flatArc(deg(350), deg(370)), "ARC", {1, 2, 0, 3, 350, 10}},
        {"-90 to 0", flatArc(deg(-90), deg(0)), "ARC", {1, 2, 0, 3, 270, 0}},
        {"clockwise 90 to 0", flatArc(deg(90), deg(0)), "ARC", {1, 2, 0, 3, 0, 90}},
        {"full turn", flatArc(0.0, 2.0 * util::pi), "CIRCLE", {1, 2, 0, 3}},
        {"at -2.5", flatArc(deg(0), deg(90), -2.5), "ARC", {1, 2, -2.5, 3, 0, 90}},
        {"line", geom::createLine<3>({1, 2, 3}, {4, 5, 6}), "LINE", {1, 2, 3, 4, 5, 6}},
    };
    operations::Curve3dList curves;
    for (Case const& c : cases)
        curves.push_back(c.curve);
    // Kinds without a DXF form here are left out, with no error.
    curves.push_back(boost::make_shared<geom::PolylineImpl<3>>(
        std::vector<geom::PointNd<3>>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    operations::writeCurvesDXF(curves, path("arcs.dxf"));

    Drawing const d = readBack(path("arcs.dxf"));
    EXPECT_EQ(d.auditErrors, 0);
    // The polyline was added to the list after the cases, so equal counts show that it was
    // skipped, and they make the indexing below valid.
    ASSERT_EQ(d.entities.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(d.entities[i].kind, cases[i].kind);
        EXPECT_EQ(d.entities[i].layer, "mainlayer");
        expectNumbers(d.entities[i], cases[i].numbers);
    }
}

TEST_F(DxfWriterTest, BoundariesUseZMaxOnlyWhenAsked)
{
    exchange::Corvane2dBoundaries boundaries;
    boost::shared_ptr<geom::ParametricCurve<2>> high = geom::createLine<2>({0, 0}, {10, 0});
    high->setParam("Z Max", 4.0);
    boundaries.partBoundaries.push_back(high);
    boundaries.materialBoundaries.push_back(geom::createLine<2>({0, 5}, {10, 5}));

    // Both rounds write to the same path, so the second must replace the first drawing: appending
    // would give four entities instead of two.
    for (bool useZMax : {false, true}) {
        SCOPED_TRACE(useZMax);
        operations::writeBoundariesDXF(boundaries, useZMax, path("boundaries.dxf"));
        Drawing const d = readBack(path("boundaries.dxf"));
        ASSERT_EQ(d.entities.size(), 2u);
        EXPECT_EQ(d.entities[0].layer, "mainlayer");
        expectNumbers(d.entities[0], {0, 0, useZMax ? 4.0 : 0.0, 10, 0, useZMax ? 4.0 : 0.0});
        // A curve without "Z Max" lies at 0 either way.
        EXPECT_EQ(d.entities[1].layer, "anotherlayer");
        expectNumbers(d.entities[1], {0, 5, 0, 10, 5, 0});
    }
}

TEST_F(DxfWriterTest, UnwritablePathIsAnErrorAndWritesNothing)
{
    // The parent folder does not exist, which makes opening the file fail. The writer reports that
    // by throwing and does not create the folder.
    std::string const missing = path("no-such-folder/out.dxf");
    EXPECT_THROW(operations::writeCurvesDXF({geom::createLine<3>({0, 0, 0}, {1, 0, 0})}, missing),
                 std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A curve that cannot be written fails before the file is touched.
    exchange::Corvane2dBoundaries bad;
    bad.partBoundaries.push_back(geom::createLine<2>({0, 0}, {1, 0}));
    // The entry exists but holds text where a height is needed. The call has to pass true for
    // useZMax, since the entry matters only then.
    bad.partBoundaries.back()->setParam("Z Max", std::string("high"));
    std::ofstream(path("kept.dxf")) << "previous";
    EXPECT_ANY_THROW(operations::writeBoundariesDXF(bad, true, path("kept.dxf")));
    std::ifstream kept(path("kept.dxf"));
    std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "previous");
}

TEST_F(DxfWriterTest, ValuesBeyondWhatADrawingHoldsAreRefusedBeforeTheFileIsTouched)
{
    // dxflib prints reals into a buffer of 256 characters: 1e300 overran it.
    std::ofstream(path("kept.dxf")) << "previous";
    // The negative value shows that the limit applies to the magnitude, and as -1e16 prints in far
    // fewer than 256 characters, the limit is tighter than the buffer alone would need. NaN
    // compares false with every bound, so a plain "greater than" test would let it through.
    for (double v : {1e300, -1e16, std::numeric_limits<double>::infinity(), std::nan("")}) {
        SCOPED_TRACE(v);
        exchange::Corvane2dBoundaries bad;
        bad.partBoundaries.push_back(geom::createLine<2>({0, 0}, {v, 5}));
        try {
            operations::writeBoundariesDXF(bad, false, path("kept.dxf"));
            ADD_FAILURE() << "written";
        } catch (std::runtime_error const& e) {
            // The text is checked too, so a runtime_error from another cause, such as a file that
            // cannot be opened, does not pass for the refusal.
            EXPECT_NE(std::string(e.what()).find("a line holds"), std::string::npos) << e.what();
        }
    }
    std::ifstream kept(path("kept.dxf"));
    std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "previous");
}

}  // namespace
