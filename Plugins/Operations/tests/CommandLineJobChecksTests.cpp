// The command-line 2-axis job reads parameters no sheet has checked: values
// the sheet refuses are refused with its messages, and settings the file
// lacks are named with the default the job takes.
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Client/PluginInterface.h"

#include <boost/archive/xml_oarchive.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>


using operations::test::RecordingSink;

// Declared by hand, so it has to be kept in step with the definition: with C linkage the parameter
// types are not part of the symbol name, and a mismatch would still link.
extern "C" int createCorvane2xXMLDXF(plugin::ProjectPtr const* project, boost::shared_ptr<void> const* request);

namespace {

std::string writeParams(util::Parameterized const& params)
{
    std::string const path = testing::TempDir() + "ops_job_checks_params.xml";
    std::ofstream out(path);
    // Declared after the stream and so destroyed before it: the archive writes its closing tag in
    // its destructor and needs the stream for that. The file is complete only once this function
    // has returned.
    boost::archive::xml_oarchive archive(out);
    archive << boost::serialization::make_nvp("params", params);
    return path;
}

int run(operations::test::OperationsProject& p, std::string const& params, std::string const& dxf)
{
    // The request travels as an untyped pointer, so the compiler cannot check it. The map type
    // here has to be the one the entry point casts back to.
    boost::shared_ptr<void> request = boost::make_shared<std::map<std::string, std::string>>(
        std::map<std::string, std::string>{{"params_xml", params}, {"geom_dxf", dxf}, {"batch", "1"}});
    return createCorvane2xXMLDXF(&p.project, &request);
}

}  // namespace

TEST(CommandLineJobChecks, RefusesWhatTheSheetRefusesAndNamesWhatIsMissing)
{
    // A 4 x 4 square pocket, quick to clear with the default tool.
    std::string const dxf = testing::TempDir() + "ops_job_checks_square.dxf";
    {
        // The inner block closes the stream, so the whole drawing is on disk before a job reads
        // it.
        std::ofstream out(dxf);
        // DXF alternates a group code and its value: 90 announces four vertices, 70 with value 1
        // closes the polyline, and each 10 and 20 give the x and y of a corner.
        out << "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n"
               "10\n0\n20\n0\n10\n4\n20\n0\n10\n4\n20\n4\n10\n0\n20\n4\n0\nENDSEC\n0\nEOF\n";
    }
    util::Parameterized base;
    operations::setDefault2xParameters(base);
    base.setParam("Bottom Material Z", -0.25);
    base.setParam("Depth of Cut", 0.25);

    struct Case {
        const char* name;
        util::ParamValue value;
        const char* message;
    };
    // Each row spoils one value of the valid base set, so the single message expected has to be
    // about that value. The last row has the right name but a text in place of the number.
    Case const cases[] = {
        {"Plunge Clearance", -1.0, "\"Plunge Clearance\" must not be negative"},
        {"XY Stock to Leave", -3.0, "\"XY Stock to Leave\" must not be below"},
        {"Depth of Cut", 1e-9, "Too many passes would be generated"},
        {"Drill Angle", 10.0, "Drill Angle should be in range 60-180 degrees."},
        {"Side-mill Stepover", std::string("0.15mm"), "\"Side-mill Stepover\" holds a text"},
    };
    for (Case const& c : cases) {
        operations::test::OperationsProject p;
        util::Parameterized params = base;
        params.setParam(c.name, c.value);
        if (std::string(c.name) == "Drill Angle")
            params.setParam("Plunge Type", 2);
        std::string const path = writeParams(params);
        RecordingSink sink;
        EXPECT_EQ(-2, run(p, path, dxf)) << c.name;
        // A refused job must not leave a transaction open, or later changes to the project would
        // fall into it.
        EXPECT_FALSE(p.project->isTransactionOpen());
        ASSERT_EQ(1u, sink.messages.size()) << c.name;
        EXPECT_EQ(MessageSink::Error, sink.messages[0].kind);
        EXPECT_NE(std::string::npos, sink.messages[0].text.find(path)) << sink.messages[0].text;
        EXPECT_NE(std::string::npos, sink.messages[0].text.find(c.message)) << sink.messages[0].text;
        std::remove(path.c_str());
    }

    // A file without "Side-mill Stepover" runs, with a warning naming it.
    operations::test::OperationsProject p;
    util::Parameterized params = base;
    params.removeParam("Side-mill Stepover");
    std::string const path = writeParams(params);
    RecordingSink sink;
    EXPECT_EQ(0, run(p, path, dxf));
    // A job that runs may report more than this, so only the first message is pinned down.
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(MessageSink::Warning, sink.messages[0].kind);
    EXPECT_NE(std::string::npos,
              sink.messages[0].text.find("Parameter \"Side-mill Stepover\" is missing: the default 0.15 is used"))
        << sink.messages[0].text;
    std::remove(path.c_str());
    std::remove(dxf.c_str());
}
