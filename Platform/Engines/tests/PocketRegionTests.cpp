#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/PocketRegion.h"
#include "Platform/Engines/RemovalSim.h"

#include "PocketFixtures.h"

#include <gtest/gtest.h>

using namespace engine2d;
using namespace engine2d::fixtures;

namespace {
double regionArea(std::vector<BoundaryLoop> const& loops, int* code = nullptr)
{
    IntScale scale = chooseScale(loops, 1e-4);
    PocketRegion r;
    int c = buildPocketRegion(loops, scale, &r);
    if (code)
        *code = c;
    return c == kOk ? scale.areaToReal(totalArea(r.region)) : 0.0;
}
}  // namespace

TEST(PocketRegion, EvenOddRulesForPartAndMaterialLoops)
{
    struct Row {
        char const* name;
        std::vector<BoundaryLoop> loops;
        double area;
    };
    std::vector<Row> rows = {
        {"pocket", {rect(0, 0, 10, 6)}, 60},
        {"pocket with island", {rect(0, 0, 10, 6), rect(4, 2, 6, 4)}, 56},
        {"pocket in an island", {rect(0, 0, 10, 6), rect(4, 2, 6, 4), rect(4.5, 2.5, 5.5, 3.5)}, 57},
        {"clockwise loops count the same", {rect(0, 0, 10, 6), [] { BoundaryLoop l = rect(4, 2, 6, 4);
                                                std::reverse(l.points.begin(), l.points.end()); return l; }()}, 56},
        {"closing point repeated", {[] { BoundaryLoop l = rect(0, 0, 10, 6); l.points.push_back(l.points[0]);
                                       return l; }()}, 60},
        {"facing around a boss", {rect(0, 0, 10, 6, kMaterialLoop), rect(4, 2, 6, 4)}, 56},
        {"part loop reaching out of the stock", {rect(0, 0, 10, 6, kMaterialLoop), rect(8, 2, 12, 4)}, 56},
        {"two material loops even-odd", {rect(0, 0, 10, 6, kMaterialLoop), rect(1, 1, 3, 3, kMaterialLoop)}, 56},
    };
    for (Row const& r : rows)
        EXPECT_NEAR(r.area, regionArea(r.loops), 1e-6) << r.name;
}

TEST(PocketRegion, ToolCentreAreaIsInsetByRadiusAndStock)
{
    std::vector<BoundaryLoop> loops = {rect(0, 0, 10, 6)};
    IntScale scale = chooseScale(loops, 1e-4);
    PocketRegion r;
    ASSERT_EQ(kOk, buildPocketRegion(loops, scale, &r));
    IPaths c = toolCentreArea(r, scale.toIntLength(1.0 + 0.5), 0, 10);
    EXPECT_NEAR(7.0 * 3.0, scale.areaToReal(totalArea(c)), 1e-6);
    // The reachable area of a square pocket misses the corners the tool cannot reach.
    IPaths reach = reachableArea(r, c, scale.toIntLength(1.0), 10);
    double corners = 4 * (1.0 - 3.141592653589793 / 4);
    EXPECT_NEAR(9.0 * 5.0 - corners + 9 * 0.5 + 5 * 0.5 - 9 * 0.5 - 5 * 0.5, scale.areaToReal(totalArea(reach)), 1e-3);
}

TEST(PocketParams, NamesAreReadTolerantly)
{
    util::Parameterized p;
    p.setParam("Tool Diameter", 1);            // an integer where a real is expected
    p.setParam("Side-mill Stepover", std::string("0.2"));
    p.setParam("Plunge Type", 1);
    p.setParam("Toolpath CCW", 0);
    p.setParam("Depth of Cut", std::string("not a number"));
    PocketParams r = readPocketParams(p);
    EXPECT_EQ(1.0, r.toolDiameter);
    EXPECT_EQ(0.2, r.stepover);
    EXPECT_EQ(PlungeType::Ramp, r.plungeType);
    EXPECT_FALSE(r.ccw);
    EXPECT_EQ(0.0, r.depthOfCut);            // the default
    EXPECT_EQ(3.0, r.rampAngleDeg);          // missing: the default
    EXPECT_EQ(0.225, r.smoothingRadius);
    EXPECT_EQ(0.2, r.effectiveStepover());
    r.stepover = 0.9;                         // beyond the radius
    EXPECT_EQ(0.95 * 0.5, r.effectiveStepover());
}

// Smoothing the centre area may round it but never lose a place the tool
// fits. An opening that splits one part at a neck and drops another small
// part whole keeps the count of parts: it is refused all the same.
TEST(PocketRegion, SmoothingKeepsEveryPartOfTheCentreArea)
{
    typedef geom::PointNd<2> Pt2;
    IntScale scale(1.0 / 1024);
    auto box = [&](double x0, double y0, double x1, double y1) {
        return IPath{scale.toInt(Pt2(x0, y0)), scale.toInt(Pt2(x1, y0)), scale.toInt(Pt2(x1, y1)),
                     scale.toInt(Pt2(x0, y1))};
    };
    // Two squares joined by a neck 0.2 wide, and a piece 0.6 wide apart:
    // what the opening drops is well under the area it may take.
    IPaths centre = clipPolygons(IPaths{box(0, 0, 10, 10), box(12, 0, 22, 10)}, IPaths{box(9.9, 4.9, 12.1, 5.1)},
                                 ClipperLib::ctUnion);
    centre.push_back(box(30, 0, 30.6, 0.6));
    double const arcTol = 4;
    for (double radius : {0.5, 0.9}) {
        SCOPED_TRACE(radius);
        double used = -1;
        IPaths smooth = smoothCentreArea(centre, scale.toIntLength(radius), arcTol, &used);
        std::vector<IPaths> pieces = splitComponents(smooth);
        ASSERT_EQ(2u, pieces.size());
        EXPECT_TRUE(pointInPolygons(scale.toInt(Pt2(30.3, 0.3)), smooth));
        EXPECT_TRUE(pointInPolygons(scale.toInt(Pt2(11, 5)), smooth));
        EXPECT_LT(used * scale.resolution(), 0.3);
    }
    // Where every part keeps one piece, the radius is used as it stands.
    double used = -1;
    smoothCentreArea(IPaths{box(0, 0, 4, 4), box(8, 0, 12, 4)}, scale.toIntLength(0.5), arcTol, &used);
    EXPECT_NEAR(0.5, used * scale.resolution(), 1e-9);
}
