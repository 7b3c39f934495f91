// pocket-judge: the benchmark's pockets and their judge for side-by-side
// runs against another program (see bench/peer/run-peer.sh).
//   pocket-judge list                  names of the pockets
//   pocket-judge scan DXF...           whether each drawing makes a pocket (the loops, the size), or why not
//   pocket-judge export DIR BASE       NAME.dxf and NAME.xml (BASE.xml's settings, the pocket's
//                                      over them, the machine's hardware threads as the operation
//                                      sets them) for our batch job, NAME.loops (plain text) for
//                                      other programs, one level each
//   pocket-judge judge NAME CANON [XY] judges an NC program given as LinuxCNC rs274 canonical
//                                      output; XY: its moves as "x y z feed" lines for plotting
//   pocket-judge offsets NAME [XY]     our contour-parallel clearing, made and judged here
//   pocket-judge adaptive NAME [XY]    our engagement-controlled clearing, the same way (a check
//                                      on the NC route: the figures should match); on
//                                      POCKET_THREADS threads (1 when unset, as older figures were)
//   pocket-judge time NAME...         the engagement-controlled clearing's generation alone (for
//                                      profiles), on POCKET_THREADS threads
//   pocket-judge breakdown NAME [SEG]  where the feed length of our engagement-controlled
//                                      clearing goes: by section, and the cuts by their load;
//                                      SEG: the feed moves as segments with their kind
// POCKET_SET picks the pockets list and export give: "pockets" (the five
// fixed ones, the default), "corpus" (the drawings of corpus.txt, or of the
// list POCKET_CORPUS names) or "all"; the other commands find any by name.
// POCKET_LEFT names a file for the centres of the raster cells of the tool's
// sweep that judge, offsets and adaptive find left uncut ("x y" lines).
// POCKET_STEPOVER_SCALE (a factor, default 1) scales every pocket's stepover,
// in what is exported as well: run-peer.sh then compares both programs there.
// judge, offsets and adaptive print one line of name=value figures (shares
// as fractions, point_over_pct in percent). NC programs carry no section
// tags: there, feed moves at the pocket's slot or ramp feed, and feed moves
// along Z, count as slots and entries, where the engagement bar does not
// apply.
#include "Platform/Engines/Corvane2dFileJob.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/bench/BenchJudge.h"
#include "Platform/Engines/bench/BenchPockets.h"

#include <boost/archive/xml_oarchive.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

using namespace engine2d;
using namespace engine2d::bench;

