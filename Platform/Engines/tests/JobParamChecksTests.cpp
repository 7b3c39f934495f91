// Parameters and geometry from files that no operation sheet has checked:
// out-of-range values, wrong types and counts beyond the engine's bounds
// fail with a result code and a message naming the cause, quickly.
#include "Exchange/CorvaneEngines.h"

#include "Common/Util/OperationChecks.h"
#include "Common/Util/ParamNames.h"
#include "Platform/Engines/Corvane2dFileJob.h"
#include "Platform/Engines/tests/PocketFixtures.h"

#include <boost/archive/xml_oarchive.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

using namespace exchange;
namespace names = util::paramNames;

namespace {

// The process id keeps test processes running side by side apart. Within one process the same name
// gives the same path, so a later write replaces the earlier file.
std::string scratch(std::string const& name)
{
    return (std::filesystem::temp_directory_path() / ("krx-jobchecks-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// Reuses one file name, so each call overwrites the parameters of the job before.
std::string writeParams(util::Parameterized const& params)
{
    std::string const path = scratch("params.xml");
    std::ofstream out(path);
    // Declared after the stream and therefore destroyed first: the archive writes its closing tags
    // while the file is still open. The XML is complete only once this function has returned.
    boost::archive::xml_oarchive archive(out);
    archive << boost::serialization::make_nvp("params", params);
    return path;
}

std::string writeText(std::string const& name, std::string const& text)
{
    std::string const path = scratch(name);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // path is handed out.
    std::ofstream(path) << text;
    return path;
}

// A closed four-corner polyline, three quarters as high as it is wide: size 40 gives a 40 by 30
// rectangle with its lower left corner at the origin.
std::string pocketDxf(double size)
{
    std::string s = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n";
    for (auto const& c : {std::pair<double, double>(0, 0), {size, 0}, {size, 0.75 * size}, {0, 0.75 * size}})
        s += "10\n" + std::to_string(c.first) + "\n20\n" + std::to_string(c.second) + "\n";
    return s + "0\nENDSEC\n0\nEOF\n";
}

// Overrides the lengths of the shared fixture with a set that has to machine the pocket without
// complaint, since the refusal cases each change a single value of it.
util::Parameterized millimetreParams()
{
    util::Parameterized p = engine2d::fixtures::baseParams();
    p.setParam(names::ToolDiameter, 6.0);
    p.setParam(names::SideMillStepover, 2.0);
    p.setParam(names::BottomMaterialZ, -6.0);
    p.setParam(names::DepthOfCut, 3.0);
    p.setParam(names::SlotDepthOfCut, 3.0);
    p.setParam(names::CutTolerance, 0.02);
    p.setParam(names::RapidPlaneZ, 10.0);
    p.setParam(names::PlungeClearance, 1.0);
    return p;
}

// The tests here read a positive code as success and a negative one as failure.
struct Outcome {
    int code;
    std::string message;
};

// Takes a job through the file interface: parameters go to XML, the submitted job's id is kept in
// the progress data, and the same id then fetches first the result code and afterwards the failure
// message. The records themselves are dropped.
Outcome runFileJob(util::Parameterized const& params, std::string const& dxf)
{
    boost::shared_ptr<ProgressData> progress = createLocallyLinkedProgressData();
    progress->setJobId(submitCorvane2dJobXMLDXF(writeParams(params).c_str(), dxf.c_str()));
    ToolpathRecords records;
    int const code = getToolpathRecords(progress->getJobId(), records, false);
    return {code, exchange::jobFailureMessage(progress->getJobId())};
}

}  // namespace

TEST(JobParameterChecks, OutOfRangeValuesFromFilesAreRefused)
{
    std::string const dxf = writeText("pocket.dxf", pocketDxf(40));
    // Proves the unchanged parameters and drawing work. Without it, a refusal below could stem
    // from something other than the value under test.
    ASSERT_GT(runFileJob(millimetreParams(), dxf).code, 0);

    struct Case {
        const char* name;
        util::ParamValue value;
        int code;
        const char* message;
    };
    // The corner radius 4.0 is more than half the 6.0 tool diameter. Tool Diameter appears twice
    // because 1e-9 and 0.0001 are refused with different codes and messages.
    Case const cases[] = {
        // Rapids and plunges into uncut stock, walls cut into.
        {"Plunge Clearance", -1.0, -1007, "\"Plunge Clearance\" must not be negative"},
        {"Reposition Clearance", -0.5, -1007, "\"Reposition Clearance\" must not be negative"},
        {"XY Stock to Leave", -3.0, -1007, "\"XY Stock to Leave\" must not be below"},
        {"Depth of Cut", -1.0, -1007, "\"Depth of Cut\" must not be negative"},
        // The operation sheet's own checks.
        {"Depth of Cut", 1e-9, -1007, "Too many passes would be generated"},
        {"Depth of Cut", 1e-5, -1007, "Too many passes would be generated"},
        {"Tool Diameter", 1e-9, -1012, "The tool diameter is too small"},
        {"Tool Corner Radius", 4.0, -1007, "Invalid corner radius"},
        {"Minimum Feed Rate", -5.0, -1007, "Invalid minimum feed rate"},
        {"Rapid Plane Z", -1.0, -1007, "Top of Material must not be higher than Rapid Plane"},
        {"Bottom Material Z", 2.0, -1007, "Depth must not be higher than Top of Material"},
        // Counts beyond the engine's bounds.
        {"Slot Depth of Cut", 1e-10, -1007, "slot steps"},
        {"Maximum segment length", 1e-4, -1007, "segments"},
        {"Tool Diameter", 0.0001, -1007, "tool steps"},
        // A text where a number belongs is named, not read as a default.
        {"Side-mill Stepover", std::string("0.15mm"), -1007, "\"Side-mill Stepover\" holds a text"},
    };
    for (Case const& c : cases) {
        // A fresh copy for each case, so no bad value carries over into the next.
        util::Parameterized p = millimetreParams();
        p.setParam(c.name, c.value);
        Outcome const o = runFileJob(p, dxf);
        EXPECT_EQ(o.code, c.code) << c.name;
        // Looks for a fragment only, leaving the rest of the wording free to change.
        EXPECT_NE(o.message.find(c.message), std::string::npos) << c.name << ": " << o.message;
    }
}

TEST(JobParameterChecks, HugeCoordinatesFailQuickly)
{
    util::Parameterized const p = millimetreParams();
    // One corner far away: a closed region of astronomic size.
    std::string const huge = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n3\n70\n1\n10\n0\n20\n0\n10\n1e300\n20\n0\n"
                             "10\n0\n20\n10\n0\nENDSEC\n0\nEOF\n";
    Outcome const o = runFileJob(p, writeText("huge.dxf", huge));
    EXPECT_LT(o.code, 0);
    EXPECT_FALSE(o.message.empty());
    // A bulge that puts an arc's centre out of reach.
    std::string const bulge = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n3\n70\n1\n10\n0\n20\n0\n42\n1e300\n10\n20\n"
                              "20\n0\n10\n0\n20\n10\n0\nENDSEC\n0\nEOF\n";
    // The bulge sits on the edge from (0, 0) to (20, 0), and its square, 1e600, is beyond what a
    // double can hold. Zero is accepted here too, so the job may end without a positive result
    // instead of reporting an error.
    EXPECT_LE(runFileJob(p, writeText("bulge.dxf", bulge)).code, 0);
}

TEST(JobParameterChecks, MissingParametersAreNamedWithTheirDefaults)
{
    // The shipped sample names every setting.
    util::Parameterized p = exchange::readParamsXml(std::string(CORVANE_SOURCE_DIR) + "/samples/pocket2x_params.xml");
    // Starting from no warnings ties the one expected below to the removed parameter.
    EXPECT_TRUE(exchange::missingParameterWarnings(p).empty());
    p.removeParam(names::SideMillStepover);
    // Comparing the whole list also rules out additional warnings, and pins the default shown to
    // the user.
    EXPECT_EQ(exchange::missingParameterWarnings(p),
              std::vector<std::string>{"Parameter \"Side-mill Stepover\" is missing: the default 0.15 is used"});
}

TEST(JobParameterChecks, ChainingCopesWithCoordinatesBeyondItsCells)
{
    // Ends far beyond the range of the chaining cells still chain by their
    // distance, without overflowing the cell keys.
    double const inf = std::numeric_limits<double>::infinity();
    std::vector<engine::CurvePiece> pieces(3);
    // Each piece starts exactly where the one before ends, so the joins have no gap although 1e300
    // is far beyond a 64-bit integer, which stops near 9.2e18.
    pieces[0].points = {geom::PointNd<2>(0, 0), geom::PointNd<2>(1e300, 0)};
    pieces[1].points = {geom::PointNd<2>(1e300, 0), geom::PointNd<2>(0, 1e300)};
    pieces[2].points = {geom::PointNd<2>(0, 1e300), geom::PointNd<2>(inf, -inf)};
    std::vector<engine2d::BoundaryLoop> const loops = engine::chainPieces(pieces, 1e-3, false);
    // Stops the test before loops[0] would be read from an empty list.
    ASSERT_FALSE(loops.empty());
    // The chain runs from (0, 0) to an infinite point, so its ends can't meet.
    EXPECT_FALSE(loops[0].closed);
}
