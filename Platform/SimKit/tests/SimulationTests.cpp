// The kernel's facade against exact figures: volumes removed by known cuts,
// where collisions start, parts, step back, the STL a foreign tool reads,
// undercuts and tilted tools a height field cannot hold.
#include "Platform/SimKit/Simulation.h"

#include "Exchange/StlReader.h"
#include "Platform/Engines/tests/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

using simkit::Body;
using simkit::Collision;
using simkit::Interaction;
using simkit::Simulation;
using simkit::ToolSpec;
using simkit::V3;

constexpr double kPi = 3.14159265358979323846;

Simulation::Mesh box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    Simulation::Mesh m;
    engine3d::fixtures::addBox(&m, x0, y0, z0, x1, y1, z1);
    return m;
}

ToolSpec endMill(double d, double r = 0, double cutLength = 30, double overall = 60)
{
    ToolSpec t;
    t.diameter = d;
    t.cornerRadius = r;
    t.lengthOfCut = cutLength;
    t.overallLength = overall;
    return t;
}

V3 const kUp(0, 0, 1);

std::string tempPath(std::string const& name)
{
    char const* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// The program: a flat D10 plunges at (20, 50) to 5 mm deep in a
// 100 x 100 x 20 box and slots to x = 80.
void plungeAndSlot(Simulation& sim)
{
    sim.addTool(endMill(10));
    sim.setPose(V3(20, 50, 30), kUp);
    sim.moveLinear(V3(20, 50, 15), kUp, Interaction::Cut, 1);
    sim.moveLinear(V3(80, 50, 15), kUp, Interaction::Cut, 2);
}

TEST(Simulation, FlatEndMillPlungeAndSlotRemovesTheExactVolume)
{
    Simulation sim(0.1, box(0, 0, 0, 100, 100, 20));
    EXPECT_NEAR(200000.0, sim.volume(), 1e-6);
    plungeAndSlot(sim);
    double exact = 3000 + 25 * kPi * 5;
    EXPECT_NEAR(exact, sim.totalRemoved(), exact * 0.005);
    EXPECT_NEAR(200000.0 - sim.totalRemoved(), sim.volume(), 1e-6);
    EXPECT_NEAR(25 * kPi * 5, sim.removedBy(1), 25 * kPi * 5 * 0.005);
    EXPECT_NEAR(sim.totalRemoved(), sim.removedBy(1) + sim.removedBy(2), 1e-9);
    EXPECT_TRUE(sim.takeCollisions().empty());
}


// Cut numbers in any order, repeated or not, each sum their own moves'
// volumes, one by one and in a run alike.
TEST(Simulation, RemovedByCutSumsEachCutsMovesInAnyOrder)
{
    struct Pass {
        double y;
        std::int32_t cut;
    };
    Pass const passes[] = {{20, 5}, {35, 2}, {50, 5}, {65, 7}, {80, 2}, {95, -1}};
    for (bool run : {false, true}) {
        SCOPED_TRACE(run ? "in a run" : "one by one");
        Simulation sim(0.2, box(0, 0, 0, 100, 100, 20));
        sim.addTool(endMill(6));
        sim.setPose(V3(-10, 5, 18), kUp);
        std::vector<Simulation::Motion> motions;
        // Back and forth across the stock, stepping over beside it (cut 0
        // removes nothing).
        double x = -10;
        for (Pass const& p : passes) {
            Simulation::Motion to, along;
            to.tip = V3(x, p.y, 18), to.cut = 0;
            x = 100 - x;
            along.tip = V3(x, p.y, 18), along.cut = p.cut;
            motions.push_back(to);
            motions.push_back(along);
        }
        std::vector<double> removed;
        if (run) {
            for (simkit::MoveResult const& r : sim.moveRun(motions))
                removed.push_back(r.removed);
        } else {
            for (Simulation::Motion const& m : motions)
                removed.push_back(sim.moveLinear(m.tip, m.axis, m.interaction, m.cut).removed);
        }
        std::map<std::int32_t, double> expected;
        for (std::size_t i = 0; i < motions.size(); ++i)
            expected[motions[i].cut] += removed[i];
        double total = 0;
        for (auto const& [cut, volume] : expected) {
            EXPECT_EQ(volume, sim.removedBy(cut)) << "cut " << cut;
            total += volume;
        }
        EXPECT_GT(sim.removedBy(2), 0);
        EXPECT_EQ(0, sim.removedBy(0));
        EXPECT_EQ(0, sim.removedBy(3));
        EXPECT_NEAR(sim.totalRemoved(), total, 1e-9);
    }
}
// What a drawing remeshes: the region of each change, once. Moves that
// remove nothing, and a fast run beside the stock, change nothing.
TEST(Simulation, ChangedBoundsCoverEachChangeOnce)
{
    Simulation sim(0.1, box(0, 0, 0, 100, 100, 20));
    EXPECT_TRUE(sim.takeChangedBounds().empty());
    plungeAndSlot(sim);
    simkit::Box3 const slot = sim.takeChangedBounds();
    ASSERT_FALSE(slot.empty());
    // The slot runs from x 15 to 85 round y 50 (the tool's radius 5).
    EXPECT_LE(slot.lo.x, 15.0);
    EXPECT_GE(slot.hi.x, 85.0);
    EXPECT_LE(slot.lo.y, 45.0);
    EXPECT_GE(slot.hi.y, 55.0);
    EXPECT_LT(slot.hi.y - slot.lo.y, 12.0);
    EXPECT_TRUE(sim.takeChangedBounds().empty());
    sim.moveLinear(V3(80, 50, 30), kUp, Interaction::CollideOnly, 3);
    sim.moveLinear(V3(80, 50, 15), kUp, Interaction::Cut, 4);  // down the slot: nothing left there
    EXPECT_TRUE(sim.takeChangedBounds().empty());

    // Step back gives the slot's material back where it was (the slot's
    // move from x 20 on: the plunge before it is still cut).
    sim.stepBack();
    sim.stepBack();
    sim.stepBack();
    simkit::Box3 const back = sim.takeChangedBounds();
    ASSERT_FALSE(back.empty());
    EXPECT_GE(back.lo.x, 14.0);
    EXPECT_LE(back.lo.x, 20.5);
    EXPECT_GE(back.hi.x, 84.9);
    EXPECT_LE(back.hi.x, 86.0);
    EXPECT_LE(back.hi.y - back.lo.y, 12.0);

    // A fast run: its cutting moves, nothing beside the stock.
    Simulation fast(0.1, box(0, 0, 0, 100, 100, 20), nullptr, [] {
        simkit::SimulationSettings s;
        s.historyCap = 0;
        return s;
    }());
    fast.addTool(endMill(10));
    fast.setPose(V3(-20, -20, 30), kUp);
    std::vector<Simulation::Motion> run(2);
    run[0].tip = V3(-20, -20, 15);
    run[1].tip = V3(10, 90, 15);
    fast.moveRun(run);
    simkit::Box3 const cut = fast.takeChangedBounds();
    ASSERT_FALSE(cut.empty());
    EXPECT_GE(cut.hi.x, 14.0);
    EXPECT_GE(cut.hi.y, 94.0);
}

TEST(Simulation, PickReportsTheCutThatMadeTheFace)
{
    Simulation sim(0.1, box(0, 0, 0, 100, 100, 20));
    plungeAndSlot(sim);
    struct Case {
        V3 origin, direction;
        V3 point;
        std::int32_t cut;
    } const cases[] = {
        {V3(50, 50, 40), V3(0, 0, -1), V3(50, 50, 15), 2},                     // slot floor
        {V3(50, 50, 17), V3(0, 1, 0), V3(50, 55, 17), 2},                      // slot walls
        {V3(50, 50, 17), V3(0, -1, 0), V3(50, 45, 17), 2},
        {V3(10, 10, 40), V3(0, 0, -1), V3(10, 10, 20), simkit::kInitialFace},  // top of the stock
        {V3(-10, 50, 10), V3(1, 0, 0), V3(0, 50, 10), simkit::kInitialFace},   // side of the stock
    };
    for (Case const& c : cases) {
        auto hit = sim.pick(c.origin, c.direction);
        ASSERT_TRUE(hit.hit) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(0, simkit::norm(hit.point - c.point), 0.1) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_EQ(c.cut, hit.cut) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
    EXPECT_FALSE(sim.pick(V3(50, 50, 40), V3(0, 0, 1)).hit);
}

TEST(Simulation, RapidIntoTheStockIsACollisionWhereContactStarts)
{
    Simulation sim(0.1, box(0, 0, 0, 100, 100, 20));
    std::vector<Collision> seen;
    sim.setCollisionCallback([&](Collision const& c) { seen.push_back(c); });
    sim.addTool(endMill(10));
    sim.setPose(V3(-20, 50, 15), kUp);
    simkit::MoveResult r = sim.moveLinear(V3(120, 50, 15), kUp, Interaction::CollideOnly, 7);
    EXPECT_EQ(0, r.removed);
    EXPECT_NEAR(200000.0, sim.volume(), 1e-6);
    ASSERT_EQ(1u, r.collisions.size());
    Collision const& c = r.collisions[0];
    EXPECT_EQ(Body::Stock, c.fixed);
    EXPECT_EQ(Body::Tool, c.moving);
    EXPECT_NEAR(-5, c.tip.x, sim.cell());
    EXPECT_NEAR(50, c.tip.y, 1e-9);
    EXPECT_NEAR(15, c.tip.z, 1e-9);
    EXPECT_NEAR(0, c.contact.x, sim.cell());
    EXPECT_EQ(7, c.cut);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(1u, sim.takeCollisions().size());
    EXPECT_TRUE(sim.takeCollisions().empty());
    // The same move above the stock touches nothing.
    sim.setPose(V3(-20, 50, 26), kUp);
    EXPECT_TRUE(sim.moveLinear(V3(120, 50, 26), kUp, Interaction::CollideOnly, 8).collisions.empty());
}

TEST(Simulation, DrilledHolesRemoveTheirVolume)
{
    // Profiles as the set-up gives them: down the axis from the top. At
    // 0.1 a 4 mm hole is 20 lines across and its area counts 0.6 % high
    // when its centre falls between lines; at 0.05 it is within 0.1 %.
    double r = 2, cell = 0.05;
    double cone = std::tan((90 - 118.0 / 2) * kPi / 180) * r;
    struct Case {
        char const* name;
        std::vector<std::pair<double, double>> profile;
        double exact;
    } const cases[] = {
        {"through", {{0, 0}, {r, 0}, {r, -(20 + cell)}, {0, -(20 + cell)}}, kPi * r * r * 20},
        {"blind flat", {{0, 0}, {r, 0}, {r, -8}, {0, -8}}, kPi * r * r * 8},
        {"blind pointed", {{0, 0}, {r, 0}, {r, -8}, {0, -8 - cone}}, kPi * r * r * (8 + cone / 3)},
    };
    for (Case const& c : cases) {
        Simulation sim(cell, box(0, 0, 0, 30, 30, 20));
        double removed = sim.subtractRevolved(c.profile, V3(15, 15, 20), kUp);
        EXPECT_NEAR(c.exact, removed, c.exact * 0.005) << c.name;
        EXPECT_NEAR(30 * 30 * 20 - removed, sim.volume(), 1e-6) << c.name;
        EXPECT_EQ(0, sim.totalRemoved()) << c.name;
        auto hit = sim.pick(V3(15, 15, 40), V3(0, 0, -1));
        if (std::string(c.name) == "through")
            EXPECT_FALSE(hit.hit) << c.name;
        else
            ASSERT_TRUE(hit.hit) << c.name;
    }
}

// A plate 40 x 40 x 2 slotted through along y at x = 20.
struct SlottedPlate {
    Simulation sim{0.1, box(0, 0, 0, 40, 40, 2)};
    double before = 0;
    SlottedPlate()
    {
        before = sim.volume();
        sim.addTool(endMill(4));
        sim.setPose(V3(20, -5, 5), kUp);
        sim.moveLinear(V3(20, -5, -1), kUp, Interaction::Cut, 1);
        sim.moveLinear(V3(20, 45, -1), kUp, Interaction::Cut, 2);
    }
};

TEST(Simulation, SlotThroughAPlateLeavesTwoPartsAndTheRemovedOneGoes)
{
    SlottedPlate p;
    Simulation& sim = p.sim;
    EXPECT_NEAR(40 * 4 * 2, p.before - sim.volume(), 40 * 4 * 2 * 0.005);
    EXPECT_EQ(2, sim.partCount());
    EXPECT_EQ(simkit::PartRemoval::Missed, sim.removePickedPart(V3(20, 20, 10), V3(0, 0, -1)));
    double left = sim.volume();
    EXPECT_EQ(simkit::PartRemoval::Removed, sim.removePickedPart(V3(10, 20, 10), V3(0, 0, -1)));
    EXPECT_EQ(1, sim.partCount());
    EXPECT_NEAR(left / 2, sim.volume(), left * 0.001);
    EXPECT_FALSE(sim.pick(V3(10, 20, 10), V3(0, 0, -1)).hit);
    EXPECT_TRUE(sim.pick(V3(30, 20, 10), V3(0, 0, -1)).hit);
    // Removing a part ends the step back: its pieces would bring part of it back.
    EXPECT_FALSE(sim.stepBack());
    // One part left: it is hidden, not removed.
    EXPECT_EQ(simkit::PartRemoval::Hidden, sim.removePickedPart(V3(30, 20, 10), V3(0, 0, -1)));
    EXPECT_TRUE(sim.stockHidden());
    EXPECT_FALSE(sim.pick(V3(30, 20, 10), V3(0, 0, -1)).hit);
    EXPECT_NEAR(left / 2, sim.volume(), left * 0.001);
}

TEST(Simulation, StepBackRestoresTheLastPieceExactly)
{
    SlottedPlate p;
    Simulation& sim = p.sim;
    // The plunge beside the plate removed nothing but is a move of its own.
    ASSERT_EQ(2u, sim.historySize());
    EXPECT_EQ(0, sim.removedBy(1));
    ASSERT_TRUE(sim.stepBack());
    EXPECT_EQ(p.before, sim.volume());
    EXPECT_EQ(1, sim.partCount());
    EXPECT_NEAR(0, sim.removedBy(2), 1e-9);
    EXPECT_NEAR(0, sim.totalRemoved(), 1e-9);
    auto hit = sim.pick(V3(20, 20, 10), V3(0, 0, -1));
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(simkit::kInitialFace, hit.cut);
    ASSERT_TRUE(sim.stepBack());
    EXPECT_EQ(p.before, sim.volume());
    EXPECT_FALSE(sim.stepBack());

    // The history keeps the newest pieces only.
    simkit::SimulationSettings keepTwo;
    keepTwo.historyCap = 2;
    Simulation small(0.2, box(0, 0, 0, 20, 20, 10), nullptr, keepTwo);
    small.addTool(endMill(4));
    double v0 = small.volume();
    small.setPose(V3(5, 5, 20), kUp);
    for (int k = 1; k <= 3; ++k)
        small.moveLinear(V3(5 * k, 5, 8), kUp, Interaction::Cut, k);
    double v1 = v0 - small.removedBy(1);
    EXPECT_EQ(2u, small.historySize());
    EXPECT_TRUE(small.stepBack());
    EXPECT_TRUE(small.stepBack());
    EXPECT_FALSE(small.stepBack());
    EXPECT_NEAR(v1, small.volume(), 1e-9);

    // Past its memory the history keeps the newest piece only.
    simkit::SimulationSettings tight;
    tight.historyBytes = 1;
    Simulation lean(0.2, box(0, 0, 0, 20, 20, 10), nullptr, tight);
    lean.addTool(endMill(4));
    lean.setPose(V3(5, 5, 20), kUp);
    for (int k = 1; k <= 3; ++k)
        lean.moveLinear(V3(5 * k, 5, 8), kUp, Interaction::Cut, k);
    EXPECT_EQ(1u, lean.historySize());
    double before = lean.volume() + lean.removedBy(3);
    EXPECT_TRUE(lean.stepBack());
    EXPECT_NEAR(before, lean.volume(), 1e-9);
}

// admesh's report on a file: the number of parts, the volume, and whether
// every edge has its neighbour the right way round.
struct AdmeshReport {
    int parts = -1;
    double volume = 0;
    bool closed = false;
};

AdmeshReport admesh(std::string const& stl)
{
    std::string out = stl + ".txt";
    AdmeshReport r;
    if (std::system(("/usr/bin/admesh '" + stl + "' > '" + out + "' 2>&1").c_str()) != 0)
        return r;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    std::smatch m;
    if (std::regex_search(s, m, std::regex("Number of parts\\s*:\\s*(\\d+)\\s+Volume\\s*:\\s*([-0-9.eE+]+)"))) {
        r.parts = std::stoi(m[1]);
        r.volume = std::stod(m[2]);
    }
    std::smatch d, b, rev;
    bool noLoose = std::regex_search(s, d, std::regex("Total disconnected facets\\s*:\\s*(\\d+)")) && d[1] == "0";
    bool noBackwards = std::regex_search(s, b, std::regex("Backwards edges\\s*:\\s*(\\d+)")) && b[1] == "0";
    bool noReversed = std::regex_search(s, rev, std::regex("Facets reversed\\s*:\\s*(\\d+)")) && rev[1] == "0";
    r.closed = noLoose && noBackwards && noReversed;
    return r;
}

TEST(Simulation, ExportedStlIsOneClosedPartForAdmesh)
{
    if (!std::ifstream("/usr/bin/admesh"))
        GTEST_SKIP() << "admesh is not installed";
    // Small, as the file holds some triangles a cell on the curved walls.
    Simulation sim(0.1, box(0, 0, 0, 20, 20, 8));
    sim.addTool(endMill(6));
    sim.setPose(V3(5, 10, 20), kUp);
    sim.moveLinear(V3(5, 10, 5), kUp, Interaction::Cut, 1);
    sim.moveLinear(V3(15, 10, 5), kUp, Interaction::Cut, 2);
    sim.moveArc(V3(10, 10, 5), kUp, 180, 0, Interaction::Cut, 3);
    std::string path = tempPath("simulation-stock.stl");
    sim.writeStl(path);
    AdmeshReport r = admesh(path);
    std::remove(path.c_str());
    EXPECT_EQ(1, r.parts);
    EXPECT_TRUE(r.closed);
    EXPECT_NEAR(sim.volume(), r.volume, sim.volume() * 0.005);
    EXPECT_THROW(sim.writeStl(tempPath("no-such-folder/x.stl")), std::runtime_error);
}

// Where the vertical line at y meets the section of a flat end mill whose
// tip stands at (yc, zc) with its axis turned by `tilt` towards +y: a
// rectangle of half width w and the flutes' length turned about the tip.
// Empty (lo >= hi) when it misses.
std::pair<double, double> sectionOnLine(double y, double yc, double zc, double tilt, double w, double length)
{
    double ay = std::sin(tilt), az = std::cos(tilt);
    double lo = -1e9, hi = 1e9;
    auto clip = [&](double k, double c0, double from, double to) {  // from <= c0 + k (z - zc) <= to
        double z1 = zc + (from - c0) / k, z2 = zc + (to - c0) / k;
        lo = std::max(lo, std::min(z1, z2));
        hi = std::min(hi, std::max(z1, z2));
    };
    clip(-ay, az * (y - yc), -w, w);     // across the tool
    clip(az, ay * (y - yc), 0, length);  // along it
    return {lo, hi};
}

// What a line of a box from 0 to top keeps when [lo, hi] is cut out of it.
std::vector<std::pair<double, double>> keptOnLine(std::pair<double, double> cut, double top)
{
    if (!(cut.first < cut.second && cut.first < top && cut.second > 0))
        return {{0, top}};
    std::vector<std::pair<double, double>> kept;
    if (cut.first > 0)
        kept.push_back({0, cut.first});
    if (cut.second < top)
        kept.push_back({cut.second, top});
    return kept;
}

// The largest difference of z line (i, j)'s segments from `expect`;
// infinity when their number differs.
double lineError(simkit::TriDexel const& model, int i, int j, std::vector<std::pair<double, double>> const& expect)
{
    std::size_t n = 0;
    simkit::Segment const* s = model.segments(2, i, j, &n);
    if (n != expect.size())
        return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (std::size_t k = 0; k < n; ++k)
        worst = std::max({worst, std::fabs(s[k].lo - expect[k].first), std::fabs(s[k].hi - expect[k].second)});
    return worst;
}

// A flat D6 tilted 30 degrees towards +y, moved along x through a box: in
// the section across the groove every vertical line loses exactly what the
// tilted rectangle (the tool seen along x) covers, and on the side the tool
// leans over, material stays above the cut.
TEST(Simulation, TiltedToolCutsTheAnalyticGrooveAndKeepsTheUndercut)
{
    double const cell = 0.1, r = 3, tilt = 30 * kPi / 180, top = 20;
    Simulation sim(cell, box(0, 0, 0, 40, 30, top));
    sim.addTool(endMill(2 * r, 0, 30, 40));
    V3 axis(0, std::sin(tilt), std::cos(tilt));
    double yc = 15, zc = 16;
    sim.setPose(V3(-10, yc, zc), axis);
    sim.moveLinear(V3(50, yc, zc), axis, Interaction::Cut, 1);

    simkit::TriDexel const& model = sim.stock();
    int i = model.nearest(0, 20.0);
    int undercuts = 0;
    double worst = 0;
    for (int j = model.nearest(1, yc - 2 * r); j <= model.nearest(1, yc + 2 * r); ++j) {
        double y = model.coord(1, j);
        auto expect = keptOnLine(sectionOnLine(y, yc, zc, tilt, r, 30), top);
        worst = std::max(worst, lineError(model, i, j, expect));
        if (expect.size() == 2 && expect[1].second == top)
            ++undercuts;
    }
    EXPECT_LT(worst, cell);
    // Lines under the leaning side keep material above the cut, which a
    // height field (one top per column) would lose.
    EXPECT_GT(undercuts, 5);
}

// A flat D6 pivoting on its tip from upright to 30 degrees towards +y: in
// the plane of the turn every vertical line loses the union of the tool's
// sections over the turn (each a rectangle turned about the tip).
TEST(Simulation, TurningAxisSweepsEveryPoseBetween)
{
    double const cell = 0.1, r = 3, top = 20, yc = 15, zc = 14;
    Simulation sim(cell, box(0, 0, 0, 40, 30, top));
    sim.addTool(endMill(2 * r, 0, 30, 40));
    sim.setPose(V3(20, yc, zc), kUp);
    double const turn = 30 * kPi / 180;
    sim.moveLinear(V3(20, yc, zc), V3(0, std::sin(turn), std::cos(turn)), Interaction::Cut, 1);

    simkit::TriDexel const& model = sim.stock();
    int i = model.nearest(0, 20.0);
    double dx = model.coord(0, i) - 20;
    double w = std::sqrt(r * r - dx * dx);  // the section's half width off the plane
    double worst = 0;
    for (int j = model.nearest(1, yc - 2 * r); j <= model.nearest(1, yc + 4 * r); ++j) {
        double y = model.coord(1, j);
        std::pair<double, double> cut(1e9, -1e9);
        for (int k = 0; k <= 3000; ++k) {
            auto c = sectionOnLine(y, yc, zc, turn * k / 3000, w, 30);
            if (c.first < c.second)
                cut = {std::min(cut.first, c.first), std::max(cut.second, c.second)};
        }
        worst = std::max(worst, lineError(model, i, j, keptOnLine(cut, top)));
    }
    EXPECT_LT(worst, cell);
}

TEST(Simulation, HelixFloorFollowsTheDescent)
{
    // Two turns of a D4 about (20, 20) at radius 10, down 4 mm from the top.
    Simulation sim(0.1, box(0, 0, 0, 40, 40, 20));
    sim.addTool(endMill(4));
    sim.setPose(V3(30, 20, 20), kUp);
    simkit::MoveResult r = sim.moveArc(V3(20, 20, 20), kUp, 720, -4, Interaction::Cut, 5);
    EXPECT_GT(r.removed, 0);
    // Over a point of the ring the floor is the lowest pass of the second
    // turn that still covers it: a little past the point's own angle.
    double late = 2 * std::asin(0.1);
    for (double theta : {kPi / 2, kPi, 3 * kPi / 2}) {
        V3 at(20 + 10 * std::cos(theta), 20 + 10 * std::sin(theta), 40);
        auto hit = sim.pick(at, V3(0, 0, -1));
        ASSERT_TRUE(hit.hit) << theta;
        EXPECT_NEAR(18 - 2 * (theta + late) / (2 * kPi), hit.point.z, sim.cell()) << theta;
        EXPECT_EQ(5, hit.cut);
    }
    // A flat arc about the same centre cuts a ring of the tool's width.
    Simulation flat(0.1, box(0, 0, 0, 40, 40, 20));
    flat.addTool(endMill(4));
    flat.setPose(V3(30, 20, 18), kUp);
    flat.moveArc(V3(20, 20, 18), kUp, 360, 0, Interaction::Cut, 1);
    double ring = kPi * (12 * 12 - 8 * 8) * 2;
    EXPECT_NEAR(ring, flat.totalRemoved(), ring * 0.005);
}

TEST(Simulation, HolderAndShankThatReachTheStockAreReported)
{
    // D10 with 20 mm of flutes, shank to 30 mm, holder R15 above.
    ToolSpec t = endMill(10, 0, 20, 30);
    t.holderOutline = {{0, 30}, {15, 30}, {15, 60}, {0, 60}};
    {
        // A plunge in a deep pocket: the shank follows the flutes down the
        // hole, the holder lands on the top when the tip is 30 below it.
        Simulation sim(0.2, box(0, 0, 0, 40, 40, 30));
        sim.addTool(t);
        sim.setPose(V3(20, 20, 40), kUp);
        simkit::MoveResult r = sim.moveLinear(V3(20, 20, -2), kUp, Interaction::Cut, 3);
        EXPECT_GT(r.removed, 0);
        ASSERT_EQ(1u, r.collisions.size());
        EXPECT_EQ(Body::Stock, r.collisions[0].fixed);
        EXPECT_EQ(Body::Holder, r.collisions[0].moving);
        EXPECT_NEAR(0, r.collisions[0].tip.z, sim.cell());
        EXPECT_NEAR(30, r.collisions[0].contact.z, sim.cell());
        EXPECT_EQ(3, r.collisions[0].cut);
    }
    {
        // Sideways below the flutes' reach: the shank rubs the wall above.
        Simulation sim(0.2, box(0, 0, 0, 40, 40, 30));
        sim.addTool(endMill(10, 0, 5, 40));
        sim.setPose(V3(20, 20, 40), kUp);
        EXPECT_TRUE(sim.moveLinear(V3(20, 20, 20), kUp, Interaction::Cut, 1).collisions.empty());
        simkit::MoveResult r = sim.moveLinear(V3(30, 20, 20), kUp, Interaction::Cut, 2);
        ASSERT_EQ(1u, r.collisions.size());
        EXPECT_EQ(Body::Shank, r.collisions[0].moving);
        EXPECT_NEAR(20, r.collisions[0].tip.x, sim.cell());
    }
}

TEST(Simulation, ANonCuttingMoveReportsEachBodyItMeetsWhereContactStarts)
{
    // Stock 20 x 20 x 10 round a part 5..15 x 5..15 x 0..8; a clamp beside
    // it at x 20..30, 5 high. D4 with a shank to 20 and an R8 holder above.
    ToolSpec t = endMill(4, 0, 10, 20);
    t.holderOutline = {{0, 20}, {8, 20}, {8, 40}, {0, 40}};
    struct Contact {
        Body fixed, moving;
        double x;  // of the tip where contact starts
    };
    struct Case {
        char const* name;
        V3 from, to;
        std::vector<Contact> expect;
    } const cases[] = {
        {"over the part", V3(-5, 10, 9), V3(15, 10, 9), {{Body::Stock, Body::Tool, -2}}},
        {"into the part", V3(-5, 10, 6), V3(10, 10, 6), {{Body::Stock, Body::Tool, -2}, {Body::Target, Body::Tool, 3}}},
        {"into the clamp", V3(35, 10, 2), V3(25, 10, 2), {{Body::Fixture, Body::Tool, 32}}},
        {"holder on the clamp", V3(40, 26, -17), V3(26, 26, -17),
         {{Body::Fixture, Body::Holder, 30 + std::sqrt(8.0 * 8 - 6 * 6)}}},
        {"clear of all", V3(-5, 30, 2), V3(40, 30, 2), {}},
    };
    for (Case const& c : cases) {
        Simulation sim(0.2, box(0, 0, 0, 20, 20, 10));
        sim.setTarget(box(5, 5, 0, 15, 15, 8));
        sim.setFixture(box(20, 0, 0, 30, 20, 5));
        sim.addTool(t);
        sim.setPose(c.from, kUp);
        double v = sim.volume();
        simkit::MoveResult r = sim.moveLinear(c.to, kUp, Interaction::CollideOnly, 1);
        EXPECT_EQ(v, sim.volume()) << c.name;
        ASSERT_EQ(c.expect.size(), r.collisions.size()) << c.name;
        for (std::size_t k = 0; k < c.expect.size(); ++k) {
            EXPECT_EQ(c.expect[k].fixed, r.collisions[k].fixed) << c.name << " " << k;
            EXPECT_EQ(c.expect[k].moving, r.collisions[k].moving) << c.name << " " << k;
            EXPECT_NEAR(c.expect[k].x, r.collisions[k].tip.x, sim.cell()) << c.name << " " << k;
        }
    }
}

TEST(Simulation, FixtureIsNeverCutAndAnyContactIsReported)
{
    Simulation sim(0.2, box(0, 0, 0, 20, 20, 10));
    sim.setFixture(box(20, 0, 0, 30, 20, 5));
    sim.addTool(endMill(4));
    sim.setPose(V3(10, 10, 20), kUp);
    sim.moveLinear(V3(10, 10, 2), kUp, Interaction::Cut, 1);
    simkit::MoveResult r = sim.moveLinear(V3(25, 10, 2), kUp, Interaction::Cut, 2);
    ASSERT_EQ(1u, r.collisions.size());
    EXPECT_EQ(Body::Fixture, r.collisions[0].fixed);
    EXPECT_EQ(Body::Tool, r.collisions[0].moving);
    EXPECT_NEAR(18, r.collisions[0].tip.x, sim.cell());
    // The same move again: the fixture is still there.
    sim.setPose(V3(10, 10, 2), kUp);
    EXPECT_EQ(1u, sim.moveLinear(V3(25, 10, 2), kUp, Interaction::Cut, 3).collisions.size());
}

TEST(Simulation, CutsIntoTheTargetAreGougesAndTheComparisonBandsShowThem)
{
    // Stock 20 x 20 x 10 over a part whose top is at 8.
    auto run = [](double depth, Simulation& sim) {
        sim.setTarget(box(0, 0, 0, 20, 20, 8));
        sim.addTool(endMill(4));
        sim.setPose(V3(-5, 10, depth), kUp);
        return sim.moveLinear(V3(25, 10, depth), kUp, Interaction::Cut, 4);
    };
    // Down to the part, and a thin layer into it (long along the face but
    // within the tolerance across it): no gouge.
    for (double depth : {8.0, 7.9}) {
        Simulation sim(0.2, box(0, 0, 0, 20, 20, 10));
        EXPECT_TRUE(run(depth, sim).gouges.empty()) << depth;
        EXPECT_TRUE(sim.gouges().empty()) << depth;
    }
    Simulation sim(0.2, box(0, 0, 0, 20, 20, 10));
    simkit::MoveResult r = run(7, sim);
    ASSERT_EQ(1u, r.gouges.size());
    EXPECT_EQ(4, r.gouges[0].cut);
    EXPECT_NEAR(1, r.gouges[0].depth, sim.cell());
    EXPECT_GE(r.gouges[0].place.z, 7 - sim.cell());
    EXPECT_LE(r.gouges[0].place.z, 8 + sim.cell());
    EXPECT_NEAR(10, r.gouges[0].place.y, 2 + sim.cell());
    // The tool first reached that point with its edge.
    V3 d = r.gouges[0].place - r.gouges[0].tip;
    EXPECT_NEAR(2, std::hypot(d.x, d.y), sim.cell());
    EXPECT_LT(r.gouges[0].tip.x, r.gouges[0].place.x);
    EXPECT_EQ(1u, sim.takeGouges().size());

    std::vector<double> tolerances{-0.7, -0.5, -0.2, 0.2, 0.5, 0.7};
    simkit::Comparison c = sim.compare(tolerances);
    ASSERT_EQ(c.mesh.vertices.size(), c.band.size());
    ASSERT_EQ(c.mesh.vertices.size(), c.distance.size());
    int floor = 0, top = 0;
    for (std::size_t k = 0; k < c.band.size(); ++k) {
        auto const& v = c.mesh.vertices[k];
        if (std::fabs(v[2] - 7) < 0.15 && std::fabs(v[1] - 10) < 1.5 && v[0] > 2 && v[0] < 18) {
            ++floor;
            EXPECT_NEAR(-1, c.distance[k], 0.1);
            EXPECT_EQ(0, c.band[k]);
        }
        if (std::fabs(v[2] - 10) < 0.15 && std::fabs(v[1] - 10) > 4 && v[0] > 2 && v[0] < 18) {
            ++top;
            EXPECT_NEAR(2, c.distance[k], 0.1);
            EXPECT_EQ(6, c.band[k]);
        }
    }
    EXPECT_GT(floor, 0);
    EXPECT_GT(top, 0);
    EXPECT_EQ(1u, c.gouges.size());

    // Step back puts the part back too: the same cut gouges again.
    ASSERT_TRUE(sim.stepBack());
    sim.setPose(V3(-5, 10, 7), kUp);
    EXPECT_EQ(1u, sim.moveLinear(V3(25, 10, 7), kUp, Interaction::Cut, 5).gouges.size());
    // Without a target there is nothing to compare with.
    Simulation bare(0.2, box(0, 0, 0, 20, 20, 10));
    EXPECT_THROW(bare.compare(tolerances), std::logic_error);
    EXPECT_THROW(sim.compare({0.5, -0.5}), std::invalid_argument);
}

// netgen's example part (6 x 5 x 3 mm, top at z 6.3329) in a block half a
// millimetre over it, faced with a D2 at 0.05.
struct RealPart {
    std::string file = "/usr/share/doc/netgen/examples/part1.stl";
    double top = 6.332898;
    std::unique_ptr<Simulation> sim;
    bool load()
    {
        if (!std::ifstream(file))
            return false;
        sim = std::make_unique<Simulation>(0.05, box(0.5, 2.2, 3.2, 7.1, 7.8, top + 0.5));
        sim->setTarget(*exchange::readStlFile(file));
        sim->addTool(endMill(2, 0, 10, 20));
        return true;
    }
    simkit::MoveResult pass(double y, double z, std::int32_t cut)
    {
        sim->setPose(V3(-1, y, z), kUp);
        return sim->moveLinear(V3(9, y, z), kUp, Interaction::Cut, cut);
    }
};

TEST(Simulation, GougesOnARealPartAreTheCutsDeeperThanTheTolerance)
{
    RealPart p;
    if (!p.load())
        GTEST_SKIP() << p.file << " is not installed (netgen-doc)";
    std::int32_t cut = 1;
    for (double y = 2.2; y <= 7.8; y += 1.5)
        EXPECT_TRUE(p.pass(y, p.top + 0.12, cut++).gouges.empty()) << y;
    // The faced top stands 0.12 over the part's top, and nothing of the
    // stock lies inside the part.
    simkit::Comparison c = p.sim->compare({-0.2, 0.2}, 1.0);
    double overTop = 1e9, lowest = 1e9;
    for (std::size_t k = 0; k < c.distance.size(); ++k) {
        lowest = std::min(lowest, c.distance[k]);
        if (c.mesh.vertices[k][2] > p.top + 0.1)
            overTop = std::min(overTop, c.distance[k]);
    }
    EXPECT_NEAR(0.12, overTop, 0.01);
    EXPECT_GT(lowest, -0.01);
    // 0.03 into the part is within the tolerance (one cell), 0.33 is not.
    EXPECT_TRUE(p.pass(5, p.top - 0.03, cut++).gouges.empty());
    simkit::MoveResult r = p.pass(5, 6.0, cut);
    ASSERT_EQ(1u, r.gouges.size());
    EXPECT_GT(r.gouges[0].depth, 0.05);
    EXPECT_LT(r.gouges[0].depth, p.top - 6.0 + 0.05);
    EXPECT_GE(r.gouges[0].place.z, 6.0);
    EXPECT_EQ(cut, r.gouges[0].cut);
}

TEST(Simulation, ResultsDoNotDependOnTheThreadCount)
{
    auto play = [](int threads) {
        Simulation sim(0.2, box(0, 0, 0, 40, 40, 20));
        sim.setThreadCount(threads);
        sim.addTool(endMill(6, 1));
        sim.setPose(V3(5, 5, 30), kUp);
        sim.moveLinear(V3(5, 5, 12), kUp, Interaction::Cut, 1);
        sim.moveLinear(V3(35, 30, 14), V3(0.3, 0, 1), Interaction::Cut, 2);
        sim.moveArc(V3(20, 20, 14), kUp, 270, -3, Interaction::Cut, 3);
        Simulation::Mesh m = sim.stockMesh();
        sim.setThreadCount(0);
        return std::make_tuple(sim.volume(), m.vertices.size(), m.faces.size(), sim.partCount());
    };
    EXPECT_EQ(play(1), play(3));
}

TEST(Simulation, StockFromAFileLikeMeshIsRepairedFirst)
{
    // As STL gives it: every facet with corners of its own, one turned over.
    Simulation::Mesh clean = box(0, 0, 0, 20, 20, 10), soup;
    for (std::size_t f = 0; f < clean.faces.size(); ++f) {
        topo::mesh::TriMeshFacet t;
        for (int k = 0; k < 3; ++k) {
            t.idx[f == 3 ? 2 - k : k] = static_cast<std::int32_t>(soup.vertices.size());
            soup.vertices.push_back(clean.vertices[clean.faces[f].idx[k]]);
        }
        soup.faces.push_back(t);
    }
    simkit::RepairReport report;
    Simulation sim(0.2, soup, &report);
    EXPECT_EQ(1u, report.flippedFacets);
    EXPECT_GT(report.weldedVertices, 0u);
    EXPECT_TRUE(report.closed());
    EXPECT_NEAR(20 * 20 * 10, sim.volume(), 1e-9);
}

TEST(Simulation, RefusesWhatItCannotSimulate)
{
    EXPECT_THROW(Simulation(0, box(0, 0, 0, 1, 1, 1)), std::invalid_argument);
    EXPECT_THROW(Simulation(0.1, Simulation::Mesh()), std::invalid_argument);
    Simulation sim(0.5, box(0, 0, 0, 10, 10, 10));
    EXPECT_THROW(sim.moveLinear(V3(1, 1, 1), kUp, Interaction::Cut, 1), std::logic_error);
    EXPECT_THROW(sim.addTool(endMill(0)), std::invalid_argument);
    EXPECT_THROW(sim.addTool(endMill(4, 0, 10, 0)), std::invalid_argument);
    EXPECT_EQ(0, sim.addTool(endMill(4)));
    EXPECT_THROW(sim.selectTool(1), std::out_of_range);
    EXPECT_THROW(sim.setPose(V3(0, 0, 0), V3(0, 0, 0)), std::invalid_argument);
    EXPECT_THROW(sim.subtractRevolved({{0, 0}}, V3(0, 0, 0), kUp), std::invalid_argument);
    ToolSpec badHolder = endMill(4);
    badHolder.holderOutline = {{0, 60}, {-5, 60}, {-5, 80}};
    EXPECT_THROW(sim.addTool(badHolder), std::invalid_argument);
    EXPECT_EQ(1, sim.toolCount());
    // A move to nowhere changes nothing.
    sim.setPose(V3(5, 5, 20), kUp);
    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(sim.moveLinear(V3(5, nan, 5), kUp, Interaction::Cut, 1), std::invalid_argument);
    EXPECT_THROW(sim.moveArc(V3(5, 5, 5), kUp, nan, 0, Interaction::Cut, 1), std::invalid_argument);
    EXPECT_EQ(20, sim.pose().tip.z);
    EXPECT_EQ(0u, sim.historySize());
    EXPECT_NEAR(10 * 10 * 10, sim.volume(), 1e-9);
}

}  // namespace