namespace {

// One level: the judge and the other program see the same single cut.
double const kLevelDepth = 5.0;

// POCKET_STEPOVER_SCALE, else 1: a result that holds only at the benchmark's
// stepover is luck.
double stepoverScale()
{
    char const* v = std::getenv("POCKET_STEPOVER_SCALE");
    if (!v || !*v)
        return 1.0;
    char* end = nullptr;
    double f = std::strtod(v, &end);
    if (*end || !(f >= 0.2 && f <= 2.0))
        throw std::runtime_error(std::string("POCKET_STEPOVER_SCALE must be a number from 0.2 to 2, not '") + v + "'");
    return f;
}

// POCKET_SET: "pockets" (the five, the default), "corpus" or "all".
std::string pocketSet()
{
    char const* v = std::getenv("POCKET_SET");
    std::string set = v && *v ? v : "pockets";
    if (set != "pockets" && set != "corpus" && set != "all")
        throw std::runtime_error("POCKET_SET must be pockets, corpus or all, not '" + set + "'");
    return set;
}

// The pockets of the set; corpus drawings that make no pocket are named on
// stderr with the reason.
std::vector<Pocket> setPockets()
{
    std::string set = pocketSet();
    std::vector<Pocket> out;
    if (set != "corpus")
        out = allPockets();
    if (set != "pockets")
        for (CorpusEntry const& e : readCorpus(corpusPath())) {
            std::string why;
            out.push_back(corpusPocket(e, &why));
            if (!why.empty())
                std::cerr << "skipped " << e.name << " (" << e.path << "): " << why << "\n";
        }
    return out;
}

Pocket namedPocket(std::string const& name)
{
    for (Pocket& p : allPockets())
        if (p.name == name)
            return p;
    for (CorpusEntry const& e : readCorpus(corpusPath()))
        if (e.name == name) {
            std::string why;
            Pocket p = corpusPocket(e, &why);
            if (p.loops.empty())
                throw std::runtime_error("the drawing of pocket '" + name + "' makes no pocket: " + why);
            return p;
        }
    throw std::runtime_error("no pocket named '" + name + "'");
}

Pocket findPocket(std::string const& name)
{
    Pocket p = namedPocket(name);
    if (p.loops.empty())
        throw std::runtime_error("the drawing of pocket '" + name + "' is missing");
    p.params.setParam("Bottom Material Z", -kLevelDepth);
    p.params.setParam("Depth of Cut", kLevelDepth);
    p.params.setParam("Slot Depth of Cut", kLevelDepth);
    if (double f = stepoverScale(); f != 1.0)
        p.params.setParam("Side-mill Stepover", f * readPocketParams(p.params).effectiveStepover());
    // Entries at the ramp feed exactly, so that the feed marks them.
    p.params.setParam("Adjust Feed Rate for Helix Plunge Type", 0);
    p.params.setParam("Adjust Feed Rate for Ramp Plunge Type", 0);
    return p;
}

// POCKET_THREADS, else 1.
int judgeThreads()
{
    char const* v = std::getenv("POCKET_THREADS");
    if (!v || !*v)
        return 1;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end || n < 1 || n > kMaxThreads)
        throw std::runtime_error("POCKET_THREADS must be a whole number from 1 to " + std::to_string(kMaxThreads) +
                                 ", not '" + v + "'");
    return static_cast<int>(n);
}

void writeFile(std::string const& path, std::string const& text)
{
    std::ofstream out(path);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write '" + path + "'");
}

std::string dxf(std::vector<BoundaryLoop> const& loops)
{
    std::ostringstream s;
    s.precision(9);
    s << "0\nSECTION\n2\nENTITIES\n";
    for (BoundaryLoop const& l : loops) {
        s << "0\nLWPOLYLINE\n8\n" << (l.type == kMaterialLoop ? "MATERIAL" : "Pocket") << "\n90\n"
          << l.points.size() << "\n70\n" << (l.closed ? 1 : 0) << "\n";
        for (P const& q : l.points)
            s << "10\n" << q[0] << "\n20\n" << q[1] << "\n";
    }
    s << "0\nENDSEC\n0\nEOF\n";
    return s.str();
}

// The settings and loops for a program that is not ours.
std::string plainLoops(Pocket const& pk)
{
    PocketParams p = readPocketParams(pk.params);
    std::ostringstream s;
    s.precision(12);
    s << "tool " << p.toolDiameter << "\nstepover " << p.effectiveStepover() << "\nstock " << p.xyStock << "\ntop "
      << p.topZ << "\nlevel " << p.bottomZ + p.zStock << "\nclearance " << p.plungeClearance << "\nrapid "
      << p.rapidPlaneZ << "\nfeed " << p.feedrate << "\nhigh " << p.highFeedrate << "\nslot " << p.slotFeedrate
      << "\nramp " << p.rampFeedrate << "\nramp_angle " << p.rampAngleDeg << "\n";
    for (BoundaryLoop const& l : pk.loops) {
        s << "loop " << (l.type == kMaterialLoop ? "material" : "part") << " " << l.points.size() << "\n";
        for (P const& q : l.points)
            s << q[0] << " " << q[1] << "\n";
    }
    return s.str();
}

