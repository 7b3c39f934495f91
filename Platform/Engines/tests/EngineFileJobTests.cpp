// The file form of the 2-axis job: a parameter XML and a DXF.
#include "Exchange/CorvaneEngines.h"

#include "Common/Util/ParamNames.h"
#include "Platform/Engines/Corvane2dFileJob.h"
#include "Platform/Engines/tests/PocketFixtures.h"

#include <boost/archive/xml_oarchive.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace exchange;
namespace names = util::paramNames;

namespace {

#if __has_include("Exchange/DXFReader3d.h")
// A constant instead of a macro, so both branches of the tests compile in either build. Tests that
// need records skip when it is false; the one that expects error codes does not ask.
const bool engineReadsDxf = true;
#else
const bool engineReadsDxf = false;
#endif

// Files in a folder of this test run, removed at the end.
class FileJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/corvane-filejob-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        // Files go first because rmdir refuses a folder that is not empty. Whatever a test creates
        // without file() it must remove itself.
        for (std::string const& f : m_files)
            std::remove(f.c_str());
        rmdir(m_dir.c_str());
    }
    // Registers the path for TearDown before anything exists there. The result is a copy, since a
    // later push_back may move the strings.
    std::string file(std::string const& name)
    {
        m_files.push_back(m_dir + "/" + name);
        return m_files.back();
    }
    std::string writeParams(util::Parameterized const& params)
    {
        std::string path = file("params.xml");
        std::ofstream out(path);
        // Declared after the stream and so destroyed before it: the archive writes its closing tag
        // on destruction, then the stream flushes and closes. The file is complete once the caller
        // has the path.
        boost::archive::xml_oarchive archive(out);
        archive << boost::serialization::make_nvp("params", params);
        return path;
    }
    std::string writeText(std::string const& name, std::string const& text)
    {
        std::string path = file(name);
        std::ofstream(path) << text;
        return path;
    }

    std::string m_dir;
    std::vector<std::string> m_files;
};

int runFileJob(std::string const& params, std::string const& dxf, ToolpathRecords* records)
{
    boost::shared_ptr<ProgressData> progress = createLocallyLinkedProgressData();
    progress->setJobId(submitCorvane2dJobXMLDXF(params.c_str(), dxf.c_str()));
    // Waits for the worker, so the result is the record count or a negative code.
    return getToolpathRecords(progress->getJobId(), *records, false);
}

std::string dxfLine(std::string const& layer, double x0, double y0, double x1, double y1)
{
    // DXF pairs a group code line with a value line: 8 is the layer, 10/20/30 the start point,
    // 11/21/31 the end point.
    return "0\nLINE\n8\n" + layer + "\n10\n" + std::to_string(x0) + "\n20\n" + std::to_string(y0) + "\n30\n0.0\n11\n" +
           std::to_string(x1) + "\n21\n" + std::to_string(y1) + "\n31\n0.0\n";
}

// Stock 40 x 30 on a layer named "Stock-Outline", a round boss on layer "0",
// the stock's sides given out of order and one reversed.
std::string openPocketDxf()
{
    std::string s = "0\nSECTION\n2\nENTITIES\n";
    s += dxfLine("Stock-Outline", 40, 0, 40, 30);
    s += dxfLine("Stock-Outline", 0, 0, 40, 0);
    // The reversed side: going round from (0,0) over (40,0) and (40,30), the loop would close from
    // (0,30) to (0,0), but this line runs upwards.
    s += dxfLine("Stock-Outline", 0, 0, 0, 30);
    s += dxfLine("Stock-Outline", 40, 30, 0, 30);
    s += "0\nCIRCLE\n8\n0\n10\n20.0\n20\n15.0\n30\n0.0\n40\n5.0\n";
    s += "0\nENDSEC\n0\nEOF\n";
    return s;
}

util::Parameterized millimetreParams()
{
    util::Parameterized p = engine2d::fixtures::baseParams();
    p.setParam(names::ToolDiameter, 6.0);
    p.setParam(names::SideMillStepover, 2.0);
    p.setParam(names::BottomMaterialZ, -3.0);
    // As deep as the pocket, so stock from 0 down to -3 takes a single level.
    p.setParam(names::DepthOfCut, 3.0);
    p.setParam(names::SlotDepthOfCut, 3.0);
    p.setParam(names::SmoothingRadius, 0.5);
    p.setParam(names::CutTolerance, 0.02);
    p.setParam(names::RapidPlaneZ, 10.0);
    return p;
}

}  // namespace

TEST(FileJobLayers, MaterialLayersByName)
{
    // The word may stand anywhere in the name and in either case.
    for (char const* name : {"MATERIAL", "stock", "Top Stock 2", "my_material_layer"})
        EXPECT_TRUE(engine::isMaterialLayer(name)) << name;
    // "STOK" and "MATERIA" are one letter short: a near match does not count.
    for (char const* name : {"0", "", "Part", "STOK", "MATERIA"})
        EXPECT_FALSE(engine::isMaterialLayer(name)) << name;
}

