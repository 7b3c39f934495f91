/*
 * Runs tables of texts and numbers through the calculator functions behind a numeric field.
 * evaluateText reports whether a text is a valid expression and gives its value; leadingNumber
 * supplies the number for texts that are not. The two formatters and the axis letters are checked
 * separately, and no state is shared between the tests.
 */
#include "Client/Calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mfcutil;

// An invalid text's value is not used: the field falls back to its leading number.
static double const kAny = std::numeric_limits<double>::quiet_NaN();

TEST(Calculator, Expressions)
{
    struct Case {
        char const* text;
        int result;
        double value;
    };
    // Operators of equal rank group from the left: 8-2-1 is 5 and 8/2/2 is 2, where grouping from
    // the right would give 7 and 8. A lone point counts as 0, and 3,5 is valid but ends at the
    // comma.
    Case const cases[] = {
        {"1+2*3", EvaluationValid, 7},       {"(1+2)*3", EvaluationValid, 9},   {"8-2-1", EvaluationValid, 5},
        {"8/2/2", EvaluationValid, 2},       {"-2*3", EvaluationValid, -6},     {"2*-3", EvaluationValid, -6},
        {"--2", EvaluationValid, 2},         {"+5", EvaluationValid, 5},        {"3.", EvaluationValid, 3},
        {".5", EvaluationValid, 0.5},        {".", EvaluationValid, 0},         {"3,5", EvaluationValid, 3},
        {"  4", EvaluationValid, 4},         {"1 + 2 ", EvaluationValid, 3},    {"( 1 + 2 ) * 3\t", EvaluationValid, 9},
        {"1e3", EvaluationInvalid, kAny},    {"2 .5", EvaluationInvalid, kAny}, {"", EvaluationInvalid, kAny},
        {"abc", EvaluationInvalid, kAny},    {"(1+2", EvaluationInvalid, kAny},    {"99999999999", EvaluationValid, 99999999999.0},
    };
    for (Case const& c : cases) {
        // No case expects -123, so a valid text that left the value unset would show.
        double value = -123;
        EXPECT_EQ(c.result, evaluateText(c.text, value)) << c.text;
        // NaN is not equal even to itself, so the marker has to be recognised with isnan.
        if (!std::isnan(c.value)) {
            EXPECT_DOUBLE_EQ(c.value, value) << c.text;
        }
    }
}

TEST(Calculator, DivisionByZeroKeepsTheIeeeResult)
{
    double value = 0;
    EXPECT_EQ(EvaluationValid, evaluateText("1/0", value));
    EXPECT_TRUE(std::isinf(value));
    EXPECT_EQ(EvaluationValid, evaluateText("0/0", value));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(EvaluationValid, evaluateText("-0", value));
    // -0 compares equal to 0; only the sign bit tells them apart.
    EXPECT_TRUE(std::signbit(value));
}

TEST(Calculator, Formats)
{
    struct Case {
        double value;
        char const* rounded;
        char const* engineering;
    };
    // The first format keeps up to six decimals and drops trailing zeros, so 2.5000001 becomes
    // 2.5. The second keeps six significant digits, so 1234567.1234567 becomes 1.23457e+06.
    Case const cases[] = {
        {1.0 / 3.0, "0.333333", "0.333333"},
        {2.5000001, "2.5", "2.5"},
        {2, "2", "2"},
        {0, "0", "0"},
        {-1.25, "-1.25", "-1.25"},
        {1234567.1234567, "1234567.123457", "1.23457e+06"},
        {1e16, "10000000000000000", "1e+16"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.rounded, formatNumber(c.value)) << c.value;
        EXPECT_EQ(c.engineering, formatEngineering(c.value)) << c.value;
    }
}

TEST(Calculator, InvalidTextsFallBackToTheirLeadingNumber)
{
    // The exponent is read here, although evaluateText calls the same text invalid.
    EXPECT_EQ(1000, leadingNumber("1e3"));
    EXPECT_EQ(1, leadingNumber("1+2 x"));
    EXPECT_EQ(0, leadingNumber("abc"));
}

TEST(Calculator, AxisLettersStartPicks)
{
    int axis = -1;
    EXPECT_TRUE(isAxisPickText("x", &axis));
    EXPECT_EQ(0, axis);
    EXPECT_TRUE(isAxisPickText("Z", &axis));
    EXPECT_EQ(2, axis);
    EXPECT_FALSE(isAxisPickText("w", &axis));
    EXPECT_FALSE(isAxisPickText("xy", &axis));
    EXPECT_FALSE(isAxisPickText("", &axis));
}
