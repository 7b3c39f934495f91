// The 5-axis programs of the engine's test parts (an impeller cut in rotary
// mode, a pocket under a sloped wall) posted for a table-tilting XYZAC
// machine in mm and inch: rs274 reads each, and the forward kinematics of
// every pose it reports gives back the tip and tool axis of the records.
#include "Platform/Engines/tests/fivex/Parts5x.h"
#include "Plugins/PathKit/tests/FiveAxisCanon.h"

#include <gtest/gtest.h>

using namespace pathkit;
using namespace pathkit::test;

namespace {

// Generates a 5-axis roughing job once per part, then posts it for two machine definitions and
// compares what the rs274 interpreter reports with the records that went in. postAndRead drives
// this: scaled copies the job into the definition's unit, the post writes a program to a scratch
// folder, rs274 turns it into canonical output, and checkPoses matches the machine poses read from
// that against the poses of the same scaled records. A missing interpreter fails the test instead
// of skipping it.
boost::shared_ptr<exchange::ToolpathRecords> scaled(exchange::ToolpathRecords const& records, double s)
{
    auto out = boost::make_shared<exchange::ToolpathRecords>(records);
    auto times = [s](geom::PointNd<3>& p) { p = geom::PointNd<3>(p[0] * s, p[1] * s, p[2] * s); };
    // Lengths and feeds are scaled; record kinds not named here pass through as they are. An arc
    // is reported as a failure because its lengths would stay in the old unit.
    for (exchange::ToolpathRecord& r : out->Records) {
        if (r.which() == exchange::kRapidMove)
            times(boost::get<exchange::RapidMove>(r).endPt);
        else if (r.which() == exchange::kLinearMove)
            times(boost::get<exchange::LinearMove>(r).endPt);
        else if (r.which() == exchange::kArcCW || r.which() == exchange::kArcCCW)
            ADD_FAILURE() << "the 5-axis job wrote an arc";
        else if (r.which() == exchange::kFeedRate)
            boost::get<exchange::FeedRate>(r).feedrate *= s;
    }
    return out;
}

// Returns void because the fatal ASSERT macros need that; one that fails ends this function and so
// the test.
void postAndRead(parts5x::Part5x const& part)
{
    std::string const rs274 = RS274_PROGRAM;
    ASSERT_FALSE(rs274.empty()) << "rs274 not found: scripts/install-deps.sh installs linuxcnc-uspace";
    engine2d::JobControl control;
    engine5x::Roughing5xResult const job = engine5x::generateRoughing5x(parts5x::jobInput(part, 8), control);
    ASSERT_EQ(job.code, 0) << job.message;

    // Tolerances are in the program's unit: 2e-4 inch is about 0.005 mm. The limit for points
    // halfway between moves comes to 0.013 mm, or about 0.0006 inch.
    struct Case {
        char const* post;
        double scale, tipTolerance;
    } const cases[] = {{"Post-MM/LinuxCNC_XYZAC_mm.krpst", 1.0, 3e-3},
                       {"Post-Inch/LinuxCNC_XYZAC_inch.krpst", 1.0 / 25.4, 2e-4}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.post);
        // The pointer difference is the case's index, 0 or 1, which keeps the two runs in separate
        // folders.
        std::string const dir = scratchFolder("xyzac-" + part.name + "-" + std::to_string(&c - cases));
        PostOperationInput op;
        op.params = operationParams(1);
        op.records = scaled(job.records, c.scale);
        {
            // The block closes the stream, so the whole program is on disk before rs274 opens it.
            std::ofstream nc(dir + "/in.ngc");
            postProcessOperations(postParams(std::string(PATHKIT_POSTS_DIR) + "/" + c.post, dir + "/in.ngc"), {op},
                                  nc, {}, "");
        }
        ASSERT_EQ(0, runProgram({rs274, "-g", dir + "/in.ngc", dir + "/out.txt"})) << dir << "/in.ngc";
        std::vector<MachinePose> const poses = canonPoses(readFile(dir + "/out.txt"));
        std::vector<ProgramPose> const expected = recordPoses(*op.records);
        PoseCheck const check = checkPoses(TableTiltMachine(), poses, expected, c.tipTolerance, 3e-4);
        std::printf("%s %s: %zu moves, %zu machine poses matched and %zu between, worst tip %.2g (halfway %.2g), "
                    "worst axis %.2g rad, C %.1f to %.1f, largest C step %.2f deg\n",
                    part.name.c_str(), c.post, expected.size(), check.matched, check.between, check.worstTip,
                    check.worstMidway, check.worstAxis, check.cMin, check.cMax, check.largestCStep);
        EXPECT_EQ(check.missed, 0u) << "first at move " << check.firstMissed;
        // Zero misses alone would say little if hardly any move had been matched.
        EXPECT_GT(check.matched, expected.size() / 2);
        EXPECT_LT(check.worstTip, c.tipTolerance);
        // While the table turns the tip keeps to the toolpath's moves
        // (linearizeRotary).
        EXPECT_LT(check.worstMidway, 0.01 * c.scale + c.tipTolerance);
    }
}

TEST(TableTiltPost, ImpellerProgramReadByTheInterpreter)
{
    postAndRead(parts5x::impeller(6));
}

TEST(TableTiltPost, UndercutPocketProgramReadByTheInterpreter)
{
    postAndRead(parts5x::slopedWall());
}

}  // namespace
