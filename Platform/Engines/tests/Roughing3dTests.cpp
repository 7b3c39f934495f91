// The 3-axis job: z-level roughing of a part mesh in a stock mesh.
#include "Exchange/CorvaneEngines.h"
#include "Exchange/StlReader.h"

#include "Common/Util/ParamNames.h"
#include "Platform/Engines/Corvane3dJob.h"
#include "Platform/Engines/HeightField.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/MeshSlicer.h"
#include "Platform/Engines/RemovalSim.h"
#include "Platform/Engines/tests/MeshFixtures.h"

#include <boost/archive/xml_oarchive.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace engine3d;
using namespace engine3d::fixtures;
using engine2d::IPath;
namespace names = util::paramNames;

namespace {

const double kR = 5, kXy = 0.5, kZs = 0.5;

util::Parameterized mmParams()
{
    util::Parameterized p;
    p.setParam(names::ToolDiameter, 2 * kR);
    p.setParam(names::SideMillStepover, 3.0);
    p.setParam(names::DepthOfCut, 5.0);
    p.setParam(names::SlotDepthOfCut, 5.0);
    p.setParam(names::XYStockToLeave, kXy);
    p.setParam(names::ZStockToLeave, kZs);
    p.setParam(names::CutTolerance, 0.01);
    p.setParam(names::SmoothingRadius, 1.0);
    p.setParam(names::RapidPlaneZ, 30.0);
    p.setParam(names::PlungeClearance, 1.0);
    p.setParam(names::RepositionClearance, 1.0);
    p.setParam(names::RampAngle, 3.0);
    p.setParam(names::Feedrate, 1000.0);
    p.setParam(names::HighFeedrate, 5000.0);
    p.setParam(names::RampFeedrate, 500.0);
    p.setParam(names::SlotFeedrate, 500.0);
    return p;
}

// A named part with the plan test of its shadow.
struct PartCase {
    std::string name;
    Mesh part;
    double top;  // the part's highest point
    std::function<bool(double, double, double, double)> inShadow;
    // The equal steps and one at each flat's stock to leave that a step
    // lies within (the cap's top; the pillar's top, hidden under the cap).
    std::size_t levels;
};

std::vector<PartCase> partCases()
{
    std::vector<PartCase> cases;
    cases.push_back({"box 40x40x20", box(-20, -20, 0, 20, 20, 20), 20,
                     [](double x, double y, double z, double grow) {
                         return z < 20 && boxDistance(x, y, -20, -20, 20, 20) <= grow;
                     },
                     6});
    // A pillar under a wider cap: everything under the cap is an overhang.
    Mesh t = box(-5, -5, 0, 5, 5, 15);
    addBox(t.get(), -15, -15, 15, 15, 15, 20);
    cases.push_back({"overhanging cap", t, 20, [](double x, double y, double z, double grow) {
                         return (z < 20 && boxDistance(x, y, -15, -15, 15, 15) <= grow) ||
                                (z < 15 && boxDistance(x, y, -5, -5, 5, 5) <= grow);
                     },
                     7});
    return cases;
}

Roughing3dResult rough(Mesh const& part, util::Parameterized const& params, Mesh stock = Mesh())
{
    Roughing3dInput in;
    in.part = part;
    in.stock = stock ? stock : box(-30, -30, 0, 30, 30, 25);
    in.params = params;
    return generateRoughing3d(in, engine2d::JobControl());
}

}  // namespace

TEST(Roughing3dLevels, CountsAsTheParametersGive)
{
    struct Row {
        double doc, finalStep;
        std::vector<double> extra;
        std::vector<double> levels;
    } rows[] = {
        {5, 5, {}, {20.1, 15.2, 10.3, 5.4, 0.5}},
        {0, 0, {}, {0.5}},
        {5, 2, {}, {20.5, 16, 11.5, 7, 2.5, 0.5}},  // equal steps down to the final step
        {5, 7, {}, {20.1, 15.2, 10.3, 5.4, 0.5}},       // a final step above the depth of cut is ignored
        {5, 5, {20.5, 15.2, 30, 0.2}, {20.5, 20.1, 15.2, 10.3, 5.4, 0.5}},  // flats inside the range only
    };
    for (Row const& row : rows) {
        std::vector<double> got = roughingLevels(25, 0.5, row.doc, row.finalStep, row.extra, 0.01);
        ASSERT_EQ(got.size(), row.levels.size()) << row.doc << " " << row.finalStep;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], row.levels[i], 1e-9);
    }
}

