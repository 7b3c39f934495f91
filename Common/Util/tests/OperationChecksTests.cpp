/*
 * Checks the rules for operation parameters: which values are refused, with which message, in
 * which order, and how the operation kind and the context change that. Tests start from
 * goodParams(), which passes, change a few values and compare the messages that come back. The
 * check() helper fills in the 2-axis kind and a default context. Values from files and the types
 * of parameters have their own functions, tested at the end.
 */
#include "Common/Util/OperationChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using util::OperationKind;
using util::Parameterized;

namespace {

// Values every check passes: a 2-axis millimetre operation.
Parameterized goodParams()
{
    // The values depend on one another: the corner radius fits a tool of 6, the drill of 8 is
    // wider than that tool, and the bottom lies below the top, which lies below the rapid plane.
    // Changing one here can make an unrelated test fail.
    Parameterized p;
    p.setParam("Top Material Z", 0.0);
    p.setParam("Bottom Material Z", -6.0);
    p.setParam("Rapid Plane Z", 10.0);
    p.setParam("Repositioning Radius", 1.0);
    p.setParam("Detect Optimal Pre-Drill Points", 1);
    p.setParam("Minimum Feed Rate", 0.0);
    p.setParam("XY Rapid Feed Rate", 5000.0);
    p.setParam("Z Rapid Feed Rate", 2000);  // an int counts as a number
    p.setParam("Tool Diameter", 6.0);
    p.setParam("Tool Corner Radius", 0.5);
    p.setParam("Depth of Cut", 3.0);
    p.setParam("Final Step Height", 3.0);
    // With plunge type 2 the drill diameter is compared with the tool diameter, which one of the
    // refused cases below needs.
    p.setParam("Plunge Type", 2);
    p.setParam("Drill Angle", 118.0);
    p.setParam("Drill Diameter", 8.0);
    p.setParam("Drill Point Range", 500.0);
    return p;
}

std::vector<std::string> check(Parameterized const& p, OperationKind kind = OperationKind::TwoAxis,
                               util::OperationCheckContext const& context = util::OperationCheckContext())
{
    return util::checkOperationParameters(p, kind, context);
}

}  // namespace

TEST(OperationChecks, EachCheckRefusesItsValue)
{
    // Without this a message found below could come from the base values instead of the one that
    // was changed.
    ASSERT_TRUE(check(goodParams()).empty());
    struct Case {
        const char* name;
        util::ParamValue value;
        const char* message;
    };
    // Most values lie just past a limit. A radius of 3.01 exceeds half of the 6 tool, a drill of 6
    // equals the tool but has to be greater, and a depth of 6 cut in steps of 0.0119 takes about
    // 504 passes.
    Case const cases[] = {
        {"Repositioning Radius", 10.5, "The rounding radius to be no more than"},
        {"Minimum Feed Rate", -1.0, "Invalid minimum feed rate. It should be 0..100%"},
        {"XY Rapid Feed Rate", 0.0, "Invalid rapid feed rate."},
        {"Z Rapid Feed Rate", -1, "Invalid rapid feed rate."},
        {"Tool Diameter", 0.00009, "The tool diameter is too small"},
        {"Tool Corner Radius", 3.01, "Invalid corner radius"},
        {"Depth of Cut", 0.0119, "Too many passes would be generated; try increasing the depth of cut"},
        {"Bottom Material Z", 1.0, "Depth must not be higher than Top of Material"},
        {"Rapid Plane Z", -0.5, "Top of Material must not be higher than Rapid Plane"},
        {"Drill Angle", 59.0, "Drill Angle should be in range 60-180 degrees."},
        {"Drill Angle", 181.0, "Drill Angle should be in range 60-180 degrees."},
        {"Drill Diameter", 6.0, "For Plunge Type Pre-Drilled, Drill Diameter must be greater than Tool Diameter."},
        {"Drill Point Range", 0.0, "The drill point range should be more than 0"},
    };
    for (Case const& c : cases) {
        Parameterized p = goodParams();
        p.setParam(c.name, c.value);
        // The joined text is searched, not compared whole, so a value may fail further checks
        // besides the one named in its case.
        std::string const all = util::joinCheckMessages(check(p));
        EXPECT_NE(all.find(c.message), std::string::npos) << c.name << ": " << all;
    }
}

