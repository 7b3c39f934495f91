// The cycle-time estimate against the time LinuxCNC's interpreter implies
// for the same posted program: the bundled sample's toolpath is generated
// by the operations plug-in, posted through the shipped LinuxCNC
// definition and run through rs274; the canon's moves are timed at their
// feeds (helices along their true length) and its traverses at the
// machine's per-axis rapid rates. Both start timing at the program's first
// position, as the machine's start is not part of the program; the canon's
// timing ends where the spindle stops after the cut, as the post's end
// sequence (a return to the machine's Z home) is not part of the toolpath.
#include "Component/NewDocument.h"
#include "Component/OperationComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Plugins/PathKit/PostCommand.h"
#include "Plugins/PathKit/RecordQueries.h"
#include "Plugins/PathKit/tests/PostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

using namespace pathkit;
using namespace pathkit::test;

namespace {

// A settings store that never finds anything and drops what it is given, so that settings saved on
// the computer running the test cannot change the posted program. It reports metric to match the
// millimetre definition used below.
class NoStore : public PostSettingsStore {
public:
    bool readParams(std::string const&, util::Parameterized&) override { return false; }
    bool writeParams(std::string const&, util::Parameterized const&) override { return true; }
    bool isMetric() override { return true; }
};

// The numbers between the brackets of a canon call.
std::vector<double> arguments(std::string const& line, std::size_t open)
{
    std::vector<double> values;
    // open is the index of the opening bracket, and the line must also have a closing one. With
    // the commas turned into blanks, "(1.5, 2)" reads as 1.5 and 2; reading stops at the first
    // word that is not a number.
    std::string inner = line.substr(open + 1, line.rfind(')') - open - 1);
    std::replace(inner.begin(), inner.end(), ',', ' ');
    std::istringstream in(inner);
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}

struct CanonTimes {
    double feedSeconds = 0, rapidSeconds = 0, feedLength = 0, rapidLength = 0;
};

// Follows the canon line by line, carrying the position and the feed from one call to the next.
// Rates are lengths per minute, hence the factor 60 for seconds.
CanonTimes timeCanon(std::string const& canon, double xyRapid, double zRapid)
{
    CanonTimes t;
    double feed = 0;
    bool known = false;
    double x = 0, y = 0, z = 0;
    for (std::string const& line : splitLines(canon)) {
        std::size_t at;
        // A spindle stop before the first position is passed over; after it, the first stop ends
        // the timing.
        if (known && line.find("STOP_SPINDLE_TURNING(") != std::string::npos)
            break;
        if ((at = line.find("SET_FEED_RATE(")) != std::string::npos) {
            feed = arguments(line, line.find('(', at))[0];
        } else if ((at = line.find("STRAIGHT_TRAVERSE(")) != std::string::npos ||
                   (at = line.find("STRAIGHT_FEED(")) != std::string::npos) {
            bool const rapid = line.find("STRAIGHT_TRAVERSE(") != std::string::npos;
            std::vector<double> const v = arguments(line, line.find('(', at));
            double const dx = v[0] - x, dy = v[1] - y, dz = v[2] - z;
            double const d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The first straight move only sets the position, as there is no known point to
            // measure it from. An arc has no such test and relies on a straight move before it.
            if (known && rapid) {
                t.rapidLength += d;
                // The axes start together, each at its own rate, and the slowest decides. For 100
                // in X at 1000 and 50 in Z at 250, that is the larger of 0.1 and 0.2 minutes, so
                // 12 seconds.
                t.rapidSeconds += 60 * std::max({std::fabs(dx) / xyRapid, std::fabs(dy) / xyRapid, std::fabs(dz) / zRapid});
            } else if (known) {
                t.feedLength += d;
                t.feedSeconds += 60 * d / feed;
            }
            x = v[0], y = v[1], z = v[2];
            known = true;
        } else if ((at = line.find("ARC_FEED(")) != std::string::npos) {
            // end x, end y, centre x, centre y, rotation, end z, ...
            std::vector<double> const v = arguments(line, line.find('(', at));
            double const cx = v[2], cy = v[3];
            int const rotation = int(v[4]);
            double const r = std::hypot(x - cx, y - cy);
            double sweep = std::atan2(v[1] - cy, v[0] - cx) - std::atan2(y - cy, x - cx);
            // The difference of two atan2 angles may have the wrong sign or be zero, so whole
            // turns are added until it fits the direction. Clockwise from 0 to 270 degrees, 270
            // becomes -90. An arc that ends where it began gives 0 and becomes a full circle; the
            // 1e-12 keeps rounding from turning that into no move at all.
            if (rotation > 0)
                while (sweep <= 1e-12)
                    sweep += 2 * M_PI;
            else
                while (sweep >= -1e-12)
                    sweep -= 2 * M_PI;
            // The size of rotation counts turns, the first being the sweep itself: a quarter sweep
            // with rotation 2 makes 90 + 360 = 450 degrees.
            double const turns = std::fabs(sweep) + 2 * M_PI * (std::abs(rotation) - 1);
            // Unrolled, a helix is the slanted side of a triangle with the arc length and the Z
            // travel as its other sides.
            double const d = std::hypot(r * turns, v[5] - z);
            t.feedLength += d;
            t.feedSeconds += 60 * d / feed;
            x = v[0], y = v[1], z = v[5];
        }
    }
    return t;
}

}  // namespace