void exportAll(std::string const& dir, std::string const& basePath)
{
    // The settings of a whole operation, as the post needs them.
    util::Parameterized const base = engine::readParamsXml(basePath);
    for (Pocket const& pk0 : setPockets()) {
        if (pk0.loops.empty()) {
            std::cerr << "skipped " << pk0.name << ": no pocket from its drawing\n";
            continue;
        }
        Pocket pk = findPocket(pk0.name);
        std::string path = dir + "/" + pk.name;
        writeFile(path + ".dxf", dxf(pk.loops));
        writeFile(path + ".loops", plainLoops(pk));
        util::Parameterized params = base;
        for (auto const& kv : pk.params.getParams())
            params.setParam(kv.first, kv.second);
        params.setParam("Name", pk.name);
        // As the operation sets it at full "Multiprocessor Usage" here.
        params.setParam(util::paramNames::NumberOfConcurrentThreads,
                        static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        std::ofstream out(path + ".xml");
        {
            boost::archive::xml_oarchive archive(out);
            archive << boost::serialization::make_nvp("params", params);
        }
        if (!out.flush())
            throw std::runtime_error("cannot write '" + path + ".xml'");
    }
}

// The arguments of a canonical call: "NAME(a, b, c)" gives a, b, c.
std::vector<double> callArgs(std::string const& line, std::size_t open)
{
    std::vector<double> v;
    std::string inner = line.substr(open + 1, line.rfind(')') - open - 1);
    for (char& c : inner)
        if (c == ',')
            c = ' ';
    std::istringstream in(inner);
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

Move motion(Move::Kind kind, double x, double y, double z)
{
    Move m;
    m.kind = kind;
    m.end = geom::PointNd<3>(x, y, z);
    return m;
}

// The moves of rs274 canonical output: lines, rapids and XY arcs (as chords
// within a micron); feeds as Feed records. Slot-feed, ramp-feed and plunging
// feed moves are wrapped in slot tags.
MoveList readCanonical(std::string const& path, PocketParams const& p)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open '" + path + "'");
    MoveList moves;
    double feed = 0;
    geom::PointNd<3> pos(0, 0, 1e9);
    bool inSlot = false;
    auto tag = [&](std::string const& text) {
        Move m;
        m.kind = Move::Tag;
        m.text = text;
        moves.push_back(m);
    };
    auto feedTo = [&](double x, double y, double z) {
        bool slot = std::fabs(feed - p.slotFeedrate) < 1e-6 || std::fabs(feed - p.rampFeedrate) < 1e-6 ||
                    std::fabs(z - pos[2]) > 1e-9;
        if (slot != inSlot)
            tag(slot ? tags::slot : tags::slotEnd);
        inSlot = slot;
        moves.push_back(motion(Move::Line, x, y, z));
        pos = geom::PointNd<3>(x, y, z);
    };
    std::string line;
    while (std::getline(in, line)) {
        std::size_t open = line.find('(');
        if (open == std::string::npos)
            continue;
        std::size_t start = line.rfind(' ', open);
        std::string name = line.substr(start + 1, open - start - 1);
        if (name == "USE_LENGTH_UNITS" && line.find("CANON_UNITS_MM") == std::string::npos)
            throw std::runtime_error("'" + path + "' is not in millimetres");
        if (name == "SELECT_PLANE" && line.find("CANON_PLANE_XY") == std::string::npos)
            throw std::runtime_error("'" + path + "' leaves the XY plane");
        if (name != "STRAIGHT_TRAVERSE" && name != "STRAIGHT_FEED" && name != "ARC_FEED" && name != "SET_FEED_RATE")
            continue;
        std::vector<double> a = callArgs(line, open);
        if (name == "SET_FEED_RATE" && a.size() >= 1) {
            feed = a[0];
            Move m;
            m.kind = Move::Feed;
            m.value = feed;
            moves.push_back(m);
        } else if (name == "STRAIGHT_TRAVERSE" && a.size() >= 3) {
            if (inSlot)
                tag(tags::slotEnd);
            inSlot = false;
            moves.push_back(motion(Move::Rapid, a[0], a[1], a[2]));
            pos = moves.back().end;
        } else if (name == "STRAIGHT_FEED" && a.size() >= 3) {
            feedTo(a[0], a[1], a[2]);
        } else if (name == "ARC_FEED" && a.size() >= 6) {
            double cx = a[2], cy = a[3], turns = a[4], z1 = a[5];
            double r = std::hypot(pos[0] - cx, pos[1] - cy);
            double a0 = std::atan2(pos[1] - cy, pos[0] - cx), a1 = std::atan2(a[1] - cy, a[0] - cx);
            double sweep = turns > 0 ? a1 - a0 : a0 - a1;
            while (sweep <= 1e-12)
                sweep += 2 * pi;
            sweep += 2 * pi * (std::fabs(turns) - 1);
            double step = r > 1e-3 ? 2 * std::acos(std::max(-1.0, 1 - 1e-3 / r)) : pi;
            int n = std::max(1, static_cast<int>(std::ceil(sweep / step)));
            double z0 = pos[2], dir = turns > 0 ? 1 : -1;
            for (int k = 1; k <= n; ++k) {
                double t = double(k) / n;
                if (k == n)
                    feedTo(a[0], a[1], z1);
                else
                    feedTo(cx + r * std::cos(a0 + dir * t * sweep), cy + r * std::sin(a0 + dir * t * sweep),
                           z0 + t * (z1 - z0));
            }
        }
    }
    if (inSlot)
        tag(tags::slotEnd);
    return moves;
}

// Per move, the feed it runs at (the last one set).
std::vector<double> feedsOf(MoveList const& moves)
{
    std::vector<double> feedAt(moves.size(), 0.0);
    double feed = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].kind == Move::Feed)
            feed = moves[i].value;
        feedAt[i] = feed;
    }
    return feedAt;
}