// A flat keeps the levels from just below it up to its stock to leave off
// its area: such a level gets a level of its own at the flat's stock to leave.
TEST(Roughing3dLevels, FlatsWithinTheStockToLeaveOfALevelGetTheirOwn)
{
    std::vector<double> const levels{20.1, 15.2, 10.3, 5.4, 0.5};
    struct Row {
        char const* what;
        std::vector<double> flats;
        double zs;
        std::vector<double> levels;
    } const rows[] = {
        {"a level 0.04 above a flat, zs 0.5", {10.26}, 0.5, {20.1, 15.2, 10.76, 10.3, 5.4, 0.5}},
        {"a level within tol below the flat's height moves up", {9.805}, 0.5, {20.1, 15.2, 10.305, 5.4, 0.5}},
        {"a level at the flat's height", {9.8}, 0.5, levels},
        {"a level within tol above the flat's height", {9.795}, 0.5, levels},
        {"no level near the flat", {12}, 0.5, levels},
        {"a level a hair below the flat, no stock to leave", {10.305}, 0, {20.1, 15.2, 10.305, 5.4, 0.5}},
        {"the flat's height above the first level", {20}, 0.5, {20.5, 20.1, 15.2, 10.3, 5.4, 0.5}},
        {"the flat's height outside the material", {0, 24.5}, 0.5, levels},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<double> got = levelsOverFlats(levels, 25, row.flats, row.zs, 0.01);
        ASSERT_EQ(got.size(), row.levels.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], row.levels[i], 1e-9);
    }
}

