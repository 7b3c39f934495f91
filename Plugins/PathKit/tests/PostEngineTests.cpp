/*
 * Posts small toolpaths through the engine and compares the program text or the error with what is
 * expected. The golden test takes its definition, toolpath and expected text from folders on disk,
 * while the fixture tests write a definition with define(), build operations with op() and run
 * them with post(). define() has to come before post() unless a test sets the definition path
 * itself, because post() reads that path from the fixture. Arc linearization, operation flags,
 * tool descriptions and output name proposals are also called directly, so that their results can
 * be checked without going through templates.
 */
#include "Plugins/PathKit/PostEngine.h"
#include "Plugins/PathKit/PostError.h"
#include "Plugins/PathKit/PostSections.h"
#include "Plugins/PathKit/tests/PostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace pathkit;
using namespace pathkit::test;

namespace {

std::string const goldenDir = std::string(PATHKIT_TEST_DATA_DIR) + "/golden";

// Each folder: definition.krpst, toolpath.txt, expected.nc.
TEST(PostEngineGolden, FoldersPostToTheExpectedText)
{
    // Counted so that an empty or nearly empty golden directory fails at the end instead of
    // passing without a comparison.
    int folders = 0;
    for (auto const& entry : std::filesystem::directory_iterator(goldenDir)) {
        if (!entry.is_directory())
            continue;
        ++folders;
        std::string const dir = entry.path().string();
        SCOPED_TRACE(dir);
        std::vector<PostOperationInput> const ops = readToolpaths(dir + "/toolpath.txt");
        std::ostringstream out;
        // No extra variables and no document path are given, so a golden definition can depend
        // only on its own folder and the shared test parameters.
        postProcessOperations(postParams(dir + "/definition.krpst"), ops, out, {}, "");
        std::string const expected = readFile(dir + "/expected.nc");
        if (out.str() != expected) {
            // The actual text is saved only on a mismatch, in a scratch folder named after the
            // golden folder, so several failures do not overwrite each other.
            std::string const actualPath = scratchFolder("golden-" + entry.path().filename().string()) + "/actual.nc";
            writeFile(actualPath, out.str());
            ADD_FAILURE() << "output differs from expected.nc (actual in " << actualPath << "):\n"
                          << lineDiff(expected, out.str());
        }
    }
    EXPECT_GE(folders, 2);
}

// A definition of a test's own in a scratch file; the templates write the
// variables under test.
struct EngineFixture : ::testing::Test {
    // Set by define(); a test that builds another path from it must call define() first.
    std::string dir;
    std::string definition;

    void define(std::string const& text)
    {
        // The folder takes the running test's name, which keeps tests apart. A second define() in
        // the same test writes to the same path and replaces the earlier definition.
        dir = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        definition = dir + "/def.krpst";
        writeFile(definition, text);
    }

    // Errors of the engine pass through to the caller, which is how the failure tests see them.
    // /nc/job.nc is just a parameter value here; the text is collected in the string stream.
    std::string post(std::vector<PostOperationInput> const& ops,
                     std::map<std::string, std::string> const& extra = {}, std::string const& doc = "")
    {
        std::ostringstream out;
        postProcessOperations(postParams(definition, "/nc/job.nc"), ops, out, extra, doc);
        return out.str();
    }