void writeXY(std::string const& path, MoveList const& moves)
{
    std::ofstream out(path);
    std::vector<double> feedAt = feedsOf(moves);
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (moves[i].kind == Move::Rapid)
            feedAt[i] = 0;
    bool first = true;
    walkMoves(moves, 0.2, [&](geom::PointNd<3> const& a, geom::PointNd<3> const& b, std::size_t i) {
        if (first)
            out << a[0] << " " << a[1] << " " << a[2] << " 0\n";
        first = false;
        out << b[0] << " " << b[1] << " " << b[2] << " " << feedAt[i] << "\n";
    });
    if (!out.flush())
        throw std::runtime_error("cannot write '" + path + "'");
}

// Feed and rapid travel, 3-D (arcs as chords of at most 0.05), and the
// minutes of the feed moves at the feeds the program sets.
void travel(MoveList const& moves, double* feedLength, double* rapidLength, double* feedMinutes)
{
    *feedLength = *rapidLength = *feedMinutes = 0;
    std::vector<double> const feedAt = feedsOf(moves);
    walkMoves(moves, 0.05, [&](geom::PointNd<3> const& a, geom::PointNd<3> const& b, std::size_t i) {
        double d = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                             (b[2] - a[2]) * (b[2] - a[2]));
        (moves[i].kind == Move::Rapid ? *rapidLength : *feedLength) += d;
        if (moves[i].kind != Move::Rapid)
            *feedMinutes += d / std::max(feedAt[i], 1e-9);
    });
}

