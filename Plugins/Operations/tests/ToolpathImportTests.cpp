// Toolpath import: CL data turned into records, XML toolpaths of every
// record kind, tool data from the leading records, and bad files leaving
// the project as it was.
#include "Plugins/Operations/ToolpathImport.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Exchange/CustomRecordText.h"

#include <boost/archive/xml_oarchive.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using operations::test::OperationsProject;
using operations::test::RecordingSink;

namespace {

// Feeds CL text and toolpath files to the importer and checks what comes out, first as bare
// records, then as an operation in a project. The ClData tests run text through parse, which calls
// the CL reader on a string stream, and compare the result with the one-line summary describe
// makes of it. The ToolpathImportTest cases write real files into a scratch folder, load them into
// the fixture's project and look at the resulting operation, its parameters and the recorded
// messages. Each of them relies on the fixture's project and message sink starting out empty.
struct Parsed {
    boost::shared_ptr<exchange::ToolpathRecords> records;
    // Starting values handed to the reader by reference. They differ on purpose from what a read
    // without TLDATA gives: 0.5 becomes 0 when there are moves, and stays 0.5 when there are none.
    double diameter = 0.5;
    double cornerRadius = 0.0;
};

Parsed parse(std::string const& text)
{
    Parsed p;
    std::istringstream in(text);
    // The two tool numbers go in as well as out, so a test can tell a value the reader wrote from
    // one it left alone.
    operations::parseCLSF(in, p.diameter, p.cornerRadius, p.records);
    return p;
}

// "R x y z", "L x y z", "CW x y z r", "CCW x y z r" per record.
std::string describe(exchange::ToolpathRecords const& records)
{
    std::ostringstream out;
    for (exchange::ToolpathRecord const& r : records.Records) {
        geom::PointNd<3> p;
        exchange::recordEndPoint(r, &p);
        switch (r.which()) {
        case exchange::kRapidMove:
            out << "R";
            break;
        case exchange::kLinearMove:
            out << "L";
            break;
        case exchange::kArcCW:
            out << "CW";
            break;
        case exchange::kArcCCW:
            out << "CCW";
            break;
        // Feed rates, spindle speeds and other records without a move of their own all print as
        // "?", so a summary alone does not tell them apart.
        default:
            out << "?";
        }
        out << " " << p[0] << " " << p[1] << " " << p[2];
        // Arc<1> is the clockwise kind and Arc<0> the counter-clockwise one. The pointer form of
        // boost::get gives null for another kind, so at most one of the two radius lines prints.
        if (auto a = boost::get<exchange::Arc<1>>(&r))
            out << " " << a->radius;
        if (auto a = boost::get<exchange::Arc<0>>(&r))
            out << " " << a->radius;
        out << "; ";
    }
    return out.str();
}

// The CIRCLE holds centre 10,10,0, axis 0,0,1 and radius 10. From (10,0) to (20,10) about that
// centre is a quarter turn counter-clockwise, which fits in one arc record.
char const* const example = "GOTO/0,0,10\nGOTO/10,0,0\nCIRCLE/10,10,0,0,0,1,10\nGOTO/20,10,0\n";

TEST(ClData, ExampleGivesRapidFeedAndAnArcAboutTheCircleCentre)
{
    Parsed const p = parse(example);
    EXPECT_EQ(describe(*p.records), "R 0 0 10; L 10 0 0; CCW 20 10 0 10; ");
    // The arc record's own centre is the CIRCLE's.
    exchange::Arc<0> const& arc = boost::get<exchange::Arc<0>>(p.records->Records[2]);
    // A record keeps only its end point and radius, so the centre has to be worked out from the
    // start as well, and the start is the end of the linear move before it.
    geom::PointNd<2> const centre = exchange::arcCenter(geom::PointNd<3>(10, 0, 0), arc);
    EXPECT_NEAR(centre[0], 10.0, 1e-12);
    EXPECT_NEAR(centre[1], 10.0, 1e-12);
    // Moves without TLDATA: no tool.
    EXPECT_EQ(p.diameter, 0.0);
    EXPECT_EQ(p.cornerRadius, 0.0);
}

TEST(ClData, ArcTurnsAboutItsAxisAndLongArcsAreSplit)
{
    // About -Z from (10,0) to (20,10) around (10,10): three quarters of a
    // turn clockwise, as two half-turn-or-less records through (0,10)...
    Parsed const cw = parse("GOTO/0,0,10\nGOTO/10,0,0\nCIRCLE/10,10,0,0,0,-1,10\nGOTO/20,10,-3\n");
    // One rapid, one linear move and the two pieces of the arc.
    ASSERT_EQ(cw.records->Records.size(), 4u);
    EXPECT_EQ(cw.records->Records[2].which(), exchange::kArcCW);
    EXPECT_EQ(cw.records->Records[3].which(), exchange::kArcCW);
    geom::PointNd<3> mid;
    exchange::recordEndPoint(cw.records->Records[2], &mid);
    // ...whose middle is halfway round, and halfway down.
    EXPECT_NEAR(mid[0], 10.0 - 10.0 * std::sqrt(0.5), 1e-9);
    // The start lies at -90 degrees seen from the centre. Half of the 270 degree clockwise turn is
    // 135, which leads to 135 degrees on the circle: about (2.93, 17.07).
    EXPECT_NEAR(mid[1], 10.0 + 10.0 * std::sqrt(0.5), 1e-9);
    // Z runs evenly along the arc from 0 to -3, so the split point gets half of it.
    EXPECT_NEAR(mid[2], -1.5, 1e-12);
    geom::PointNd<3> start(10, 0, 0);
    for (int i : {2, 3}) {
        geom::PointNd<3> end;
        exchange::recordEndPoint(cw.records->Records[i], &end);
        geom::PointNd<2> const c = exchange::arcCenter(start, boost::get<exchange::Arc<1>>(cw.records->Records[i]));
        EXPECT_NEAR(c[0], 10.0, 1e-9);
        EXPECT_NEAR(c[1], 10.0, 1e-9);
        // The second piece begins where the first one ended; with the old start its centre would
        // come out wrong.
        start = end;
    }

    // A circle back to its start: two half turns.
    Parsed const full = parse("GOTO/0,0,0\nCIRCLE/5,0,0,0,0,1,5\nGOTO/0,0,0\n");
    // A rapid and two arcs. Start and end coincide here, so a single record could not tell a full
    // turn from no turn at all.
    ASSERT_EQ(full.records->Records.size(), 3u);
    EXPECT_EQ(full.records->Records[1].which(), exchange::kArcCCW);
    exchange::recordEndPoint(full.records->Records[1], &mid);
    // Half a turn about (5,0) from (0,0) ends on the opposite side, at (10,0).
    EXPECT_NEAR(mid[0], 10.0, 1e-9);
    EXPECT_NEAR(mid[1], 0.0, 1e-9);
    // Searching from the back picks out the last arc, which has to close the circle at the start
    // point.
    EXPECT_EQ(describe(*full.records).substr(describe(*full.records).rfind("CCW")), "CCW 0 0 0 5; ");
}

TEST(ClData, LineForms)
{
    struct Case {
        char const* name;
        std::string text;
        char const* records;
    };
    std::string const withNul("GOTO/0,0,1\n\0GOTO/1,0,1\n", 25);
    Case const cases[] = {
        {"RAPID changes nothing", "GOTO/0,0,1\nRAPID\nGOTO/1,0,1\n", "R 0 0 1; L 1 0 1; "},
        {"blank before the last number: skipped", "GOTO/0,0,1\nGOTO/1,2, 3\nGOTO/4,5,6\n", "R 0 0 1; L 4 5 6; "},
        {"blanks after the slash", "GOTO/ 1, 2,3\n", "R 1 2 3; "},
        {"leading spaces, blank lines, CR LF", "  GOTO/0,0,1\r\n\r\n\t GOTO/1,0,1\r\n", "R 0 0 1; L 1 0 1; "},
        {"tool axis numbers ignored", "GOTO/1,2,3,0,0,1\n", "R 1 2 3; "},
        // A failed line's numbers never reach the next record.
        {"too few numbers: skipped", "GOTO/0,0,1\nGOTO/7,8\nGOTO/1,2,3\n", "R 0 0 1; L 1 2 3; "},
        {"short CIRCLE: skipped", "GOTO/0,0,0\nCIRCLE/1,2,3\nGOTO/1,0,0\n", "R 0 0 0; L 1 0 0; "},
        {"CIRCLE affects the next GOTO only", "GOTO/0,0,0\nCIRCLE/5,0,0,0,0,1,5\nGOTO/10,0,0\nGOTO/11,0,0\n",
         "R 0 0 0; CCW 10 0 0 5; L 11 0 0; "},
        {"other lines skipped", "$$ comment\nFEDRAT/MMPM,500\nSPINDL/RPM,1000\nGOTO/1,1,1\nEND-OF-PATH\n",
         "R 1 1 1; "},
        // The last line counts without its line end.
        {"last line without line end", "GOTO/0,0,1\nGOTO/1,0,1", "R 0 0 1; L 1 0 1; "},
        {"text after a NUL is ignored", withNul, "R 0 0 1; "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole summary is compared, so a line that should have been skipped would show up as
        // an extra record or as a wrong kind of move.
        EXPECT_EQ(describe(*parse(c.text).records), c.records);
    }
}

TEST(ClData, ToolDataComesFromTheLastTldataLine)
{
    Parsed const p = parse("TLDATA/MILL,6.0,0.5\nGOTO/0,0,1\nTLDATA/MILL,12.0000,1.0000,75.0000,0.0000,0.0000\n");
    // The second TLDATA wins although it stands after the only move: tool data is not tied to its
    // place among the moves. The numbers after the first two have no effect on the result.
    EXPECT_EQ(p.diameter, 12.0);
    EXPECT_EQ(p.cornerRadius, 1.0);
    // Without moves the caller's values stay.
    Parsed const none = parse("TLDATA/MILL,12.0,1.0\n");
    // The record list exists even when nothing was read into it; it is empty, not null.
    EXPECT_TRUE(none.records->Records.empty());
    EXPECT_EQ(none.diameter, 0.5);
    EXPECT_EQ(none.cornerRadius, 0.0);
}

class ToolpathImportTest : public operations::test::ScratchFolderTest {
protected:
    std::string writeRecords(char const* name, exchange::ToolpathRecords const& records) const
    {
        std::ostringstream out;
        {
            // The XML archive writes its closing tags in its destructor, so it has to go out of
            // scope before the text is taken from the stream.
            boost::archive::xml_oarchive archive(out);
            // XML archives accept only named values, hence the name-value pair around the records.
            archive << boost::serialization::make_nvp("pRecords", records);
        }
        return writeText(name, out.str());
    }

    // Asks the project anew on every call, so a result taken before a load or an undo is not
    // reused after it.
    std::vector<boost::shared_ptr<component::OperationComponent>> operations() const
    {
        return operations::test::componentsOf<component::OperationComponent>(doc.project);
    }

    OperationsProject doc;
    RecordingSink sink;
};

TEST_F(ToolpathImportTest, XmlToolpathOfEveryRecordKindComesBackUnchanged)
{
    exchange::ToolpathRecords records;
    // The two tool tags lead the list, diameter first. The order matters, as the test with swapped
    // tags shows.
    records.Records.push_back(exchange::CustomRecord{exchange::makeCustomRecordValue("Tool Diameter", 0.25)});
    records.Records.push_back(exchange::CustomRecord{exchange::makeCustomRecordValue("Tool Corner Radius", 0.05)});
    records.Records.push_back(exchange::RapidMove{{0, 0, 1}});
    records.Records.push_back(exchange::FeedRate{250.0});
    records.Records.push_back(exchange::SpindleSpeed{12000});
    records.Records.push_back(exchange::LinearMove{{1, 0, -0.5}});
    exchange::Arc<1> cw;
    cw.endPt = {2, 1, -0.5};
    cw.radius = 1.0;
    records.Records.push_back(cw);
    exchange::Arc<0> ccw;
    ccw.endPt = {3, 0, -0.75};
    ccw.radius = 1.5;
    records.Records.push_back(ccw);
    exchange::ToolAxis axis;
    axis.axis = geom::VecNd<3>(0, 0, 1);
    records.Records.push_back(axis);

    operations::loadToolpathXMLFile(doc.project, writeRecords("all.xml", records));
    EXPECT_TRUE(sink.messages.empty());
    ASSERT_EQ(operations().size(), 1u);
    boost::shared_ptr<component::OperationComponent> op = operations()[0];
    ASSERT_TRUE(op->getToolpathRecords());
    exchange::ToolpathRecords const& back = *op->getToolpathRecords();
    ASSERT_EQ(back.Records.size(), records.Records.size());
    // The kinds are compared one by one because the summary below prints the same "?" for every
    // record that is not a move.
    for (std::size_t i = 0; i < records.Records.size(); ++i)
        EXPECT_EQ(back.Records[i].which(), records.Records[i].which()) << i;
    EXPECT_EQ(describe(back), describe(records));
    // Values the summary leaves out are checked directly, by their position in the list above.
    EXPECT_EQ(boost::get<exchange::SpindleSpeed>(back.Records[4]).speed, 12000);
    EXPECT_EQ(boost::get<exchange::FeedRate>(back.Records[3]).feedrate, 250.0);

    util::Parameterized const& params = op->getParams();
    EXPECT_EQ(params.getParam<std::string>("Name"), "Imported Operation");
    EXPECT_EQ(params.getParam<double>("Tool Diameter"), 0.25);
    EXPECT_EQ(params.getParam<double>("Tool Corner Radius"), 0.05);
    // The parameter does not follow the file: the FeedRate record holds 250, yet the operation
    // gets 100.
    EXPECT_EQ(params.getParam<double>("Feedrate"), 100.0);
    // The records came from the file and count as current, so the import must not mark the
    // operation for regeneration.
    EXPECT_FALSE(op->needsRegen());

    // One undo removes it.
    doc.project->undo();
    EXPECT_TRUE(operations().empty());
}

TEST_F(ToolpathImportTest, ToolTagsCountOnlyInTheirPlaces)
{
    exchange::ToolpathRecords swapped;
    swapped.Records.push_back(exchange::CustomRecord{exchange::makeCustomRecordValue("Tool Corner Radius", 0.05)});
    swapped.Records.push_back(exchange::CustomRecord{exchange::makeCustomRecordValue("Tool Diameter", 0.25)});
    operations::loadToolpathXMLFile(doc.project, writeRecords("swapped.xml", swapped));

    exchange::ToolpathRecords single;
    // The diameter tag is in its right place here, but without the corner radius after it neither
    // is used.
    single.Records.push_back(exchange::CustomRecord{exchange::makeCustomRecordValue("Tool Diameter", 0.25)});
    operations::loadToolpathXMLFile(doc.project, writeRecords("single.xml", single));

    ASSERT_EQ(operations().size(), 2u);
    for (auto const& op : operations()) {
        // Both files give the same fallback tool, 0.5 with no corner radius, and neither 0.25 nor
        // 0.05 from the tags gets through.
        EXPECT_EQ(op->getParams().getParam<double>("Tool Diameter"), 0.5);
        EXPECT_EQ(op->getParams().getParam<double>("Tool Corner Radius"), 0.0);
    }
}

TEST_F(ToolpathImportTest, ClFileBecomesAnOperationWithItsTool)
{
    operations::loadToolpathCLSFFile(doc.project,
                                     writeText("path.cls", std::string("TLDATA/MILL,12.0000,1.0000,75.0000\n") + example));
    ASSERT_EQ(operations().size(), 1u);
    util::Parameterized const& params = operations()[0]->getParams();
    EXPECT_EQ(params.getParam<std::string>("Name"), "Imported Operation");
    EXPECT_EQ(params.getParam<double>("Tool Diameter"), 12.0);
    EXPECT_EQ(params.getParam<double>("Tool Corner Radius"), 1.0);
    // Unlike the XML import, which sets a feed rate, the CL import leaves the parameter out
    // altogether.
    EXPECT_FALSE(params.hasParam("Feedrate"));
    EXPECT_EQ(describe(*operations()[0]->getToolpathRecords()), "R 0 0 10; L 10 0 0; CCW 20 10 0 10; ");
}

TEST_F(ToolpathImportTest, BadFilesAreReportedAndChangeNothing)
{
    struct Case {
        bool cl;
        std::string path;
    };
    // The list covers files that are absent, cut short, not XML at all, and well-formed CL data
    // with tool numbers but no moves. The files are written while the list is built, before any
    // load runs.
    std::vector<Case> const cases = {
        {false, (m_folder / "missing.xml").string()},
        {false, writeText("broken.xml", "<?xml version=\"1.0\"?><boost_serialization")},
        {false, writeText("text.xml", "GOTO/1,2,3\n")},
        {true, (m_folder / "missing.cls").string()},
        {true, writeText("nomoves.cls", "TLDATA/MILL,12,1\nSPINDL/1000\n")},
    };
    int const components = doc.project->getNumComponents();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        // Emptied for every case, so that the count below stands for this load alone.
        sink.messages.clear();
        if (c.cl)
            operations::loadToolpathCLSFFile(doc.project, c.path);
        else
            operations::loadToolpathXMLFile(doc.project, c.path);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_NE(sink.messages[0].text.find(c.path), std::string::npos) << sink.messages[0].text;
        EXPECT_EQ(doc.project->getNumComponents(), components);
        // A refused load must also close whatever transaction it opened, or the next edit would
        // land inside it.
        EXPECT_FALSE(doc.project->isTransactionOpen());
    }
}

}  // namespace