    static PostOperationInput op(int tool, std::vector<exchange::ToolpathRecord> const& records)
    {
        PostOperationInput input;
        // Starts from a full set of operation parameters; tests then override or remove single
        // ones on the returned input.
        input.params = operationParams(tool);
        // The records are held by a shared pointer, so copies of an input refer to the same record
        // list.
        boost::shared_ptr<exchange::ToolpathRecords> r = boost::make_shared<exchange::ToolpathRecords>();
        r->Records.assign(records.begin(), records.end());
        input.records = r;
        return input;
    }
};

// Arc variables before the transform: centre, I, J, the swept angle and
// the start tangent, for both senses between the same points.
TEST_F(EngineFixture, ArcVariablesFollowTheSense)
{
    define("section format {\ndefault 1-8 \".\" 0-3\n}\nsection rapid {\n}\n"
           "section cw {\ncw I[I] J[J] CX[centerX] CY[centerY] A[angle] DX[dirX] DY[dirY] R[R]\n}\n"
           "section ccw {\nccw I[I] J[J] CX[centerX] CY[centerY] A[angle] DX[dirX] DY[dirY] R[R]\n}\n");
    // Two circles of radius 1 pass through (1,0) and (0,1), and the sense picks one. Clockwise
    // takes centre (1,1), so I = 1-1 = 0, J = 1-0 = 1 and the motion starts towards -X.
    // Counterclockwise takes the origin, so I = -1, J = 0 and it starts towards +Y. The second
    // rapid returns to the common start point; the empty rapid section keeps both rapids out of
    // the text.
    EXPECT_EQ(post({op(1, {exchange::RapidMove{pt(1, 0, 0)}, exchange::ArcCW{pt(0, 1, 0), 1.0},
                           exchange::RapidMove{pt(1, 0, 0)}, exchange::ArcCCW{pt(0, 1, 0), 1.0}})}),
              "cw I0. J1. CX1. CY1. A90. DX-1. DY0. R1.\n"
              "ccw I-1. J0. CX0. CY0. A90. DX0. DY1. R1.\n");
}

// I and J stay in toolpath coordinates; positions and the centre move.
TEST_F(EngineFixture, TransformMovesPositionsNotArcOffsets)
{
    define("section cw {\nG2 X[X] Y[Y] Z[Z] I[I] J[J] CX[centerX] PX[prevX]\n}\n"
           "section rapid {\nG0 X[X] Y[Y] Z[Z] SX[startX] EX[endX]\n}\n");
    // Untransformed, the arc's centre is (1,1). With the shift of (100, 0, -2) the centre's X
    // prints as 101 and the end as X100 Y1 Z0, but I0 J1 are differences and do not change.
    PostOperationInput input = op(1, {exchange::RapidMove{pt(1, 0, 2)}, exchange::ArcCW{pt(0, 1, 2), 1.0}});
    input.transform.setTranslation(geom::VecNd<3>(100, 0, -2));
    // EX is already 100 on the first rapid, so the end of the toolpath must be known before its
    // first move is written. PX on the arc is the transformed X of the preceding rapid.
    EXPECT_EQ(post({input}), "G0 X101. Y0. Z0. SX101. EX100.\n"
                             "G2 X100. Y1. Z0. I0. J1. CX101. PX101.\n");
}

// Without a notoolchange section a repeated tool still changes tools; a
// single operation is first and last.
TEST_F(EngineFixture, SectionsAroundOperations)
{
    define("section startup {\nstartup\n}\nsection toolchange {\ntoolchange T[toolNumber]\n}\n"
           "section shutdown {\nshutdown\n}\n");
    // The operations have no records, so the text shows only the sections the engine adds around
    // them. The first operation gets startup instead of a tool change.
    EXPECT_EQ(post({op(1, {})}), "startup\nshutdown\n");
    EXPECT_EQ(post({op(1, {}), op(1, {}), op(2, {})}), "startup\ntoolchange T1.\ntoolchange T2.\nshutdown\n");

    std::vector<PostOperationInput> const ops = {op(1, {}), op(1, {}), op(2, {})};
    PostData withSection;
    // An empty record is enough: the key's presence decides, not the section's content.
    withSection.templates()["notoolchange"] = Record();
    PostData without;
    struct Case {
        PostData const* data;
        std::size_t index;
        // As the rows show, 1 marks the first operation, 2 a tool change, 4 a repeated tool when
        // notoolchange exists, and 8 the last operation. The third operation changes to tool 2 and
        // is last, so it gets 2 | 8.
        int flags;
    } const cases[] = {{&withSection, 0, 1}, {&withSection, 1, 4}, {&withSection, 2, 2 | 8},
                       {&without, 0, 1},     {&without, 1, 2},     {&without, 2, 2 | 8}};
    for (Case const& c : cases)
        EXPECT_EQ(operationFlags(ops, c.index, *c.data), c.flags) << c.index;
    // A single operation combines first and last: 1 + 8 = 9.
    EXPECT_EQ(operationFlags({op(1, {})}, 0, without), 9);
}

TEST(PostEngine, ToolDescriptionFromDiameterAndCornerRadius)
{
    // A radius of half the diameter makes a ball mill, zero an end mill, and one in between a bull
    // mill. The last row is 1e-9 short of half of 10 and must still count as a ball, so the
    // comparison needs a tolerance.
    struct Case {
        double diameter, radius;
        char const* expected;
    } const cases[] = {{10, 5, "BALLMILL"}, {10, 0, "ENDMILL"}, {10, 1, "BULLMILL"}, {10, 4.999999999, "BALLMILL"}};
    for (Case const& c : cases)
        EXPECT_EQ(toolDescription(c.diameter, c.radius), c.expected) << c.diameter << " " << c.radius;
}

TEST(PostEngine, LinearizationReplacesPlanarArcsOnly)
{
    exchange::ToolpathRecords records;
    records.Records.push_back(exchange::RapidMove{pt(1, 0, 0)});
    records.Records.push_back(exchange::ArcCCW{pt(0, 1, 0), 1.0});
    records.Records.push_back(exchange::ArcCW{pt(1, 0, 3), 1.0});  // helical

    // The last two arguments are the tolerances for planar and for helical arcs, and 0 leaves that
    // kind alone. The point before them is where the tool stands ahead of the first record.
    exchange::ToolpathRecords const planar = linearizeArcs(records, pt(1, 0, 0), 0.01, 0.0);
    // The rapid and the kept helix take two places, so more than four records means the quarter
    // circle became at least three feed moves.
    ASSERT_GT(planar.Records.size(), 4u);
    EXPECT_EQ(planar.Records.back().which(), exchange::kArcCW);  // the helix stays
    exchange::ToolpathRecord const& lastMove = planar.Records[planar.Records.size() - 2];
    ASSERT_EQ(lastMove.which(), exchange::kLinearMove);
    geom::PointNd<3> const end = boost::get<exchange::LinearMove>(lastMove).endPt;
    // Compared exactly on purpose: the last feed move must carry the arc's own end point. A point
    // computed from the angle could leave a tiny rounding error in X instead of 0.
    EXPECT_EQ(end[0], 0.0);
    EXPECT_EQ(end[1], 1.0);
    // Every point lies on the arc around the origin.
    for (std::size_t i = 1; i + 1 < planar.Records.size(); ++i) {
        geom::PointNd<3> const p = boost::get<exchange::LinearMove>(planar.Records[i]).endPt;
        EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-9);
        EXPECT_EQ(p[2], 0.0);
    }

