// The shipped LinuxCNC definitions checked by LinuxCNC's own interpreter:
// rs274 must accept the posted text, and the arc centres it reports must
// be the centres of the records.
#include "Plugins/PathKit/PostEngine.h"
#include "Plugins/PathKit/tests/FiveAxisCanon.h"
#include "Plugins/PathKit/tests/PostTestSupport.h"
#include "Plugins/PathKit/PostError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using namespace pathkit;
using namespace pathkit::test;

namespace {

struct ArcSeen {
    double endX, endY, centerX, centerY;
    int rotation;
};

std::vector<ArcSeen> arcFeeds(std::string const& canonText)
{
    // ARC_FEED(end x, end y, centre x, centre y, rotation, end z, ...)
    std::regex const arc(R"(ARC_FEED\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+), ([-0-9.]+), (-?[0-9]+),)");
    std::vector<ArcSeen> arcs;
    for (std::string const& line : splitLines(canonText)) {
        std::smatch m;
        if (std::regex_search(line, m, arc))
            arcs.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stoi(m[5])});
    }
    return arcs;
}

// The arcs of the records, with the centre the post computes from them.
std::vector<ArcSeen> arcsOfRecords(std::vector<PostOperationInput> const& ops)
{
    std::vector<ArcSeen> arcs;
    for (PostOperationInput const& op : ops) {
        geom::PointNd<3> last(0, 0, 0);
        for (exchange::ToolpathRecord const& r : op.records->Records) {
            if (r.which() == exchange::kArcCW || r.which() == exchange::kArcCCW) {
                bool const cw = r.which() == exchange::kArcCW;
                geom::PointNd<3> const e = cw ? boost::get<exchange::ArcCW>(r).endPt : boost::get<exchange::ArcCCW>(r).endPt;
                double const radius = cw ? boost::get<exchange::ArcCW>(r).radius : boost::get<exchange::ArcCCW>(r).radius;
                geom::PointNd<2> const k = exchange::arcCenter(last, e, radius, cw);
                arcs.push_back({e[0], e[1], k[0], k[1], cw ? -1 : 1});
            }
            geom::PointNd<3> p;
            exchange::ToolpathRecords one;
            one.Records.push_back(r);
            if (firstPosition(one, &p))
                last = p;
        }
    }
    return arcs;
}

// Three operations (tools 1, 1, 2; length offsets 11, 11, 12) cutting a
// pocket outline with arcs of both senses, quarter and half turns, and a
// helical arc, with a dwell after the plunge.
std::vector<PostOperationInput> pocketToolpaths(double scale)
{
    auto s = [scale](double v) { return v * scale; };
    std::vector<PostOperationInput> ops;
    for (int tool : {1, 1, 2}) {
        boost::shared_ptr<exchange::ToolpathRecords> r = boost::make_shared<exchange::ToolpathRecords>();
        r->Records.push_back(exchange::SpindleSpeed{tool == 2 ? 8000 : 12000});
        r->Records.push_back(exchange::RapidMove{pt(s(0), s(0), s(5))});
        r->Records.push_back(exchange::FeedRate{tool == 2 ? 300.0 : 450.0});
        r->Records.push_back(exchange::LinearMove{pt(s(0), s(0), s(-1))});
        r->Records.push_back(exchange::CustomRecord{"<dwell>0.5</dwell>"});
        r->Records.push_back(exchange::LinearMove{pt(s(20), s(0), s(-1))});
        r->Records.push_back(exchange::ArcCW{pt(s(30), s(10), s(-1)), s(10)});
        r->Records.push_back(exchange::ArcCCW{pt(s(40), s(20), s(-1)), s(10)});
        r->Records.push_back(exchange::ArcCCW{pt(s(40), s(40), s(-1)), s(10)});  // half turn
        r->Records.push_back(exchange::ArcCW{pt(s(33.3333), s(47.1234), s(-2)), s(12.5)});  // helical
        r->Records.push_back(exchange::LinearMove{pt(s(0), s(47.1234), s(-2))});
        r->Records.push_back(exchange::RapidMove{pt(s(0), s(47.1234), s(5))});
        PostOperationInput op;
        op.params = operationParams(tool);
        op.params.setParam(util::paramNames::Coolant, tool == 2 ? 3 : 1);
        op.params.setParam(util::paramNames::LengthOffset, tool + 10);
        op.params.setParam(util::paramNames::SpindleSpeed, tool == 2 ? 8000 : 12000);
        op.records = r;
        ops.push_back(op);
    }
    return ops;
}

