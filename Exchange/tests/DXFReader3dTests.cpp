/*
 * Checks how DXFReader3d turns drawings into a list of 3-D curves, from plain lines to splines,
 * ellipses, block references and damaged input. A test reads a drawing from disk through readFile,
 * or builds a small one from a '|'-separated shorthand with dxf and entities and sends it through
 * a temporary file with readText. The curves are then judged by casting them to the expected type,
 * by evaluating them at parameters or by sampling their extent and length. Where the caller's list
 * matters, as after an error, a test sets up the reader and the list itself.
 */
#include "Common/Util/MathConstants.h"
#include "Exchange/DXFInput.h"
#include "Exchange/DXFReader3d.h"
#include "GeomImpl/CurveImpl.h"

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <string>
#include <vector>

using exchange::DXFReader3d;
using geom::PointNd;
using util::pi;

namespace {

typedef DXFReader3d::CurveList CurveList;
typedef boost::shared_ptr<geom::ParametricCurve<3>> CurvePtr;

std::string fixture(const char* name) { return std::string(CORVANE_SOURCE_DIR) + "/Exchange/tests/data/" + name; }

// Real drawings that nobody here wrote, from Debian's openscad-testing-data.
std::string scadFile(const char* name)
{
    std::string const path = std::string("/usr/share/openscad/testdata/") + name;
    // The failure is recorded without ending the test, and the path is returned all the same, so
    // the read that follows reports its own failure too.
    if (!std::filesystem::exists(path))
        ADD_FAILURE() << path << " is missing: install the Debian package openscad-testing-data";
    return path;
}

// Returns the curves in the order the reader appended them. A read that returns false is recorded
// as a failure but does not stop the caller, who gets whatever the list holds, so callers check
// the size before they index. Exceptions from the reader pass through; tests with damaged counts
// rely on that for EXPECT_NO_THROW.
CurveList readFile(std::string const& path, bool layers = false)
{
    CurveList curves;
    DXFReader3d reader(&curves, layers);
    EXPECT_TRUE(reader.read(path)) << path;
    return curves;
}

// Writes text to a file of its own for the reader.
class TempDxf {
public:
    // The process id and a running number make up the name, so that test processes running side by
    // side, or two objects alive in one test, do not write to the same file.
    explicit TempDxf(std::string const& text)
        : m_path(std::filesystem::temp_directory_path() /
                 ("krx-dxf-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++) + ".dxf"))
    {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // a reader opens it. Binary mode keeps carriage returns and zero bytes as given, which the
        // line-end and binary cases depend on.
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~TempDxf() { std::filesystem::remove(m_path); }
    std::string path() const { return m_path.string(); }

private:
    static int s_next;
    std::filesystem::path m_path;
};
int TempDxf::s_next = 0;

// "code value|code value|..." as a DXF text, one item per line.
std::string dxf(std::string const& groups)
{
    std::string out;
    std::size_t start = 0;
    // The test is <= because the last item has no '|' behind it: end becomes the size, start then
    // becomes size + 1 and the loop ends. A '|' at the end of the text would therefore add an item
    // of two empty lines.
    while (start <= groups.size()) {
        std::size_t end = groups.find('|', start);
        if (end == std::string::npos)
            end = groups.size();
        std::string const g = groups.substr(start, end - start);
        std::size_t const space = g.find(' ');
        out += g.substr(0, space) + "\n" + (space == std::string::npos ? "" : g.substr(space + 1)) + "\n";
        start = end + 1;
    }
    return out;
}

// Wraps entity groups in a complete ENTITIES section with its end and the EOF mark, so that a test
// states nothing but the entities it is about.
std::string entities(std::string const& groups) { return dxf("0 SECTION|2 ENTITIES|" + groups + "|0 ENDSEC|0 EOF"); }

CurveList readText(std::string const& text, bool layers = false)
{
    // The object must outlive the read, as its destructor removes the file.
    TempDxf file(text);
    return readFile(file.path(), layers);
}

// Evaluates the position alone: zero derivatives are asked for, so no vector for them is passed.
// The parameter is the curve's own; for the arcs and lines tested here 0 is the start and 1 the
// end, so 0.25 on a full circle is a quarter turn.
PointNd<3> at(CurvePtr const& c, double t)
{
    PointNd<3> p;
    c->evaluate(t, p, 0, nullptr);
    return p;
}

::testing::AssertionResult near(PointNd<3> const& a, PointNd<3> const& b, double tol = 1e-9)
{
    // A distance that is not a number fails this comparison, so a curve with NaN coordinates
    // cannot pass as near.
    if (geom::distance(a, b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") is not (" << b[0]
                                         << ", " << b[1] << ", " << b[2] << ")";
}

::testing::AssertionResult isLine(CurvePtr const& c, PointNd<3> const& from, PointNd<3> const& to)
{
    // The direction counts: a line with its two ends exchanged is refused. That is how the
    // polyline tests check the vertex order as well as the shape.
    boost::shared_ptr<geom::Line<3>> line = boost::dynamic_pointer_cast<geom::Line<3>>(c);
    if (!line)
        return ::testing::AssertionFailure() << "not a line";
    if (!near(line->getControlPoint(0), from) || !near(line->getControlPoint(1), to))
        return ::testing::AssertionFailure() << near(line->getControlPoint(0), from).message() << " / "
                                             << near(line->getControlPoint(1), to).message();
    return ::testing::AssertionSuccess();
}

// The 2-D arc of a plane curve, or empty.
boost::shared_ptr<geom::Arc<2>> planeArc(CurvePtr const& c)
{
    // Arcs arrive as a plane curve, a 2-D curve with a transform into space. The result is empty
    // for a curve of another kind, so asserting it doubles as a type check. Radius, centre and
    // angles read from it are in plane coordinates, before the transform.
    boost::shared_ptr<geom::PlaneCurve3d> pc = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(c);
    return pc ? boost::dynamic_pointer_cast<geom::Arc<2>>(pc->getPlaneCurve()) : boost::shared_ptr<geom::Arc<2>>();
}

// Bounding box in x and y and total length of curves, sampled finely.
struct Extent {
    PointNd<3> lo, hi;
    double length = 0;
};

Extent extent(CurveList const& curves)
{
    Extent e;
    // The box starts inside out, so the first sample sets both corners. An empty list leaves it
    // that way, with lo above hi.
    e.lo = PointNd<3>(1e300, 1e300, 1e300);
    e.hi = PointNd<3>(-1e300, -1e300, -1e300);
    int const n = 4000;
    for (CurvePtr const& c : curves) {
        // Samples over the curve's own parameter range, 4001 points for each curve. The length is
        // a sum of chords and so slightly short on arcs: for a full circle by a fraction of about
        // (pi / 4000)^2 / 6, or 1e-7, well inside the tolerances used on lengths here.
        std::pair<double, double> const r = c->getParamRange();
        PointNd<3> prev;
        for (int i = 0; i <= n; ++i) {
            PointNd<3> const p = at(c, r.first + (r.second - r.first) * i / n);
            for (int k = 0; k < 3; ++k) {
                e.lo[k] = std::min(e.lo[k], p[k]);
                e.hi[k] = std::max(e.hi[k], p[k]);
            }
            // No chord is added at a curve's first point, so a gap between two curves does not
            // count as length.
            if (i > 0)
                e.length += geom::distance(prev, p);
            prev = p;
        }
    }
    return e;
}

// Signed: positive for a counter-clockwise arc, negative for a clockwise one.
double sweep(boost::shared_ptr<geom::Arc<2>> const& a) { return a->getAngleRange().second - a->getAngleRange().first; }

}  // namespace

TEST(DXFReader3d, LinesArcsAndCirclesAndNothingElse)
{
    CurveList const c = readFile(fixture("dxf_basic.dxf"));
    // The point and the text give nothing; the ellipse comes last, as arcs.
    ASSERT_GT(c.size(), 4u);
    for (std::size_t i = 4; i < c.size(); ++i)
        EXPECT_TRUE(planeArc(c[i])) << i;

    EXPECT_TRUE(isLine(c[0], PointNd<3>(1, 2, 3), PointNd<3>(4, 5, 6)));

    // 350 to 10 degrees runs counter-clockwise through 0.
    boost::shared_ptr<geom::Arc<2>> arc = planeArc(c[1]);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->getAngleRange().first, 350 * pi / 180, 1e-12);
    // The end of 10 degrees is raised by a full turn to 370, which keeps it above the start and
    // gives a sweep of 20 degrees instead of -340.
    EXPECT_NEAR(arc->getAngleRange().second, 370 * pi / 180, 1e-12);
    EXPECT_EQ(arc->getRadius(), 2);
    // Halfway lies at 360 degrees, the +x direction, so the point is the centre (1, 1, 0) moved by
    // the radius 2.
    EXPECT_TRUE(near(at(c[1], 0.5), PointNd<3>(3, 1, 0)));

    // Equal angles stay an arc of no sweep.
    boost::shared_ptr<geom::Arc<2>> zero = planeArc(c[2]);
    ASSERT_TRUE(zero);
    EXPECT_EQ(sweep(zero), 0.0);

    boost::shared_ptr<geom::Arc<2>> circle = planeArc(c[3]);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->getAngleRange(), std::make_pair(0.0, 2 * pi));
    EXPECT_EQ(circle->getRadius(), 1.5);
    // A quarter turn from +x points to +y: the centre (3, 4, 0.5) moved by 1.5 gives (3, 5.5,
    // 0.5).
    EXPECT_TRUE(near(at(c[3], 0.25), PointNd<3>(3, 5.5, 0.5)));

    // Without the layer option the curves carry no parameters at all, not even an empty layer
    // name.
    for (CurvePtr const& curve : c)
        EXPECT_TRUE(curve->getParams().empty());
}

TEST(DXFReader3d, LayerNamesOnlyWhenAskedFor)
{
    CurveList const with = readFile(fixture("dxf_basic.dxf"), true);
    std::vector<std::string> layers;
    for (CurvePtr const& c : with)
        layers.push_back(c->getParam<std::string>("Layer Name"));
    // The ellipse's arcs, on "Edges", follow the first four.
    layers.resize(std::min<std::size_t>(layers.size(), 5));
    EXPECT_EQ(layers, (std::vector<std::string>{"Edges", "Arcs", "Arcs", "Holes", "Edges"}));

    // Every segment of a polyline carries the polyline's layer.
    for (CurvePtr const& c : readFile(fixture("dxf_polylines.dxf"), true))
        EXPECT_TRUE(c->hasParam("Layer Name"));
    for (CurvePtr const& c : readFile(fixture("dxf_polylines.dxf"), false))
        EXPECT_FALSE(c->hasParam("Layer Name"));

    // A real drawing with a long layer name full of special characters.
    std::map<std::string, int> counts;
    for (CurvePtr const& c : readFile(scadFile("dxf/multiple-layers.dxf"), true))
        ++counts[c->getParam<std::string>("Layer Name")];
    // Comparing the whole map checks the totals and also that no curve came in under a further or
    // altered name.
    EXPECT_EQ(counts, (std::map<std::string, int>{
                          {"0", 4},
                          {"noname", 1},
                          {"Layer with a pretty long name including \\ \"special\" /'\\\\ characters", 6}}));
}

TEST(DXFReader3d, ObjectCoordinateSystemOfArcsCirclesAndPolylines)
{
    CurveList const c = readFile(fixture("dxf_ocs.dxf"));
    ASSERT_EQ(c.size(), 4u);

    // Circle (5, 0, 2) with extrusion (0, 0, -1): around (-5, 0, -2) in z = -2.
    boost::shared_ptr<geom::PlaneCurve3d> circle = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(c[0]);
    ASSERT_TRUE(circle);
    // By DXF's arbitrary axis rule an extrusion of (0, 0, -1) gives the x axis (-1, 0, 0) and
    // keeps y, so a point (x, y, z) goes to (-x, y, -z). The height 2 sits in the transform, not
    // in the plane curve, which is why a plane point with z = 0 lands at z = -2.
    EXPECT_TRUE(near(circle->getTransform().transformPoint(PointNd<3>(5, 0, 0)), PointNd<3>(-5, 0, -2)));
    for (double t : {0.0, 0.3, 0.7}) {
        PointNd<3> const p = at(c[0], t);
        EXPECT_NEAR(p[2], -2, 1e-12);
        EXPECT_NEAR(geom::distance(p, PointNd<3>(-5, 0, -2)), 1, 1e-12);
    }

    // Seen from above, the arc is mirrored: from (-1, 0) to (0, 1).
    EXPECT_TRUE(near(at(c[1], 0), PointNd<3>(-1, 0, 0)));
    EXPECT_TRUE(near(at(c[1], 1), PointNd<3>(0, 1, 0)));

    // The light-weight polyline is mirrored too and lies at its elevation.
    EXPECT_TRUE(isLine(c[2], PointNd<3>(-1, 0, -3), PointNd<3>(-2, 0, -3)));
    ASSERT_TRUE(planeArc(c[3]));
    // Start, middle and end fix the arc: it lies around (-2, 1, -3) with radius 1 and bulges
    // towards -x, the mirrored side.
    EXPECT_TRUE(near(at(c[3], 0), PointNd<3>(-2, 0, -3)));
    EXPECT_TRUE(near(at(c[3], 0.5), PointNd<3>(-3, 1, -3)));
    EXPECT_TRUE(near(at(c[3], 1), PointNd<3>(-2, 2, -3)));
}

TEST(DXFReader3d, PolylinesWithBulgesAndClosingSegments)
{
    CurveList const c = readFile(fixture("dxf_polylines.dxf"), true);
    // The sum of the polylines below in file order: 2 open, 3 closed, 2 light-weight, 4 slot, 1
    // dent, 4 square, 2 round hole and 3 in space. The fixed indices used from here on depend on
    // it.
    ASSERT_EQ(c.size(), 21u);
    PointNd<3> const v0(0, 0, 0), v1(10, 0, 0), v2(10, 5, 0);

    // Old form, open: two lines in vertex order.
    EXPECT_TRUE(isLine(c[0], v0, v1));
    EXPECT_TRUE(isLine(c[1], v1, v2));
    // Old form, closed: the closing segment too.
    EXPECT_TRUE(isLine(c[2], v0, v1));
    EXPECT_TRUE(isLine(c[3], v1, v2));
    EXPECT_TRUE(isLine(c[4], v2, v0));
    // Light-weight, open.
    EXPECT_TRUE(isLine(c[5], v0, v1));
    EXPECT_TRUE(isLine(c[6], v1, v2));
    // One vertex, or none, gives nothing, closed or not.

    // A rounded slot: straight, half circle, straight, half circle.
    std::size_t const slot = 7;
    EXPECT_EQ(c[slot]->getParam<std::string>("Layer Name"), "Slot");
    EXPECT_TRUE(isLine(c[slot], v0, v1));
    boost::shared_ptr<geom::Arc<2>> end = planeArc(c[slot + 1]);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->isCounterClockwise());
    // A bulge is the tangent of a quarter of the sweep, so bulge 1 is a half circle. Between (10,
    // 0) and (10, 4) the chord is 4, hence radius 2 around (10, 2); going counter-clockwise from
    // the lower end it passes (12, 2).
    EXPECT_NEAR(end->getRadius(), 2, 1e-12);
    EXPECT_NEAR(sweep(end), pi, 1e-12);
    EXPECT_TRUE(near(at(c[slot + 1], 0), v1));
    EXPECT_TRUE(near(at(c[slot + 1], 0.5), PointNd<3>(12, 2, 0)));
    EXPECT_TRUE(near(at(c[slot + 1], 1), PointNd<3>(10, 4, 0)));
    EXPECT_TRUE(isLine(c[slot + 2], PointNd<3>(10, 4, 0), PointNd<3>(0, 4, 0)));
    ASSERT_TRUE(planeArc(c[slot + 3]));
    EXPECT_TRUE(near(at(c[slot + 3], 0.5), PointNd<3>(-2, 2, 0)));
    // The fourth piece is the closing segment, so this also shows that it ends exactly where the
    // polyline began.
    EXPECT_TRUE(near(at(c[slot + 3], 1), v0));

    // A negative bulge turns clockwise: a quarter around (2, 0).
    boost::shared_ptr<geom::Arc<2>> dent = planeArc(c[11]);
    ASSERT_TRUE(dent);
    EXPECT_FALSE(dent->isCounterClockwise());
    EXPECT_NEAR(sweep(dent), -pi / 2, 1e-12);
    EXPECT_TRUE(near(PointNd<3>(dent->getCenter()[0], dent->getCenter()[1], 0), PointNd<3>(2, 0, 0)));
    // The arc has radius 2 and turns from 180 to 90 degrees. Its middle is at 135 degrees, that is
    // (2 - sqrt 2, sqrt 2).
    EXPECT_TRUE(near(at(c[11], 0.5), PointNd<3>(2 - std::sqrt(2.0), std::sqrt(2.0), 0)));

    // A closed square that repeats its first vertex gets no zero-length side.
    for (std::size_t i = 12; i < 16; ++i) {
        EXPECT_EQ(c[i]->getParam<std::string>("Layer Name"), "Square");
        EXPECT_NEAR(geom::distance(at(c[i], 0), at(c[i], 1)), 1, 1e-12);
    }

    // Two vertices with bulge 1, closed: a full round hole.
    ASSERT_TRUE(planeArc(c[16]) && planeArc(c[17]));
    // The first half runs from (-1, 0) below the centre to (1, 0). The second is the closing
    // segment, which takes its bulge from the last vertex and returns above the centre.
    EXPECT_TRUE(near(at(c[16], 0.5), PointNd<3>(0, -1, 0)));
    EXPECT_TRUE(near(at(c[17], 0.5), PointNd<3>(0, 1, 0)));
    EXPECT_TRUE(near(at(c[17], 1), PointNd<3>(-1, 0, 0)));

    // A closed 3-D polyline keeps its vertices' heights.
    EXPECT_TRUE(isLine(c[18], PointNd<3>(0, 0, 1), PointNd<3>(2, 0, 2)));
    EXPECT_TRUE(isLine(c[19], PointNd<3>(2, 0, 2), PointNd<3>(2, 2, 3)));
    EXPECT_TRUE(isLine(c[20], PointNd<3>(2, 2, 3), PointNd<3>(0, 0, 1)));
}

TEST(DXFReader3d, SplinesKeepTheirInnerKnotsScaledToOne)
{
    CurveList const c = readFile(fixture("dxf_splines.dxf"));
    // The fit-point spline has no control points and gives nothing.
    ASSERT_EQ(c.size(), 4u);

    // What a spline should hold after reading. The knot lists are shorter than in a DXF file,
    // which has points + degree + 1 knots: the outermost one at either end is gone. For degree 3
    // and 4 points that leaves 6 of 8, for degree 1 and 2 points 2 of 4.
    struct Expected {
        int degree;
        std::vector<PointNd<3>> points;
        std::vector<double> knots;
    };
    Expected const expected[] = {
        {3, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 1}}, {0, 0, 0, 1, 1, 1}},
        // All knots equal: nothing to scale.
        {3, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}, {2, 2, 2, 2, 2, 2}},
        // A control point beyond the stated count is dropped.
        {1, {{0, 0, 0}, {1, 0, 0}}, {0, 1}},
    };
    for (int s = 0; s < 3; ++s) {
        boost::shared_ptr<geom::BSplineCurve<3>> spline = boost::dynamic_pointer_cast<geom::BSplineCurve<3>>(c[s]);
        ASSERT_TRUE(spline) << s;
        EXPECT_EQ(spline->getDegree(), expected[s].degree);
        ASSERT_EQ(spline->getNumControlPoints(), static_cast<int>(expected[s].points.size()));
        for (int i = 0; i < spline->getNumControlPoints(); ++i)
            EXPECT_TRUE(near(spline->getControlPoint(i), expected[s].points[i])) << s << " " << i;
        ASSERT_EQ(spline->getNumKnots(), static_cast<int>(expected[s].knots.size()));
        // Compared exactly, as the expected knots are whole numbers that scaling to 0..1 has to
        // hit without rounding. The second spline keeps its 2s because its knots span nothing to
        // divide by.
        for (int i = 0; i < spline->getNumKnots(); ++i)
            EXPECT_EQ(spline->getKnot(i), expected[s].knots[i]) << s << " " << i;
    }
    // The curve starts and ends at its first and last control point, so the ends of the trimmed
    // knots still clamp it.
    EXPECT_TRUE(near(at(c[0], 0), PointNd<3>(0, 0, 0)));
    EXPECT_TRUE(near(at(c[0], 1), PointNd<3>(4, 0, 1)));
    EXPECT_TRUE(isLine(c[3], PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0)));
}

