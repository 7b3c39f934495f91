// Fuzz entry point: a post definition read and run over a toolpath of
// every record kind (rapid, line, both arc senses, a helix, feed, spindle,
// a custom record), as a post run does. A definition that is refused is
// expected; a crash, a hang or a runaway output is a fault.
#include "Plugins/PathKit/PostEngine.h"
#include "Plugins/PathKit/PostError.h"

#include "Common/Util/ParamNames.h"

#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Writes the fuzzer's bytes to a temporary definition file, posts two fixed operations with it
// into a string, and then asks for an output filename from the same definition. The path carries
// the process id, so fuzzers running side by side do not overwrite each other's file, and it is
// worked out once and reused for each input.
std::string definitionPath()
{
    static std::string const path =
        (std::filesystem::temp_directory_path() / ("krx-fuzz-post-" + std::to_string(::getpid()) + ".krpst")).string();
    return path;
}

pathkit::PostOperationInput operation()
{
    namespace pn = util::paramNames;
    pathkit::PostOperationInput op;
    op.params.setParam(pn::ToolNumber, 3);
    op.params.setParam(pn::ToolDiameter, 6.0);
    op.params.setParam(pn::ToolCornerRadius, 0.5);
    op.params.setParam(pn::TopMaterialZ, 0.0);
    op.params.setParam(pn::RapidPlaneZ, 5.0);
    op.params.setParam(pn::DwellAfterPlunge, 0.5);
    op.params.setParam(pn::Feedrate, 250.0);
    op.params.setParam(pn::SpindleSpeed, 1000);
    auto records = boost::make_shared<exchange::ToolpathRecords>();
    auto at = [](double x, double y, double z) { return geom::PointNd<3>(x, y, z); };
    exchange::SpindleSpeed speed;
    speed.speed = 12000;
    records->Records.push_back(speed);
    exchange::RapidMove rapid;
    rapid.endPt = at(0, 0, 5);
    records->Records.push_back(rapid);
    exchange::FeedRate feed;
    feed.feedrate = 300;
    records->Records.push_back(feed);
    exchange::LinearMove line;
    line.endPt = at(10, 0, -1);
    records->Records.push_back(line);
    // From (10, 0) to (20, 0) the chord is 10, twice the radius, so this is a half circle.
    exchange::Arc<1> cw;
    cw.endPt = at(20, 0, -1);
    cw.radius = 5;
    records->Records.push_back(cw);
    exchange::Arc<0> ccw;
    // Returns to x = 10 while Z drops from -1 to -2, which makes this arc the helix.
    ccw.endPt = at(10, 0, -2);
    ccw.radius = 5;
    records->Records.push_back(ccw);
    exchange::CustomRecord custom;
    custom.string = "<slot>";
    records->Records.push_back(custom);
    op.records = records;
    return op;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string const path = definitionPath();
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // the engine reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    util::Parameterized post;
    post.setParam(pathkit::postStartMacroParam, path);
    post.setParam(pathkit::postOutputFilenameParam, std::string("/nc/fuzz.nc"));
    // Built once and kept const across inputs. Two operations make the definition also handle the
    // change from one to the next.
    static std::vector<pathkit::PostOperationInput> const ops = {operation(), operation()};
    std::ostringstream out;
    try {
        pathkit::postProcessOperations(post, ops, out, {{"programName", "fuzz"}}, "/projects/fuzz.krxc");
    } catch (std::exception const&) {
    }
    // Runs whether or not the post was refused, and outside the try, so an exception from here
    // ends the run.
    pathkit::proposeOutputFilename(path, "/nc/fuzz.nc", "/projects/fuzz.krxc");
    return 0;
}