void report(std::string const& name, MoveList const& moves, Pocket const& pk, PocketParams const& p,
            std::vector<double> const& levels, std::vector<P> const& holes)
{
    char const* leftPath = std::getenv("POCKET_LEFT");
    bool keepLeft = leftPath && *leftPath;
    Judgement j = judgeMoves(moves, pk.loops, p, levels, holes, keepLeft);
    if (keepLeft) {
        std::ostringstream s;
        for (P const& c : j.sweepLeft)
            s << c[0] << " " << c[1] << "\n";
        writeFile(leftPath, s.str());
    }
    double feedLength, rapidLength, feedMinutes;
    travel(moves, &feedLength, &rapidLength, &feedMinutes);
    // No feed move, no margin.
    char margin[32] = "none";
    if (j.wallMargin < 1e300)
        std::snprintf(margin, sizeof margin, "%.3f", j.wallMargin);
    std::printf("pocket=%s feed_mm=%.0f feed_min=%.2f time_min=%.3f cut_mm=%.0f rapid_mm=%.0f uncleared=%.4f "
                "uncleared_sweep=%.4f point_over_pct=%.3f point_max=%.2f windowed_over=%.2f wall_margin=%s faults=%.2f "
                "high_mm=%.0f high_cut_mm=%.1f high_cut_area=%.3f high_max=%.3f\n",
                name.c_str(), feedLength, feedLength / p.feedrate, feedMinutes, j.sim.cuttingLength, rapidLength,
                j.sim.unclearedFraction,
                j.unclearedSweep, 100 * j.pointOverShare, j.sim.maxAheadOutsideSlots / j.stepoverEngagement,
                j.sim.maxEngagementOutsideSlots / j.stepoverEngagement, margin,
                j.sim.rapidCutArea + j.sim.plungeCutArea + j.sim.deepCutArea, j.sim.highFeedLength,
                j.sim.highFeedCutLength, j.sim.highFeedCutArea, j.sim.highFeedMaxEngagement / j.stepoverEngagement);
}