TEST(DXFReader3d, KnotsAndPointsOnlyFillTheSplineJustBegun)
{
    CurveList curves;
    DXFReader3d reader(&curves, false);
    // Calls the handlers by hand in an order a file could produce: a spline is announced, then a
    // line comes before the spline's points and knots. From then on the point, knot and vertex
    // belong to no open entity and must change neither curve.
    reader.addSpline(DL_SplineData(1, 4, 2, 0, 8));
    reader.addLine(DL_LineData(0, 0, 0, 1, 0, 0));
    reader.addControlPoint(DL_ControlPointData(7, 7, 7, 1));
    reader.addKnot(DL_KnotData(5));
    reader.addVertex(DL_VertexData(3, 3, 3, 0));
    reader.finish();
    ASSERT_EQ(curves.size(), 2u);
    boost::shared_ptr<geom::BSplineCurve<3>> spline = boost::dynamic_pointer_cast<geom::BSplineCurve<3>>(curves[0]);
    ASSERT_TRUE(spline);
    // Still the value the spline began with, not the (7, 7, 7) that arrived after the line.
    EXPECT_TRUE(near(spline->getControlPoint(0), PointNd<3>(0, 0, 0)));
    EXPECT_EQ(spline->getKnot(0), 0.0);
    EXPECT_TRUE(isLine(curves[1], PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0)));

    // Curves already in the list stay as they are.
    CurveList more = curves;
    DXFReader3d second(&more, false);
    ASSERT_TRUE(second.read(fixture("dxf_basic.dxf")));
    ASSERT_EQ(more.size(), 2 + readFile(fixture("dxf_basic.dxf")).size());
    // Compares the pointers, so the list must hold the very same objects and not just equal
    // curves.
    EXPECT_EQ(more[0], curves[0]);
    EXPECT_EQ(more[1], curves[1]);
}

