/*
 * Checks how an operation's settings are filled with defaults, derived from one another, clamped,
 * overlaid by a stored template, copied through an archive and opened for editing. The parameter
 * tests share one path: a default operation outside any project, a few changed entries, one
 * synchronization, then a comparison of the stored values. The unit system, assertion handler,
 * template reader and property sheet opener are process-wide, so a test that sets one also resets
 * it. The edit and previous-operation tests need a project, because they work through its
 * transactions.
 */
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Common/Util/Assert.h"
#include "Component/UnitSystem.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using operations::test::OperationsProject;

namespace {

// A 2-axis operation with its defaults, outside any project.
boost::shared_ptr<Corvane2xOperation> defaults2x()
{
    boost::shared_ptr<Corvane2xOperation> op = boost::make_shared<Corvane2xOperation>();
    operations::setDefault2xParameters(op->getParamsForWrite());
    return op;
}

// Fits entries stored as double; the integer ones, such as "Ramp Spindle Speed", are read with
// getParam<int> where they are checked.
double real(CorvaneOperation const& op, char const* name)
{
    return op.getParams().getParam<double>(name);
}

void synchronize(CorvaneOperation& op, double factor = 1.0)
{
    // The old values are passed as a copy, because the call rewrites the operation's own
    // parameters while it may still compare with them. Old and current values are equal here, so a
    // changed result comes from the derivations, the clamps or the factor.
    util::Parameterized const previous = op.getParams();
    op.synchronizeParameters(previous, factor);
}

// Switches the process-wide unit system for one block. The destructor goes back to inch and not to
// the earlier setting, so a scope nested in another metric one would end the outer one early.
struct MetricScope {
    explicit MetricScope(bool metric) { component::setMetricUnits(metric); }
    ~MetricScope() { component::setMetricUnits(false); }
};

}  // namespace

TEST(CorvaneOperation, DefaultsAreTheFullTable)
{
    util::Parameterized params;
    operations::setDefault2xParameters(params);
    // The exact count makes an added or dropped default show up here. The reads below also fix the
    // stored types: "Work Offset" is a string although it looks like a number, and the spindle
    // speed is an int.
    EXPECT_EQ(62u, params.getParams().size());
    EXPECT_EQ("54", params.getParam<std::string>("Work Offset"));
    EXPECT_EQ(10000, params.getParam<int>("Ramp Spindle Speed"));
    EXPECT_DOUBLE_EQ(0.001, params.getParam<double>("Minimum Repositioning Radius"));
}

TEST(CorvaneOperation, SlotDerivation)
{
    struct Case {
        double D, S, A, F, sdIn, sfIn, sd, sf;
    };
    // A zero in sdIn or sfIn means the value was not given. With A = 0.5 the first row splits the
    // depth into three passes of 0.5 / 3, while a given feed or a full-width cut leads to two
    // passes of 0.25.
    const Case cases[] = {
        {0.5, 0.15, 0.5, 100, 0, 0, 0.5 / 3, 45},  // m = 3
        {0.5, 0.15, 0.5, 100, 0.2, 0, 0.2, 45},    // depth given: three passes assumed
        {0.5, 0.15, 0.5, 100, 0, 30, 0.25, 30},    // feed given
        {0.5, 0.5, 0.5, 100, 0, 0, 0.25, 100},     // full width: n = 2, feed F
        {0.5, 0.15, 0.5, 100, 0.3, 40, 0.3, 40},   // both given: kept
        {0.5, 0.15, 0.0, 100, 0, 0, 0.0, 100},     // no depth: A and F
    };
    for (Case const& c : cases) {
        // The two variables are both input and output: they carry the given values in and hold the
        // derived or kept ones after the call, so they start afresh from the row.
        double sd = c.sdIn, sf = c.sfIn;
        operations::deriveSlotSettings(c.D, c.S, c.A, c.F, &sd, &sf);
        EXPECT_NEAR(c.sd, sd, 1e-9) << c.S << " " << c.sdIn << " " << c.sfIn;
        EXPECT_NEAR(c.sf, sf, 1e-9) << c.S << " " << c.sdIn << " " << c.sfIn;
    }
}

