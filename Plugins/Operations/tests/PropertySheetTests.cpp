// The property sheets without a display: the OK checks, the regeneration
// decision, OK and Cancel on the transaction, and each page's rules.
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/Sheets/CutControlPageModel.h"
#include "Plugins/Operations/Sheets/OptionsPageModel.h"
#include "Plugins/Operations/Sheets/PreDrilledHolesModel.h"
#include "Plugins/Operations/Sheets/SheetModel.h"
#include "Plugins/Operations/Sheets/ToolPageModel.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Component/Selection.h"
#include "Component/UnitSystem.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/ToolpathRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

using component::ComponentId;
using operations::test::OperationsProject;
using operations::test::RecordingSink;
using namespace sheets;

namespace {

// Fixture for most tests below. Its constructor commits the project in one transaction, so a test
// starts with no transaction open and can count undo steps from there. Tests edit through op and
// read the result back through current().
struct SheetProject : OperationsProject {
    // A 4 x 4 pocket and an existing 2-axis operation, committed.
    SheetProject()
    {
        // Geometry, operation and parameters go into one transaction, so the setup adds a single
        // undo step, which exists before a test takes its own count.
        project->beginTransaction("setup");
        ComponentId const chain = addRectangle(0, 0, 4, 4);
        // The operation gets its boundary from this chain. Without it a job fails, which the test
        // of the discarded operation uses by starting from the plain OperationsProject.
        geometry->getGeomIdsForWrite(4).push_back(chain);
        op = add2x();
        util::Parameterized& p = op->getParamsForWrite();
        // Top 0 and bottom -0.25 leave 0.25 of material, so the depth of cut of 0.25 clears it in
        // a single level. A test that wants more levels lowers the depth.
        p.setParam("Top Material Z", 0.0);
        p.setParam("Bottom Material Z", -0.25);
        p.setParam("Depth of Cut", 0.25);
        // As the create command leaves it: consistent.
        util::Parameterized const previous = op->getParams();
        // The copy taken just before serves as the previous state, so the call sees no edit
        // between the two. If derived values were still out of step here, the first page to be
        // left could change them, and an untouched edit would no longer count as unchanged.
        op->synchronizeParameters(previous, 1.0);
        // As if its toolpath were up to date.
        op->setNeedsRegen(false);
        project->endTransaction(true);
    }

    // Looks the operation up by its id on each call, so a test sees what the project holds after
    // OK has ended the transaction, whatever pointer it kept from before.
    boost::shared_ptr<Corvane2xOperation> current() const
    {
        return component::test::as<Corvane2xOperation>(project, op->getId());
    }

    // An absolute count that includes the setup step. Tests compare it with a value read before
    // the edit and do not expect fixed numbers.
    std::size_t steps() const { return project->getUndoStack().size(); }

    // Adds a 3-axis operation with default parameters. It opens no transaction and sets no
    // heights, so a caller that depends on heights or depth of cut sets them itself.
    boost::shared_ptr<Corvane3xOperation> add3x()
    {
        boost::shared_ptr<Corvane3xOperation> three = boost::make_shared<Corvane3xOperation>();
        operations::setDefault3xParameters(three->getParamsForWrite());
        project->addComponent(three);
        return three;
    }