TEST(DXFReader3d, OnlyModelSpaceWithBlockReferencesPlaced)
{
    // The block's line on its own layer, placed at the reference; then the
    // drawing's own line.
    CurveList c = readFile(fixture("dxf_block.dxf"), true);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0]->getParam<std::string>("Layer Name"), "Pegs");
    EXPECT_TRUE(isLine(c[0], PointNd<3>(5, 5, 0), PointNd<3>(5, 6, 0)));
    EXPECT_TRUE(isLine(c[1], PointNd<3>(0, 0, 0), PointNd<3>(2, 0, 0)));

    // Two blocks of seven lines, six references (mirrored, scaled, turned)
    // and eighteen lines, as ezdxf places them.
    c = readFile(scadFile("dxf/transform-insert.dxf"));
    // 6 references of 7 lines each and the 18 separate lines: 6 * 7 + 18 = 60.
    ASSERT_EQ(c.size(), 60u);
    Extent const e = extent(c);
    EXPECT_NEAR(e.lo[0], -10, 1e-9);
    EXPECT_NEAR(e.hi[0], 67.0710678, 1e-6);
    EXPECT_NEAR(e.lo[1], -14, 1e-9);
    EXPECT_NEAR(e.hi[1], 14, 1e-9);
    EXPECT_NEAR(e.length, 280, 1e-6);

    // Written by ezdxf (make_dxf_inserts.py): a block of a line, a bulged
    // polyline, an arc and a circle placed moved, turned and scaled,
    // mirrored; a block with its base point off the origin; a block inside a
    // rotated one; a block never referenced and a line in paper space, which
    // must give nothing. The numbers are ezdxf's own, whose Bezier form of
    // bulges is off by up to 1e-3.
    struct Layer {
        const char* name;
        std::size_t curves;
        double x0, y0, x1, y1, length;
    };
    // Turned is the same block as Moved at scale 2: the box grows from 30 to 60 a side and the
    // length from 121.6858 to 243.3716. Mirrored keeps the length of Moved, since a reflection
    // changes no distance.
    Layer const expected[] = {
        {"Moved", 5, 40.000000, 50.000000, 70.000000, 80.000000, 121.6858},
        {"Turned", 5, 40.000000, -20.000000, 100.000000, 40.000000, 243.3716},
        {"Mirrored", 5, -20.000000, -50.000000, 10.000000, -20.000000, 121.6858},
        {"Based", 1, 0.000000, 0.000000, 10.000000, 0.000000, 10.0000},
        {"Nested", 6, 192.500000, -2.500000, 208.660254, 16.161089, 65.8429},
        {"Plain", 1, 0.000000, 0.000000, 1.000000, 0.000000, 1.0000},
    };
    c = readFile(fixture("dxf_inserts.dxf"), true);
    std::map<std::string, CurveList> byLayer;
    for (CurvePtr const& curve : c)
        byLayer[curve->getParam<std::string>("Layer Name")].push_back(curve);
    // Counted ahead of the loop, where looking up a missing layer by name would add an empty
    // entry. A curve on any layer not listed would raise the count here.
    EXPECT_EQ(byLayer.size(), std::size(expected));
    for (Layer const& l : expected) {
        CurveList const& curves = byLayer[l.name];
        ASSERT_EQ(curves.size(), l.curves) << l.name;
        Extent const box = extent(curves);
        EXPECT_NEAR(box.lo[0], l.x0, 2e-3) << l.name;
        EXPECT_NEAR(box.lo[1], l.y0, 2e-3) << l.name;
        EXPECT_NEAR(box.hi[0], l.x1, 2e-3) << l.name;
        EXPECT_NEAR(box.hi[1], l.y1, 2e-3) << l.name;
        EXPECT_NEAR(box.length, l.length, 0.01) << l.name;
    }
    // Turned and scaled, arcs stay arcs of twice the radius.
    std::vector<double> radii;
    // Lines give an empty planeArc and are passed over, so 3 radii remain of the 5 curves. At
    // scale 2 they stand for 10, 10 and 3 in the block itself.
    for (CurvePtr const& curve : byLayer["Turned"])
        if (auto arc = planeArc(curve))
            radii.push_back(arc->getRadius());
    EXPECT_EQ(radii, (std::vector<double>{20, 20, 6}));
}

