/*
 * Pins the shared text constants for parameters, options and event tags, and the order of the
 * tables that list them. For each table, expectEntries compares selected rows with literals,
 * distinctTexts counts repeated texts, and fingerprint covers the rows that are not spelled out.
 * Further tests cover the captions' endings, constants that share a text when used as parameter
 * names, and the constants being ready during static initialisation.
 */
#include "Common/Util/EventTags.h"
#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNames.h"
#include "Common/Util/Params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <string>

namespace pn = util::paramNames;
namespace ok = util::optionKeys;
namespace et = util::eventTags;

namespace {

// Initialised before main like any other static of the program: the shared
// constants must already hold their texts by then.
const std::string g_copiedAtStartUp = pn::ToolDiameter + "|" + ok::Options + "|" + et::RapidBegin;

// Keeps the constant's address as well as its text, because two constants may hold the same text
// and only the address tells them apart.
struct Entry {
    std::size_t position;  // 1-based, as the tables are counted
    const std::string* constant;
    const char* text;
};

// N is deduced from the array, so a position past the end is caught before the table is indexed.
// That ASSERT leaves this helper only; the calling test goes on.
template <std::size_t N>
void expectEntries(const std::string* const (&table)[N], std::initializer_list<Entry> entries)
{
    for (Entry const& e : entries) {
        SCOPED_TRACE(e.text);
        ASSERT_LE(e.position, N);
        // Position 16 is table[15]. Comparing addresses notices when rows 16 and 17 are swapped,
        // which their common text "Ramp Feedrate" would hide.
        EXPECT_EQ(table[e.position - 1], e.constant);
        EXPECT_EQ(*e.constant, e.text);
    }
}

// Fingerprint of a whole table (texts and order); any edit of a text, an
// insertion or a reordering changes it.
template <std::size_t N>
std::uint64_t fingerprint(const std::string* const (&table)[N])
{
    // A 64-bit FNV-1a hash, whose multiplication wraps around by design. The newline added to each
    // text marks its end, so "ab", "c" and "a", "bc" give different values.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::string* text : table)
        for (unsigned char c : *text + "\n") {
            // The byte was read as unsigned char, so the result does not depend on whether plain
            // char is signed.
            h ^= c;
            h *= 0x100000001b3ull;
        }
    return h;
}

// A set keeps equal texts once, so the table size minus this result is the number of repeats.
template <std::size_t N>
std::size_t distinctTexts(const std::string* const (&table)[N])
{
    std::set<std::string> texts;
    for (const std::string* text : table) texts.insert(*text);
    return texts.size();
}

}  // namespace

TEST(ParamNames, TableOrderAndTellingRows)
{
    ASSERT_EQ(std::size(pn::table), 147u);
    // The rows include both members of the six pairs with a common text: 16 and 17, 19 and 20, 22
    // and 23, 28 and 29, 106 and 140, 115 and 128.
    expectEntries(pn::table, {
        {1, &pn::JobLifetime, "Job Lifetime"},
        {12, &pn::SideMillStepover, "Side-mill Stepover"},
        {16, &pn::RampFeedrate, "Ramp Feedrate"},
        {17, &pn::RampFeedrate2, "Ramp Feedrate"},
        {19, &pn::RampFeedrateEntryFactor, "Ramp Feedrate Entry Factor"},
        {20, &pn::RampFeedrateEntryFactor2, "Ramp Feedrate Entry Factor"},
        {22, &pn::RampSpindleSpeed, "Ramp Spindle Speed"},
        {23, &pn::RampSpindleSpeed2, "Ramp Spindle Speed"},
        {28, &pn::RampAngle, "Ramp Angle"},
        {29, &pn::RampAngle2, "Ramp Angle"},
        {82, &pn::ToolpathEvents, "Toolpath Events"},
        {85, &pn::FiveXRotaryMode, "5X Rotary Mode"},
        {99, &pn::MaximumSegmentLength, "Maximum segment length"},
        {100, &pn::SideMillSlotMillRatio, "Side Mill Slot Mill Ratio"},
        {106, &pn::ZMax, "Z Max"},
        {114, &pn::PlungeHelix, "Plunge Helix"},
        {115, &pn::Color, "Color"},
        {116, &pn::ProgressCreatingOffsetSurfaces, "Creating offset surfaces: "},
        {123, &pn::ProgressCreatingToolpath, "Creating toolpath: "},
        {127, &pn::ProgressImportingFile, "Importing file: "},
        {128, &pn::DisplayColor, "Color"},
        {130, &pn::Hidden, "Hidden"},
        {131, &pn::Name, "Name"},
        {134, &pn::CurveType, "Curve Type"},
        {135, &pn::StockXMin, "X Min"},
        {140, &pn::StockZMax, "Z Max"},
        {147, &pn::StockType, "Stock Type"},
    });
    // Six texts appear under two constants, no other.
    EXPECT_EQ(distinctTexts(pn::table), 147u - 6u);
    // The value belongs to the exact texts and their order, so an intended change to the table
    // needs a new one here. The same goes for the other two tables.
    EXPECT_EQ(fingerprint(pn::table), 0x26ea2205bddb0e70ull);
}