    boost::shared_ptr<Corvane2xOperation> op;
};

// Searches the project's current selection for the id. An id whose component was discarded gives
// false, which the failed-job test relies on.
bool isSelected(boost::shared_ptr<component::Project> const& project, ComponentId id)
{
    std::vector<ComponentId> ids;
    component::getSelectedComponents(project, &ids);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Sets or removes an environment variable for the length of a scope and puts the earlier state
// back on leaving, so that one test cannot change what the next one sees. A null value removes the
// variable.
struct EnvScope {
    EnvScope(char const* name, char const* value) : m_name(name)
    {
        // The old text has to be copied before the change below, because setenv may invalidate the
        // pointer that getenv returned. The comma keeps both assignments under the if, so m_had is
        // set together with the text.
        if (char const* old = std::getenv(name))
            m_old = old, m_had = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // m_had tells a variable that was set to empty text from one that was not set at all. The
    // first is written back, the second is removed again.
    ~EnvScope()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // The pointer is kept, not the text, so the name must outlive the scope. The string literal
    // used below does.
    char const* m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace

TEST(PropertySheet, OkChecksInTheKindsOrderWithBlankLinesBetween)
{
    // The five faults are set in another order than the messages come out: the pre-drill switch is
    // set last but reported second. The order therefore belongs to the check and not to the
    // parameters.
    SheetProject p;
    util::Parameterized& params = p.op->getParamsForWrite();
    params.setParam("Repositioning Radius", 100.0);
    params.setParam("Minimum Feed Rate", -1.0);
    params.setParam("Tool Corner Radius", 10.0);
    // The setup's top is 0, so a bottom of 1 lies above it and brings the depth message.
    params.setParam("Bottom Material Z", 1.0);
    // With detection off the operation needs a point of its own, and it holds no hole yet.
    params.setParam("Detect Optimal Pre-Drill Points", 0);
    // The messages are joined with one blank line between neighbours and nothing after the last,
    // so the whole text can be compared at once.
    EXPECT_EQ("The rounding radius to be no more than the difference between the clearance plane height and the top "
              "of stock\n\n"
              "Pre-Drilled point not defined. Please go back and select a pre-drilled point\n\n"
              "Invalid minimum feed rate. It should be 0..100%\n\n"
              "Invalid corner radius\n\n"
              "Depth must not be higher than Top of Material",
              checkOperationForSheet(*p.op, SheetKind::TwoAxis));

    // A rest operation needs its previous operation; a stored hole stands
    // for the pre-drilled point.
    boost::shared_ptr<Corvane2xOperation> rest = p.add2x();
    rest->getParamsForWrite().setParam("Bottom Material Z", -0.25);
    rest->setStockSetting(1);
    rest->getParamsForWrite().setParam("Detect Optimal Pre-Drill Points", 0);
    // A single default hole is enough: the check asks whether a hole is stored, not where it lies
    // or how deep it is.
    rest->getPreDrilledHolesForWrite()->Holes.resize(1);
    // The missing previous operation is the sole message, which shows that the stored hole has
    // already silenced the pre-drill one.
    EXPECT_EQ("Please select a previous operation", checkOperationForSheet(*rest, SheetKind::TwoAxis));
    rest->setPreviousOperationId(p.op->getId());
    EXPECT_EQ("", checkOperationForSheet(*rest, SheetKind::TwoAxis));

    // 3x: a final step of 0 gives the pass-count message.
    boost::shared_ptr<Corvane3xOperation> three = p.add3x();
    // The depth of cut is set to a usable value, so the message below can be put down to the final
    // step.
    three->getParamsForWrite().setParam("Depth of Cut", 0.25);
    three->getParamsForWrite().setParam("Final Step Height", 0.0);
    EXPECT_EQ("Too many passes would be generated; try increasing the depth of cut or final step height",
              checkOperationForSheet(*three, SheetKind::ThreeAxis));
}

TEST(PropertySheet, RotaryBladeCountsAndRepeatAngleAreRefused)
{
    SheetProject p;
    util::Parameterized& params = p.op->getParamsForWrite();
    // All three values lie outside their limits: 0 and -2 are below 1, and an angle of 0 is not
    // greater than 0.
    params.setParam("5X Rotary Total Number of Blades", 0);
    params.setParam("5X Rotary Number of Blades to Cut", -2);
    params.setParam("5X Rotary Repeat Angle", 0.0);
    // Without rotary mode the counts are not used.
    EXPECT_EQ("", checkOperationForSheet(*p.op, SheetKind::FiveAxis));
    // Switching the mode on changes no count, yet all three messages appear together. The check
    // does not stop at the first fault.
    params.setParam("5X Rotary Mode", 1);
    EXPECT_EQ("The total number of blades must be at least 1\n\n"
              "The number of blades to cut must be at least 1\n\n"
              "The repeat angle must be greater than 0",
              checkOperationForSheet(*p.op, SheetKind::FiveAxis));
    // One blade in total and one to cut are the smallest counts accepted, so this tests the limit
    // from its valid side.
    params.setParam("5X Rotary Total Number of Blades", 1);
    params.setParam("5X Rotary Number of Blades to Cut", 1);
    params.setParam("5X Rotary Repeat Angle", 90.0);
    EXPECT_EQ("", checkOperationForSheet(*p.op, SheetKind::FiveAxis));
}

TEST(PropertySheet, OnlyParametersThatShapeTheToolpathNeedRegeneration)
{
    SheetProject p;
    boost::shared_ptr<CorvaneOperation> before = p.op;
    // Makes a new copy of the operation for each case, edits the copy and compares it with the
    // untouched original. No edit carries over into the next case.
    auto changed = [&](std::function<void(CorvaneOperation&)> const& edit) {
        boost::shared_ptr<CorvaneOperation> edited;
        // The copy goes through the archive, so the cases expected to be unchanged also prove that
        // writing and reading an operation does not by itself look like a change.
        copyOperationThroughArchive(before, &edited);
        edit(*edited);
        return toolpathParametersChanged(edited, before);
    };
    // These names hold whole numbers and those of the next loop hold reals. They are kept apart so
    // that each parameter is given a value of its own type.
    for (char const* name : {"Tool Number", "Length Offset", "Coolant", "Tool Num Flutes"})
        EXPECT_FALSE(changed([&](CorvaneOperation& op) { op.getParamsForWrite().setParam(name, 7); })) << name;
    for (char const* name : {"Tool Length of Cut", "Tool Overall Length"})
        EXPECT_FALSE(changed([&](CorvaneOperation& op) { op.getParamsForWrite().setParam(name, 9.5); })) << name;
    // The text is wrapped in std::string so that a string is stored and not a pointer to
    // characters.
    EXPECT_FALSE(changed([](CorvaneOperation& op) { op.getParamsForWrite().setParam("Work Offset", std::string("G55")); }));
    // A toolpath of its own does not count either.
    EXPECT_FALSE(changed([](CorvaneOperation& op) {
        op.getToolpathRecordsForWrite() = boost::make_shared<exchange::ToolpathRecords>();
        op.getToolpathRecordsForWrite()->Records.resize(3);
    }));
    // The setup's depth of cut is 0.25, so 0.1 is a real change.
    EXPECT_TRUE(changed([](CorvaneOperation& op) { op.getParamsForWrite().setParam("Depth of Cut", 0.1); }));
    // The side-mill switch is a member of the operation and not a named parameter. The comparison
    // has to look at such members as well as at the parameters.
    EXPECT_TRUE(changed([](CorvaneOperation& op) { op.sideMillOnly = 1; }));
    // An empty pointer on either side counts as a change, so with nothing to compare against the
    // answer is to regenerate.
    EXPECT_TRUE(toolpathParametersChanged(p.op, {}));
    EXPECT_TRUE(toolpathParametersChanged({}, p.op));
}

TEST(PropertySheet, OkAndCancelLeaveOneOrNoUndoStep)
{
    // Takes the messages that operations would otherwise show, so OK can run without a display.
    RecordingSink sink;
    // Unchanged OK on an existing operation: aborted, selected again.
    {
        SheetProject p;
        // Read after the setup was committed, so the comparison below measures the edit alone.
        std::size_t const steps = p.steps();
        p.project->beginTransaction("Edit");
        p.op->getParamsForWrite();  // as the edit command snapshots it
        // The session is made while the transaction is open, and finishOk or cancel ends that
        // transaction. The false says that the operation existed before the edit.
        SheetSession session(p.op, false);
        ToolPageModel tool(p.project, p.op->getId());
        // The page is left with exactly the state it showed. If that wrote anything back in a
        // different form, the outcome below would be Committed.
        EXPECT_TRUE(tool.onDeactivate(tool.show()));
        EXPECT_EQ("", session.check());
        EXPECT_EQ(SheetSession::Outcome::Unchanged, session.finishOk());
        EXPECT_FALSE(p.project->isTransactionOpen());
        // Taking the parameters for writing has already snapshotted the operation, but aborting
        // the transaction drops that and leaves no step behind.
        EXPECT_EQ(steps, p.steps());
        EXPECT_TRUE(isSelected(p.project, p.op->getId()));
    }
    // A tool number: one step, the toolpath kept; a depth of cut: one step
    // and the stale toolpath regenerated by OK.
    for (bool shaping : {false, true}) {
        SheetProject p;
        p.project->beginTransaction("old toolpath");
        // One empty record serves as a marker. If OK keeps the toolpath there is still one record
        // afterwards; if it regenerates, the real job yields more.
        p.op->getToolpathRecordsForWrite() = boost::make_shared<exchange::ToolpathRecords>();
        p.op->getToolpathRecordsForWrite()->Records.resize(1);
        p.project->endTransaction(true);
        // Taken after the marker was committed, so that step is not counted as part of the edit.
        std::size_t const steps = p.steps();
        p.project->beginTransaction("Edit");
        SheetSession session(p.op, false);
        ToolPageModel tool(p.project, p.op->getId());
        CutControlPageModel cut(p.project, p.op->getId(), SheetKind::TwoAxis);
        PageState shown = tool.show();
        // A page state holds text, as a user would type it. The page turns it into the whole
        // number 12 that is read back below.
        shown[ToolPageModel::ToolNumber].text = "12";
        tool.onDeactivate(shown);
        if (shaping) {
            // The variable now holds the cut page's state. A state belongs to the page whose
            // show() made it, since its keys are that page's fields.
            shown = cut.show();
            shown[CutControlPageModel::DepthOfCut].text = "0.125";
            // Leaving a single field writes it at once, while onDeactivate above takes the whole
            // page. At 0.125 the 0.25 of material needs two levels where the setup needed one.
            cut.onLeave(CutControlPageModel::DepthOfCut, shown);
        }
        // Both cases end as Committed, even the one in which OK regenerates. In these tests
        // Regenerated is the outcome for a new operation.
        EXPECT_EQ(SheetSession::Outcome::Committed, session.finishOk());
        // The regeneration runs inside the edit's transaction, so undo takes back the parameter
        // and its toolpath together.
        EXPECT_EQ(steps + 1, p.steps());
        EXPECT_FALSE(p.current()->needsRegen());
        EXPECT_EQ(12, p.current()->getParams().getParam<int>("Tool Number"));
        // ASSERT ends the test here if there is no toolpath, because the lines below dereference
        // it.
        ASSERT_TRUE(p.current()->getToolpathRecords());
        if (shaping)
            EXPECT_GT(p.current()->getToolpathRecords()->Records.size(), 1u);
        else
            EXPECT_EQ(1u, p.current()->getToolpathRecords()->Records.size());
    }
    // A new operation: regenerated and committed as one step; Cancel
    // removes it and leaves nothing.
    for (bool ok : {true, false}) {
        SheetProject p;
        std::size_t const steps = p.steps();
        // The transaction starts before the operation is added, so aborting it takes the operation
        // away as well.
        p.project->beginTransaction("Create Corvane 2-Axis operation");
        boost::shared_ptr<Corvane2xOperation> made = p.add2x();
        // These are the setup's heights and depth, and the project has its boundary, so the job
        // succeeds and OK has no question to ask.
        made->getParamsForWrite().setParam("Top Material Z", 0.0);
        made->getParamsForWrite().setParam("Bottom Material Z", -0.25);
        made->getParamsForWrite().setParam("Depth of Cut", 0.25);
        // The true marks the operation as new. OK then regenerates it although no parameter was
        // changed after the session began.
        SheetSession session(made, true);
        if (ok) {
            EXPECT_EQ(SheetSession::Outcome::Regenerated, session.finishOk());
            auto stored = component::test::as<Corvane2xOperation>(p.project, made->getId());
            ASSERT_TRUE(stored);
            ASSERT_TRUE(stored->getToolpathRecords());
            EXPECT_FALSE(stored->getToolpathRecords()->Records.empty());
            EXPECT_EQ(steps + 1, p.steps());
        } else {
            // No page has to undo its own writes: the abort restores the project as a whole, and
            // both the operation and the step count show it.
            session.cancel();
            EXPECT_FALSE(p.project->getComponent(made->getId()));
            EXPECT_EQ(steps, p.steps());
        }
        // Both endings close the transaction. One left open would swallow whatever is edited next.
        EXPECT_FALSE(p.project->isTransactionOpen());
    }
}

// A new operation whose job fails, answered No: the operation is gone with
// its transaction, and OK neither selects it nor ends a transaction again.
TEST(PropertySheet, NewOperationDiscardedAfterAFailedJobIsNotSelected)
{
    // The loop variable is the user's answer to the question asked when the job fails: false
    // discards the new operation, true keeps it without a usable toolpath.
    for (bool keep : {false, true}) {
        RecordingSink sink;
        // The answer has to be in place before finishOk, which asks the question while it runs.
        sink.answer = keep;
        OperationsProject p;
        std::size_t const steps = p.project->getUndoStack().size();
        p.project->beginTransaction("Create Corvane 2-Axis operation");
        boost::shared_ptr<Corvane2xOperation> made = p.add2x();  // no boundary: the job fails
        SheetSession session(made, true);
        SheetSession::Outcome const outcome = session.finishOk();
        EXPECT_FALSE(p.project->isTransactionOpen());
        EXPECT_EQ(keep, bool(p.project->getComponent(made->getId())));
        // Keeping the operation is reported as Regenerated even though the job failed. The outcome
        // tells what became of the operation, not whether a toolpath was made.
        EXPECT_EQ(keep ? SheetSession::Outcome::Regenerated : SheetSession::Outcome::Discarded, outcome);
        // Keeping it commits one step. Discarding it leaves the count as it was before the
        // transaction.
        EXPECT_EQ(keep ? steps + 1 : steps, p.project->getUndoStack().size());
        EXPECT_EQ(keep, isSelected(p.project, made->getId()));
    }
}

TEST(ToolPage, DiameterLengthRulesAndPicture)
{
    SheetProject p;
    ToolPageModel tool(p.project, p.op->getId());
    // Reads through current(), so each expectation looks at the operation stored in the project
    // and not at the page's text.
    auto param = [&](char const* name) { return p.current()->getParams().getParam<double>(name); };
    p.op->getParamsForWrite().setParam("Tool Diameter", 0.5);
    // A stepover of 0.2 on a diameter of 0.5 is the starting point for the scaling: doubling the
    // diameter must make it 0.4.
    p.op->getParamsForWrite().setParam("Stepover", 0.2);

    // A diameter of 0 puts the old one back and scales nothing.
    PageState shown = tool.show();
    shown[ToolPageModel::Diameter].text = "0";
    tool.onLeave(ToolPageModel::Diameter, shown);
    EXPECT_DOUBLE_EQ(0.5, param("Tool Diameter"));
    EXPECT_DOUBLE_EQ(0.2, param("Stepover"));
    // Doubling it doubles what follows the tool size.
    shown = tool.show();
    // The ratio is new over old diameter, 1 / 0.5 = 2, and the stepover follows it: 0.2 * 2 = 0.4.
    // The state is read again first, because the previous one still holds the refused text.
    shown[ToolPageModel::Diameter].text = "1";
    tool.onLeave(ToolPageModel::Diameter, shown);
    EXPECT_DOUBLE_EQ(1.0, param("Tool Diameter"));
    EXPECT_DOUBLE_EQ(0.4, param("Stepover"));
    // An old diameter of 0 (a file's) gives no ratio: nothing is scaled.
    p.op->getParamsForWrite().setParam("Tool Diameter", 0.0);
    // With an old diameter of 0 the ratio would be 0.5 / 0, which is infinite and would spoil
    // every value scaled with it.
    shown = tool.show();
    shown[ToolPageModel::Diameter].text = "0.5";
    tool.onLeave(ToolPageModel::Diameter, shown);
    EXPECT_DOUBLE_EQ(0.5, param("Tool Diameter"));
    EXPECT_TRUE(std::isfinite(param("Stepover")));

    // The rule depends on which field is left. Leaving the length of cut raises it to at least
    // 0.001 and then lifts the overall length to match, so 2 and 1 become 2 and 2. Leaving the
    // overall length corrects that field alone: 0.0001 and 0 become 0.0001 and 0.001.
    struct LengthCase {
        int field;
        char const* cut;
        char const* overall;
        double cutAfter, overallAfter;
    } const cases[] = {
        {ToolPageModel::LengthOfCut, "0.0005", "0.0002", 0.001, 0.001},
        {ToolPageModel::LengthOfCut, "2", "1", 2, 2},
        {ToolPageModel::LengthOfCut, "1", "3", 1, 3},
        {ToolPageModel::OverallLength, "1", "0.0001", 1, 1},
        {ToolPageModel::OverallLength, "0.0001", "0", 0.0001, 0.001},
        {ToolPageModel::OverallLength, "1", "4", 1, 4},
    };
    for (LengthCase const& c : cases) {
        shown = tool.show();
        // Both texts are set before the leave, because the rule compares the two fields whichever
        // one is left.
        shown[ToolPageModel::LengthOfCut].text = c.cut;
        shown[ToolPageModel::OverallLength].text = c.overall;
        tool.onLeave(c.field, shown);
        EXPECT_DOUBLE_EQ(c.cutAfter, param("Tool Length of Cut")) << c.cut << " " << c.overall;
        EXPECT_DOUBLE_EQ(c.overallAfter, param("Tool Overall Length")) << c.cut << " " << c.overall;
    }

    // The shape follows from the corner radius against the diameter: 0 is a square end, half the
    // diameter is a ball end, and a value between them is a corner radius. For a diameter of 1 the
    // ball end begins at 0.5.
    EXPECT_EQ(ToolShape::SquareEnd, toolShapeFor(1.0, 0.0));
    EXPECT_EQ(ToolShape::CornerRadius, toolShapeFor(1.0, 0.1));
    EXPECT_EQ(ToolShape::BallEnd, toolShapeFor(1.0, 0.5));

    // The lists write at once; the holder fields are hidden without the
    // debug switch yet keep their values.
    tool.onSelect(ToolPageModel::Coolant, 3, tool.show());
    EXPECT_EQ(3, p.current()->getParams().getParam<int>("Coolant"));
    // The null removes the variable until the test ends, so a debug switch set in the surroundings
    // cannot make the holder fields appear.
    EnvScope debug("CORVANE_DEBUG", nullptr);
    p.op->getParamsForWrite().setParam("Holder Clearance", 0.75);
    shown = tool.show();
    EXPECT_FALSE(shown[ToolPageModel::HolderClearance].shown);
    // Leaving the page takes its fields as a whole. The hidden ones must not be written back as
    // something else, so the 0.75 has to survive.
    tool.onDeactivate(shown);
    EXPECT_DOUBLE_EQ(0.75, param("Holder Clearance"));
    // Text that is no number is not taken.
    shown[ToolPageModel::Feedrate].text = "fast";
    // take() reports the offending field through this pointer, so that a sheet can tell where the
    // bad text stands.
    int bad = 0;
    EXPECT_FALSE(tool.take(shown, &bad));
    EXPECT_EQ(ToolPageModel::Feedrate, bad);
}

// What a field shows reads back to the value held: fifteen digits, without
// the noise of the arithmetic that made it; an untouched field changes
// nothing.
TEST(PropertySheet, RealsShowTheShortestTextOfTheirValue)
{
    // The pairs cover binary noise (0.1 + 0.2 is held as 0.30000000000000004 but shown as 0.3),
    // the change between plain and exponent form (1e-7 is written out, 2.5e-12 is not) and a
    // fraction that does not end, cut after fifteen digits.
    struct Case {
        double value;
        char const* text;
    } const cases[] = {
        {1.8, "1.8"},         {0.15 * 12, "1.8"},   {0.9, "0.9"},        {0.075 * 12, "0.9"},
        {0.1 + 0.2, "0.3"},   {1e-7, "0.0000001"},  {-6, "-6"},          {0, "0"},
        {2.5e-12, "2.5e-12"}, {1e20, "1e+20"},      {123456789.125, "123456789.125"},
        {1.0 / 3, "0.333333333333333"},             {-0.000125, "-0.000125"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.text, formatReal(c.value)) << c.value;
        double back = 0;
        ASSERT_TRUE(parseReal(c.text, &back)) << c.text;
        // Equality would be too strict here: 0.333333333333333 reads back as a slightly different
        // number than 1.0 / 3. What counts is that both have the same shown value.
        EXPECT_TRUE(sameShownValue(c.value, back)) << c.text;
    }
    // The comparison must still tell real edits apart, or a small change typed by the user would
    // be lost.
    EXPECT_FALSE(sameShownValue(1.8, 1.81));

    // A cut width scaled with the tool shows as 1.8; leaving the page with
    // it keeps the stored bits and records no step.
    SheetProject p;
    p.project->beginTransaction("scaled");
    p.op->getParamsForWrite().setParam("Tool Diameter", 6.0);
    // In doubles 0.15 * 12 is 1.7999999999999998, not the number that the text 1.8 reads back to.
    // That gap is what the rest of the test is about.
    p.op->getParamsForWrite().setParam("Stepover", 0.15 * 12);
    util::Parameterized const previous = p.op->getParams();
    p.op->synchronizeParameters(previous, 1.0);
    p.project->endTransaction(true);
    std::size_t const steps = p.steps();
    // The scaled values are already committed, so any change found from here on comes from the
    // page.
    p.project->beginTransaction("Edit");
    SheetSession session(p.op, false);
    CutControlPageModel cut(p.project, p.op->getId(), SheetKind::TwoAxis);
    PageState const shown = cut.show();
    EXPECT_EQ("1.8", shown.at(CutControlPageModel::CutWidth).text);
    EXPECT_TRUE(cut.onDeactivate(shown));
    // EXPECT_EQ is used and not EXPECT_DOUBLE_EQ, because a stored value replaced by a parsed 1.8
    // would still pass a comparison with tolerance.
    EXPECT_EQ(0.15 * 12, p.current()->getParams().getParam<double>("Stepover"));
    EXPECT_EQ(SheetSession::Outcome::Unchanged, session.finishOk());
    EXPECT_EQ(steps, p.steps());
}

// A value a page cannot take says why, stays shown, and never reaches the
// operation: neither on leaving the page nor by OK.
TEST(PropertySheet, RefusedValuesSayWhyAndAreNeverTaken)
{
    // Each case types one bad text into one field. The rules differ by field: 2.5 is a number but
    // not a whole one, and "1O" ends in a letter, not a zero.
    struct Case {
        bool toolPage;
        int field;
        char const* text;
        char const* param;
        char const* why;
    } const cases[] = {
        {true, ToolPageModel::Diameter, "-6", "Tool Diameter", "The tool diameter is too small"},
        {true, ToolPageModel::Diameter, "0", "Tool Diameter", "The tool diameter is too small"},
        {true, ToolPageModel::Diameter, "abc", "Tool Diameter", "Tool Diameter: \"abc\" is not a number."},
        {true, ToolPageModel::Diameter, "", "Tool Diameter", "Tool Diameter: An empty field is not a number."},
        {true, ToolPageModel::CornerRadiusField, "0.3", "Tool Corner Radius", "Invalid corner radius"},
        {true, ToolPageModel::CornerRadiusField, "-0.1", "Tool Corner Radius", "Invalid corner radius"},
        {true, ToolPageModel::LengthOfCut, "-1", "Tool Length of Cut", "Length of Cut must not be negative"},
        {true, ToolPageModel::ToolNumber, "2.5", "Tool Number", "Tool Number: \"2.5\" is not a whole number."},
        {false, CutControlPageModel::PlungeClearance, "-0.1", "Plunge Clearance",
         "Plunge Clearance must not be negative"},
        {false, CutControlPageModel::DepthOfCut, "1O", "Depth of Cut", "Depth of Cut: \"1O\" is not a number."},
    };
    RecordingSink sink;
    for (Case const& c : cases) {
        SheetProject p;
        // The diameter of 0.5 puts the limit for the corner radius at 0.25, which makes 0.3 too
        // large while the mended 0.125 still fits.
        p.op->getParamsForWrite().setParam("Tool Diameter", 0.5);
        p.project->beginTransaction("Edit");
        SheetSession session(p.op, false);
        // Held through the base class, so both kinds of page go through the same calls below.
        std::unique_ptr<OperationPageModel> page;
        if (c.toolPage)
            page = std::make_unique<ToolPageModel>(p.project, p.op->getId());
        else
            page = std::make_unique<CutControlPageModel>(p.project, p.op->getId(), SheetKind::TwoAxis);
        // Copied as a ParamValue and not read as a double, so the same comparison serves the
        // whole-number tool number and the real fields.
        util::ParamValue const before = p.current()->getParams().getParams().at(c.param);
        PageState shown = page->show();
        shown[c.field].text = c.text;
        // Asked about one field here and about the page as a whole below. With a single bad field
        // both must give the same reason.
        EXPECT_EQ(c.why, page->refusal(c.field, shown)) << c.text;
        int bad = 0;
        EXPECT_EQ(c.why, page->refusal(shown, &bad)) << c.text;
        EXPECT_EQ(c.field, bad);
        // The false keeps the user on the page. Neither this nor take() may have written the bad
        // value, which the comparison with the earlier copy proves.
        EXPECT_FALSE(page->onDeactivate(shown)) << c.text;
        EXPECT_FALSE(page->take(shown)) << c.text;
        EXPECT_TRUE(before == p.current()->getParams().getParams().at(c.param)) << c.text;
        // Mended, the page is left with the value shown, and OK keeps it.
        shown[c.field].text = c.toolPage && c.field == ToolPageModel::ToolNumber ? "3" : "0.125";
        EXPECT_EQ("", page->refusal(shown));
        EXPECT_TRUE(page->onDeactivate(shown));
        EXPECT_EQ("", session.check());
        EXPECT_EQ(SheetSession::Outcome::Committed, session.finishOk());
        EXPECT_EQ(shown[c.field].text, page->show()[c.field].text) << c.text;
    }
}

// Fields without a rule of their own keep what is typed when they are left.
TEST(CutControlPage, FieldsWithoutARuleKeepWhatIsTyped)
{
    // The unit system is global and not part of the project, so the test sets it back to false at
    // its end. The checks between are EXPECTs, which do not return early and so cannot skip that.
    component::setMetricUnits(true);
    SheetProject p;
    CutControlPageModel cut(p.project, p.op->getId(), SheetKind::TwoAxis);
    ToolPageModel tool(p.project, p.op->getId());
    // The values go up and down, so a field that was quietly limited by its last value or by
    // another field would show it. The last one, 0.2, is what the check after the loop reads.
    for (char const* text : {"2", "1", "0.5", "1.5", "5", "0.05", "0.2"}) {
        for (int field : {int(CutControlPageModel::PlungeClearance), int(CutControlPageModel::FloorClearance),
                          int(CutControlPageModel::PlungeAngle)}) {
            // The state is read afresh for each field, so the text typed into one cannot hide a
            // change that leaving another has made.
            PageState shown = cut.show();
            shown[field].text = text;
            cut.onLeave(field, shown);
            EXPECT_EQ(text, cut.show()[field].text) << field;
        }
        PageState shown = tool.show();
        shown[ToolPageModel::SpindleSpeed].text = std::string(text) == "2" ? "12000" : "9000";
        tool.onLeave(ToolPageModel::SpindleSpeed, shown);
        EXPECT_EQ(shown[ToolPageModel::SpindleSpeed].text, tool.show()[ToolPageModel::SpindleSpeed].text);
    }
    EXPECT_DOUBLE_EQ(0.2, p.current()->getParams().getParam<double>("Plunge Clearance"));
    component::setMetricUnits(false);
}

// A job that would cut nothing is refused by OK with what makes it empty.
TEST(PropertySheet, AnEmptyJobIsRefusedWithItsReason)
{
    // Kept in named pointers because the table refers to them and the end of the loop compares
    // c.first with flat by address.
    char const* const flat = "Top of Material equals Bottom of Material: nothing to cut.";
    char const* const noDepth = "Depth of Cut is 0: enter the depth of each level (Cut Control page).";
    // The table shows where the sheets differ: with a depth of cut of 0 the 2-axis check passes
    // and the 3-axis check refuses. Equal top and bottom are refused by both.
    struct Case {
        SheetKind kind;
        double top, bottom, depthOfCut;
        char const* first;  // the first message; empty: none
    } const cases[] = {
        {SheetKind::TwoAxis, 0, 0, 0.25, flat},     {SheetKind::TwoAxis, 0, -1, 0, ""},
        {SheetKind::TwoAxis, 0, -1, 0.25, ""},      {SheetKind::ThreeAxis, 1, 0, 0, noDepth},
        {SheetKind::ThreeAxis, 1, 1, 0.25, flat},   {SheetKind::ThreeAxis, 1, 0, 0.25, ""},
    };
    for (Case const& c : cases) {
        SheetProject p;
        boost::shared_ptr<CorvaneOperation> op = p.op;
        if (c.kind == SheetKind::ThreeAxis)
            op = p.add3x();
        util::Parameterized& params = op->getParamsForWrite();
        params.setParam("Top Material Z", c.top);
        params.setParam("Bottom Material Z", c.bottom);
        params.setParam("Depth of Cut", c.depthOfCut);
        // The final step follows the depth of cut, so it is valid where the depth is 0.25. Where
        // both are 0, the message about the depth must still come first.
        params.setParam("Final Step Height", c.depthOfCut);
        // Keeps the rapid plane above the highest top in the table, which is 1, so that no message
        // about heights mixes in.
        params.setParam("Rapid Plane Z", 2.0);
        std::string const messages = checkOperationForSheet(*op, c.kind);
        // Looks at the start of the text only, since further messages may follow. An empty c.first
        // is found at 0 in any text, so those cases need the stricter check below.
        EXPECT_EQ(0u, messages.find(c.first)) << messages;
        if (!*c.first)
            EXPECT_EQ("", messages);
        // After a job made nothing, the reason is given.
        if (c.first == flat) {
            RecordingSink sink;
            // Called directly, without running a job: the reason is worked out from the
            // operation's own parameters and added below the general sentence.
            operations::reportFailedRegeneration(*op, 0);
            ASSERT_EQ(1u, sink.messages.size());
            EXPECT_EQ(std::string("No toolpath was generated.\n\n") + c.first, sink.messages[0].text);
        }
    }
}

TEST(CutControlPage, SideMillZigzagDirectionAndOverrides)
{
    SheetProject p;
    CutControlPageModel cut(p.project, p.op->getId(), SheetKind::TwoAxis);
    // The override is on with a value of 0.3, so the test can tell whether the side-mill switch
    // clears the override without touching the number.
    p.op->getParamsForWrite().setParam("Slot Depth of Cut", 0.3);
    p.op->overrideSlotDepth = 1;

    // Side-mill only: the slot fields show "N/A", are disabled and never
    // reach the parameters; both overrides go off.
    PageState shown = cut.show();
    // For this box the click handler is given the state after the click, so the new value is put
    // in before the call.
    shown[CutControlPageModel::SideMillOnly].value = 1;
    cut.onClick(CutControlPageModel::SideMillOnly, shown);
    shown = cut.show();
    EXPECT_EQ("N/A", shown[CutControlPageModel::SlotDepth].text);
    EXPECT_EQ("N/A", shown[CutControlPageModel::SlotFeed].text);
    EXPECT_FALSE(shown[CutControlPageModel::SlotDepth].enabled);
    EXPECT_EQ(0, shown[CutControlPageModel::OverrideSlotDepth].value);
    // "N/A" is not a number, yet the take succeeds: the slot fields are passed over while
    // side-mill only is on.
    EXPECT_TRUE(cut.take(shown));
    EXPECT_EQ(0, p.current()->overrideSlotDepth);
    EXPECT_DOUBLE_EQ(0.3, p.current()->getParams().getParam<double>("Slot Depth of Cut"));
    shown[CutControlPageModel::SideMillOnly].value = 0;
    cut.onClick(CutControlPageModel::SideMillOnly, shown);
    // Off again: the stored (derived) values come back, the boxes stay off.
    shown = cut.show();
    // Compared with the stored parameter and not with 0.3, because with its override off the slot
    // depth is derived and may have been worked out again.
    EXPECT_EQ(formatReal(p.current()->getParams().getParam<double>("Slot Depth of Cut")),
              shown[CutControlPageModel::SlotDepth].text);
    EXPECT_EQ(0, shown[CutControlPageModel::OverrideSlotDepth].value);

    // One check box governs the plunge spindle speed and the dwell.
    shown[CutControlPageModel::OverridePlunge].value = 0;
    cut.onClick(CutControlPageModel::OverridePlunge, shown);
    shown = cut.show();
    EXPECT_FALSE(shown[CutControlPageModel::PlungeSpindleSpeed].enabled);
    EXPECT_FALSE(shown[CutControlPageModel::Dwell].enabled);

    // Zigzag: the percentage stands for the box.
    p.op->getParamsForWrite().setParam("Zag Feed Rate Percent", 0.0);
    // A new page model is made so that what it shows comes from the percentage just written and
    // not from the clicks made above.
    CutControlPageModel fresh(p.project, p.op->getId(), SheetKind::TwoAxis);
    shown = fresh.show();
    EXPECT_EQ(0, shown[CutControlPageModel::Zigzag].value);
    EXPECT_FALSE(shown[CutControlPageModel::ZagFeedRate].enabled);
    // The state still says 0 here. This box, unlike the side-mill one, is switched over from what
    // is stored: a percentage of 0 becomes 100, and the second click turns 100 back into 0.
    fresh.onClick(CutControlPageModel::Zigzag, shown);
    shown = fresh.show();
    EXPECT_EQ(1, shown[CutControlPageModel::Zigzag].value);
    EXPECT_TRUE(shown[CutControlPageModel::ZagFeedRate].enabled);
    EXPECT_DOUBLE_EQ(100.0, p.current()->getParams().getParam<double>("Zag Feed Rate Percent"));
    fresh.onClick(CutControlPageModel::Zigzag, shown);
    EXPECT_DOUBLE_EQ(0.0, p.current()->getParams().getParam<double>("Zag Feed Rate Percent"));

    // Climb is "Toolpath CCW" 1; the lists write at once.
    p.op->getParamsForWrite().setParam("Toolpath CCW", 1);
    // List position and stored value run opposite ways here: position 0 stands for a stored 1, and
    // choosing position 1 stores 0. The plunge type below stores its position as it is.
    EXPECT_EQ(0, fresh.show()[CutControlPageModel::Direction].value);
    fresh.onSelect(CutControlPageModel::Direction, 1, fresh.show());
    EXPECT_EQ(0, p.current()->getParams().getParam<int>("Toolpath CCW"));
    fresh.onSelect(CutControlPageModel::PlungeType, 2, fresh.show());
    EXPECT_EQ(2, p.current()->getParams().getParam<int>("Plunge Type"));
    // Sorting: Level First stores 0.
    fresh.onSelect(CutControlPageModel::Sorting, 1, fresh.show());
    EXPECT_EQ(0, p.current()->getParams().getParam<int>("Depth First"));
}

TEST(CutControlPage, RestMaterialAndThePreviousOperationPick)
{
    SheetProject p;
    boost::shared_ptr<Corvane2xOperation> rest = p.add2x();
    boost::shared_ptr<Corvane3xOperation> three = p.add3x();
    // The page edits the second 2-axis operation, so the fixture's own operation is free to be
    // picked as the previous one.
    CutControlPageModel cut(p.project, rest->getId(), SheetKind::TwoAxis);
    PageState shown = cut.show();
    EXPECT_EQ("Select...", shown[CutControlPageModel::SelectPrevious].text);
    // The button stays disabled until the stock setting makes the operation depend on an earlier
    // one, which the selection below does.
    EXPECT_FALSE(shown[CutControlPageModel::SelectPrevious].enabled);
    cut.onSelect(CutControlPageModel::StockSetting, 1, shown);
    EXPECT_EQ(1, rest->getStockSetting());
    EXPECT_TRUE(cut.show()[CutControlPageModel::SelectPrevious].enabled);

    // Never the edited operation, never one of the other kind.
    EXPECT_FALSE(cut.acceptsPreviousOperation(rest->getId()));
    EXPECT_FALSE(cut.acceptsPreviousOperation(three->getId()));
    EXPECT_TRUE(cut.acceptsPreviousOperation(p.op->getId()));
    // A pick that selected nothing leaves -1, the value of an operation without a previous one.
    cut.applyPreviousOperationPick({});
    EXPECT_EQ(-1, rest->getPreviousOperationId());
    cut.applyPreviousOperationPick({p.op->getId()});
    EXPECT_EQ(p.op->getId(), rest->getPreviousOperationId());
    // The caption changes with the stored id, so the user can see that a choice has been made.
    EXPECT_EQ("Reselect...", cut.show()[CutControlPageModel::SelectPrevious].text);

    // 3x: the pick copies the previous operation's heights.
    boost::shared_ptr<Corvane3xOperation> first = p.add3x();
    // The heights are set on the operation to be picked and later read from the one being edited,
    // so they can only have got there by the copy.
    first->getParamsForWrite().setParam("Top Material Z", 2.5);
    first->getParamsForWrite().setParam("Bottom Material Z", -1.5);
    CutControlPageModel cut3(p.project, three->getId(), SheetKind::ThreeAxis);
    // Two ids are passed. The first is taken, and the one after it has no effect on the result.
    cut3.applyPreviousOperationPick({first->getId(), three->getId() + 100});
    EXPECT_EQ(first->getId(), three->getPreviousOperationId());
    EXPECT_DOUBLE_EQ(2.5, three->getParams().getParam<double>("Top Material Z"));
    EXPECT_DOUBLE_EQ(-1.5, three->getParams().getParam<double>("Bottom Material Z"));
    cut3.onSelect(CutControlPageModel::HitFlats, 2, cut3.show());
    EXPECT_EQ(2, three->getHitFlatsSetting());
    PageState shown3 = cut3.show();
    // The final step height can be edited only while its override is on. The click handler gets
    // the box with its new value already set.
    EXPECT_FALSE(shown3[CutControlPageModel::FinalStepHeight].enabled);
    shown3[CutControlPageModel::OverrideFinalStep].value = 1;
    cut3.onClick(CutControlPageModel::OverrideFinalStep, shown3);
    EXPECT_TRUE(cut3.show()[CutControlPageModel::FinalStepHeight].enabled);
}

TEST(CutControlPage, FiveAxisRotaryLayoutAndSpins)
{
    SheetProject p;
    // Mode and plunge type are stored before the page is made, so its layout and lists can be
    // built to suit them.
    p.op->getParamsForWrite().setParam("5X Rotary Mode", 1);
    p.op->getParamsForWrite().setParam("Plunge Type", 2);
    CutControlPageModel page(p.project, p.op->getId(), SheetKind::FiveAxis, true);
    PageState shown = page.show();
    EXPECT_EQ(2u, page.field(CutControlPageModel::PlungeType)->items.size());
    // The list has two entries, at positions 0 and 1, so a stored plunge type of 2 has no entry
    // and nothing is selected.
    EXPECT_EQ(-1, shown[CutControlPageModel::PlungeType].value);
    EXPECT_TRUE(shown[CutControlPageModel::TopOfMaterial].readOnly);
    EXPECT_FALSE(shown[CutControlPageModel::BottomOfMaterial].shown);
    EXPECT_EQ("1", shown[CutControlPageModel::TotalBlades].text);
    // A spin writes the parameter at once, taking the total from 1 to 2. The second spin is given
    // a newly read state, because the first one is out of date by then.
    page.onSpin(CutControlPageModel::TotalBlades, +1, shown);
    page.onSpin(CutControlPageModel::BladesToCut, -1, page.show());
    EXPECT_EQ(2, p.current()->getParams().getParam<int>("5X Rotary Total Number of Blades"));
    // The spin lets the count go down to 0. The limit of at least 1 is applied later, by the check
    // on OK.
    EXPECT_EQ(0, p.current()->getParams().getParam<int>("5X Rotary Number of Blades to Cut"));
    // The clearances are inserted with 0 when absent.
    EXPECT_DOUBLE_EQ(0.0, p.current()->getParams().getParam<double>("Material Clearance"));
}

TEST(OptionsPage, SwitchesPutDefaultsInAndEnableTheirFields)
{
    // The unit is handed to the page as an argument, so both sets of defaults can be tested
    // without touching the global setting.
    for (bool metric : {true, false}) {
        SheetProject p;
        util::Parameterized& params = p.op->getParamsForWrite();
        params.setParam("Minimum Feed Rate", 0.0);
        params.setParam("Linearization Tolerance", 0.0);
        // Switching linearization on copies this tolerance, so an unusual 0.004 shows where the
        // value came from.
        params.setParam("Cut Tolerance", 0.004);
        OptionsPageModel options(p.project, p.op->getId(), metric);
        PageState shown = options.show();
        EXPECT_EQ(0, shown[OptionsPageModel::MinimumFeedSwitch].value);
        EXPECT_FALSE(shown[OptionsPageModel::MinimumFeed].enabled);
        // The click goes by the stored value: 0 means off, so it puts in the default for the unit,
        // 125 in metric and 5 otherwise. The next click finds a value and sets it back to 0.
        options.onClick(OptionsPageModel::MinimumFeedSwitch, shown);
        shown = options.show();
        EXPECT_EQ(metric ? "125" : "5", shown[OptionsPageModel::MinimumFeed].text);
        EXPECT_TRUE(shown[OptionsPageModel::MinimumFeed].enabled);
        options.onClick(OptionsPageModel::MinimumFeedSwitch, shown);
        EXPECT_DOUBLE_EQ(0.0, p.current()->getParams().getParam<double>("Minimum Feed Rate"));

        // One switch governs two parameters. It fills in the tolerance and the segment length
        // together and clears the length again when switched off.
        options.onClick(OptionsPageModel::LinearSwitch, options.show());
        EXPECT_DOUBLE_EQ(0.004, p.current()->getParams().getParam<double>("Linearization Tolerance"));
        EXPECT_DOUBLE_EQ(metric ? 2500.0 : 100.0, p.current()->getParams().getParam<double>("Maximum segment length"));
        options.onClick(OptionsPageModel::LinearSwitch, options.show());
        EXPECT_DOUBLE_EQ(0.0, p.current()->getParams().getParam<double>("Maximum segment length"));
    }
    // A negative minimum: the box unchecked but the field enabled; the
    // click sets 0.
    SheetProject p;
    // The box and its field ask different questions. The box is checked for a value above 0, the
    // field is enabled for any value but 0, so -3 gives an unchecked box with an open field.
    p.op->getParamsForWrite().setParam("Minimum Feed Rate", -3.0);
    p.op->getParamsForWrite().setParam("Use Freeway Linking", 0);
    OptionsPageModel options(p.project, p.op->getId(), true);
    PageState shown = options.show();
    EXPECT_EQ(0, shown[OptionsPageModel::MinimumFeedSwitch].value);
    EXPECT_TRUE(shown[OptionsPageModel::MinimumFeed].enabled);
    EXPECT_FALSE(shown[OptionsPageModel::XYRapid].enabled);
    EXPECT_FALSE(shown[OptionsPageModel::FreewayLinking].shown);
    // The click sees a value other than 0 and clears it, although the box looked unchecked.
    // Putting in the default would take a second click.
    options.onClick(OptionsPageModel::MinimumFeedSwitch, shown);
    EXPECT_DOUBLE_EQ(0.0, p.current()->getParams().getParam<double>("Minimum Feed Rate"));
}

TEST(PreDrilledHolesPage, ListExportAndOneBottomFormula)
{
    SheetProject p;
    util::Parameterized& params = p.op->getParamsForWrite();
    params.setParam("Top Material Z", 0.0);
    // A 10 wide drill with a 90 degree point has a tip as deep as its radius: 5 / tan(45) = 5.
    params.setParam("Drill Diameter", 10.0);
    params.setParam("Drill Angle", 90.0);
    // A reference into the operation's own list, so the holes set up here are the ones the page
    // will show.
    std::deque<exchange::CorvaneDrillHole>& holes = p.op->getPreDrilledHolesForWrite()->Holes;
    holes.resize(3);
    holes[0].center = geom::PointNd<2>(1, 2);
    holes[0].usableDepth = 2;
    holes[1].center = geom::PointNd<2>(3, 4);
    holes[1].usableDepth = 2;
    holes[1].through = true;
    // No depth is set for this hole, which is why both of its Z columns read as calculated.
    holes[2].center = geom::PointNd<2>(5, 6);
    PreDrilledHolesModel page(p.project, p.op->getId());

    EXPECT_DOUBLE_EQ(5.0, computeDrillTipDepth(p.op->getParams(), 0.0));
    std::vector<HoleRow> const rows = page.rows();
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("0.000000", rows[0].zTop);
    // Top 0 less the usable depth of 2 less the tip of 5 gives -7. The through hole below leaves
    // out the tip and stops at -2.
    EXPECT_EQ("-7.000000", rows[0].zBottom);
    // A through hole keeps no drill point in the part: list and file agree.
    EXPECT_EQ("-2.000000", rows[1].zBottom);
    EXPECT_EQ("<calculated>", rows[2].zTop);
    EXPECT_EQ("<calculated>", rows[2].zBottom);
    // The header separates its columns with two tabs and the rows with one. Each line ends with a
    // newline, including the last.
    EXPECT_EQ("X\t\tY\t\tZ Top\t\tZ Bottom\n"
              "1.000000\t2.000000\t0.000000\t-7.000000\n"
              "3.000000\t4.000000\t0.000000\t-2.000000\n"
              "5.000000\t6.000000\t<calculated>\t<calculated>\n",
              page.exportText());
    // The clipboard format differs from the file: spaces between the values, CR LF between the
    // rows and nothing after the last. The indexes choose the rows, so the middle hole is left
    // out.
    EXPECT_EQ("1.000000 2.000000 0.000000 -7.000000\r\n5.000000 6.000000 <calculated> <calculated>",
              page.clipboardText({0, 2}));
    EXPECT_EQ("", page.clipboardText({}));

    // Without an angle the tip uses 90 degrees.
    params.removeParam("Drill Angle");
    EXPECT_DOUBLE_EQ(5.0, computeDrillTipDepth(params, 0.0));

    EXPECT_FALSE(page.editCell(0, 1, "abc"));
    // Column 2 changes center[1], so the columns are counted one higher than the coordinates. Text
    // that is no number is refused above with false.
    EXPECT_TRUE(page.editCell(0, 2, "7.5"));
    EXPECT_DOUBLE_EQ(7.5, p.current()->getPreDrilledHoles()->Holes[0].center[1]);
    page.setThrough(2, true);
    EXPECT_TRUE(p.current()->getPreDrilledHoles()->Holes[2].through);
    // Both indexes refer to the list as it was before the call. After the first hole goes, the
    // third has moved down to index 1, so the removal must allow for that. The hole left over is
    // the old middle one, with X 3.
    page.deleteHoles({0, 2});
    ASSERT_EQ(1u, p.current()->getPreDrilledHoles()->Holes.size());
    EXPECT_DOUBLE_EQ(3.0, p.current()->getPreDrilledHoles()->Holes[0].center[0]);

    std::string const path = ::testing::TempDir() + "holes_Pre-Drill_Data.txt";
    ASSERT_TRUE(page.writeExport(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file is read back whole and compared with the text that the page would export now, after
    // the edits and deletions above.
    EXPECT_EQ(page.exportText(), text.str());
    std::remove(path.c_str());
    // The extension is cut off and the suffix put in its place, while the folder is kept.
    EXPECT_EQ("/work/plate_Pre-Drill_Data.txt", preDrillExportPath("/work/plate.krxc"));
    EXPECT_EQ("_Pre-Drill_Data.txt", preDrillExportPath(""));
}

TEST(PreDrilledHolesPage, PickedHolesAreInTheOperationsSystemAndEnableRules)
{
    SheetProject p;
    // The axes are shifted by 100 in X, so project and operation coordinates differ by a number
    // that is easy to recognise.
    boost::shared_ptr<component::AxesComponent> axes = p.addAxes(component::test::translation(100, 0, 0));
    p.geometry->getGeomIdsForWrite(0).insert(p.geometry->getGeomIdsForWrite(0).begin(), axes->getId());
    // Stops here if the operation does not use these axes, because the coordinates expected below
    // would then mean nothing.
    ASSERT_EQ(axes->getId(), p.op->getAxesId());
    PreDrilledHolesModel page(p.project, p.op->getId());
    // X becomes 130 - 100 = 30 and Y stays 5. The 7 is dropped, since a hole holds a flat centre
    // and gets its heights from the parameters.
    page.addPickedHole(geom::PointNd<3>(130, 5, 7));
    ASSERT_EQ(1u, p.current()->getPreDrilledHoles()->Holes.size());
    EXPECT_DOUBLE_EQ(30.0, p.current()->getPreDrilledHoles()->Holes[0].center[0]);
    EXPECT_DOUBLE_EQ(5.0, p.current()->getPreDrilledHoles()->Holes[0].center[1]);
    EXPECT_EQ("<calculated>", page.rows()[0].zBottom);

    // The rules build on each other. Plunge type 2 opens the drill fields, detection switched off
    // also opens the list and the pick button, and deleting needs a selected row as well.
    struct EnableCase {
        int plunge, detect, selected;
        bool list, remove, drill;
    } const cases[] = {
        {0, 0, 1, false, false, false},
        {2, 1, 1, false, false, true},
        {2, 0, 0, true, false, true},
        {2, 0, 1, true, true, true},
    };
    for (EnableCase const& c : cases) {
        p.op->getParamsForWrite().setParam("Plunge Type", c.plunge);
        p.op->getParamsForWrite().setParam("Detect Optimal Pre-Drill Points", c.detect);
        // Starts empty, so the flags checked below were put in by updateEnables and not left from
        // an earlier case.
        PageState state;
        page.updateEnables(state, c.selected, 1);
        EXPECT_EQ(c.list, state[PreDrilledHolesModel::HoleList].enabled) << c.plunge << c.detect;
        EXPECT_EQ(c.list, state[PreDrilledHolesModel::PickPoint].enabled) << c.plunge << c.detect;
        EXPECT_EQ(c.remove, state[PreDrilledHolesModel::DeletePoints].enabled) << c.plunge << c.detect;
        EXPECT_EQ(c.drill, state[PreDrilledHolesModel::DrillDiameter].enabled) << c.plunge << c.detect;
        EXPECT_EQ(c.plunge == 2, state[PreDrilledHolesModel::ExportPoints].enabled);
    }
}

TEST(PropertySheet, EditingAThreeAxisOperationOpensItsSheetInItsTransaction)
{
    SheetProject p;
    boost::shared_ptr<Corvane3xOperation> three = p.add3x();
    three->getParamsForWrite().setParam("Tool Diameter", 0.75);
    std::size_t const steps = p.steps();
    // The opener writes its arguments into these variables. isNew starts as true, so the false
    // expected below can only come from the call.
    boost::shared_ptr<component::Component> opened;
    bool isNew = true;
    // Stands in for the real sheet and returns true, as if it had opened. It holds references to
    // local variables, so it must not outlive this test.
    operations::setPropertySheetOpener([&](boost::shared_ptr<component::Component> const& op, bool fresh, bool) {
        opened = op;
        isNew = fresh;
        return true;
    });
    three->edit();
    // Removed before the first ASSERT, because a failing ASSERT leaves the function and the opener
    // would then refer to variables that are gone.
    operations::setPropertySheetOpener(operations::PropertySheetOpener());
    ASSERT_TRUE(opened);
    EXPECT_EQ(three->getId(), opened->getId());
    EXPECT_FALSE(isNew);
    // edit() opened the transaction and left it open for the sheet. The session made below is what
    // ends it.
    EXPECT_TRUE(p.project->isTransactionOpen());
    // Opening the sheet must not put the defaults back over values the operation already has.
    EXPECT_DOUBLE_EQ(0.75, three->getParams().getParam<double>("Tool Diameter"));
    // OK without a change leaves no step.
    SheetSession session(component::test::as<Corvane3xOperation>(p.project, three->getId()), false);
    EXPECT_EQ(SheetSession::Outcome::Unchanged, session.finishOk());
    EXPECT_EQ(steps, p.steps());
}