TEST(DXFReader3d, BlockReferenceForms)
{
    // A block "C" holding a unit circle around its base point, shared by the cases below. The text
    // ends in '|' so that the ENTITIES section can be appended directly.
    std::string const circle = "0 SECTION|2 BLOCKS|0 BLOCK|2 C|70 0|10 0|20 0|30 0|0 CIRCLE|8 0|10 0|20 0|40 1|0 ENDBLK|0 ENDSEC|";
    struct Case {
        const char* what;
        std::string insert;
        std::size_t curves;
        double x0, y0, x1, y1;
    };
    // Groups 41 to 43 are the scales, 70 and 71 the columns and rows, 44 and 45 their spacing. In
    // the array the centres lie at x = 0, 5, 10 and y = 0, 10, so the unit circles span -1 to 11
    // both ways. The unequal scale gives half axes of 2 and 1 around (10, 0), hence 8 to 12 and -1
    // to 1.
    Case const cases[] = {
        {"an unequal scale makes an ellipse of lines", "0 INSERT|2 C|10 10|20 0|41 2|42 1", 315, 8, -1, 12, 1},
        {"an array of 3 by 2", "0 INSERT|2 C|70 3|71 2|44 5|45 10", 6, -1, -1, 11, 11},
        {"a reference to no block", "0 INSERT|2 Nothing|10 1", 0, 0, 0, 0, 0},
        {"a scale of 0", "0 INSERT|2 C|41 0", 0, 0, 0, 0, 0},
        {"a z scale of 0 on a flat block", "0 INSERT|2 C|10 10|20 0|41 1|42 1|43 0", 1, 9, -1, 11, 1},
        {"in paper space", "0 INSERT|67 1|2 C", 0, 0, 0, 0, 0},
    };
    for (Case const& k : cases) {
        CurveList const c = readText(dxf(circle + "0 SECTION|2 ENTITIES|" + k.insert + "|0 ENDSEC|0 EOF"));
        ASSERT_EQ(c.size(), k.curves) << k.what;
        // Nothing to measure: the box of an empty list is still inside out.
        if (c.empty())
            continue;
        Extent const e = extent(c);
        EXPECT_NEAR(e.lo[0], k.x0, 1e-3) << k.what;
        EXPECT_NEAR(e.lo[1], k.y0, 1e-3) << k.what;
        EXPECT_NEAR(e.hi[0], k.x1, 1e-3) << k.what;
        EXPECT_NEAR(e.hi[1], k.y1, 1e-3) << k.what;
    }

    // A zero z scale lays a block that is not flat onto the reference's
    // plane.
    std::string const raised = "0 SECTION|2 BLOCKS|0 BLOCK|2 R|70 0|10 0|20 0|30 0|0 CIRCLE|8 0|10 0|20 0|30 4|40 1|"
                               "0 LINE|8 0|10 0|20 0|30 0|11 1|21 0|31 2|0 ENDBLK|0 ENDSEC|";
    CurveList const flattened =
        readText(dxf(raised + "0 SECTION|2 ENTITIES|0 INSERT|2 R|10 3|20 0|30 7|43 0|0 ENDSEC|0 EOF"));
    ASSERT_EQ(flattened.size(), 2u);
    Extent const e = extent(flattened);
    // The circle at height 4 and the line rising from 0 to 2 all land at 7, the height of the
    // insertion point, as the zero scale removes the block's own heights.
    EXPECT_NEAR(e.lo[2], 7, 1e-12);
    EXPECT_NEAR(e.hi[2], 7, 1e-12);
    // Only z is flattened. In x the circle still reaches from 3 - 1 to 3 + 1, and the line from 3
    // to 4 lies within that.
    EXPECT_NEAR(e.lo[0], 2, 1e-9);
    EXPECT_NEAR(e.hi[0], 4, 1e-9);
    EXPECT_TRUE(planeArc(flattened[0]));

    // A block that refers to itself is a damaged file: a clear error, and the
    // list keeps what it held.
    std::string const loop = "0 SECTION|2 BLOCKS|0 BLOCK|2 A|10 0|20 0|30 0|0 LINE|10 0|20 0|11 1|21 0|0 INSERT|2 A|"
                             "10 1|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|0 INSERT|2 A|0 ENDSEC|0 EOF";
    // Starts with one curve in the list, so that the size check after the error can tell an
    // untouched list from an emptied one and from one with part of the drawing added.
    CurveList curves = {geom::createLine<3>()};
    DXFReader3d reader(&curves, false);
    TempDxf file(dxf(loop));
    try {
        reader.read(file.path());
        ADD_FAILURE() << "no error";
    } catch (std::runtime_error const& e) {
        // The message has to give both the reason and the path of the drawing.
        EXPECT_NE(std::string(e.what()).find("refers to itself"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(file.path()), std::string::npos) << e.what();
    }
    EXPECT_EQ(curves.size(), 1u);
}

// An ELLIPSE as the file gives it: centre and major axis end in world
// coordinates, the ratio of the axes, the parameters and the extrusion.
struct Ellipse {
    PointNd<3> centre;
    geom::VecNd<3> major;
    double ratio, s0, s1;
    geom::VecNd<3> normal{0, 0, 1};

    // The angle drawn counter-clockwise from s0 to s1, above 0 and at most a full turn. From 5.5
    // to 1 the difference is -4.5, which becomes about 1.783 by adding 2 pi. Equal ends, or ends a
    // full turn apart up to rounding, mean the whole ellipse.
    double sweep() const
    {
        double s = std::fmod(s1 - s0, 2 * pi);
        if (s < 0)
            s += 2 * pi;
        return s < 1e-12 || 2 * pi - s < 1e-12 ? 2 * pi : s;
    }
    // The minor axis is the unit normal crossed with the major axis, times the ratio, so turning
    // the normal over reverses the sense. The major axis is taken to lie in the ellipse's plane.
    // The parameter need not lie within one turn, which callers use when they pass s0 plus the
    // sweep.
    PointNd<3> at(double s) const
    {
        geom::VecNd<3> const n = normal * (1 / normal.length());
        geom::VecNd<3> const minor = geom::cross(n, major) * ratio;
        return centre + major * std::cos(s) + minor * std::sin(s);
    }
    std::string groups() const
    {
        // 17 significant digits bring a double back unchanged, so the reader works on the same
        // ellipse that the curves are later compared with.
        char text[512];
        std::snprintf(text, sizeof text, "0 ELLIPSE|8 0|10 %.17g|20 %.17g|30 %.17g|11 %.17g|21 %.17g|31 %.17g|"
                      "210 %.17g|220 %.17g|230 %.17g|40 %.17g|41 %.17g|42 %.17g",
                      centre[0], centre[1], centre[2], major[0], major[1], major[2], normal[0], normal[1], normal[2],
                      ratio, s0, s1);
        return text;
    }
};

// Distance from x to the ellipse: the nearest of fine samples, refined.
double distanceToEllipse(Ellipse const& e, PointNd<3> const& x)
{
    // Samples the complete ellipse, not just the drawn part. A curve on the wrong part of it
    // therefore gets a distance near 0 here and has to be caught by its ends and its length.
    int const n = 2048;
    int best = 0;
    double bestDistance = 1e300;
    for (int i = 0; i < n; ++i) {
        double const d = geom::distance(e.at(2 * pi * i / n), x);
        if (d < bestDistance)
            bestDistance = d, best = i;
    }
    // Narrows the stretch between the neighbours of the best sample by thirds. Each step keeps 2/3
    // of it, so 100 steps leave a fraction of about 2.5e-18. With best = 0 the lower end is
    // negative, which is fine for a periodic parameter.
    double lo = 2 * pi * (best - 1) / n, hi = 2 * pi * (best + 1) / n;
    for (int k = 0; k < 100; ++k) {
        double const m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (geom::distance(e.at(m1), x) < geom::distance(e.at(m2), x))
            hi = m2;
        else
            lo = m1;
    }
    // The best sample stays a candidate, so refining cannot make the result worse than the
    // sampling.
    return std::min(bestDistance, geom::distance(e.at(0.5 * (lo + hi)), x));
}

geom::VecNd<3> unitTangent(CurvePtr const& c, double t)
{
    PointNd<3> p;
    // Room for the one derivative asked for below. It is scaled to length 1 because neighbouring
    // arcs run at different speeds per unit of parameter and only their directions are to be
    // compared; the derivative must not be zero.
    std::vector<geom::VecNd<3>> d(1);
    c->evaluate(t, p, 1, &d);
    return d[0] * (1 / d[0].length());
}

// The curves trace the ellipse from its first to its last parameter within
// the reader's tolerance, arcs only, each meeting the next tangentially.
::testing::AssertionResult tracesEllipse(CurveList const& c, Ellipse const& e)
{
    double const tol = DXFReader3d::ellipseTolerance;
    if (c.empty())
        return ::testing::AssertionFailure() << "no curves";
    // The ends are held to 1e-9, much the same as exact, while the points between are allowed the
    // reader's tolerance.
    if (!near(at(c.front(), c.front()->getParamRange().first), e.at(e.s0), 1e-9)
        || !near(at(c.back(), c.back()->getParamRange().second), e.at(e.s0 + e.sweep()), 1e-9))
        return ::testing::AssertionFailure() << "the ends are not the ellipse's";
    double length = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (!planeArc(c[i]))
            return ::testing::AssertionFailure() << "piece " << i << " is no arc";
        std::pair<double, double> const r = c[i]->getParamRange();
        if (i + 1 < c.size()) {
            std::pair<double, double> const next = c[i + 1]->getParamRange();
            if (!near(at(c[i], r.second), at(c[i + 1], next.first), 1e-9))
                return ::testing::AssertionFailure() << "a gap after piece " << i;
            // For small angles the difference of two unit vectors has the length of the angle
            // between them, so this allows a kink of about 1e-6 radians.
            if ((unitTangent(c[i], r.second) - unitTangent(c[i + 1], next.first)).length() > 1e-6)
                return ::testing::AssertionFailure() << "a corner after piece " << i;
        }
        PointNd<3> prev = at(c[i], r.first);
        for (int k = 1; k <= 256; ++k) {
            PointNd<3> const p = at(c[i], r.first + (r.second - r.first) * k / 256);
            // Of the 256 steps every 16th is checked against the ellipse, 16 points a piece,
            // because one distance costs over 2000 evaluations. All steps count towards the
            // length.
            double const d = k % 16 ? 0 : distanceToEllipse(e, p);
            if (d > tol)
                return ::testing::AssertionFailure() << "piece " << i << " strays " << d << " from the ellipse";
            length += geom::distance(prev, p);
            prev = p;
        }
    }
    // The same way round as the ellipse, not the rest of it.
    double expected = 0;
    for (int k = 1; k <= 20000; ++k)
        expected += geom::distance(e.at(e.s0 + e.sweep() * (k - 1) / 20000), e.at(e.s0 + e.sweep() * k / 20000));
    // The bound is relative, so it serves the small and the large ellipses alike; it leaves room
    // for the chords on both sides and for the arcs' deviation.
    if (std::fabs(length - expected) > 1e-3 * expected)
        return ::testing::AssertionFailure() << "length " << length << " where the ellipse has " << expected;
    return ::testing::AssertionSuccess();
}

