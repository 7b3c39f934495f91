// Entries into the stock and links between cuts: pre-drilled holes, open
// pockets entered from outside, rounded links that stay down, regions
// processed apart or together.
#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/RemovalSim.h"

#include "Common/Util/MathConstants.h"
#include "PocketFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine2d;
using namespace engine2d::fixtures;

namespace {

typedef geom::PointNd<2> P2;

struct Descent {
    P2 xy;
    double fromZ = 0, toZ = 0, feed = 0;
};

// Straight-down feed moves inside plunge tags, with the feed in effect.
std::vector<Descent> descents(MoveList const& moves)
{
    std::vector<Descent> out;
    bool inPlunge = false, has = false;
    geom::PointNd<3> pos;
    double feed = 0;
    for (Move const& m : moves) {
        if (m.kind == Move::Tag)
            inPlunge = m.text == tags::plunge ? true : m.text == tags::plungeEnd ? false : inPlunge;
        if (m.kind == Move::Feed)
            feed = m.value;
        if (!m.isMotion())
            continue;
        if (has && inPlunge && m.kind == Move::Line && m.end[2] < pos[2] - 1e-12) {
            EXPECT_NEAR(m.end[0], pos[0], 1e-12);
            EXPECT_NEAR(m.end[1], pos[1], 1e-12);
            out.push_back(Descent{P2(m.end[0], m.end[1]), pos[2], m.end[2], feed});
        }
        has = true;
        pos = m.end;
    }
    return out;
}

int countTag(MoveList const& moves, std::string const& text)
{
    int n = 0;
    for (Move const& m : moves)
        n += m.kind == Move::Tag && m.text == text;
    return n;
}

// Removal simulation of the job's stock, less the pre-drilled holes.
SimReport simulate(std::vector<BoundaryLoop> const& loops, PocketParams const& p, PocketResult const& res,
                   std::vector<P2> const& holes = {}, double drill = 0, bool engagement = false,
                   bool smoothed = false)
{
    Polygons stock, reach;
    EXPECT_TRUE(referenceAreas(loops, p, smoothed, &stock, &reach));
    for (P2 const& h : holes) {
        stock.push_back(circle(h[0], h[1], 0.5 * drill, 64).points);
        reach.push_back(stock.back());
    }
    SimSettings st;
    st.toolRadius = p.toolRadius();
    // The engagement is measured on a coarser raster: it costs far more.
    st.cellSize = p.toolDiameter / (engagement ? 30 : 60);
    st.window = p.toolRadius();
    st.topZ = p.topZ;
    st.levels = res.levels;
    st.engagement = engagement;
    return simulateRemoval(res.moves, stock, reach, st);
}

// tessellated: the loops come from a drawing whose arcs were tessellated
// within the tolerance, which the clearance to them may take once more.
void expectSoundCut(std::vector<BoundaryLoop> const& loops, PocketParams const& p, PocketResult const& res,
                    SimReport const& rep, bool tessellated = false)
{
    EXPECT_GE(minimumWallClearance(res.moves, loops, 0.005),
              p.toolRadius() + p.xyStock - (tessellated ? 2 : 1) * p.tolerance());
    EXPECT_LE(rep.worstLevelUncleared, 0.01);
    EXPECT_EQ(0, rep.arcsOverHalfTurn);
    EXPECT_NEAR(0.0, rep.rapidCutArea, 1e-12);
    EXPECT_NEAR(0.0, rep.plungeCutArea, 1e-12);
    EXPECT_NEAR(0.0, rep.deepCutArea, 1e-12);
    for (std::string t : {"helix", "ramp", "slot", "link", "pass", "plunge", "rapid", "leadin"})
        EXPECT_EQ(countTag(res.moves, "<" + t + ">"), countTag(res.moves, "</" + t + ">")) << t;
}

util::Parameterized preDrilledParams()
{
    util::Parameterized params = baseParams();
    params.setParam("Plunge Type", 2);
    params.setParam("Drill Diameter", 0.6);
    params.setParam("Ramp Feedrate", 20.0);
    // Two slot steps per level: entries come back to their hole.
    params.setParam("Slot Depth of Cut", 0.125);
    return params;
}

}  // namespace