// Feed length by the section it lies in, and the cuts outside sections by
// their mean engagement as a share of the stepover's: air (under 5 %),
// light (under 50 %) and loaded.
// segments: each feed move's pieces as "x0 y0 x1 y1 kind" lines for plotting.
void breakdown(Pocket const& pk, PocketParams p, std::string const& segments)
{
    p.strategy = ClearingStrategy::EngagementControlled;
    PocketResult res = generatePocket2d(pk.loops, p);
    if (res.code != kOk)
        throw std::runtime_error("the clearing failed with result " + std::to_string(res.code));
    Judgement j = judgeMoves(res.moves, pk.loops, p, res.levels);
    std::vector<std::string> section(res.moves.size());
    std::string open = "cut";
    for (std::size_t i = 0; i < res.moves.size(); ++i) {
        Move const& m = res.moves[i];
        if (m.kind == Move::Tag)
            open = m.text[1] == '/' ? "cut" : m.text;
        section[i] = open;
    }
    std::vector<double> const feedAt = feedsOf(res.moves);
    std::map<std::string, double> len;
    std::map<std::string, int> count;
    std::string last;
    std::ofstream seg;
    if (!segments.empty())
        seg.open(segments);
    walkMoves(res.moves, 0.05, [&](geom::PointNd<3> const& a, geom::PointNd<3> const& b, std::size_t i) {
        if (!res.moves[i].isFeedMotion())
            return;
        std::string k = section[i];
        if (feedAt[i] > p.feedrate && k == tags::pass)
            k += " high";
        else if (k == "cut" || k == tags::pass) {
            double e = j.sim.moveEngagement[i] / j.stepoverEngagement;
            k += e < 0.05 ? " air" : e < 0.5 ? " light" : " loaded";
        }
        len[k] += std::hypot(b[0] - a[0], b[1] - a[1]);
        if (seg.is_open())
            seg << a[0] << " " << a[1] << " " << b[0] << " " << b[1] << " " << k.substr(k.find('<') == 0 ? 1 : 0) << "\n";
        if (section[i] != last)
            ++count[k];
        last = section[i];
    });
    double total = 0;
    for (auto const& kv : len)
        total += kv.second;
    std::printf("%s: feed %.0f mm in %zu levels\n", pk.name.c_str(), total, res.levels.size());
    for (auto const& kv : len)
        std::printf("  %-14s %8.0f mm %5.1f %%  %d sections\n", kv.first.c_str(), kv.second, 100 * kv.second / total,
                    count[kv.first]);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string cmd = argc > 1 ? argv[1] : "";
    try {
        if (cmd == "list" && argc == 2) {
            for (Pocket const& pk : setPockets())
                if (!pk.loops.empty())
                    std::cout << pk.name << "\n";
            return 0;
        }
        if (cmd == "scan" && argc >= 3) {
            // Whether drawings make pockets: for choosing the corpus.
            for (int i = 2; i < argc; ++i) {
                std::string why;
                std::vector<BoundaryLoop> loops = pocketLoopsOf(argv[i], 1.0, &why);
                // The size of all it draws, a pocket or not.
                double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
                for (BoundaryLoop const& l : dxfLoops(argv[i], 0.01))
                    for (P const& q : l.points) {
                        x0 = std::min(x0, q[0]), y0 = std::min(y0, q[1]);
                        x1 = std::max(x1, q[0]), y1 = std::max(y1, q[1]);
                    }
                std::size_t points = 0;
                for (BoundaryLoop const& l : loops)
                    points += l.points.size();
                if (loops.empty())
                    std::printf("%s skip %s:", argv[i], why.c_str());
                else
                    std::printf("%s ok loops=%zu points=%zu", argv[i], loops.size(), points);
                if (x1 >= x0)
                    std::printf(" width=%.4g height=%.4g", x1 - x0, y1 - y0);
                std::printf("\n");
            }
            return 0;
        }
        if (cmd == "time" && argc >= 3) {
            // Generation alone, for timing and profiles: no judging.
            for (int i = 2; i < argc; ++i) {
                Pocket pk = findPocket(argv[i]);
                PocketParams p = readPocketParams(pk.params);
                p.strategy = ClearingStrategy::EngagementControlled;
                p.threads = judgeThreads();
                auto t0 = std::chrono::steady_clock::now();
                PocketResult res = generatePocket2d(pk.loops, p);
                double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                std::printf("pocket=%s generate_s=%.3f threads=%d moves=%zu result=%d\n", pk.name.c_str(), s,
                            p.threads, res.moves.size(), res.code);
                std::fflush(stdout);
            }
            return 0;
        }
        if (cmd == "export" && argc == 4) {
            exportAll(argv[2], argv[3]);
            return 0;
        }
        if (cmd == "breakdown" && (argc == 3 || argc == 4)) {
            Pocket pk = findPocket(argv[2]);
            breakdown(pk, readPocketParams(pk.params), argc == 4 ? argv[3] : "");
            return 0;
        }
        bool make = cmd == "offsets" || cmd == "adaptive";
        if ((cmd == "judge" && (argc == 4 || argc == 5)) || (make && (argc == 3 || argc == 4))) {
            Pocket pk = findPocket(argv[2]);
            PocketParams p = readPocketParams(pk.params);
            std::vector<double> levels = {p.bottomZ + p.zStock};
            MoveList moves;
            std::vector<P> holes;
            if (cmd == "judge") {
                moves = readCanonical(argv[3], p);
            } else {
                p.strategy =
                    cmd == "offsets" ? ClearingStrategy::ContourParallel : ClearingStrategy::EngagementControlled;
                if (cmd == "adaptive")
                    p.threads = judgeThreads();
                auto t0 = std::chrono::steady_clock::now();
                PocketResult res = generatePocket2d(pk.loops, p);
                double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (res.code != kOk)
                    throw std::runtime_error("the clearing failed with result " + std::to_string(res.code));
                std::printf("generate_s=%.3f ", s);
                if (cmd == "adaptive")
                    std::printf("threads=%d ", p.threads);
                moves = res.moves;
                levels = res.levels;
                for (PlannedHole const& h : res.holes)
                    holes.push_back(h.centre);
            }
            int xy = cmd == "judge" ? 4 : 3;
            if (argc > xy)
                writeXY(argv[xy], moves);
            report(pk.name, moves, pk, p, levels, holes);
            return 0;
        }
    } catch (std::exception const& e) {
        std::cerr << "pocket-judge: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: pocket-judge list | scan DXF... | export DIR BASE.xml | judge NAME CANON [XY] |\n"
                 "       offsets|adaptive NAME [XY] | time NAME... | breakdown NAME [SEG]\n";
    return 2;
}