TEST(DXFReader3d, EllipsesBecomeTangentArcsWithinTheTolerance)
{
    struct Case {
        const char* what;
        Ellipse e;
        std::size_t most;  // arcs at most: no needless pieces
    };
    // Between them the cases cover a parameter range that wraps past 2 pi (5.5 to 1), a reversed
    // and a slanted extrusion, a very flat ellipse and equal end parameters. The bound on the
    // pieces matters as well: a reader that cut the ellipse far too finely would pass the tracing
    // check.
    Case const cases[] = {
        {"a whole ellipse", {PointNd<3>(5, -3, 0), geom::VecNd<3>(20, 0, 0), 0.5, 0, 2 * pi}, 90},
        {"turned, through the start of its parameter", {PointNd<3>(0, 0, 2), geom::VecNd<3>(6, 8, 0), 0.3, 5.5, 1},
         32},
        {"mirrored by its extrusion", {PointNd<3>(1, 1, 0), geom::VecNd<3>(10, 0, 0), 0.4, 0, pi / 2, {0, 0, -1}},
         30},
        {"in a tilted plane", {PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 30, 0), 0.6, 1, 4, {1, 0, 1}}, 45},
        {"long and thin", {PointNd<3>(0, 0, 0), geom::VecNd<3>(500, 0, 0), 0.02, 0, 2 * pi}, 220},
        {"equal ends draw it whole", {PointNd<3>(0, 0, 0), geom::VecNd<3>(3, 0, 0), 0.7, 2, 2}, 40},
    };
    for (Case const& k : cases) {
        CurveList const c = readText(entities(k.e.groups()));
        EXPECT_TRUE(tracesEllipse(c, k.e)) << k.what;
        EXPECT_LE(c.size(), k.most) << k.what;
    }
    // The extrusion turns the minor axis over: a quarter from +x ends at -y.
    CurveList const mirrored = readText(entities(cases[2].e.groups()));
    ASSERT_FALSE(mirrored.empty());
    // The normal (0, 0, -1) crossed with (10, 0, 0) is (0, -10, 0), times 0.4 gives a minor axis
    // of (0, -4, 0). From the centre (1, 1, 0) the quarter therefore ends at (1, -3, 0).
    EXPECT_TRUE(near(at(mirrored.back(), mirrored.back()->getParamRange().second), PointNd<3>(1, -3, 0)));

    // Axes of one length: one arc, the circle itself.
    Ellipse const round{PointNd<3>(2, 2, 0), geom::VecNd<3>(0, 4, 0), 1, 0, pi};
    CurveList const circle = readText(entities(round.groups()));
    ASSERT_EQ(circle.size(), 1u);
    ASSERT_TRUE(planeArc(circle[0]));
    // The radius is the length of the major axis, exactly, as no fitting is involved.
    EXPECT_EQ(planeArc(circle[0])->getRadius(), 4);
    EXPECT_TRUE(tracesEllipse(circle, round));

    // An ellipse of no size or along its own normal draws nothing; what
    // follows is still read.
    for (std::string const bad : {"0 ELLIPSE|10 1|20 1|11 0|21 0|40 0.5", "0 ELLIPSE|10 1|20 1|11 2|21 0|40 0",
                                  "0 ELLIPSE|11 0|21 0|31 5|40 0.5"}) {
        CurveList const c = readText(entities(bad + "|0 LINE|10 0|20 0|11 1|21 0"));
        // One curve, the line: the three ellipses have a zero major axis, a ratio of 0 and a major
        // axis parallel to the default normal +z, and leave no curve behind.
        ASSERT_EQ(c.size(), 1u) << bad;
        EXPECT_TRUE(isLine(c[0], PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0))) << bad;
    }
}