TEST(CorvaneOperation, SynchronizeParametersTable)
{
    struct Case {
        char const* what;
        std::function<void(CorvaneOperation&)> setUp;
        double factor;
        std::vector<std::pair<char const*, double>> expected;
    };
    // Takes a double, so set("Feedrate", 600) still stores a double entry that real() can read.
    // Integer settings must not go through this helper; the ramp spindle speed test sets its
    // entries directly for that reason.
    auto set = [](char const* name, double v) {
        return [name, v](CorvaneOperation& op) { op.getParamsForWrite().setParam(name, v); };
    };
    // Runs a and then b on the same operation. Both are captured by value, so the temporaries
    // built inside the table outlive its initializer; nesting two calls gives three steps.
    auto both = [](std::function<void(CorvaneOperation&)> a, std::function<void(CorvaneOperation&)> b) {
        return [a, b](CorvaneOperation& op) {
            a(op);
            b(op);
        };
    };
    auto depth05 = set("Depth of Cut", 0.5);
    // The slot depth is expected as 0.166667 within 1e-9, so the stored value is rounded to six
    // decimals: a plain 0.5 / 3 would miss by about 3.3e-7. A side-mill stepover that is not
    // overridden follows the stepover, and an overridden one is capped by it, 0.4 becoming 0.15. A
    // repositioning radius of 0.5 ends at 1.0 - 0.7 = 0.3 in one row and at 0.1 in the next, so
    // the order in which its bounds are tested matters.
    const std::vector<Case> cases = {
        {"slot values derived", depth05, 1.0, {{"Slot Depth of Cut", 0.166667}, {"Slot Feedrate", 45}}},
        {"slot depth overridden",
         both(depth05,
              [](CorvaneOperation& op) {
                  // The flag and the value go together: the flag keeps 0.2 from being replaced by
                  // the derived depth, and the feed is still derived from it as 45.
                  op.overrideSlotDepth = 1;
                  op.getParamsForWrite().setParam("Slot Depth of Cut", 0.2);
              }),
         1.0,
         {{"Slot Depth of Cut", 0.2}, {"Slot Feedrate", 45}}},
        {"slot feed overridden",
         both(depth05,
              [](CorvaneOperation& op) {
                  // With the feed held at 30 the depth is still derived, now as 0.5 / 2 = 0.25
                  // instead of the 0.166667 found when both are free.
                  op.overrideSlotFeedrate = 1;
                  op.getParamsForWrite().setParam("Slot Feedrate", 30.0);
              }),
         1.0,
         {{"Slot Depth of Cut", 0.25}, {"Slot Feedrate", 30}}},
        {"side mill only", both(depth05, [](CorvaneOperation& op) { op.sideMillOnly = 1; }), 1.0,
         {{"Slot Depth of Cut", 0}, {"Slot Feedrate", 0}}},
        {"stepover capped", set("Stepover", 0.6), 1.0, {{"Stepover", 0.5}, {"Side-mill Stepover", 0.5}}},
        {"side-mill stepover overridden and capped",
         both(set("Side-mill Stepover", 0.4), [](CorvaneOperation& op) { op.overrideSideMillStepover = 1; }), 1.0,
         {{"Side-mill Stepover", 0.15}}},
        {"side-mill stepover overridden below", 
         both(set("Side-mill Stepover", 0.1), [](CorvaneOperation& op) { op.overrideSideMillStepover = 1; }), 1.0,
         {{"Side-mill Stepover", 0.1}}},
        {"negative depth", set("Depth of Cut", -0.3), 1.0, {{"Depth of Cut", 0.3}}},
        {"factor 2 scales before the clamps", depth05, 2.0,
         {{"Stepover", 0.3}, {"Depth of Cut", 1.0}, {"Smoothing Radius", 0.225}, {"Minimum Pocket Radius", 0.225}}},
        {"factor within 1e-5 of 1", depth05, 1.000001, {{"Stepover", 0.15}, {"Depth of Cut", 0.5}}},
        {"smoothing radius raised to D/20", set("Smoothing Radius", 0.001), 1.0, {{"Smoothing Radius", 0.025}}},
        {"feeds", both(set("Feedrate", 600), set("Ramp Feedrate", 700)), 1.0,
         {{"High Feedrate", 600}, {"Ramp Feedrate", 600}}},
        {"dwell", set("Dwell After Plunge", -1), 1.0, {{"Dwell After Plunge", 0}}},
        {"repositioning radius above both bounds",
         both(both(set("Repositioning Radius", 0.5), set("Rapid Plane Z", 1.0)), set("Top Material Z", 0.7)), 1.0,
         {{"Repositioning Radius", 0.3}}},
        {"repositioning radius above the clearance", both(set("Repositioning Radius", 0.5), set("Rapid Plane Z", 1.0)),
         1.0, {{"Repositioning Radius", 0.1}}},
        {"negative repositioning radius", set("Repositioning Radius", -1), 1.0, {{"Repositioning Radius", 0}}},
        {"repositioning radius without plunge clearance",
         [](CorvaneOperation& op) {
             // A missing clearance is tolerated and brings the radius down to 0, in contrast to a
             // missing "Feedrate", which makes synchronization throw.
             op.getParamsForWrite().removeParam("Plunge Clearance");
             op.getParamsForWrite().setParam("Repositioning Radius", 0.05);
         },
         1.0, {{"Repositioning Radius", 0}}},
        {"tessellation angle low", set("Repositioning Tessellation Angle", 0), 1.0,
         {{"Repositioning Tessellation Angle", 0.01}}},
        {"tessellation angle high", set("Repositioning Tessellation Angle", 45), 1.0,
         {{"Repositioning Tessellation Angle", 30}}},
        {"repositioning angle high", set("Repositioning Angle", 120), 1.0, {{"Repositioning Angle", 90}}},
        {"repositioning angle low", set("Repositioning Angle", -3), 1.0, {{"Repositioning Angle", 0}}},
        {"cut tolerance raised", set("Cut Tolerance", 0.00005), 1.0, {{"Cut Tolerance", 0.0001}}},
        {"cut tolerance kept", set("Cut Tolerance", 0.02), 1.0, {{"Cut Tolerance", 0.02}}},
        {"xy stock to leave clamped", set("XY Stock to Leave", -0.2), 1.0, {{"XY Stock to Leave", -0.125}}},
        {"xy stock to leave kept", set("XY Stock to Leave", -0.1), 1.0, {{"XY Stock to Leave", -0.1}}},
    };
    // Every row starts from a new default operation, so flags and values set for one row cannot
    // reach the next.
    for (Case const& c : cases) {
        boost::shared_ptr<Corvane2xOperation> op = defaults2x();
        c.setUp(*op);
        synchronize(*op, c.factor);
        // The tolerance of 1e-9 is what gives the 1.000001 row its meaning: scaling by that factor
        // would move 0.15 by 1.5e-7 and fail, so the factor has to be ignored and not merely
        // applied.
        for (auto const& e : c.expected)
            EXPECT_NEAR(e.second, real(*op, e.first), 1e-9) << c.what << ": " << e.first;
    }
}

