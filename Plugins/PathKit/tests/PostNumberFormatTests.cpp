/*
 * Checks how numbers become post text and how C-style number text is read and written, with one
 * table of cases per theme. Each case pairs a value and a format with the exact text that
 * formatNumber has to return, so rounding, zero removal, padding and sign are all compared as
 * strings. Refused numbers are checked for the exception and for an untouched output string. The
 * last test changes the locale of the whole process and has to put it back before anything can end
 * the test.
 */
#include "Plugins/PathKit/PostError.h"
#include "Plugins/PathKit/PostNumberFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pathkit;

namespace {

// The defaults force no decimals and no integer padding, so a case spells out only what it varies.
// Counts are narrowed to 16 bits and have to fit.
PostNumberFormat fmt(int decimals, bool always = true, int minDecimals = 0, int minInteger = 0,
                     std::string separator = ".")
{
    PostNumberFormat f;
    f.decimals = static_cast<std::int16_t>(decimals);
    f.alwaysSeparator = always;
    f.minDecimals = static_cast<std::int16_t>(minDecimals);
    f.minIntegerDigits = static_cast<std::int16_t>(minInteger);
    f.decimalSeparator = separator;
    return f;
}

struct FormatCase {
    double value;
    PostNumberFormat format;
    char const* expected;
};

}  // namespace

TEST(PostNumberFormat, WritesTheFormatTable)
{
    // Rounding comes first, then trailing zeros go until minDecimals are left: 2 with 3 decimals
    // is 2.000 and ends as "2.", or "2.0" when one decimal is required. Padding counts digits
    // without the sign, so -1.5 with 3 integer digits is "-001.5". A negative value that rounds to
    // zero keeps its minus.
    FormatCase const cases[] = {
        {1.23456, fmt(3), "1.235"},
        {2, fmt(3), "2."},
        {2, fmt(3, false), "2"},
        {2, fmt(3, true, 1), "2.0"},
        {-1.5, fmt(4, true, 0, 3), "-001.5"},
        {0.9996, fmt(3), "1."},
        {-0.0004, fmt(3), "-0."},
        {1200, fmt(0), "1200."},
        {1200, fmt(0, true, 0, 0, ""), "1200"},
        {7, fmt(0, false, 0, 2), "07"},
        {1.0 / 3.0, PostNumberFormat(), "0.33333333"},
        // Half away from zero, also when the carry reaches the integer part.
        {0.125, fmt(2), "0.13"},
        {-2.5, fmt(0, false), "-3"},
        {9.9999999, fmt(3), "10."},
        // minDecimals above decimals removes no zero; an empty separator
        // joins the digits.
        {1.5, fmt(2, false, 4), "1.50"},
        {1.25, fmt(3, false, 0, 0, ""), "125"},
        {0, fmt(3, false), "0"},
    };
    for (FormatCase const& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.format), c.expected) << c.value;
}

TEST(PostNumberFormat, ValuesBeyond32BitsAreWrittenExactly)
{
    // The fractions .25, .5 and .125 are exact in binary, so the expected digits hold no rounding
    // error. 2147483648 is one more than a signed 32-bit integer can hold.
    FormatCase const cases[] = {
        {5e9, fmt(3), "5000000000."},
        {-3e10 - 0.25, fmt(3), "-30000000000.25"},
        {2147483648.0, fmt(0, false), "2147483648"},
        {-2147483649.5, fmt(1), "-2147483649.5"},
        {4294967296.125, fmt(3), "4294967296.125"},
        {1e20, fmt(3), "100000000000000000000."},
        // Beyond 64 bits the double is an integer and every digit is its own.
        {18446744073709551616.0, fmt(8, false), "18446744073709551616"},
        {-9.5e18, fmt(0), "-9500000000000000000."},
    };
    for (FormatCase const& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.format), c.expected) << c.value;

    // Only the length and the leading digits are compared, because the later digits are those of
    // the nearest double and not zeros.
    std::string const huge = formatNumber(1.5e300, fmt(0, false));
    EXPECT_EQ(huge.size(), 301u);
    EXPECT_EQ(huge.substr(0, 3), "150");
}

TEST(PostNumberFormat, RefusesWhatItCannotWrite)
{
    double const bad[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double x : bad)
        EXPECT_THROW(formatNumber(x, PostNumberFormat()), PostError) << x;
    try {
        formatNumber(std::nan(""), PostNumberFormat());
        FAIL();
    } catch (PostError const& e) {
        EXPECT_NE(std::string(e.what()).find("NaN"), std::string::npos) << e.what();
    }
    // maxPostDecimals itself is still accepted; one more throws.
    EXPECT_THROW(formatNumber(1, fmt(maxPostDecimals + 1)), PostError);
    EXPECT_EQ(formatNumber(0.5, fmt(maxPostDecimals, false)), "0.5");
    // Nothing is appended by a refused number.
    std::string out = "X";
    EXPECT_THROW(formatNumber(std::nan(""), PostNumberFormat(), out), PostError);
    EXPECT_EQ(out, "X");
}

TEST(PostNumberFormat, CConversions)
{
    // Reading stops at the first character that cannot continue the number, so "1,5" gives 1. Text
    // without a number gives 0 and no error.
    struct {
        char const* text;
        double value;
    } const reads[] = {{"2.5", 2.5}, {"  -3", -3}, {"1,5", 1}, {".", 0}, {"abc", 0}, {"", 0}, {"1e3", 1000}};
    for (auto const& r : reads)
        EXPECT_EQ(readRealC(r.text), r.value) << r.text;

    std::string out;
    // Reals get six fixed decimals, and each call appends to what the string already holds.
    appendRealC(3.5, out);
    out += ' ';
    appendRealC(-0.0000004, out);
    out += ' ';
    appendIntC(-42, out);
    EXPECT_EQ(out, "3.500000 -0.000000 -42");
}

namespace {

// Builds a locale whose decimal point is a comma in a private folder; false
// when the machine lacks the locale sources.
bool makeCommaLocale(std::filesystem::path const& dir)
{
    std::filesystem::create_directories(dir);
    std::string const target = (dir / "de_DE.UTF-8").string();
    char const* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
    pid_t pid = 0;
    // A nonzero result means that no process was started, so there is nothing to wait for.
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // Success is judged by the target alone, so a locale left by an earlier run counts too.
    return std::filesystem::exists(target);
}

}  // namespace

TEST(PostNumberFormat, IgnoresTheProcessLocale)
{
    std::filesystem::path const dir =
        std::filesystem::path(CORVANE_BIN_DIR) / ".." / "test-locales";
    if (!makeCommaLocale(dir))
        GTEST_SKIP() << "cannot build a comma locale here";
    // The C library looks up locales under LOCPATH, so it has to be set before setlocale.
    setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the comma locale does not load";
    // Kept as a bool because the data behind localeconv may change with the next setlocale call.
    bool const comma = std::string(std::localeconv()->decimal_point) == ",";

    std::string written = formatNumber(1.25, fmt(3));
    appendRealC(2.5, written);
    double const read = readRealC("2.75");

    // The locale is restored before any check, since a failing ASSERT leaves the test at once and
    // later tests would run with the comma.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    ASSERT_TRUE(comma);
    EXPECT_EQ(written, "1.252.500000");
    EXPECT_EQ(read, 2.75);
}