// Each ELLIPSE of OpenSCAD's drawings, read alone, traces its ellipse; read
// whole, a drawing gives just those arcs and its lines.
TEST(DXFReader3d, RealDrawingsWithEllipses)
{
    for (const char* name : {"dxf/ellipse.dxf", "dxf/ellipse-arc.dxf", "dxf/ellipse-rot.dxf", "dxf/ellipse-arc-rot.dxf",
                             "dxf/ellipse-reverse.dxf"}) {
        std::ifstream in(scadFile(name));
        std::vector<std::pair<int, std::string>> groups;
        // A DXF text is a sequence of line pairs, the group code and then its value. This small
        // parser is separate from the reader under test, so the expected ellipses do not come from
        // the code being checked.
        for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
            // getline takes off the line feed alone; with CR LF line ends the names below would
            // otherwise not compare equal.
            if (!value.empty() && value.back() == '\r')
                value.pop_back();
            std::size_t const start = value.find_first_not_of(' ');
            groups.emplace_back(std::stoi(code), start == std::string::npos ? std::string() : value.substr(start));
        }
        std::size_t arcs = 0, lines = 0, ellipses = 0;
        bool inEntities = false;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            // The group 2 right after a SECTION mark names the section. Entities outside ENTITIES,
            // such as those in blocks, are not counted.
            if (groups[i].first == 2 && i > 0 && groups[i - 1].second == "SECTION")
                inEntities = groups[i].second == "ENTITIES";
            if (!inEntities || groups[i].first != 0)
                continue;
            lines += groups[i].second == "LINE";
            if (groups[i].second != "ELLIPSE")
                continue;
            // Starts with the values that hold when a group is absent: ratio 1, the full parameter
            // range and, from the struct, the normal +z.
            Ellipse e{PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 0), 1, 0, 2 * pi};
            // An entity runs up to the next group code 0, which begins the following one.
            for (std::size_t j = i + 1; j < groups.size() && groups[j].first != 0; ++j) {
                double const v = std::atof(groups[j].second.c_str());
                int const g = groups[j].first;
                // The tens digit picks the coordinate: codes 10, 20, 30 and 11, 21, 31 give the
                // indices 0, 1, 2 by whole-number division, and 210, 220, 230 do so after 210 is
                // taken off.
                if (g >= 10 && g <= 30 && g % 10 == 0)
                    e.centre[g / 10 - 1] = v;
                else if (g >= 11 && g <= 31 && g % 10 == 1)
                    e.major[g / 10 - 1] = v;
                else if (g == 40)
                    e.ratio = v;
                else if (g == 41)
                    e.s0 = v;
                else if (g == 42)
                    e.s1 = v;
                else if (g >= 210 && g <= 230 && g % 10 == 0)
                    e.normal[(g - 210) / 10] = v;
            }
            CurveList const c = readText(entities(e.groups()));
            EXPECT_TRUE(tracesEllipse(c, e)) << name << " ellipse " << ellipses;
            arcs += c.size();
            ++ellipses;
        }
        // Without this a drawing in which the parser found no ellipse would pass with nothing
        // checked.
        EXPECT_GT(ellipses, 0u) << name;
        CurveList const whole = readFile(scadFile(name));
        // An ellipse has to give as many arcs inside the drawing as alone, and a line has to stay
        // one curve.
        EXPECT_EQ(whole.size(), arcs + lines) << name;
    }
}