// With pre-drilled entries the tool goes down into stock only at holes:
// the simulation of the stock less the holes sees no plunge cut anything.
TEST(Entries, PreDrilledEntriesGoDownOnlyAtHoles)
{
    struct Row {
        std::string name;
        std::vector<BoundaryLoop> loops;
        std::vector<P2> given;
    };
    std::vector<Row> rows = {
        {"chosen, rectangle with island", {rect(0, 0, 4, 3), rect(1.5, 1, 2.5, 2)}, {}},
        {"chosen, L shape", {lShape()}, {}},
        {"chosen, islands pinching the passes", propertyCases()[6].loops, {}},
        {"given, rectangle with island", {rect(0, 0, 4, 3), rect(1.5, 1, 2.5, 2)}, {P2(0.7, 1.5), P2(3.3, 1.5)}},
    };
    for (ClearingStrategy strategy : {ClearingStrategy::ContourParallel, ClearingStrategy::EngagementControlled})
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name + (strategy == ClearingStrategy::ContourParallel ? ", offsets" : ", engagement"));
        util::Parameterized params = preDrilledParams();
        params.setParam("Drill Point Range", 2000.0);
        PocketParams p = readPocketParams(params);
        p.givenHoles = row.given;
        p.strategy = strategy;
        PocketResult res = generatePocket2d(row.loops, p);
        ASSERT_EQ(kOk, res.code);
        EXPECT_EQ(0, countTag(res.moves, tags::helix));
        EXPECT_EQ(0, countTag(res.moves, tags::ramp));
        EXPECT_TRUE(res.entryNotes.empty());

        std::vector<P2> holes;
        for (PlannedHole const& h : res.holes) {
            holes.push_back(h.centre);
            // Given inside the stock: the whole depth; chosen: down to the
            // deepest level it serves.
            if (row.given.empty()) {
                EXPECT_TRUE(std::fabs(h.usableDepth - 0.25) < 1e-12 || std::fabs(h.usableDepth - 0.5) < 1e-12);
            } else {
                EXPECT_NEAR(0.5, h.usableDepth, 1e-12);
            }
        }
        if (row.given.empty()) {
            EXPECT_FALSE(holes.empty());
        } else {
            ASSERT_EQ(row.given.size(), holes.size());
            for (std::size_t i = 0; i < holes.size(); ++i)
                EXPECT_EQ(row.given[i], holes[i]);
        }
        SimReport rep = simulate(row.loops, p, res, holes, p.drillDiameter);
        expectSoundCut(row.loops, p, res, rep);

        // Every hole serves an entry; every plunge feeds at the ramp feed.
        std::vector<Descent> down = descents(res.moves);
        for (P2 const& h : holes) {
            bool used = false;
            for (Descent const& d : down)
                used = used || geom::distance(d.xy, h) < 1e-9;
            EXPECT_TRUE(used || !row.given.empty());
        }
        for (Descent const& d : down)
            EXPECT_EQ(20.0, d.feed);
    }
}