    // The tolerances are swapped: the planar arc stays at index 1, so index 2 is the first step of
    // the helix.
    exchange::ToolpathRecords const helix = linearizeArcs(records, pt(1, 0, 0), 0.0, 0.01);
    EXPECT_EQ(helix.Records[1].which(), exchange::kArcCCW);
    ASSERT_EQ(helix.Records.back().which(), exchange::kLinearMove);
    EXPECT_EQ(boost::get<exchange::LinearMove>(helix.Records.back()).endPt[2], 3.0);
    // The helix's z rises evenly from 0 to 3.
    geom::PointNd<3> const firstStep = boost::get<exchange::LinearMove>(helix.Records[2]).endPt;
    // Lying strictly between the two heights, the first step rules out a helix that climbs all at
    // once at its start or end.
    EXPECT_GT(firstStep[2], 0.0);
    EXPECT_LT(firstStep[2], 3.0);

    // A negative radius gives the same arc.
    exchange::ToolpathRecords negative;
    // The list holds just the arc, because its start is passed as an argument; each resulting
    // record can therefore be read as a feed move.
    negative.Records.push_back(exchange::ArcCCW{pt(0, 1, 0), -1.0});
    exchange::ToolpathRecords const fromNegative = linearizeArcs(negative, pt(1, 0, 0), 0.01, 0.0);
    ASSERT_GT(fromNegative.Records.size(), 2u);
    for (exchange::ToolpathRecord const& r : fromNegative.Records) {
        geom::PointNd<3> const p = boost::get<exchange::LinearMove>(r).endPt;
        EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-9);
        // The quarter from (1,0) to (0,1) never goes left of the Y axis. The small slack allows
        // for rounding at its end.
        EXPECT_GE(p[0], -1e-12);
    }

    // An arc without a sweep is kept as it is.
    exchange::ToolpathRecords degenerate;
    // Start and end are the same point, which leaves no angle to divide. The single record must
    // survive although both tolerances are positive.
    degenerate.Records.push_back(exchange::ArcCW{pt(0, 0, 0), 1.0});
    EXPECT_EQ(linearizeArcs(degenerate, pt(0, 0, 0), 0.01, 0.01).Records.size(), 1u);
}