TEST(DXFReader3d, PolylineWithoutItsEnd)
{
    // The line after it, or the end of the file, completes it.
    std::string const polyline = "0 POLYLINE|66 1|70 0|0 VERTEX|10 0|20 0|0 VERTEX|10 1|20 0|0 VERTEX|10 1|20 1";
    CurveList c = readText(entities(polyline + "|0 LINE|10 5|20 5|11 6|21 6"));
    // Three vertices of an open polyline give 2 lines, and the separate line makes 3. That its end
    // points come out right shows that it did not take over anything from the unfinished polyline.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_TRUE(isLine(c[1], PointNd<3>(1, 0, 0), PointNd<3>(1, 1, 0)));
    EXPECT_TRUE(isLine(c[2], PointNd<3>(5, 5, 0), PointNd<3>(6, 6, 0)));
    EXPECT_EQ(readText(entities(polyline)).size(), 2u);

    // A vertex with no polyline open leaves the line before it alone.
    c = readText(entities("0 LINE|10 5|20 5|11 6|21 6|0 VERTEX|10 9|20 9"));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(isLine(c[0], PointNd<3>(5, 5, 0), PointNd<3>(6, 6, 0)));
}

TEST(DXFReader3d, ArcAnglesBeyondOneTurnGiveTheArcTheyDraw)
{
    CurveList const c = readText(entities("0 ARC|10 0|20 0|40 1|50 -90|51 450|0 ARC|10 0|20 0|40 1|50 0|51 360"));
    ASSERT_EQ(c.size(), 2u);
    // From -90 to 450 degrees is 540; less one full turn that leaves 180, from -90 to 90 degrees,
    // whose middle lies on +x. A difference of exactly 360 must not be reduced to 0 in the same
    // way.
    EXPECT_NEAR(sweep(planeArc(c[0])), pi, 1e-12);
    EXPECT_TRUE(near(at(c[0], 0.5), PointNd<3>(1, 0, 0)));
    // 0 to 360 stays a full circle.
    EXPECT_NEAR(sweep(planeArc(c[1])), 2 * pi, 1e-12);
}

TEST(DXFReader3d, DamagedCountsAreBoundedByTheData)
{
    struct Case {
        const char* what;
        std::string groups;
        std::size_t curves;
    };
    // The curves expected follow from the smaller of the stated count and the data. 2000000000
    // stated with two vertices present gives one line, while 2 stated with three present drops the
    // third and gives one line too.
    Case const cases[] = {
        // dxflib would size its buffers from these counts.
        {"huge vertex count", "0 LWPOLYLINE|90 2000000000|70 0|10 0|20 0|10 1|20 0", 1},
        {"large vertex count", "0 LWPOLYLINE|90 500000000|70 0|10 0|20 0|10 1|20 0|10 1|20 1", 2},
        {"negative vertex count", "0 LWPOLYLINE|90 -7|70 0|10 0|20 0|10 1|20 0", 0},
        {"count beyond int", "0 LWPOLYLINE|90 99999999999999999999|70 0|10 0|20 0|10 1|20 0", 1},
        {"no vertex count", "0 LWPOLYLINE|70 0|10 0|20 0|10 1|20 0", 1},
        {"fewer vertices stated", "0 LWPOLYLINE|90 2|70 0|10 0|20 0|10 1|20 0|10 1|20 1", 1},
        // A bulge ahead of every vertex would be written before the buffer.
        {"bulge before the vertices", "0 LWPOLYLINE|90 0|70 0|42 1.0|40 2|10 0|20 0|42 1", 0},
        {"huge spline counts",
         "0 SPLINE|71 1|72 1000000000|73 1000000000|74 1000000000|40 0|40 0|40 1|40 1|10 0|20 0|10 2|20 0", 1},
        {"spline of too high a degree", "0 SPLINE|71 100000|72 4|73 2|40 0|40 0|40 1|40 1|10 0|20 0|10 2|20 0", 0},
        {"spline of negative degree", "0 SPLINE|71 -3|72 4|73 2|40 0|40 0|40 1|40 1|10 0|20 0|10 2|20 0", 0},
        {"huge leader count", "0 LEADER|76 1000000000|10 0|20 0|10 1|20 1", 0},
    };
    for (Case const& c : cases) {
        CurveList curves;
        // A line follows each damaged entity. Finding it last and intact shows that the reader
        // recovered and went on with the right groups, and it accounts for the + 1 in the count.
        EXPECT_NO_THROW(curves = readText(entities(c.groups + "|0 LINE|10 7|20 7|11 8|21 8"))) << c.what;
        ASSERT_EQ(curves.size(), c.curves + 1) << c.what;
        EXPECT_TRUE(isLine(curves.back(), PointNd<3>(7, 7, 0), PointNd<3>(8, 8, 0))) << c.what;
    }

    // A huge count kept from an earlier polyline does not leak into the next.
    CurveList const c = readText(entities("0 LWPOLYLINE|90 3|10 0|20 0|10 1|20 0|10 1|20 1|0 LWPOLYLINE|90 0"));
    // Both lines come from the first polyline; the second states no vertices and adds nothing.
    EXPECT_EQ(c.size(), 2u);
}