TEST(CycleTimeRs274, TheSamplesEstimateAgreesWithTheInterpretersMoves)
{
    std::string const rs274 = RS274_PROGRAM;
    if (rs274.empty())
        GTEST_SKIP() << "rs274 not found: scripts/install-deps.sh installs linuxcnc-uspace";
    std::string const dir = scratchFolder("cycle-time-rs274");

    boost::shared_ptr<component::Project> project = boost::make_shared<component::Project>();
    component::initNewDocumentProject(project);
    plugin::setPluginFolder(CORVANE_BIN_DIR "/Plugins");
    auto job = boost::make_shared<std::map<std::string, std::string>>();
    (*job)["params_xml"] = CORVANE_SOURCE_DIR "/samples/pocket2x_params.xml";
    (*job)["geom_dxf"] = CORVANE_SOURCE_DIR "/samples/pocket2x.dxf";
    (*job)["batch"] = "1";
    // The map travels as an untyped pointer, so its type has to be exactly the one the plug-in
    // casts back to.
    boost::shared_ptr<void> request = job;
    int const made = callPluginFunction2("Corvane3x.dll", "createCorvane2xXMLDXF", &project, &request);
    // Reset before the result is checked, since a failed ASSERT leaves the test at once and the
    // folder would stay set for later tests.
    plugin::setPluginFolder("");
    ASSERT_EQ(0, made) << plugin::getLastPluginCallError();
    boost::shared_ptr<component::OperationComponent> op;
    // If there are several operations, the last one in the project's order is used.
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
        if (auto o = boost::dynamic_pointer_cast<component::OperationComponent>(it->second))
            op = o;
    ASSERT_TRUE(op && op->getToolpathRecords());

    std::map<std::string, std::string> post = {
        {"post_template", std::string(PATHKIT_POSTS_DIR) + "/Post-MM/LinuxCNC_mm.krpst"},
        {"post_output", dir + "/in.ngc"}};
    NoStore store;
    std::ostringstream err;
    ASSERT_EQ(0, runPostWithTemplateAndOutput(project, post, store, err)) << err.str();
    ASSERT_EQ(0, runProgram({rs274, "-g", dir + "/in.ngc", dir + "/out.txt"})) << dir;

    util::Parameterized const& params = op->getParams();
    CycleTimeRates const rates = backplotCycleTimeRates(params);
    // timeCanon times rapids axis by axis, so the comparison has meaning only if the estimate does
    // the same.
    ASSERT_TRUE(rates.rapid.isPerAxis());
    CycleTimes const estimate =
        computeCycleTimes(*op->getToolpathRecords(), rates.feedRate, rates.highFeedRate, rates.rapid);
    CanonTimes const canon = timeCanon(readFile(dir + "/out.txt"), rates.rapid.xy, rates.rapid.z);

    double const ours = estimate.totalTime(), theirs = canon.feedSeconds + canon.rapidSeconds;
    std::printf("sample: estimate %.2f s (feed %.2f, high feed %.2f, rapid %.2f), rs274 canon %.2f s (feed %.2f, "
                "rapid %.2f); lengths %.1f / %.1f\n",
                ours, estimate.feedTime, estimate.highFeedTime, estimate.rapidTime, theirs, canon.feedSeconds,
                canon.rapidSeconds, estimate.totalLength(), canon.feedLength + canon.rapidLength);
    // Guards against a canon from which hardly anything was read, where the comparisons would say
    // little.
    ASSERT_GT(theirs, 60);
    EXPECT_NEAR(ours, theirs, 0.01 * theirs);
    // The canon knows one kind of feed move, so the estimate's feed and high feed times are added
    // up before comparing.
    EXPECT_NEAR(estimate.feedTime + estimate.highFeedTime, canon.feedSeconds, 0.01 * canon.feedSeconds);
    // The extra hundredth of a second keeps the tolerance from vanishing when there is little
    // rapid time.
    EXPECT_NEAR(estimate.rapidTime, canon.rapidSeconds, 0.01 * canon.rapidSeconds + 0.01);
}