// Holes that cannot serve: the entry falls back to a helix and says why;
// a given hole's usable depth is 0 where drilling it makes no sense.
TEST(Entries, HolesThatCannotServeAreReported)
{
    struct Row {
        std::string name;
        std::vector<BoundaryLoop> loops;
        std::vector<P2> given;
        double range;  // percent of the tool diameter
        int reason;
        double usableDepth;  // of the given hole
    };
    std::vector<Row> rows = {
        {"beyond the range", {rect(0, 0, 10, 1.5)}, {P2(0.6, 0.75)}, 500, -1027, 0.5},
        {"on the island", {rect(0, 0, 4, 3), rect(1.5, 1, 2.5, 2)}, {P2(2, 1.5)}, 5000, -1030, 0},
        {"too close to the wall", {rect(0, 0, 4, 3)}, {P2(0.1, 1.5)}, 5000, -1028, 0},
        {"drill wider than the slot", {rect(0, 0, 3, 0.58)}, {}, 500, -1029, 0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        PocketParams p = readPocketParams(preDrilledParams());
        p.drillPointRange = row.range;
        p.givenHoles = row.given;
        PocketResult res = generatePocket2d(row.loops, p);
        ASSERT_EQ(kOk, res.code);
        ASSERT_FALSE(res.entryNotes.empty());
        for (EntryNote const& n : res.entryNotes)
            EXPECT_EQ(row.reason, n.reason);
        // The helixes are among the fallback entries the notes name.
        EXPECT_GT(countTag(res.moves, tags::helix), 0);
        EXPECT_GE(static_cast<int>(res.entryNotes.size()), countTag(res.moves, tags::helix));
        ASSERT_EQ(row.given.size(), res.holes.size());
        if (!row.given.empty()) {
            EXPECT_NEAR(row.usableDepth, res.holes[0].usableDepth, 1e-12);
        }
        expectSoundCut(row.loops, p, res, simulate(row.loops, p, res));
    }
}

// Stock open to the outside: the tool goes down beside it and cuts in,
// whatever the plunge type; no helix, no ramp, no plunge into stock.
TEST(Entries, OpenPocketsAreEnteredFromOutsideTheStock)
{
    BoundaryLoop u;  // walls on three sides of a 3 x 2 pocket, open at the top
    u.points = {P2(-1, -1), P2(4, -1), P2(4, 2), P2(3, 2), P2(3, 0), P2(0, 0), P2(0, 2), P2(-1, 2)};
    struct Row {
        std::string name;
        std::vector<BoundaryLoop> loops;
        double x0, y0, x1, y1;  // the stock's box
        double stepover;
    };
    std::vector<Row> rows = {
        {"facing around a boss", {rect(0, 0, 3, 2, kMaterialLoop), circle(1.5, 1, 0.4, 40)}, 0, 0, 3, 2, 0.15},
        {"open on one side", {rect(-1, -1, 4, 2, kMaterialLoop), u}, 0, 0, 3, 2, 0.15},
        // Half a stepover beside the stock is too thin a band to find an
        // entry in on a fine raster.
        {"open on one side, fine stepover", {rect(-1, -1, 4, 2, kMaterialLoop), u}, 0, 0, 3, 2, 0.05},
    };
    for (Row const& row : rows)
        for (int plunge : {0, 1, 2}) {
            SCOPED_TRACE(row.name + ", plunge type " + std::to_string(plunge));
            util::Parameterized params = preDrilledParams();
            params.setParam("Plunge Type", plunge);
            params.setParam("Side-mill Stepover", row.stepover);
            PocketParams p = readPocketParams(params);
            PocketResult res = generatePocket2d(row.loops, p);
            ASSERT_EQ(kOk, res.code);
            EXPECT_EQ(0, countTag(res.moves, tags::helix));
            EXPECT_EQ(0, countTag(res.moves, tags::ramp));
            EXPECT_TRUE(res.holes.empty());
            expectSoundCut(row.loops, p, res, simulate(row.loops, p, res));
            // Every level is first entered beside the stock.
            std::vector<Descent> down = descents(res.moves);
            for (double level : res.levels) {
                bool outside = false;
                for (Descent const& d : down) {
                    if (std::fabs(d.toZ - level) > 1e-9 && d.toZ > level)
                        continue;
                    double dx = std::max({row.x0 - d.xy[0], 0.0, d.xy[0] - row.x1});
                    double dy = std::max({row.y0 - d.xy[1], 0.0, d.xy[1] - row.y1});
                    outside = std::hypot(dx, dy) >= p.toolRadius();
                    break;
                }
                EXPECT_TRUE(outside) << level;
            }
        }
}

// "Minimum Repositioning Radius" bounds how far a link's turns are
// tightened where the cleared area is narrow.
TEST(Entries, LinkTurnsAreNeverTighterThanTheMinimumRadius)
{
    std::vector<Case> cases = propertyCases();
    auto tightTurns = [&](double minimum) {
        int n = 0;
        for (std::size_t which : {0, 1, 3, 6}) {
            util::Parameterized params = baseParams();
            params.setParam("Repositioning Radius", 0.1);
            params.setParam("Minimum Repositioning Radius", minimum);
            PocketResult res = generatePocket2d(cases[which].loops, readPocketParams(params));
            EXPECT_EQ(kOk, res.code);
            bool inLink = false;
            for (Move const& m : res.moves) {
                if (m.kind == Move::Tag)
                    inLink = m.text == tags::link ? true : m.text == tags::linkEnd ? false : inLink;
                n += inLink && (m.kind == Move::ArcCW || m.kind == Move::ArcCCW) && m.radius < 0.1 - 1e-9;
            }
        }
        return n;
    };
    EXPECT_GT(tightTurns(0.0), 0);
    EXPECT_EQ(0, tightTurns(0.1));
}

// Links that stay down turn out of the last cut and into the next one on
// arcs of the repositioning radius (tighter only where the cleared area
// is), and cut nothing; a radius of 0 gives straight links (which may
// happen to run on almost in line with the next pass).
TEST(Entries, StayedDownLinksAreRoundedAndCutNothing)
{
    // Joins within 3 degrees are smooth: the arcs fitted to the next pass
    // start a little off its first edge.
    double const kSmooth = 0.05;
    int allLinks = 0;
    std::vector<Case> cases = propertyCases();
    for (std::size_t which : {0, 1, 3, 6})
    for (double radius : {0.1, 0.0}) {
        Case const& c = cases[which];
        SCOPED_TRACE(c.name + ", radius " + std::to_string(radius));
        std::vector<BoundaryLoop> const& loops = c.loops;
        util::Parameterized params = baseParams();
        params.setParam("Repositioning Radius", radius);
        PocketParams p = readPocketParams(params);
        PocketResult res = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, res.code);
        SimReport rep = simulate(loops, p, res, {}, 0, radius > 0);
        expectSoundCut(loops, p, res, rep);

        // Headings at the joins of every link with the cuts around it.
        int links = 0, rounded = 0, linkArcs = 0;
        bool inLink = false, has = false;
        geom::PointNd<3> pos;
        P2 heading(0, 0), before(0, 0);
        bool joinIn = false;
        auto headingOf = [](geom::PointNd<3> const& from, Move const& m, bool atEnd) {
            P2 a(from[0], from[1]), b(m.end[0], m.end[1]);
            P2 d(b[0] - a[0], b[1] - a[1]);
            if (m.kind == Move::ArcCW || m.kind == Move::ArcCCW) {
                bool ccw = m.kind == Move::ArcCCW;
                P2 c = arcCentre(a, b, m.radius, ccw);
                P2 r = atEnd ? P2(b[0] - c[0], b[1] - c[1]) : P2(a[0] - c[0], a[1] - c[1]);
                d = ccw ? P2(-r[1], r[0]) : P2(r[1], -r[0]);
            }
            double len = std::hypot(d[0], d[1]);
            return P2(d[0] / len, d[1] / len);
        };
        auto angle = [](P2 const& a, P2 const& b) { return std::acos(std::max(-1.0, std::min(1.0, a[0] * b[0] + a[1] * b[1]))); };
        int pendingOut = 0;
        for (std::size_t i = 0; i < res.moves.size(); ++i) {
            Move const& m = res.moves[i];
            if (m.kind == Move::Tag && m.text == tags::link) {
                inLink = true;
                before = heading;
                joinIn = true;
            } else if (m.kind == Move::Tag && m.text == tags::linkEnd) {
                inLink = false;
                pendingOut = 1;
            }
            if (!m.isMotion())
                continue;
            if (has && std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]) > 1e-9) {
                P2 start = headingOf(pos, m, false);
                if (inLink) {
                    EXPECT_NEAR(pos[2], m.end[2], 1e-12);
                    if (radius > 0) {
                        EXPECT_EQ(0.0, rep.moveEngagement[i]) << i;
                    }
                    linkArcs += m.kind != Move::Line;
                    if (m.kind != Move::Line) {
                        EXPECT_TRUE(std::fabs(m.radius - radius) < 1e-9 || std::fabs(m.radius - radius / 2) < 1e-9 ||
                                    std::fabs(m.radius - radius / 4) < 1e-9);
                    }
                    if (joinIn) {
                        ++links;
                        rounded += angle(before, start) < kSmooth;
                        joinIn = false;
                    }
                } else if (pendingOut == 1) {
                    pendingOut = 0;
                    if (m.end[2] == pos[2] && angle(heading, start) < kSmooth)
                        ++rounded;
                }
                heading = headingOf(pos, m, true);
            }
            has = true;
            pos = m.end;
        }
        allLinks += links;
        EXPECT_EQ(countTag(res.moves, tags::link), links);
        // At radius 0 the links are lines (an arc fails the radius check
        // above); one may run on in line with the cut beside it.
        if (radius > 0) {
            EXPECT_EQ(2 * links, rounded);
        } else {
            EXPECT_EQ(0, linkArcs);
        }
    }
    EXPECT_GT(allLinks, 0);
}