TEST(DXFReader3d, DamagedFilesGiveAClearErrorAndNoCurves)
{
    // Two lines, so that the cut files still hold a complete entity or part of one before the
    // damage. Curves read up to that point must not reach the caller.
    std::string const whole = entities("0 LINE|10 0|20 0|11 1|21 0|0 LINE|10 1|20 0|11 1|21 1");
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    Case const cases[] = {
        {"cut inside an entity", whole.substr(0, whole.find("1\n21")), "truncated"},
        {"cut between code and value", whole.substr(0, whole.rfind("21\n") + 3), "truncated"},
        {"empty", "", "truncated"},
        {"not DXF", "Hello\nworld\n", "line 1 should hold a group code"},
        {"a group code that is no number", dxf("0 SECTION|2 ENTITIES|0 LINE|ten 0|0 EOF"), "line 7"},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\x00\x01", 24), "binary DXF"},
    };
    for (Case const& c : cases) {
        CurveList curves = {geom::createLine<3>()};
        DXFReader3d reader(&curves, false);
        TempDxf file(c.text);
        try {
            reader.read(file.path());
            ADD_FAILURE() << c.what << ": no error";
        } catch (std::runtime_error const& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(file.path()), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_EQ(curves.size(), 1u) << c.what;
    }

    // A file that cannot be opened is reported as before, without an error.
    CurveList curves;
    DXFReader3d reader(&curves, false);
    EXPECT_FALSE(reader.read(fixture("no-such-file.dxf")));
    // A directory, which can be opened on some systems but not read as a file, must also end in
    // false.
    EXPECT_FALSE(reader.read(std::string(CORVANE_SOURCE_DIR)));
    EXPECT_TRUE(curves.empty());
}

TEST(DXFReader3d, UnusualButReadableText)
{
    std::string const body = "0 LINE|10 0|20 0|11 1.5|21 0";
    struct Case {
        const char* what;
        std::string text;
    };
    // The same drawing with other line ends: crlf gets a carriage return ahead of each line feed,
    // cr has it in place of the line feed.
    std::string crlf, cr;
    for (char ch : entities(body)) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
        cr += ch == '\n' ? '\r' : ch;
    }
    // Group 999 is a comment in DXF, so neither its length nor its text may affect the line that
    // follows.
    Case const cases[] = {
        {"CR LF line ends", crlf},
        {"CR line ends", cr},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF" + entities(body)},
        {"no EOF after the last section", dxf("0 SECTION|2 ENTITIES|" + body + "|0 ENDSEC")},
        {"blank lines after EOF", entities(body) + "\n\n  \n"},
        {"an over-long comment", dxf("999 " + std::string(5000, 'x')) + entities(body)},
        {"a bare dxflib stamp", dxf("999 dxflib") + entities(body)},
    };
    for (Case const& c : cases) {
        CurveList curves;
        EXPECT_NO_THROW(curves = readText(c.text)) << c.what;
        ASSERT_EQ(curves.size(), 1u) << c.what;
        // The 1.5 checks that the number was read in full and with nothing of the line end left in
        // it.
        EXPECT_TRUE(isLine(curves[0], PointNd<3>(0, 0, 0), PointNd<3>(1.5, 0, 0))) << c.what;
    }
}

namespace {

// Number punctuation with ',' for decimals and '.' between groups of three digits, so 1234.5 would
// be printed as 1.234,5. A reader that followed the global locale would misread the "1.5" of a
// drawing.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(DXFReader3d, NumbersAreReadTheSameInAnyLocale)
{
    // The locale takes over the facet made with new and deletes it when the last copy goes.
    std::locale const comma(std::locale::classic(), new CommaDecimals);
    std::locale const previous = std::locale::global(comma);
    CurveList c;
    // Wrapped so that an exception is recorded and the old locale is still put back below;
    // otherwise the comma would stay in force for the tests that run afterwards.
    EXPECT_NO_THROW(c = readFile(fixture("dxf_basic.dxf")));
    // Asked before the old locale returns: the reader must leave the global locale as it found it,
    // even if it switches it while reading.
    bool const restored = std::has_facet<CommaDecimals>(std::locale());
    std::locale::global(previous);
    EXPECT_TRUE(restored);
    ASSERT_EQ(c.size(), readFile(fixture("dxf_basic.dxf")).size());
    EXPECT_TRUE(isLine(c[0], PointNd<3>(1, 2, 3), PointNd<3>(4, 5, 6)));
    EXPECT_EQ(planeArc(c[3])->getRadius(), 1.5);

    // dxflib takes a decimal comma in the file for a point.
    CurveList const square = readFile(scadFile("dxf/nothing-decimal-comma-separated.dxf"));
    ASSERT_EQ(square.size(), 4u);
    // Had the comma ended the number, the coordinates 0.1 and 2.5 would have come out as whole
    // numbers.
    EXPECT_TRUE(isLine(square[0], PointNd<3>(0.1, 0.1, 0), PointNd<3>(2.5, 0, 0)));
}

TEST(DXFReader3d, RealDrawings)
{
    CurveList c = readFile(scadFile("dxf/circle.dxf"));
    ASSERT_EQ(c.size(), 1u);
    ASSERT_TRUE(planeArc(c[0]));
    EXPECT_EQ(planeArc(c[0])->getRadius(), 100);
    EXPECT_NEAR(sweep(planeArc(c[0])), 2 * pi, 1e-12);

    c = readFile(scadFile("dxf/arc.dxf"));
    ASSERT_EQ(c.size(), 3u);
    // The arc ends on +y, which settles its direction as well as its radius.
    EXPECT_TRUE(near(at(c[0], 1), PointNd<3>(0, 100, 0)));
    EXPECT_TRUE(isLine(c[2], PointNd<3>(0, 0, 0), PointNd<3>(100, 0, 0)));

    // A closed triangle gets its third side.
    c = readFile(scadFile("dxf/lwpolyline-closed.dxf"));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_TRUE(isLine(c[0], PointNd<3>(50, 50, 0), PointNd<3>(0, 0, 0)));
    // The last line returns to the start of the first, so the closing side runs from the last
    // vertex to the first one.
    EXPECT_TRUE(isLine(c[2], PointNd<3>(0, 50, 0), PointNd<3>(50, 50, 0)));

    c = readFile(scadFile("dxf/lwpolyline.dxf"));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_TRUE(isLine(c[0], PointNd<3>(0, 0, 0), PointNd<3>(0, 50, 0)));
    EXPECT_TRUE(isLine(c[1], PointNd<3>(0, 50, 0), PointNd<3>(50, 50, 0)));

    // Dimensions are not geometry.
    EXPECT_EQ(readFile(scadFile("scad/misc/dim-all.dxf")).size(), 1u);
}

// LibreCAD writes a z scale of 0 on every reference of a flat drawing.
TEST(DXFReader3d, LibreCadPartLibraryKeepsItsReferences)
{
    std::string const path = "/usr/share/librecad/library/plan/architect/Complete-Lib-E.dxf";
    // Skipped, not failed, when the library is absent, in contrast to the drawings scadFile looks
    // up.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed (librecad-data)";
    CurveList const c = readFile(path);
    // If a z scale of 0 made the reader drop a reference, few curves would be left of a library
    // built from references. The height check then confirms that the flattened curves lie in z =
    // 0.
    EXPECT_GT(c.size(), 100u);
    Extent const e = extent(c);
    EXPECT_NEAR(e.lo[2], 0, 1e-9);
    EXPECT_NEAR(e.hi[2], 0, 1e-9);
}

// A broad check over many drawings: nothing is known here about the right shapes, so it asks just
// that reading raises no error and that start, middle and end of each curve are finite.
TEST(DXFReader3d, EveryShippedDrawingReadsIntoFiniteCurves)
{
    std::string const dir = scadFile("dxf");
    int files = 0;
    for (auto const& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".dxf")
            continue;
        ++files;
        CurveList c;
        EXPECT_NO_THROW(c = readFile(entry.path().string(), true)) << entry.path();
        for (CurvePtr const& curve : c) {
            for (double t : {0.0, 0.5, 1.0}) {
                PointNd<3> const p = at(curve, t);
                EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << entry.path();
            }
        }
    }
    // Keeps the test from passing on an empty or nearly empty directory, where the loop would
    // check little or nothing.
    EXPECT_GE(files, 30);
}