// linearizeArc must be a real: written without a point it switches nothing.
TEST_F(EngineFixture, LinearizeArcVariableNeedsARealValue)
{
    char const* templates = "section linear {\nG1 X[X] Y[Y]\n}\nsection ccw {\nG3 X[X] Y[Y]\n}\nsection rapid {\n}\n"
                            "section format {\ndefault 1-8 \".\" 0-3\n}\n";
    // The empty rapid section writes nothing, so the first and last output lines both come from
    // the arc.
    std::vector<PostOperationInput> const ops = {
        op(1, {exchange::RapidMove{pt(1, 0, 0)}, exchange::ArcCCW{pt(0, 1, 0), 1.0}})};
    // Written as 1 the value is an integer, so the arc still goes through the ccw section and
    // comes out as one G3 line.
    define(std::string(templates) + "section variables {\nlinearizeArc = 1\n}\n");
    EXPECT_EQ(post(ops), "G3 X0. Y1.\n");
    define(std::string(templates) + "section variables {\nlinearizeArc = 0.01\n}\n");
    std::vector<std::string> const lines = splitLines(post(ops));
    ASSERT_GT(lines.size(), 2u);
    // The final feed move has to land on the programmed end of the arc.
    EXPECT_EQ(lines.back(), "G1 X0. Y1.");
    EXPECT_EQ(lines.front().substr(0, 2), "G1");
}

// Values that carry over between operations: "Length Offset" only when
// present, "Coolant" only for a known code; extra variables are reals.
TEST_F(EngineFixture, OperationVariablesCarryOverWhenUnset)
{
    define("section format {\nlengthOffset 1 \"\" 0\n}\n"
           "section variables {\ncoolant = \"fromDefinition\"\n}\n"
           "section rapid {\nH[lengthOffset] W[workOffset] (C[coolant] N[opName] T[toolDescription] E[extra])\n}\n");
    PostOperationInput first = op(1, {exchange::RapidMove{pt(0, 0, 0)}});
    first.params.setParam(util::paramNames::LengthOffset, 7);
    // 7 is not a known coolant code, so the text set by the definition stays in place. Code 3 in
    // the second operation replaces it with coolantMist.
    first.params.setParam(util::paramNames::Coolant, 7);
    first.params.setParam(util::paramNames::Name, std::string("Rough"));
    // No length offset is set here, so H7 carries over from the first operation. The name does not
    // carry over: without one, the operation prints as "Operation" and not as "Rough".
    PostOperationInput second = op(1, {exchange::RapidMove{pt(0, 0, 0)}});
    second.params.setParam(util::paramNames::Coolant, 3);
    second.params.setParam(util::paramNames::ToolCornerRadius, 3.0);
    second.params.setParam(util::paramNames::WorkOffset, std::string("55"));
    EXPECT_EQ(post({first, second}, {{"extra", "2.5"}}),
              "H7 W54 (CfromDefinition NRough TENDMILL E2.5)\n"
              "H7 W55 (CcoolantMist NOperation TBALLMILL E2.5)\n");
}

TEST_F(EngineFixture, MissingRequiredParameterEndsTheRun)
{
    // The templates print none of the parameters removed below, so the error must come from the
    // engine reading them and not from a section that uses them.
    define("section startup {\nSTART\n}\nsection rapid {\nG0\n}\n");
    for (char const* name : {"Tool Number", "Tool Diameter", "Feedrate", "Spindle Speed", "Dwell After Plunge"}) {
        // Built anew for each name, so exactly one parameter is missing at a time.
        PostOperationInput input = op(1, {exchange::RapidMove{pt(0, 0, 0)}});
        input.params.removeParam(name);
        EXPECT_THROW(post({input}), std::runtime_error) << name;
    }
    // A definition that cannot be read is an error, not an empty output.
    definition = dir + "/missing.krpst";
    EXPECT_THROW(post({op(1, {})}), PostError);
}