TEST(LinuxCnc, InterpreterAcceptsPostedTextAndFindsTheRecordCentres)
{
    std::string const rs274 = RS274_PROGRAM;
    ASSERT_FALSE(rs274.empty()) << "rs274 not found: scripts/install-deps.sh installs linuxcnc-uspace";

    struct Case {
        char const* post;
        double scale;
        double tolerance;
    } const cases[] = {{"Post-MM/LinuxCNC_mm.krpst", 1.0, 2e-3}, {"Post-Inch/LinuxCNC_inch.krpst", 1.0 / 25.4, 2e-4},
                       {"Post-MM/default.krpst", 1.0, 2e-3}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.post);
        std::string const dir = scratchFolder("linuxcnc-" + std::to_string(&c - cases));
        std::vector<PostOperationInput> const ops = pocketToolpaths(c.scale);
        std::ofstream nc(dir + "/in.ngc");
        postProcessOperations(postParams(std::string(PATHKIT_POSTS_DIR) + "/" + c.post, dir + "/in.ngc"), ops, nc,
                              {}, "");
        nc.close();
        // Tool lengths that tell which offset "G43 H" picked.
        writeFile(dir + "/tools.tbl", "T1 P1 Z10 D6\nT2 P2 Z20 D6\nT11 P11 Z35 D6\nT12 P12 Z45 D6\n");

        int const status = runProgram({rs274, "-t", dir + "/tools.tbl", "-g", dir + "/in.ngc", dir + "/out.txt"});
        std::string const program = readFile(dir + "/in.ngc");
        ASSERT_EQ(status, 0) << "rs274 refused " << dir << "/in.ngc:\n" << program;
        std::string const canon = readFile(dir + "/out.txt");
        EXPECT_NE(canon.find("CHANGE_TOOL(2)"), std::string::npos);
        EXPECT_NE(canon.find("PROGRAM_END()"), std::string::npos);
        // "G43 H" takes the operation's "Length Offset", not its tool number.
        // (The table is in inches: 35 and 45 read as millimetres.)
        bool const metric = c.scale == 1.0;
        EXPECT_NE(canon.find(metric ? "OFFSET(0.0000 0.0000 889.0000," : "OFFSET(0.0000 0.0000 35.0000,"),
                  std::string::npos) << canon;
        EXPECT_NE(canon.find(metric ? "OFFSET(0.0000 0.0000 1143.0000," : "OFFSET(0.0000 0.0000 45.0000,"),
                  std::string::npos) << canon;
        // One dwell per operation, after its plunge.
        std::size_t dwells = 0;
        for (std::string const& line : splitLines(canon))
            dwells += line.find("DWELL(0.5") != std::string::npos ? 1 : 0;
        EXPECT_EQ(dwells, 3u) << canon;
        // The spindle is started once per operation: the record that follows
        // the first rapid repeats no speed.
        std::size_t starts = 0;
        for (std::string const& line : splitLines(program))
            starts += std::regex_search(line, std::regex("(^| )M3( |$)")) ? 1 : 0;
        EXPECT_EQ(starts, 3u) << program;

        std::vector<ArcSeen> const seen = arcFeeds(canon);
        std::vector<ArcSeen> const expected = arcsOfRecords(ops);
        ASSERT_EQ(seen.size(), expected.size()) << canon;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_NEAR(seen[i].centerX, expected[i].centerX, c.tolerance) << i;
            EXPECT_NEAR(seen[i].centerY, expected[i].centerY, c.tolerance) << i;
            EXPECT_NEAR(seen[i].endX, expected[i].endX, c.tolerance) << i;
            EXPECT_NEAR(seen[i].endY, expected[i].endY, c.tolerance) << i;
            EXPECT_EQ(seen[i].rotation, expected[i].rotation) << i;
        }
    }
}