TEST(ParamNames, ProgressCaptionsKeepTheirTrailingBlank)
{
    // "Creating" and a blank are 9 characters, "toolpath:" is 9 more, and the trailing blank makes
    // 19.
    EXPECT_EQ(pn::ProgressCreatingToolpath.size(), 19u);
    EXPECT_EQ(pn::ProgressCreatingToolpath.back(), ' ');
    for (std::size_t i = 116; i <= 127; ++i) {
        std::string const& caption = *pn::table[i - 1];
        // Stops before size() - 2 could wrap around on a shorter text and make substr throw.
        ASSERT_GE(caption.size(), 2u);
        EXPECT_EQ(caption.substr(caption.size() - 2), ": ") << i;
    }
}

TEST(ParamNames, DuplicatedConstantsNameOneParameter)
{
    // Parameters are found by text, so three calls leave two entries. RampAngle2 overwrites the
    // 1.0 stored under RampAngle, and the value set through DisplayColor is read back through
    // Color.
    util::Parameterized p;
    p.setParam(pn::RampAngle, 1.0);
    p.setParam(pn::RampAngle2, 2.0);
    p.setParam(pn::DisplayColor, 0xFF0000);
    EXPECT_EQ(p.getParams().size(), 2u);
    EXPECT_EQ(p.getParam<double>(pn::RampAngle), 2.0);
    EXPECT_EQ(p.getParam<int>(pn::Color), 0xFF0000);
}

TEST(OptionKeys, TableOrder)
{
    ASSERT_EQ(std::size(ok::table), 53u);
    expectEntries(ok::table, {
        {1, &ok::Units, "Units"},
        {10, &ok::CutColor1, "Cut Color 1"},
        {17, &ok::ComparisonColor0, "Comparison Color 0"},
        {38, &ok::StopOnExceededMRR, "Stop On Exceeded MRR"},
        {46, &ok::ZoomSelectionWindowColor, "Zoom/Selection Window Color"},
        {48, &ok::UseOpenGlHardware, "Use OpenGl Hardware"},
        {49, &ok::PrehighlightShading, "Prehighlight Shading"},
        {50, &ok::Options, "Options"},
        {51, &ok::Corvane2x, "Corvane2x"},
        {52, &ok::Corvane3x, "Corvane3x"},
        {53, &ok::Corvane5x, "Corvane5x"},
    });
    // No text repeats here, unlike in the parameter table, so two option keys can't reach the same
    // entry.
    EXPECT_EQ(distinctTexts(ok::table), 53u);
    EXPECT_EQ(fingerprint(ok::table), 0x2554436ec3e2daa7ull);
}

TEST(EventTags, TableOrder)
{
    ASSERT_EQ(std::size(et::table), 38u);
    expectEntries(et::table, {
        {1, &et::RapidBegin, "<rapid>"},
        {2, &et::RapidEnd, "</rapid>"},
        {21, &et::PreDrilledHoleBegin, "<predrilledhole>"},
        {22, &et::PreDrilledHoleEnd, "</predrilledhole>"},
        {24, &et::PreDrilledHoleToolpathEnd, "</predrilledholetoolpath>"},
        {25, &et::PreDrilledHoleCenterX, "predrilledholecenterx"},
        {29, &et::PreDrilledHoleDiameter, "predrilledholediameter"},
        {31, &et::PreDrilledHoleType, "predrilledholetype"},
        {34, &et::HelixPlungeBegin, "helixplungebegin"},
        {37, &et::Elevation, "elevation"},
        {38, &et::Dwell, "dwell"},
    });
    // Entries 1 to 24 are opening and closing pairs; the value keys carry
    // no brackets of their own.
    for (std::size_t i = 0; i < 24; i += 2) {
        // The index counts from 0, so i = 0 is row 1. Dropping the first character of "<rapid>"
        // leaves "rapid>", and "</" in front of it gives the text expected in row 2.
        std::string const& open = *et::table[i];
        EXPECT_EQ(*et::table[i + 1], "</" + open.substr(1)) << open;
        EXPECT_EQ(open.front(), '<');
        EXPECT_EQ(open.back(), '>');
    }
    // Index 24 is row 25, the first value key. "helixplungebegin" in row 34 is one of them in
    // spite of its ending.
    for (std::size_t i = 24; i < 38; ++i)
        EXPECT_EQ(et::table[i]->find_first_of("<>/"), std::string::npos) << *et::table[i];
    EXPECT_EQ(distinctTexts(et::table), 38u);
    EXPECT_EQ(fingerprint(et::table), 0x69b899fe39dafc21ull);
}

TEST(NameTables, ReadyBeforeMain)
{
    // The copy was made while statics were being initialised. The language does not in general fix
    // that order between source files, so the constants must not depend on being initialised first
    // by luck.
    EXPECT_EQ(g_copiedAtStartUp, "Tool Diameter|Options|<rapid>");
}