TEST_F(EngineFixture, EmptyOperationListWritesNothing)
{
    // The definition does not exist, and a run with an operation would fail on that. With an empty
    // list the engine must return before it tries to read the definition.
    definition = "/nonexistent/def.krpst";
    EXPECT_EQ(post({}), "");
}

// A sequence number that holds text cannot be advanced.
TEST_F(EngineFixture, TextSequenceNumberFailsTheRun)
{
    // The quotes make the value text, and the N word is what uses it as a sequence number.
    define("section variables {\nsequenceNumber = \"ten\"\n}\nsection rapid {\nN[sequenceNumber] G0\n}\n");
    EXPECT_THROW(post({op(1, {exchange::RapidMove{pt(0, 0, 0)}})}), PostError);
}

TEST_F(EngineFixture, FileVariablesComeFromTheDocumentPath)
{
    define("section startup {\n[filePath] [fileName] [fileDirectory] [ncFilename]\n}\n");
    // fileName drops both the folder and the extension of the document. ncFilename is the full
    // output path from the post parameters, not the document's.
    EXPECT_EQ(post({op(1, {})}, {}, "/jobs/part.krxc"), "/jobs/part.krxc part /jobs /nc/job.nc\n");
}

// A definition must be able to write every kind of move the toolpath holds;
// one that cannot is refused before anything is written.
TEST_F(EngineFixture, DefinitionWithoutTheSectionsOfTheRecordsIsRefused)
{
    struct Case {
        char const* sections;
        std::vector<exchange::ToolpathRecord> records;
        // Part of the expected message, or null when posting must succeed. In that row ccw is not
        // defined, but linearization turns the arc into feed moves, so linear is sufficient.
        char const* missing;
    } const cases[] = {
        {"startup", {exchange::RapidMove{pt(0, 0, 5)}}, "\"rapid\" for the toolpath's rapid moves"},
        {"startup rapid", {exchange::RapidMove{pt(0, 0, 5)}, exchange::LinearMove{pt(0, 0, -1)}},
         "\"linear\" for the toolpath's feed moves"},
        {"rapid linear", {exchange::RapidMove{pt(1, 0, 0)}, exchange::ArcCW{pt(0, 1, 0), 1.0}}, "\"cw\""},
        {"rapid linear cw", {exchange::RapidMove{pt(1, 0, 0)}, exchange::ArcCCW{pt(0, 1, 0), 1.0}}, "\"ccw\""},
        {"rapid linear", {exchange::RapidMove{pt(1, 0, 0)}, exchange::ArcCCW{pt(0, 1, 0), 1.0}}, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.sections);
        std::string text = "section variables {\nlinearizeArc = 0.01\n}\n";
        if (!c.missing)  // arcs become feed moves: no arc section needed
            text = "section variables {\nlinearizeArc = 0.01\n}\n";
        else
            text.clear();
        // Each listed name becomes a section that prints its own name, so the output shows which
        // sections were used.
        std::istringstream names(c.sections);
        for (std::string name; names >> name;)
            text += "section " + name + " {\n" + name + "\n}\n";
        define(text);
        if (!c.missing) {
            // Finding "linear" proves the arc came out through the feed section; the records
            // themselves hold no feed move.
            EXPECT_NE(post({op(1, c.records)}).find("linear"), std::string::npos);
            continue;
        }
        try {
            std::string const written = post({op(1, c.records)});
            ADD_FAILURE() << "posted:\n" << written;
        } catch (PostError const& e) {
            // Only a PostError is caught. Another exception type ends the test as a failure.
            EXPECT_NE(std::string(e.what()).find(c.missing), std::string::npos) << e.what();
        }
    }
}