TEST(CorvaneOperation, RampSpindleSpeedFollowsUnlessOverridden)
{
    struct Case {
        int override_;
        int ramp;
        int expected;
    };
    // Without the override the ramp speed takes the spindle speed, 5000 becoming 12000. With it
    // 5000 is kept, but a negative value counts as not set and falls back to 12000.
    for (Case c : {Case{0, 5000, 12000}, Case{1, 5000, 5000}, Case{1, -1, 12000}}) {
        boost::shared_ptr<Corvane2xOperation> op = defaults2x();
        op->overrideRampSpindleSpeed = c.override_;
        op->getParamsForWrite().setParam("Spindle Speed", 12000);
        op->getParamsForWrite().setParam("Ramp Spindle Speed", c.ramp);
        synchronize(*op);
        EXPECT_EQ(c.expected, op->getParams().getParam<int>("Ramp Spindle Speed"));
    }
}

TEST(CorvaneOperation, MetricCutToleranceAndMissingName)
{
    {
        // The scope has to cover the synchronization, since the floor depends on the unit system
        // in force: 0.00005 rises to 0.001 here and to 0.0001 in inch. It closes before the inch
        // operation below is made.
        MetricScope metric(true);
        boost::shared_ptr<Corvane2xOperation> op = defaults2x();
        op->getParamsForWrite().setParam("Cut Tolerance", 0.00005);
        synchronize(*op);
        EXPECT_DOUBLE_EQ(0.001, real(*op, "Cut Tolerance"));
    }
    boost::shared_ptr<Corvane2xOperation> op = defaults2x();
    op->getParamsForWrite().removeParam("Feedrate");
    EXPECT_THROW(synchronize(*op), std::runtime_error);
}