// A move that repeats the last position (and feed) has every word
// suppressed: it leaves no line. No line carries a block number, so none is
// left bare and the numbering cannot be partial.
TEST(LinuxCnc, RepeatedMovesLeaveNoLineAndNoLineIsNumbered)
{
    boost::shared_ptr<exchange::ToolpathRecords> r = boost::make_shared<exchange::ToolpathRecords>();
    r->Records.push_back(exchange::RapidMove{pt(0, 0, 5)});
    r->Records.push_back(exchange::RapidMove{pt(0, 0, 5)});
    r->Records.push_back(exchange::FeedRate{400.0});
    r->Records.push_back(exchange::LinearMove{pt(0, 0, -1)});
    r->Records.push_back(exchange::LinearMove{pt(0, 0, -1)});
    r->Records.push_back(exchange::SpindleSpeed{9000});
    r->Records.push_back(exchange::LinearMove{pt(10, 0, -1)});
    r->Records.push_back(exchange::LinearMove{pt(10, 0, -1)});
    PostOperationInput op;
    op.params = operationParams(1);
    op.records = r;

    for (char const* post : {"Post-MM/LinuxCNC_mm.krpst", "Post-Inch/LinuxCNC_inch.krpst"}) {
        SCOPED_TRACE(post);
        std::ostringstream out;
        postProcessOperations(postParams(std::string(PATHKIT_POSTS_DIR) + "/" + post), {op, op}, out, {}, "");
        int moves = 0;
        for (std::string const& line : splitLines(out.str())) {
            EXPECT_FALSE(std::regex_search(line, std::regex("(^| )N[0-9]"))) << line;
            if (line.rfind("G0", 0) == 0 || line.rfind("G1", 0) == 0 || line.rfind("X", 0) == 0)
                ++moves;
        }
        // Per operation: the rapid, the plunge and the cut; the repeats
        // wrote nothing.
        EXPECT_EQ(moves, 6) << out.str();
    }
}

// A 5-axis toolpath: a ring of moves with the tool leaning out all round
// (C turns past a whole turn), a reorientation on the spot, a vertical
// stretch (C free), a helical arc and a move of nothing.
std::vector<PostOperationInput> leaningRing(double scale)
{
    auto s = [scale](double x, double y, double z) { return pt(x * scale, y * scale, z * scale); };
    boost::shared_ptr<exchange::ToolpathRecords> r = boost::make_shared<exchange::ToolpathRecords>();
    r->Records.push_back(exchange::ToolAxis{geom::VecNd<3>(0.5, 0, 1)});
    r->Records.push_back(exchange::RapidMove{s(30, 0, 20)});
    r->Records.push_back(exchange::FeedRate{600.0});
    r->Records.push_back(exchange::LinearMove{s(30, 0, -2)});
    for (int k = 1; k <= 60; ++k) {
        double const t = 2 * M_PI * 1.25 * k / 60;
        r->Records.push_back(exchange::ToolAxis{geom::VecNd<3>(0.5 * std::cos(t), 0.5 * std::sin(t), 1)});
        r->Records.push_back(exchange::LinearMove{s(30 * std::cos(t), 30 * std::sin(t), -2)});
    }
    r->Records.push_back(exchange::LinearMove{s(0, 30, -2)});                       // of nothing
    r->Records.push_back(exchange::ToolAxis{geom::VecNd<3>(0, -0.2, 1)});           // on the spot
    r->Records.push_back(exchange::LinearMove{s(0, 30, -2)});
    r->Records.push_back(exchange::ToolAxis{geom::VecNd<3>(0, 0, 1)});
    r->Records.push_back(exchange::LinearMove{s(0, 10, -2)});
    r->Records.push_back(exchange::ArcCCW{s(-10, 0, -3), 10 * scale});                // helical quarter
    r->Records.push_back(exchange::RapidMove{s(-10, 0, 20)});
    PostOperationInput op;
    op.params = operationParams(1);
    op.records = r;
    return {op};
}