// linearizeArc and linearizeHelix: 0 keeps arcs, a positive length is the
// tolerance; a negative one, or one that would make absurdly many moves, is
// refused at once instead of filling the memory.
TEST_F(EngineFixture, LinearizationToleranceIsBounded)
{
    std::vector<PostOperationInput> ops;
    // Each operation holds a planar half circle and a helical one, both of radius 1. The number of
    // operations matters: it lets a total limit be reached by arcs that are each within the limit
    // for one arc.
    for (int i = 0; i < 300; ++i)
        ops.push_back(op(1, {exchange::RapidMove{pt(1, 0, 0)}, exchange::ArcCCW{pt(-1, 0, 0), 1.0},
                             exchange::ArcCCW{pt(1, 0, -0.5), 1.0}}));
    struct Case {
        char const* variables;
        // Two limits are tested. One arc may not exceed 65536 moves, and the whole run may not
        // exceed 5000000. For the helix row, passing the total with 300 helices takes more than
        // 16666 moves each on average, so moves have to be added up across operations.
        char const* error;
    } const cases[] = {
        {"linearizeArc = -1.0", "linearizeArc is -1: it must be 0 (arcs kept) or a positive chordal tolerance"},
        {"linearizeHelix = -0.5", "linearizeHelix is -0.5"},
        {"linearizeArc = 0.0000000001", "linearizeArc of 1e-10 would cut an arc of radius 1 into more than 65536"},
        {"linearizeHelix = 0.00000001", "linearizeHelix of 1e-08 would make more than 5000000 moves"},
        {"linearizeArc = 0.001", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.variables);
        // All sections the records need are present, so a complaint about a missing section cannot
        // take the place of the tolerance error.
        define(std::string("section variables {\n") + c.variables +
               "\n}\nsection rapid {\nG0\n}\nsection linear {\nG1 X[X]\n}\nsection ccw {\nG3\n}\n");
        if (!c.error) {
            // With arcs kept, each operation would write one rapid and two arc lines, 900 in all.
            // More than 1000 lines therefore shows that planar arcs were really cut up.
            EXPECT_GT(splitLines(post(ops)).size(), 1000u);
            continue;
        }
        try {
            post(ops);
            ADD_FAILURE() << "no error";
        } catch (PostError const& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// A work offset is one LinuxCNC knows; anything else, above all text that
// would add words or lines to the program, is refused.
TEST_F(EngineFixture, WorkOffsetMustBeOneTheMachineKnows)
{
    // The template supplies the letter G, so the parameter holds the bare number and "G54" is
    // among the refused values.
    define("section startup {\nG[workOffset]\n}\nsection rapid {\nG0 X[X]\n}\n");
    for (char const* good : {"54", "59", "59.3"}) {
        PostOperationInput input = op(1, {exchange::RapidMove{pt(1, 0, 0)}});
        input.params.setParam(util::paramNames::WorkOffset, std::string(good));
        EXPECT_EQ(post({input}), std::string("G") + good + "\nG0 X1.\n");
    }
    // The first rows begin with a valid 54 and then add more text, so the whole value must match.
    // 53 is a plain number but lies outside the accepted offsets.
    for (char const* bad : {"54\nG0 Z-50", "54 M30", "54M30", "53", "G54", "", "54;"}) {
        SCOPED_TRACE(bad);
        PostOperationInput input = op(1, {exchange::RapidMove{pt(1, 0, 0)}});
        input.params.setParam(util::paramNames::WorkOffset, std::string(bad));
        try {
            post({input});
            ADD_FAILURE() << "no error";
        } catch (PostError const& e) {
            EXPECT_NE(std::string(e.what()).find("is not a work offset; use 54 to 59"), std::string::npos)
                << e.what();
        }
    }
}

// A custom record holding a dwell value writes the definition's dwell
// section with its seconds; without the section it writes nothing.
TEST_F(EngineFixture, DwellRecordWritesTheDwellSection)
{
    std::vector<exchange::ToolpathRecord> const records = {
        exchange::RapidMove{pt(0, 0, 5)}, exchange::LinearMove{pt(0, 0, -1)},
        exchange::CustomRecord{"<dwell>0.5</dwell>"}, exchange::CustomRecord{"<plunge>"},
        exchange::LinearMove{pt(5, 0, -1)}, exchange::CustomRecord{"<dwell>1.25</dwell>"}};
    char const* moves = "section rapid {\nG0 Z[Z]\n}\nsection linear {\nG1 X[X]\n}\n";
    define(std::string(moves) + "section dwell {\nG4 P[dwell]\n}\n");
    EXPECT_EQ(post({op(1, records)}), "G0 Z5.\nG1 X0.\nG4 P0.5\nG1 X5.\nG4 P1.25\n");
    define(moves);
    // Unlike a move, a dwell without its section is no error: both dwells are dropped and the
    // moves are written as before.
    EXPECT_EQ(post({op(1, records)}), "G0 Z5.\nG1 X0.\nG1 X5.\n");
}

// The speed the operation's opening section commanded is not commanded
// again by the spindle record that follows; a new speed is.
TEST_F(EngineFixture, SpindleSpeedIsNotRepeated)
{
    define("section format {\nS 1 \"\" 0\n}\nsection startup {\nS[S] M3\n}\nsection toolchange {\nT[toolNumber] S[S] M3\n}\n"
           "section spindlespeed {\nS[S] M3\n}\nsection rapid {\nG0 X[X]\n}\n");
    // The repeated entries test both sides: 1000 matches what the opening section printed, and the
    // second 2000 matches the spindle record just before it.
    std::vector<exchange::ToolpathRecord> const records = {
        exchange::RapidMove{pt(1, 0, 0)}, exchange::SpindleSpeed{1000}, exchange::SpindleSpeed{1000},
        exchange::RapidMove{pt(2, 0, 0)}, exchange::SpindleSpeed{2000}, exchange::SpindleSpeed{2000}};
    // The second operation's tool change commands S1000 again after the first ended at 2000. Its
    // 1000 records are then silent, and 2000 is written anew, so the comparison follows the last
    // speed commanded across operations.
    EXPECT_EQ(post({op(1, records), op(2, records)}),
              "S1000 M3\nG0 X1.\nG0 X2.\nS2000 M3\nT2. S1000 M3\nG0 X1.\nG0 X2.\nS2000 M3\n");
    // Without a speed in the opening section the first record commands it.
    define("section format {\nS 1 \"\" 0\n}\nsection spindlespeed {\nS[S] M3\n}\nsection rapid {\nG0 X[X]\n}\n");
    // Only a printed speed counts as commanded. With no opening section, the first 1000 record
    // writes S1000 and the second is dropped.
    EXPECT_EQ(post({op(1, records)}), "G0 X1.\nS1000 M3\nG0 X2.\nS2000 M3\n");
}

TEST(PostEngine, OutputNameProposal)
{
    std::string const dir = scratchFolder("OutputNameProposal");
    std::string const def = dir + "/def.krpst";
    struct Case {
        char const* variables;
        char const* document;
        char const* current;
        // Parts the definition does not set come from the current output. In the first row the
        // folder becomes /jobs and the name "part", while the extension stays "nc"; in the second
        // only the extension changes, giving /nc/old.ngc.
        std::string expected;
    } const cases[] = {
        {"outputDirectory = \"[fileDirectory]\"\noutputName = \"[fileName]\"\n", "/jobs/part.krxc", "/nc/old.nc",
         "/jobs/part.nc"},
        {"outputExtension = \"ngc\"\n", "/jobs/part.krxc", "/nc/old.nc", "/nc/old.ngc"},
        {"", "", "/nc/old.nc", "/nc/old.nc"},
        // An unsaved project keeps the current folder and name.
        {"outputDirectory = \"[fileDirectory]\"\noutputName = \"[fileName]\"\n", "", "/nc/old.nc", "/nc/old.nc"},
        {"", "", "/nc/noext", "/nc/noext"},
    };
    for (Case const& c : cases) {
        // Every row rewrites the same file, so the definition has to be read again on each call.
        writeFile(def, std::string("section variables {\n") + c.variables + "}\n");
        EXPECT_EQ(proposeOutputFilename(def, c.current, c.document), c.expected) << c.variables;
    }
    // An unreadable definition ends a posting run with an error, but a proposal just returns the
    // current name.
    EXPECT_EQ(proposeOutputFilename(dir + "/missing.krpst", "/nc/old.nc", "/jobs/a.krxc"), "/nc/old.nc");
    // The extension is set in a complete section, but a later section never closes. The definition
    // is then ignored as a whole, so "ngc" must not appear in the proposal.
    writeFile(def, "section variables {\noutputExtension = \"ngc\"\n}\nsection broken {\nno end\n");
    EXPECT_EQ(proposeOutputFilename(def, "/nc/old.nc", "/jobs/a.krxc"), "/nc/old.nc");
}

}  // namespace