// Values that would make the job plan without end or beyond its memory: the
// job fails at once, its message naming the count and what to change.
TEST(Roughing3dBounds, CountsBeyondTheBoundsAreRefusedNamingTheSetting)
{
    Mesh const part = box(-20, -20, 0, 20, 20, 20);
    struct Case {
        char const* what;
        std::string name;
        double value;
        Mesh stock;
        std::vector<char const*> said;
    } const cases[] = {
        {"a tiny depth of cut", names::DepthOfCut, 1e-12, Mesh(),
         {"levels", "from z = 0.5 to z = 25", "Depth of Cut"}},
        {"a tiny tolerance", names::CutTolerance, 1e-300, Mesh(), {"grid steps", "Cut Tolerance"}},
        {"a tiny stepover", names::SideMillStepover, 1e-300, Mesh(), {"tool steps", "Side-mill Stepover"}},
        {"a stock up to z 1e20", names::DepthOfCut, 5.0, box(-30, -30, 0, 30, 30, 1e20),
         {"from z = 0 to z = 1e+20", "Cut Tolerance"}},
        {"a stock up to z 1e9", names::DepthOfCut, 5.0, box(-30, -30, 0, 30, 30, 1e9), {"to z = 1e+09"}},
        {"a stock 1e300 wide", names::DepthOfCut, 5.0, box(-30, -30, 0, 1e300, 30, 25), {"grid steps"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        util::Parameterized p = mmParams();
        p.setParam(c.name, c.value);
        try {
            rough(part, p, c.stock);
            ADD_FAILURE() << "planned";
        } catch (engine2d::JobTooLarge const& e) {
            for (char const* part : c.said)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
}

TEST(Roughing3dBounds, FileValuesAndTheHolderAreCheckedBeforePlanning)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    engine::JobContext context(cancel, boost::shared_ptr<exchange::ProgressData>());
    Roughing3dInput in;
    in.part = box(-20, -20, 0, 20, 20, 20);
    in.stock = box(-30, -30, 0, 30, 30, 25);
    in.params = mmParams();
    in.holderProfile = {{3, 30}, {1e300, 50}};
    engine::JobResult result;
    run3dJob(in, context, result);
    EXPECT_EQ(result.code, -1007);
    EXPECT_NE(result.message.find("holder profile's point 2 (radius 1e+300, height 50)"), std::string::npos)
        << result.message;
    in.holderProfile.clear();
    in.params.setParam(names::DepthOfCut, -5.0);
    result = engine::JobResult();
    run3dJob(in, context, result);
    EXPECT_EQ(result.code, -1007);
    EXPECT_NE(result.message.find("\"Depth of Cut\" must not be negative"), std::string::npos) << result.message;
}

TEST(Roughing3dSlicer, ShadowAndSectionOfStackedBoxes)
{
    Mesh t = box(-5, -5, 0, 5, 5, 15);
    addBox(t.get(), -15, -15, 15, 15, 15, 20);
    engine2d::IntScale scale(1.0 / 1024);
    MeshSlicer slicer(*t, scale);
    std::vector<IPaths> shadows = slicer.shadowsAbove({25, 17, 10});
    EXPECT_TRUE(shadows[0].empty());
    EXPECT_NEAR(scale.areaToReal(engine2d::totalArea(shadows[1])), 900, 1e-6);
    EXPECT_NEAR(scale.areaToReal(engine2d::totalArea(shadows[2])), 900, 1e-6);
    EXPECT_NEAR(scale.areaToReal(engine2d::totalArea(slicer.sectionAt(10))), 100, 1e-6);
    EXPECT_NEAR(scale.areaToReal(engine2d::totalArea(slicer.sectionAt(17))), 900, 1e-6);
    std::vector<double> flats = slicer.flatHeights(0.01);
    ASSERT_EQ(flats.size(), 2u);
    EXPECT_DOUBLE_EQ(flats[0], 20);
    EXPECT_DOUBLE_EQ(flats[1], 15);
}

// The bands of the shadows are made on the job's threads; the shadows must
// not change with their number.
TEST(Roughing3dSlicer, ShadowsAreTheSameOnAnyThreadCount)
{
    // Boxes standing at several heights and places, crossing the bands.
    Mesh t = box(0, 0, 0, 4, 4, 3);
    for (int k = 1; k < 9; ++k)
        addBox(t.get(), 3 * k, 2 * (k % 3), 0.7 * k, 3 * k + 5, 2 * (k % 3) + 6, 1.3 * k + 2);
    engine2d::IntScale scale(1.0 / 1024);
    MeshSlicer slicer(*t, scale);
    std::vector<double> heights;
    for (double z = 14; z > 0; z -= 0.9)
        heights.push_back(z);
    std::vector<IPaths> one = slicer.shadowsAbove(heights, 1);
    EXPECT_EQ(slicer.shadowsAbove(heights, 4), one);
    for (std::size_t i = 1; i < one.size(); ++i)
        EXPECT_GE(engine2d::totalArea(one[i]), engine2d::totalArea(one[i - 1])) << heights[i];
    EXPECT_NEAR(engine2d::totalArea(one.back()), engine2d::totalArea(slicer.bandShadow(-1, 100)), 1);
}

// Each shadow is the one above grown by the band between: it holds that one
// and adds no more than the band. On this part the clipping library's union
// once doubled the running shadow at one height and halved it at the next,
// and every lower shadow kept the fault.
TEST(Roughing3dSlicer, ShadowsOfARealPartGrowByTheirBandsOnly)
{
    char const* file = "/usr/share/opencascade/data/stl/TR12J_OCC.stl";
    if (access(file, R_OK) != 0)
        GTEST_SKIP() << file << " is not installed";
    Mesh part = exchange::readStlFile(file);
    engine2d::IntScale scale(std::pow(2.0, -16));
    MeshSlicer slicer(*part, scale);
    std::vector<double> heights;
    for (double z = slicer.zMax() - 0.5; z > 145; z -= 5)
        heights.push_back(z);
    std::vector<IPaths> shadows = slicer.shadowsAbove(heights, 4);
    auto area = [&](IPaths const& p) { return scale.areaToReal(engine2d::totalArea(p)); };
    for (std::size_t i = 1; i < heights.size(); ++i) {
        SCOPED_TRACE(heights[i]);
        double const above = area(shadows[i - 1]), now = area(shadows[i]);
        EXPECT_GE(now, above - 1e-3);
        EXPECT_LE(now, above + area(slicer.bandShadow(heights[i], heights[i - 1])) + 1e-3);
    }
}

// A union that does not hold between its bounds is made again, and one
// that cannot be made so keeps its outlines as they came (the same fill).
TEST(Roughing3dSlicer, UnionsHoldBetweenTheirBounds)
{
    IPaths const a{IPath{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
    IPaths const b{IPath{{50, 50}, {150, 50}, {150, 150}, {50, 150}}};
    IPaths both = a;
    both.push_back(b[0]);
    IPaths const u = unite(a, b);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(engine2d::totalArea(u), 17500);
    struct Case {
        double least, most;
        IPaths expected;
    } const cases[] = {
        {10000, 20000, u},     // the two squares' own bounds
        {17500, 17500, u},     // exactly the union
        {19000, 20000, both},  // more than any union of them: kept as they came
        {0, 15000, both},      // less
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.least);
        EXPECT_EQ(uniteWithin(both, c.least, c.most), c.expected);
    }
}

// The hard properties: no feed point inside the part grown by the tool and
// the stock to leave, none under an overhang, the levels the parameters
// give, and the material left within 1 % of the z-level ideal.
TEST(Roughing3d, HardPropertiesOnBoxAndOverhang)
{
    for (PartCase const& c : partCases()) {
        SCOPED_TRACE(c.name);
        Roughing3dResult r = rough(c.part, mmParams());
        ASSERT_EQ(r.code, 0);
        ASSERT_FALSE(r.moves.empty());
        EXPECT_EQ(r.levels.size(), c.levels);
        int inside = 0;
        engine2d::walkMoves(r.moves, 0.2, [&](P3 const&, P3 const& b, std::size_t i) {
            if (r.moves[i].isFeedMotion() && c.inShadow(b[0], b[1], b[2] - kZs + 1e-6, kR + kXy - 0.02))
                ++inside;
        });
        EXPECT_EQ(inside, 0);

        engine::HeightField start = engine::HeightField::fromMesh(*box(-30, -30, 0, 30, 30, 25), 0.0, 0.25);
        engine::HeightField cut = start;
        double rapidCut = 0;
        cut.cutMoves(r.moves, kR, 0.0, &rapidCut);
        EXPECT_LT(rapidCut, 1.0);
        engine::HeightField ideal = idealField(start, 25, r.levels, kXy, kZs, c.inShadow);
        EXPECT_NEAR(cut.volume(), ideal.volume(), 0.01 * ideal.volume())
            << "left " << cut.volume() << " ideal " << ideal.volume();
        EXPECT_GE(cut.volume(), ideal.volume() - 0.002 * ideal.volume());
    }
}

TEST(Roughing3d, SameOutputForAnyThreadCount)
{
    PartCase c = partCases()[1];
    util::Parameterized p = mmParams();
    p.setParam(names::NumberOfConcurrentThreads, 1);
    Roughing3dResult one = rough(c.part, p);
    p.setParam(names::NumberOfConcurrentThreads, 4);
    Roughing3dResult four = rough(c.part, p);
    ASSERT_FALSE(one.moves.empty());
    EXPECT_TRUE(one.moves == four.moves);
}

TEST(Roughing3d, HitFlatsAddsLevelsAtFlatsAndBullNoseLeavesThePartWhole)
{
    PartCase c = partCases()[1];
    util::Parameterized p = mmParams();
    p.setParam(names::HitFlats, 1);
    p.setParam(names::ToolCornerRadius, 2.0);
    Roughing3dResult r = rough(c.part, p);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.levels.size(), 7u);
    EXPECT_NEAR(r.levels[0], 20.5, 1e-9);
    // The cap's top is cleared down to its stock to leave, never below.
    engine::HeightField cut = engine::HeightField::fromMesh(*box(-30, -30, 0, 30, 30, 25), 0.0, 0.25);
    cut.cutMoves(r.moves, kR, 2.0);
    double lowestOnCap = 1e9;
    for (int j = 0; j < cut.ny(); ++j)
        for (int i = 0; i < cut.nx(); ++i)
            if (c.inShadow(cut.cx(i), cut.cy(j), 19.9, kXy - 0.05))
                lowestOnCap = std::min(lowestOnCap, cut.at(i, j));
    EXPECT_GE(lowestOnCap, 20 + kZs - 0.02);
    EXPECT_LE(lowestOnCap, 20 + kZs + 0.02);
}

// A bore whose floor lies 0.04 below a level: the level cannot reach the
// floor's stock to leave, and the floor was left a whole step high.
TEST(Roughing3d, BoreFloorJustBelowALevelIsClearedToItsStockToLeave)
{
    double const floor = 10.26;
    Mesh part = box(-20, -20, 0, 20, 20, floor);
    addBox(part.get(), -20, -20, floor, 20, -10, 20);
    addBox(part.get(), -20, 10, floor, 20, 20, 20);
    addBox(part.get(), -20, -10, floor, -10, 10, 20);
    addBox(part.get(), 10, -10, floor, 20, 10, 20);
    Roughing3dResult r = rough(part, mmParams());
    ASSERT_EQ(r.code, 0);
    engine::HeightField cut = engine::HeightField::fromMesh(*box(-30, -30, 0, 30, 30, 25), 0.0, 0.25);
    cut.cutMoves(r.moves, kR, 0.0);
    double highest = -1e9, lowest = 1e9;
    for (int j = 0; j < cut.ny(); ++j)
        for (int i = 0; i < cut.nx(); ++i)
            if (std::max(std::fabs(cut.cx(i)), std::fabs(cut.cy(j))) < 4) {
                highest = std::max(highest, cut.at(i, j));
                lowest = std::min(lowest, cut.at(i, j));
            }
    EXPECT_NEAR(highest, floor + kZs, 0.02);
    EXPECT_GE(lowest, floor + kZs - 0.02);
}

// Passes round a round boss come out as arcs, fitted within the cut
// tolerance: none comes nearer the boss than the tool and the stock to
// leave, less that tolerance and the facets' sag.
TEST(Roughing3d, PassesRoundABossAreArcsThatKeepOffIt)
{
    int const sides = 128;
    double const radius = 12, height = 20;
    Mesh part = boost::make_shared<exchange::StockTriMesh>();
    for (int k = 0; k < sides; ++k)
        for (double z : {0.0, height}) {
            double a = 2 * M_PI * k / sides;
            part->vertices.push_back(P3(radius * std::cos(a), radius * std::sin(a), z));
        }
    part->vertices.push_back(P3(0, 0, 0));
    part->vertices.push_back(P3(0, 0, height));
    std::int32_t const bottom = 2 * sides, top = bottom + 1;
    auto face = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        topo::mesh::TriMeshFacet f;
        f.idx[0] = a; f.idx[1] = b; f.idx[2] = c;
        part->faces.push_back(f);
    };
    for (int k = 0; k < sides; ++k) {
        std::int32_t b0 = 2 * k, t0 = b0 + 1, b1 = 2 * ((k + 1) % sides), t1 = b1 + 1;
        face(b0, b1, t1);
        face(b0, t1, t0);
        face(t0, t1, top);
        face(b0, bottom, b1);
    }
    Roughing3dResult r = rough(part, mmParams());
    ASSERT_EQ(r.code, 0);
    std::size_t arcs = 0;
    for (engine2d::Move const& m : r.moves)
        arcs += m.kind == engine2d::Move::ArcCW || m.kind == engine2d::Move::ArcCCW;
    EXPECT_GT(arcs, 0u);
    double nearest = 1e9;
    engine2d::walkMoves(r.moves, 0.05, [&](P3 const&, P3 const& b, std::size_t i) {
        if (r.moves[i].isFeedMotion() && b[2] < height + kZs - 1e-6)
            nearest = std::min(nearest, std::hypot(b[0], b[1]));
    });
    EXPECT_GE(nearest, radius + kR + kXy - 0.01 - radius * (1 - std::cos(M_PI / sides)));
}

TEST(Roughing3d, CheckMeshAndContainmentKeepTheToolAway)
{
    util::Parameterized p = mmParams();
    Roughing3dInput in;
    in.part = box(-20, -20, 0, 20, 20, 20);
    in.stock = box(-30, -30, 0, 30, 30, 25);
    in.check = box(24, -30, 0, 30, 30, 25);  // a clamp along one side
    engine2d::BoundaryLoop keep;
    for (auto xy : {std::make_pair(-40.0, -40.0), {10.0, -40.0}, {10.0, 40.0}, {-40.0, 40.0}, {-40.0, -40.0}})
        keep.points.push_back(geom::PointNd<2>(xy.first, xy.second));
    in.containment.push_back(keep);
    in.params = p;
    Roughing3dResult r = generateRoughing3d(in, engine2d::JobControl());
    ASSERT_EQ(r.code, 0);
    ASSERT_FALSE(r.moves.empty());
    engine2d::walkMoves(r.moves, 0.2, [&](P3 const&, P3 const& b, std::size_t i) {
        if (!r.moves[i].isFeedMotion())
            return;
        EXPECT_LE(b[0], 10 + 1e-6);
        EXPECT_GE(boxDistance(b[0], b[1], 24, -30, 30, 30), kR - 0.02);
    });
}

TEST(Roughing3d, NoPartAnswersMinus1023AndCavityWithoutStock)
{
    EXPECT_EQ(rough(Mesh(), mmParams()).code, -1023);
    // Without stock the part's own pockets are cleared: a box with a pocket.
    Mesh cup = box(-20, -20, 0, 20, 20, 5);
    addBox(cup.get(), -20, -20, 5, 20, -10, 20);
    addBox(cup.get(), -20, 10, 5, 20, 20, 20);
    addBox(cup.get(), -20, -10, 5, -10, 10, 20);
    addBox(cup.get(), 10, -10, 5, 20, 10, 20);
    Roughing3dInput in;
    in.part = cup;
    in.params = mmParams();
    Roughing3dResult r = generateRoughing3d(in, engine2d::JobControl());
    ASSERT_EQ(r.code, 0);
    ASSERT_FALSE(r.moves.empty());
    engine2d::walkMoves(r.moves, 0.2, [&](P3 const&, P3 const& b, std::size_t i) {
        if (r.moves[i].isFeedMotion() && b[2] < 20)
            EXPECT_LE(std::max(std::fabs(b[0]), std::fabs(b[1])), 10 - kR - kXy + 0.02);
    });
}

// The file form reads binary and ASCII STL; a missing part file fails the job.
TEST(Roughing3dFiles, StlFilesGiveRecords)
{
    char tmpl[] = "/tmp/corvane-3d-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string params = dir + "/p.xml", part = dir + "/part.stl", stock = dir + "/stock.stl";
    {
        std::ofstream out(params);
        boost::archive::xml_oarchive archive(out);
        util::Parameterized p = mmParams();
        archive << boost::serialization::make_nvp("params", p);
    }
    writeBinaryStl(part, *box(-20, -20, 0, 20, 20, 20));
    {
        // The stock as ASCII STL.
        Mesh s = box(-30, -30, 0, 30, 30, 25);
        std::ofstream out(stock);
        out << "solid stock\n";
        for (topo::mesh::TriMeshFacet const& f : s->faces) {
            out << "  facet normal 0 0 0\n    outer loop\n";
            for (int k = 0; k < 3; ++k)
                out << "      vertex " << s->vertices[f.idx[k]][0] << ' ' << s->vertices[f.idx[k]][1] << ' '
                    << s->vertices[f.idx[k]][2] << '\n';
            out << "    endloop\n  endfacet\n";
        }
        out << "endsolid stock\n";
    }
    auto run = [&](char const* partPath, exchange::ToolpathRecords* records) {
        boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
        progress->setJobId(submitCorvane3dJobXMLSTL(params.c_str(), partPath, stock.c_str(), nullptr));
        return exchange::getToolpathRecords(progress->getJobId(), *records, false);
    };
    exchange::ToolpathRecords records;
    EXPECT_GT(run(part.c_str(), &records), 0);
    ASSERT_FALSE(records.Records.empty());
    EXPECT_TRUE(boost::get<exchange::RapidMove>(&records.Records.front()) != nullptr);
    exchange::ToolpathRecords none;
    EXPECT_EQ(run((dir + "/missing.stl").c_str(), &none), -1023);
    EXPECT_EQ(run(nullptr, &none), -1023);
    for (std::string const& f : {params, part, stock})
        std::remove(f.c_str());
    rmdir(dir.c_str());
}

TEST(Roughing3dJob, InputRecordGivesRecordsAndNoPartAnswersMinus1023)
{
    exchange::Corvane3dInput input;
    input.parameters = mmParams();
    int noPart = exchange::submitCorvane3dJob(input);
    input.boundaries.pPartMesh = box(-20, -20, 0, 20, 20, 20);
    input.boundaries.pMaterialMesh = box(-30, -30, 0, 30, 30, 25);
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    progress->setJobId(exchange::submitCorvane3dJob(input));
    // The job copied the meshes: changing them now changes nothing.
    input.boundaries.pPartMesh->vertices.clear();
    exchange::ToolpathRecords records;
    EXPECT_GT(exchange::getToolpathRecords(progress->getJobId(), records, false), 0);
    exchange::ToolpathRecords none;
    EXPECT_EQ(exchange::getToolpathRecords(noPart, none, false), -1023);
}
