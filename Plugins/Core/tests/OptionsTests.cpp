// The options set as the sheet's pages read and write it.
#include "Common/Util/OptionKeys.h"
#include "Component/ProfileSettings.h"
#include "Plugins/Core/OptionsModel.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <boost/make_shared.hpp>

using namespace krxcore;
namespace k = util::optionKeys;

namespace {

// Exercises the options functions without a window: page values are loaded from a Parameterized
// set, changed as a sheet would change them, passed back, and the set is checked. Only the first
// test goes through stored settings; the others stay in memory. It uses two settings objects over
// the same folders, so the ScratchFolder must outlive both. Values that depend on the unit system
// sit in the set under the key plus _0 for inch or _1 for metric, while a page holds them under
// the bare key.
boost::shared_ptr<ProfileSettings> scratchSettings(coretest::ScratchFolder const& folder)
{
    ProfileSettings::Roots roots;
    roots.userConfig = (folder.path() / "config").string();
    roots.machineConfig = (folder.path() / "machine").string();
    roots.cache = (folder.path() / "cache").string();
    auto settings = boost::make_shared<ProfileSettings>(roots);
    settings->setProfile("Default");
    return settings;
}

// Sorted by std::set, so a comparison does not depend on the order in which getParams yields the
// entries.
std::set<std::string> keys(util::Parameterized const& set)
{
    std::set<std::string> out;
    for (auto const& entry : set.getParams())
        out.insert(entry.first);
    return out;
}

}  // namespace

TEST(Options, EmptyProfileAndOkStoresTheGeneralKeys)
{
    coretest::ScratchFolder folder;
    auto settings = scratchSettings(folder);
    {
        // The inner scope ends the session before the values are read back.
        OptionsSession session(settings);
        storePage(session.set(), OptionPage::General, loadPage(session.set(), OptionPage::General));
        ASSERT_TRUE(session.store());
    }
    util::Parameterized stored;
    // A second settings object reads the values, so the one that stored them is not simply asked
    // again.
    ASSERT_TRUE(scratchSettings(folder)->readParams("Options", stored));
    // Units is 0, so only the _0 names are stored. The extra parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ((std::set<std::string>{"Units", "Chaining Tolerance_0", "Measuring Tolerance_0", "Multiprocessor Usage"}),
              keys(stored));
    EXPECT_EQ(0, stored.getParam<int>("Units"));
    EXPECT_EQ(0.001, stored.getParam<double>("Chaining Tolerance_0"));
    EXPECT_EQ(0.0001, stored.getParam<double>("Measuring Tolerance_0"));
    EXPECT_EQ(100.0, stored.getParam<double>("Multiprocessor Usage"));
}

TEST(Options, UnitSwitchKeepsEachUnitsOwnValues)
{
    util::Parameterized set;
    PageValues shown = loadPage(set, OptionPage::General);
    shown[k::ChainingTolerance] = 0.005;
    // The values on show are filed under the old unit before the new unit's are returned: 0.005
    // goes to Chaining Tolerance_0, and metric, never edited, shows its default 0.02.
    PageValues metric = switchUnits(set, shown, 1);
    EXPECT_EQ(1, metric[k::Units]);
    EXPECT_EQ(0.02, metric[k::ChainingTolerance]);
    EXPECT_EQ(0.002, metric[k::MeasuringTolerance]);
    EXPECT_EQ(0.005, set.getParam<double>("Chaining Tolerance_0"));
    PageValues inch = switchUnits(set, metric, 0);
    EXPECT_EQ(0.005, inch[k::ChainingTolerance]);

    // Metric defaults of the Verification page.
    set.setParam(k::Units, 1);
    PageValues v = loadVerificationPage(set, 1);
    EXPECT_EQ(0.7, v[k::ComparisonToleranceU3]);
    EXPECT_EQ(-0.5, v[k::ComparisonToleranceL2]);
    EXPECT_EQ(0.1, v[k::VerificationCutTolerance]);
    EXPECT_EQ(0.1, set.getParam<double>("Verification Tool Tolerance_1"));
}