namespace {

// Keeps reports in two parallel lists, so entry i of fatals belongs to entry i of messages, and
// lets a test carry on after a report in order to inspect it.
class RecordingHandler : public util::AssertionHandler {
public:
    void report(std::string const& message, const char*, unsigned, bool fatal) override
    {
        messages.push_back(message);
        fatals.push_back(fatal);
    }
    std::vector<std::string> messages;
    std::vector<bool> fatals;
};

// Installs a template reader for one block and replaces it with an empty one at the end, so a
// reader that captures local variables by reference is not left behind.
struct TemplateScope {
    explicit TemplateScope(operations::TemplateReader reader) { operations::setOperationTemplateReader(reader); }
    ~TemplateScope() { operations::setOperationTemplateReader(operations::TemplateReader()); }
};

}  // namespace

TEST(CorvaneOperation, MergeOperationWithCache)
{
    boost::shared_ptr<RecordingHandler> handler = boost::make_shared<RecordingHandler>();
    util::setAssertionHandler(handler);

    // No template stored: nothing changes, a non-fatal report.
    boost::shared_ptr<Corvane2xOperation> op = defaults2x();
    // Set so that the merge has something to disturb: the failed merge must leave it at 1, and the
    // successful one below must overwrite it.
    op->overrideSlotDepth = 1;
    util::Parameterized const before = op->getParams();
    op->mergeOperationWithCache("Corvane2x");
    EXPECT_EQ(before, op->getParams());
    EXPECT_EQ(1, op->overrideSlotDepth);
    ASSERT_EQ(1u, handler->messages.size());
    EXPECT_EQ("Merge failed, update the template Corvane2x", handler->messages[0]);
    EXPECT_FALSE(handler->fatals[0]);

    // A stored template overlays its entries and its flags, by unit system.
    std::vector<std::string> asked;
    // Declared after the list of names, so it is destroyed first and the reader is gone before the
    // list it refers to. The stored operation holds just two entries and one flag, which makes it
    // possible to tell overlaid values from untouched ones.
    TemplateScope scope([&asked](std::string const& name, boost::shared_ptr<component::Component>& out) {
        asked.push_back(name);
        boost::shared_ptr<Corvane2xOperation> stored = boost::make_shared<Corvane2xOperation>();
        stored->getParamsForWrite().setParam("Tool Diameter", 12.0);
        stored->getParamsForWrite().setParam("Extra", 3);
        stored->sideMillOnly = 1;
        out = stored;
        return true;
    });
    op->mergeOperationWithCache("Corvane2x");
    {
        MetricScope metric(true);
        op->mergeOperationWithCache("Corvane2x");
    }
    // The unit suffix is added for the lookup, while the failure message above shows the bare
    // name.
    EXPECT_EQ((std::vector<std::string>{"Corvane2x_inch", "Corvane2x_mm"}), asked);
    EXPECT_DOUBLE_EQ(12.0, real(*op, "Tool Diameter"));
    EXPECT_EQ(3, op->getParams().getParam<int>("Extra"));
    // Parameters are merged entry by entry, so the stepover that the template lacks keeps its
    // default. The flags are taken over as a set: overrideSlotDepth falls from 1 to the template's
    // 0.
    EXPECT_DOUBLE_EQ(0.15, real(*op, "Stepover"));
    EXPECT_EQ(1, op->sideMillOnly);
    EXPECT_EQ(0, op->overrideSlotDepth);
    util::setAssertionHandler(boost::shared_ptr<util::AssertionHandler>());
}