TEST(OperationChecks, KindsOrderAndEdges)
{
    Parameterized p = goodParams();
    p.setParam("Tool Diameter", 0.0);
    // Goes to 0 together with the diameter, so that the corner radius check adds no message to the
    // three expected.
    p.setParam("Tool Corner Radius", 0.0);
    p.setParam("Minimum Feed Rate", -1.0);
    p.setParam("Bottom Material Z", 1.0);
    // One message per failing check, in the kind's order.
    std::vector<std::string> const two = check(p);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0], "Invalid minimum feed rate. It should be 0..100%");
    EXPECT_EQ(two[1], "The tool diameter is too small");
    EXPECT_EQ(two[2], "Depth must not be higher than Top of Material");
    // The same values under the 5-axis kind: the tool diameter now comes before the feed rate, and
    // the message about the bottom is worded differently.
    std::vector<std::string> const five = check(p, OperationKind::FiveAxis);
    ASSERT_EQ(five.size(), 3u);
    EXPECT_EQ(five[0], "The tool diameter is too small");
    EXPECT_EQ(five[2], "Bottom of Material must not be higher than Top of Material");
    // Messages are joined with an empty line between them. "The tool diameter is too " has 25
    // characters, so "small" starts at 25.
    EXPECT_EQ(util::joinCheckMessages(five).find("small\n\nInvalid minimum"), 25u);

    // A zero depth of cut passes the 2-axis sheet and fails the others; a
    // zero final step height fails the 3-axis sheet.
    p = goodParams();
    p.setParam("Depth of Cut", 0.0);
    EXPECT_TRUE(check(p).empty());
    EXPECT_EQ(check(p, OperationKind::FiveAxis).size(), 1u);
    // Depth of Cut is still 0 at this point, yet the 3-axis kind answers the two zeros with a
    // single message.
    p.setParam("Final Step Height", 0.0);
    EXPECT_EQ(check(p, OperationKind::ThreeAxis).size(), 1u);

    // Missing names and texts fail no comparison.
    EXPECT_TRUE(check(Parameterized()).empty());
    p = goodParams();
    // A text fails no numeric comparison; checkParameterTypes is what reports it.
    p.setParam("Tool Diameter", std::string("six"));
    EXPECT_TRUE(check(p).empty());

    // Rest material needs its previous operation; the pre-drilled point
    // check needs holes, for files only when they plunge at holes.
    util::OperationCheckContext context;
    context.stockSetting = 1;
    EXPECT_EQ(check(goodParams(), OperationKind::TwoAxis, context),
              std::vector<std::string>{"Please select a previous operation"});
    p = goodParams();
    // With the default context the missing holes are reported. Below, a file context with plunge
    // type 0 accepts the same setting.
    p.setParam("Detect Optimal Pre-Drill Points", 0);
    EXPECT_EQ(check(p).size(), 1u);
    util::OperationCheckContext file;
    file.holesOnlyForPreDrilledPlunge = true;
    p.setParam("Plunge Type", 0);
    EXPECT_TRUE(check(p, OperationKind::TwoAxis, file).empty());
    // Turns off the hole check and the drill diameter check together: plunge type 2 without holes
    // and a drill of 1 for a tool of 6 both pass.
    file.preDrilledChecks = false;
    p.setParam("Plunge Type", 2);
    p.setParam("Drill Diameter", 1.0);
    EXPECT_TRUE(check(p, OperationKind::TwoAxis, file).empty());
}

TEST(OperationChecks, FileValuesAndTypes)
{
    Parameterized p = goodParams();
    // Exactly the limit for a tool of 6, as -0.25 x 6 = -1.5, and still accepted; -1.6 is below
    // it.
    p.setParam("XY Stock to Leave", -1.5);
    EXPECT_TRUE(util::checkFileParameters(p).empty());
    p.setParam("XY Stock to Leave", -1.6);
    p.setParam("Plunge Clearance", -0.1);
    p.setParam("Depth of Cut", -3.0);
    // The messages follow the order of the checks, not that of the calls: Depth of Cut was set
    // last and is reported first.
    EXPECT_EQ(util::checkFileParameters(p),
              (std::vector<std::string>{"\"Depth of Cut\" must not be negative",
                                        "\"XY Stock to Leave\" must not be below -0.25 x \"Tool Diameter\"",
                                        "\"Plunge Clearance\" must not be negative"}));
    p.setParam("Feedrate", std::string("fast"));
    p.setParam("Name", std::string("a text where a text belongs"));
    // The negative values set above are still in p but are not reported here, because this
    // function looks at types and not at ranges.
    EXPECT_EQ(util::checkParameterTypes(p),
              std::vector<std::string>{"Parameter \"Feedrate\" holds a text where a number belongs"});
}