TEST(LinuxCnc, TableTiltingPostReadByTheInterpreterGivesBackEveryTipAndAxis)
{
    std::string const rs274 = RS274_PROGRAM;
    ASSERT_FALSE(rs274.empty()) << "rs274 not found: scripts/install-deps.sh installs linuxcnc-uspace";
    struct Case {
        char const* post;
        double scale, tipTolerance, chord;
        std::map<std::string, std::string> settings;
        bool positiveA;
    } const cases[] = {
        {"Post-MM/LinuxCNC_XYZAC_mm.krpst", 1.0, 3e-3, 0.002, {}, false},
        {"Post-MM/LinuxCNC_XYZAC_mm.krpst", 1.0, 3e-3, 0.002,
         {{"aAxisY", "5"}, {"aAxisZ", "-75.5"}, {"cAxisX", "-2"}, {"cAxisY", "7"}, {"aMinimum", "0"}}, true},
        {"Post-Inch/LinuxCNC_XYZAC_inch.krpst", 1.0 / 25.4, 2e-4, 0.0001, {{"aAxisZ", "-3"}}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.post) + " case " + std::to_string(&c - cases));
        std::string const dir = scratchFolder("linuxcnc-xyzac-" + std::to_string(&c - cases));
        std::vector<PostOperationInput> const ops = leaningRing(c.scale);
        std::ofstream nc(dir + "/in.ngc");
        postProcessOperations(postParams(std::string(PATHKIT_POSTS_DIR) + "/" + c.post, dir + "/in.ngc"), ops, nc,
                              c.settings, "");
        nc.close();
        std::string const program = readFile(dir + "/in.ngc");
        ASSERT_EQ(0, runProgram({rs274, "-g", dir + "/in.ngc", dir + "/out.txt"})) << program;
        std::string const canon = readFile(dir + "/out.txt");
        EXPECT_NE(canon.find("feed mode set to inverse time"), std::string::npos);

        TableTiltMachine machine;
        for (auto const& s : c.settings)
            *(s.first == "aAxisY"   ? &machine.aAxisY
              : s.first == "aAxisZ" ? &machine.aAxisZ
              : s.first == "cAxisX" ? &machine.cAxisX
              : s.first == "cAxisY" ? &machine.cAxisY
                                    : &machine.aMinimum) = std::stod(s.second);
        // The arcs as the post linearized them.
        exchange::ToolpathRecords const lines =
            linearizeArcs(*ops[0].records, boost::get<exchange::RapidMove>(ops[0].records->Records[1]).endPt,
                          c.chord, c.chord);
        std::vector<MachinePose> const poses = canonPoses(canon);
        PoseCheck const check = checkPoses(machine, poses, recordPoses(lines), c.tipTolerance, 3e-4);
        EXPECT_EQ(check.missed, 0u) << "first at record pose " << check.firstMissed << "\n" << program;
        EXPECT_GT(check.matched, 60u);
        EXPECT_LT(check.worstTip, c.tipTolerance);
        // Where the table turns, the tip keeps to the move between lines.
        EXPECT_GT(check.between, 0u);
        EXPECT_LT(check.worstMidway, 0.01 * c.scale + c.tipTolerance);  // linearizeRotary
        // C unwinds through the ring (1.25 turns) without a jump; with A
        // kept positive, the turn on the spot takes the other side of C, in
        // lines short enough for the tip to stay put.
        EXPECT_GT(check.cMax - check.cMin, c.positiveA ? 600.0 : 400.0);
        EXPECT_LE(check.largestCStep, 7.5 + 1e-9);
        for (MachinePose const& p : poses)
            if (c.positiveA)
                EXPECT_GE(p.angles.a, 0.0);
        // Every feed line carries its inverse time.
        for (std::string const& line : splitLines(program))
            if (line.rfind("G1", 0) == 0 || line.rfind("X", 0) == 0 || line.rfind("A", 0) == 0 ||
                line.rfind("C", 0) == 0)
                EXPECT_NE(line.find(" F"), std::string::npos) << line;
    }
}

TEST(LinuxCnc, TableTiltingPostRefusesWhatTheMachineCannotDo)
{
    std::string const dir = scratchFolder("linuxcnc-xyzac-refused");
    std::string const mm = std::string(PATHKIT_POSTS_DIR) + "/Post-MM/LinuxCNC_XYZAC_mm.krpst";
    std::string text = readFile(mm);
    text.replace(text.find("\"tableAC\""), 9, "\"headAC\"");
    writeFile(dir + "/head.krpst", text);
    std::vector<PostOperationInput> ops = leaningRing(1.0);
    boost::shared_ptr<exchange::ToolpathRecords> down = boost::make_shared<exchange::ToolpathRecords>(*ops[0].records);
    down->Records.insert(down->Records.begin() + 3, exchange::ToolAxis{geom::VecNd<3>(0, 1, -1)});
    struct Case {
        std::string definition;
        std::map<std::string, std::string> settings;
        bool pointingDown;
        char const* message;
    } const cases[] = {
        {dir + "/head.krpst", {}, false, "kinematics \"headAC\" is not known"},
        {mm, {{"linearizeArc", "0"}}, false, "keeps arcs"},
        {mm, {{"aMinimum", "5"}}, false, "must hold 0"},
        {mm, {}, true, "needs an A beyond the machine's travel of -120 to 120 degrees"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        PostOperationInput op = ops[0];
        if (c.pointingDown)
            op.records = down;
        std::ostringstream out;
        try {
            postProcessOperations(postParams(c.definition), {op}, out, c.settings, "");
            ADD_FAILURE() << "posted:\n" << out.str();
        } catch (PostError const& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