TEST(CorvaneOperation, CopyThroughArchiveKeepsKindAndMembers)
{
    boost::shared_ptr<Corvane2xOperation> op = defaults2x();
    op->overrideSlotFeedrate = 1;
    op->setStockSetting(1);
    op->setPreviousOperationId(17);
    // Copying through a pointer to the base class is the point of the test: the archive has to
    // record the real class for the cast below to succeed.
    boost::shared_ptr<CorvaneOperation> copy;
    copyOperationThroughArchive(op, &copy);
    boost::shared_ptr<Corvane2xOperation> copy2x = boost::dynamic_pointer_cast<Corvane2xOperation>(copy);
    ASSERT_TRUE(copy2x);
    EXPECT_NE(op.get(), copy2x.get());
    EXPECT_EQ(op->getParams(), copy2x->getParams());
    EXPECT_EQ(1, copy2x->overrideSlotFeedrate);
    EXPECT_EQ(1, copy2x->getStockSetting());
    EXPECT_EQ(17, copy2x->getPreviousOperationId());
}

TEST(CorvaneOperation, EditWithoutVerificationPlugInAndSheet)
{
    operations::test::RecordingSink sink;
    OperationsProject p;
    boost::shared_ptr<Corvane2xOperation> op = p.add2x();
    // One entry is removed and another moved off its default, so the later checks can tell filling
    // a gap from overwriting a value.
    op->getParamsForWrite().removeParam("Drill Angle");
    op->getParamsForWrite().setParam("Tool Diameter", 0.75);
    std::size_t const undoSteps = p.project->getUndoStack().size();
    op->edit();
    // No sheet yet: the user is told, the edit's transaction is dropped.
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_EQ(undoSteps, p.project->getUndoStack().size());
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ(operations::texts::editorNotAvailable, sink.messages[0].text);

    // With a sheet the defaults fill the gaps and present values stay.
    bool opened = false;
    operations::setPropertySheetOpener(
        [&opened](boost::shared_ptr<component::Component> const&, bool isNew, bool) { return opened = !isNew; });
    // The abort put the snapshot back in the project.
    op = component::test::as<Corvane2xOperation>(p.project, op->getId());
    op->edit();
    // Reset before the checks, because the opener refers to the local flag. The transaction is
    // still open at this point, since a successfully opened sheet leaves it pending; the test
    // aborts it at the end.
    operations::setPropertySheetOpener(operations::PropertySheetOpener());
    EXPECT_TRUE(opened);
    EXPECT_TRUE(p.project->isTransactionOpen());
    boost::shared_ptr<Corvane2xOperation> current = component::test::as<Corvane2xOperation>(p.project, op->getId());
    EXPECT_DOUBLE_EQ(140.0, real(*current, "Drill Angle"));
    EXPECT_DOUBLE_EQ(0.75, real(*current, "Tool Diameter"));
    p.project->abortTransaction();
}

namespace {

// Opens checkPrevOperations to the test.
struct Probe : Corvane2xOperation {
    bool check() { return checkPrevOperations(); }
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        // The base object carries all the state, as the probe adds none. Boost's XML archives need
        // the name-value pair.
        ar& boost::serialization::make_nvp("Base", boost::serialization::base_object<Corvane2xOperation>(*this));
    }
};

}  // namespace

// Boost.Serialization throws on an unregistered class when an object is saved through a base
// pointer, so a component type that gets archived that way needs this registration.
BOOST_CLASS_EXPORT_GUID(Probe, "OperationsTests::Probe")

TEST(CorvaneOperation, CheckPrevOperations)
{
    OperationsProject p;
    // Stock settings 0 and 1 never look at the project.
    boost::shared_ptr<Probe> probe = boost::make_shared<Probe>();
    operations::setDefault2xParameters(probe->getParamsForWrite());
    p.project->addComponent(probe);
    probe->setStockSetting(1);
    EXPECT_FALSE(probe->check());
    // Created in the open transaction: nothing to compare with.
    p.project->beginTransaction("t");
    boost::shared_ptr<Probe> fresh = boost::make_shared<Probe>();
    p.project->addComponent(fresh);
    // Setting 2 goes beyond the early exit for 0 and 1, so the false result here comes from the
    // component being new in the transaction that is still open.
    fresh->setStockSetting(2);
    EXPECT_FALSE(fresh->check());
    p.project->endTransaction(true);
}