TEST(Options, ResetAllWritesEveryPagesDefaults)
{
    util::Parameterized set;
    set.setParam(k::StockColor, 0x123456);
    // Not a key of the table, so it goes only if the reset empties the set instead of just
    // overwriting known keys.
    set.setParam("Stray", 1);
    resetAllOptions(set);
    EXPECT_FALSE(set.hasParam("Stray"));
    // Every key of the table, both unit systems of the per-unit ones.
    for (OptionSpec const& spec : optionTable()) {
        if (spec.kind == OptionSpec::UnitReal) {
            EXPECT_EQ(spec.inchDefault, set.getParam<double>(unitsParameterName(*spec.key, 0))) << *spec.key;
            EXPECT_EQ(spec.metricDefault, set.getParam<double>(unitsParameterName(*spec.key, 1))) << *spec.key;
        } else {
            EXPECT_TRUE(set.hasParam(*spec.key)) << *spec.key;
        }
    }
    EXPECT_EQ(0xFF3F3F, set.getParam<int>(k::StockColor));
    EXPECT_EQ(0xED7FBF, set.getParam<int>(k::ComparisonColorL2));
    EXPECT_EQ(1, set.getParam<int>(k::ShowRapidMoves));
}

TEST(Options, CutColourSpinCyclesAndKeepsUnsavedPicks)
{
    util::Parameterized set;
    int index = 1;
    PageValues shown = loadVerificationPage(set, index);
    EXPECT_EQ(0x7F7F7F, shown[cutColourValue]);
    shown[k::StockColor] = 0x010203;
    shown = spinCutColour(set, shown, &index, -1);
    // The index runs from 1 to 4 and wraps at both ends: 1 - 1 gives 4, and 4 + 1 gives 1.
    EXPECT_EQ(4, index);
    EXPECT_EQ(0xBFBF00, shown[cutColourValue]);
    // The stock colour picked before the spin survives it.
    EXPECT_EQ(0x010203, shown[k::StockColor]);
    shown = spinCutColour(set, shown, &index, +1);
    EXPECT_EQ(1, index);
    EXPECT_EQ(3, stepCutColourIndex(2, 1));
}

TEST(Options, AntialiasingAndStoredKindsAreForgiving)
{
    // Here 3 is a sample count that no choice offers, so index 0 is the answer; two lines down 3
    // is an index and means 8 samples.
    EXPECT_EQ(0, antialiasingIndex(3));
    EXPECT_EQ(4, antialiasingIndex(16));
    EXPECT_EQ(8, antialiasingSamples(3));
    util::Parameterized set;
    set.setParam(k::Antialiasing, 3);
    set.setParam(k::MultiprocessorUsage, 50);       // an int where a real belongs
    set.setParam(k::UseOpenGlHardware, "yes");        // text where a flag belongs
    PageValues graphics = loadPage(set, OptionPage::Graphics);
    EXPECT_EQ(1, graphics[k::UseOpenGlHardware]);
    EXPECT_EQ(50, loadPage(set, OptionPage::General)[k::MultiprocessorUsage]);
}

TEST(Options, NumbersUseCConventions)
{
    double value = 0;
    EXPECT_TRUE(parseOptionNumber(" 0.25 ", &value));
    EXPECT_EQ(0.25, value);
    EXPECT_TRUE(parseOptionNumber("-1e-3", &value));
    EXPECT_EQ(-0.001, value);
    // The whole text must be a finite number with a decimal point. C's strtod would accept "nan"
    // and "inf" and stop quietly at the x of "1.5x".
    for (char const* bad : {"", "0,25", "abc", "1.5x", "nan", "inf"})
        EXPECT_FALSE(parseOptionNumber(bad, &value)) << bad;
    EXPECT_EQ("0.001", formatOptionNumber(0.001));
    EXPECT_EQ("100", formatOptionNumber(100));
    EXPECT_EQ("Chaining Tolerance_1", unitsParameterName("Chaining Tolerance", 1));
}