// Connected regions apart: region by region over the rapid plane.
// Together: level by level, lifting only by the clearances.
TEST(Entries, RegionsApartOrTogether)
{
    std::vector<BoundaryLoop> loops = {rect(0, 0, 1.5, 1.5), rect(3, 0, 4.2, 1.2)};
    for (int apart : {1, 0}) {
        SCOPED_TRACE(apart);
        util::Parameterized params = baseParams();
        params.setParam("Process Regions Separately", apart);
        PocketParams p = readPocketParams(params);
        PocketResult res = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, res.code);
        expectSoundCut(loops, p, res, simulate(loops, p, res));
        // The order of (region, level) of the feed moves at cutting levels,
        // and the highest rapid between two cuts.
        std::vector<std::pair<int, int>> order;
        double highestBetween = -1e9, sinceCut = -1e9;
        bool inCut = false;
        for (Move const& m : res.moves) {
            if (m.kind == Move::Tag && (m.text == tags::pass || m.text == tags::slot))
                inCut = true;
            if (m.kind == Move::Tag && (m.text == tags::passEnd || m.text == tags::slotEnd))
                inCut = false;
            if (m.kind == Move::Rapid)
                sinceCut = std::max(sinceCut, m.end[2]);
            if (!m.isFeedMotion() || !inCut)
                continue;
            for (std::size_t l = 0; l < res.levels.size(); ++l)
                if (std::fabs(m.end[2] - res.levels[l]) < 1e-12) {
                    std::pair<int, int> key(m.end[0] > 2.2 ? 1 : 0, static_cast<int>(l));
                    if (order.empty() || order.back() != key)
                        order.push_back(key);
                    if (order.size() > 1)
                        highestBetween = std::max(highestBetween, sinceCut);
                    sinceCut = -1e9;
                }
        }
        ASSERT_EQ(4u, order.size());
        if (apart) {
            EXPECT_NEAR(p.rapidPlaneZ, highestBetween, 1e-12);
            EXPECT_EQ(order[0].first, order[1].first);
            EXPECT_EQ(order[2].first, order[3].first);
            EXPECT_EQ((std::vector<int>{0, 1, 0, 1}),
                      (std::vector<int>{order[0].second, order[1].second, order[2].second, order[3].second}));
        } else {
            EXPECT_LT(highestBetween, p.rapidPlaneZ - 1e-6);
            EXPECT_NE(order[0].first, order[1].first);
            EXPECT_NE(order[2].first, order[3].first);
            EXPECT_EQ((std::vector<int>{0, 0, 1, 1}),
                      (std::vector<int>{order[0].second, order[1].second, order[2].second, order[3].second}));
        }
    }
}