TEST_F(FileJob, HandMadeDxfGivesRecords)
{
    if (!engineReadsDxf)
        GTEST_SKIP() << "built without the DXF reader";
    ToolpathRecords records;
    int n = runFileJob(writeParams(millimetreParams()), writeText("open.dxf", openPocketDxf()), &records);
    // Fatal on failure, because front() below needs a record.
    ASSERT_GT(n, 0);
    EXPECT_EQ(records.Records.front().which(), kRapidMove);
    // The boss is a wall: no feed move ends inside it grown by the tool
    // radius. The stock outline is material: the tool may cross it, where a
    // part wall would keep the tool centre a radius inside.
    bool crossesStockOutline = false;
    for (ToolpathRecord const& r : records.Records)
        if (r.which() == kLinearMove) {
            geom::PointNd<3> p = boost::get<LinearMove>(r).endPt;
            // Boss radius 5 plus tool radius 3, less 0.05 of slack, which covers the cut tolerance
            // of 0.02: no end may lie closer than 7.95 to (20, 15).
            EXPECT_GE(std::hypot(p[0] - 20, p[1] - 15), 5 + 3 - 0.05);
            // A part wall would hold the centre to 3..37 by 3..27. The limits lie 0.5 further out,
            // so tolerance alone cannot satisfy them.
            crossesStockOutline = crossesStockOutline || p[0] < 2.5 || p[0] > 37.5 || p[1] < 2.5 || p[1] > 27.5;
        }
    EXPECT_TRUE(crossesStockOutline);
}

TEST_F(FileJob, DebianDxfGivesRecords)
{
    if (!engineReadsDxf)
        GTEST_SKIP() << "built without the DXF reader";
    std::string dxf = "/usr/share/openscad/testdata/dxf/polygon-concave-hole.dxf";
    // The drawing belongs to an installed package, so it is not registered through file() and
    // TearDown leaves it alone.
    if (!std::ifstream(dxf))
        GTEST_SKIP() << "openscad-testing-data is not installed";
    ToolpathRecords records;
    EXPECT_GT(runFileJob(writeParams(millimetreParams()), dxf, &records), 0);
}

TEST_F(FileJob, AParameterFileThatCannotBeReadSaysWhy)
{
    // Once every one of these said "No such file or directory", the text of
    // whatever system error had happened last.
    std::string const folder = m_dir + "/folder.xml";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    struct Case {
        std::string path;
        char const* said;
    } const cases[] = {
        {m_dir + "/missing.xml", "No such file or directory"},
        {folder, "it is a folder, not a file"},
        {writeText("text.xml", "hello"), "is no archive of this program"},
        {writeText("cut.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE boost_serialization>\n"), "cut short"},
    };
    for (Case const& c : cases) {
        try {
            engine::readParamsXml(c.path);
            // Not fatal, so the remaining cases still run and the folder below is still removed.
            ADD_FAILURE() << c.path;
        } catch (std::runtime_error const& e) {
            std::string const what = e.what();
            EXPECT_NE(what.find("\"" + c.path + "\""), std::string::npos) << what;
            EXPECT_NE(what.find(c.said), std::string::npos) << what;
            // Relies on the missing file being the first row of the table.
            if (c.path != cases[0].path)
                EXPECT_EQ(what.find("No such file"), std::string::npos) << what;
        }
    }
    // Not in m_files, and left in place it would keep TearDown from removing m_dir.
    rmdir(folder.c_str());
}

TEST_F(FileJob, UnreadableFilesGiveResultCodes)
{
    std::string params = writeParams(millimetreParams());
    std::string dxf = writeText("open.dxf", openPocketDxf());
    std::string notXml = writeText("broken.xml", "<params>");
    ToolpathRecords records;
    EXPECT_EQ(runFileJob(m_dir + "/missing.xml", dxf, &records), -1007);
    EXPECT_EQ(runFileJob(notXml, dxf, &records), -1007);
    EXPECT_EQ(runFileJob(params, m_dir + "/missing.dxf", &records), -1002);
    EXPECT_EQ(runFileJob(params, "", &records), -1002);
    // All four runs shared this object, so a failed job adds no records.
    EXPECT_TRUE(records.Records.empty());
    // Null paths are empty paths.
    boost::shared_ptr<ProgressData> progress = createLocallyLinkedProgressData();
    // Submitted directly, since runFileJob takes std::string, which cannot be built from null.
    // With both inputs unreadable the parameters' code -1007 wins over the drawing's -1002.
    progress->setJobId(submitCorvane2dJobXMLDXF(nullptr, nullptr));
    EXPECT_EQ(getToolpathRecords(progress->getJobId(), records, false), -1007);
}