// The hard properties over the legal range of the smoothing radius (a
// twentieth of the tool diameter up to 0.45 of it) and every entry kind,
// on small pockets and the bundled sample: no plunge cuts stock outside a
// hole, no cut goes below stock left above, the area the tool can sweep
// is cleared, no gouge.
TEST(Entries, HardPropertiesOverSmoothingAndEntries)
{
    struct Row {
        std::string name;
        std::vector<BoundaryLoop> loops;
        util::Parameterized params;
        double smoothing;
        int plunge;
    };
    std::vector<Row> rows;
    std::vector<Case> cases = propertyCases();
    for (double smoothing : {0.025, 0.1, 0.225})
        for (int plunge : {0, 1, 2})
            rows.push_back(Row{cases[0].name, cases[0].loops, plunge == 2 ? preDrilledParams() : baseParams(),
                               smoothing, plunge});
    for (std::pair<double, int> sp : {std::make_pair(0.1, 0), std::make_pair(0.1, 1), std::make_pair(0.225, 2)})
        rows.push_back(Row{cases[6].name, cases[6].loops, sp.second == 2 ? preDrilledParams() : baseParams(),
                           sp.first, sp.second});
    {
        // Open stock whose boss and wall leave a narrowing end between
        // them: a straight lead-in to its tip once cut into the boss.
        util::Parameterized params = preDrilledParams();
        params.setParam("Cut Tolerance", 0.0015);
        rows.push_back(Row{"open pocket with a narrowing end",
                           {rect(0, 0, 6, 4, kMaterialLoop), circle(1.75, 2, 0.6, 120), rect(3.5, 1.25, 4.5, 2.75),
                            rect(5, -0.5, 6.5, 1.5)},
                           params, 0.125, 2});
    }
    std::vector<BoundaryLoop> sample;
    util::Parameterized sampleParams;
    if (loadSample(&sample, &sampleParams)) {
        sampleParams.setParam("Drill Diameter", 8.0);
        // 2.5 and 2.6 once left a block of stock and plunged into it.
        for (std::pair<double, int> sp : {std::make_pair(0.3, 0), std::make_pair(2.5, 0), std::make_pair(2.6, 1),
                                          std::make_pair(2.7, 2)})
            rows.push_back(Row{"sample", sample, sampleParams, sp.first, sp.second});
    }
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name + ", smoothing " + std::to_string(row.smoothing) + ", plunge type " +
                     std::to_string(row.plunge));
        util::Parameterized params = row.params;
        params.setParam("Smoothing Radius", row.smoothing);
        params.setParam("Plunge Type", row.plunge);
        PocketParams p = readPocketParams(params);
        PocketResult res = generatePocket2d(row.loops, p);
        ASSERT_EQ(kOk, res.code);
        std::vector<P2> holes;
        for (PlannedHole const& h : res.holes)
            holes.push_back(h.centre);
        // Open stock is entered from beside it, needing no hole.
        bool open = std::any_of(row.loops.begin(), row.loops.end(),
                                [](BoundaryLoop const& l) { return l.type == kMaterialLoop; });
        EXPECT_EQ(row.plunge == 2 && !open, !holes.empty());
        SimReport rep = simulate(row.loops, p, res, holes, p.drillDiameter, false, true);
        expectSoundCut(row.loops, p, res, rep, row.name == "sample");
        EXPECT_LE(rep.worstLevelUncleared, 0.005);
        // Pre-drilled entries keep the engagement control (offset passes
        // load the tool twice as much in their corners); no helix or ramp
        // where a hole serves.
        if (row.plunge == 2) {
            SimReport eng = simulate(row.loops, p, res, holes, p.drillDiameter, true, true);
            EXPECT_LE(eng.maxEngagementOutsideSlots, 1.3 * stepoverEngagement(p.toolRadius(), p.effectiveStepover()));
            EXPECT_EQ(0, countTag(res.moves, tags::helix) + countTag(res.moves, tags::ramp));
        }
    }
}
