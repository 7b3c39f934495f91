/*
 * Checks the way from definition text to usable data: the text is split into named sections, and
 * the format, variables and modal sections are then applied to a PostData. Most tests pass text
 * through parse or readDirectives and compare section bodies, formats or written variable values.
 * Malformed input has to raise an error whose line counts from the start of the whole text, not
 * from the section, and errorOf turns that error into a pair the case tables can compare. The last
 * test sets variables directly, without any directives.
 */
#include "Plugins/PathKit/PostError.h"
#include "Plugins/PathKit/PostSections.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

using namespace pathkit;

namespace {

// The fixed source name is what the error tests look for in messages.
PostSectionTable parse(std::string const& text)
{
    return parsePostSections(text, "test.krpst");
}

// The marker tells a missing section from one that is present but empty.
std::string body(PostSectionTable const& t, std::string const& name)
{
    PostSection const* s = t.find(name);
    return s ? s->text : "<absent>";
}

// The line and message of the error a text raises.
std::pair<int, std::string> errorOf(std::function<void()> const& f)
{
    // Only PostDefinitionError is caught; any other exception leaves the helper and fails the
    // test. The 0 for "no error" matches no case, as the expected lines start at 1.
    try {
        f();
    } catch (PostDefinitionError const& e) {
        return {e.line(), e.what()};
    }
    return {0, "no error"};
}

// Each call starts from a fresh PostData, so the result depends on the given text alone.
PostData readDirectives(std::string const& text)
{
    PostData data;
    readPostDirectives(parse(text), data, true);
    return data;
}

}  // namespace

TEST(PostSections, ReadsSectionsAndComments)
{
    PostSectionTable const t = parse(
        "// a post for tests\n"
        "section startup {\n"
        "  G90 G21   // absolute, metric\n"
        "\n"
        "// whole-line comment\n"
        "\t\tM3 S[S]\n"
        "} // after the brace\n"
        "section\n  rapid\n{\n"
        "G0 X[X]\n"
        "}section Rapid {\n"
        "}\n"
        "section startup {\n"
        "G91\n"
        "}");
    // Four headers give three sections: the second startup replaces the first, while rapid and
    // Rapid stay apart.
    EXPECT_EQ(t.sections.size(), 3u);
    // The later section of a name wins; names keep their case.
    EXPECT_EQ(body(t, "startup"), "G91\n");
    EXPECT_EQ(body(t, "rapid"), "G0 X[X]\n");
    EXPECT_EQ(body(t, "Rapid"), "");
    // Lines count from 1. The header line is that of the word "section", 8, although the name is
    // on 9 and the brace on 10; the body follows on 11.
    EXPECT_EQ(t.find("rapid")->lines, std::vector<int>{11});
    EXPECT_EQ(t.find("rapid")->headerLine, 8);

    // Text without any section is valid and gives an empty table.
    for (char const* empty : {"", "   \n\n", "// only a comment\n", "// no line end"})
        EXPECT_TRUE(parse(empty).sections.empty()) << empty;
}

TEST(PostSections, StripCommentsKeepsWordsAndTheirSpace)
{
    // Leading blanks and empty lines go, but the blank before a comment stays. CR LF and a lone CR
    // both end a line, and each kept line ends in a single LF. Quotes do not protect "//", so the
    // quoted case is cut right after its opening quote.
    struct {
        char const* in;
        char const* out;
    } const cases[] = {
        {"G0 X1 // move\n", "G0 X1 \n"},
        {"   // gone\n  kept\n", "kept\n"},
        {"\n\n  A\n\n\tB\r\nC\rD\n", "A\nB\nC\nD\n"},
        {"A \"//quoted\" B\n", "A \"\n"},
        {"A\nno line end", "A\n"},
        {"", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(stripComments(c.in), c.out) << c.in;
}

TEST(PostSections, ReadsFilesWithCrLf)
{
    // The process id keeps test runs that overlap from sharing a file.
    std::filesystem::path const path =
        std::filesystem::temp_directory_path() / ("post-crlf-" + std::to_string(::getpid()) + ".krpst");
    {
        // Binary mode writes the CR LF pairs unchanged on every platform, and the inner scope
        // closes the stream before the file is read.
        std::ofstream out(path, std::ios::binary);
        out << "// dos file\r\nsection linear {\r\n  G1 X[X]\r\n}\r\nsection bad {\r\n{\r\n";
    }
    std::pair<int, std::string> const e = errorOf([&] { readPostSections(path.string()); });
    EXPECT_EQ(e.first, 6);
    EXPECT_NE(e.second.find(path.string()), std::string::npos) << e.second;

    {
        // Opening the stream again truncates the file, so the malformed text is gone.
        std::ofstream out(path, std::ios::binary);
        out << "// dos file\r\nsection linear {\r\n  G1 X[X]\r\n}\r\n";
    }
    EXPECT_EQ(body(readPostSections(path.string()), "linear"), "G1 X[X]\n");
    std::filesystem::remove(path);

    // A missing definition would post an empty file as if all went well.
    EXPECT_THROW(readPostSections(path.string()), PostError);
}

TEST(PostSections, MalformedFilesNameTheLine)
{
    struct {
        char const* text;
        int line;
        char const* says;
    } const cases[] = {
        {"section a {\nX\n}\ngarbage here\n", 4, "expected \"section\""},
        {"section a { \nX\n}\n", 1, "must be the last character"},
        {"section a {X\n}\n", 1, "must be the last character"},
        {"section {\n}\n", 1, "section name"},
        {"section a\n\n  X\n", 3, "\"{\" is expected"},
        {"\n\nsection a {\nX\nY\n", 3, "not closed"},
        {"section a {\nX\n  {\n}\n", 3, "cannot hold braces"},
        {"section a {\nX\nG0 X1 }\n", 3, "on a line of its own"},
        {"Section a {\n}\n", 1, "expected \"section\""},
    };
    for (auto const& c : cases) {
        std::pair<int, std::string> const e = errorOf([&] { parse(c.text); });
        EXPECT_EQ(e.first, c.line) << c.text;
        EXPECT_NE(e.second.find(c.says), std::string::npos) << e.second;
        EXPECT_NE(e.second.find("test.krpst"), std::string::npos) << e.second;
    }
    // Only a comment may stand before the closing brace.
    EXPECT_EQ(body(parse("section a {\nX\n// note }\n"), "a"), "X\n");
}

TEST(PostSections, FormatSection)
{
    // An entry is a name, integer digits, a quoted separator and decimals; a count is one number
    // or a range from least to most. One line may hold several entries, as the one with N and X
    // does.
    PostData const data = readDirectives(
        "section format {\n"
        "  default 1-4 \".\" 0-3\n"
        "  N 9 \"\" 0   X 0-8\n"
        "  \",\"\n"
        "  9-9\n"
        "}\n");
    PostNumberFormat const& def = data.findVariable("default")->format;
    EXPECT_EQ(def.minIntegerDigits, 1);
    EXPECT_EQ(def.maxIntegerDigits, 4);
    EXPECT_EQ(def.decimalSeparator, ".");
    EXPECT_TRUE(def.alwaysSeparator);
    EXPECT_EQ(def.minDecimals, 0);
    EXPECT_EQ(def.decimals, 3);

    PostNumberFormat const& n = data.findVariable("n")->format;
    // The 9 in the definition is cut to 8, which pads the value 0 to eight zeros.
    EXPECT_EQ(n.minIntegerDigits, 8);
    EXPECT_EQ(n.decimalSeparator, "");
    EXPECT_EQ(n.decimals, 0);
    EXPECT_EQ(data.variableText("N"), "00000000");

    // A format line may spread over lines.
    PostNumberFormat const& x = data.findVariable("X")->format;
    EXPECT_EQ(x.minIntegerDigits, 0);
    EXPECT_EQ(x.maxIntegerDigits, 8);
    EXPECT_EQ(x.decimalSeparator, ",");
    // Both ends of the range 9-9 are cut to 8.
    EXPECT_EQ(x.minDecimals, 8);
    EXPECT_EQ(x.decimals, 8);
    // A format entry alone creates its variable, as the integer 0. boost::get throws if another
    // kind is held.
    EXPECT_EQ(boost::get<int>(data.findVariable("X")->value), 0);

    // Without a format line default gets 3 decimals, and new reals take it.
    PostData plain = readDirectives("");
    EXPECT_EQ(plain.findVariable("default")->format.decimals, 3);
    plain.setVariable("F", 1.0 / 3.0);
    EXPECT_EQ(plain.variableText("F"), "0.333");
}

TEST(PostSections, VariablesSection)
{
    // The way a value is written decides its kind: digits alone give an integer, a point or comma
    // gives a real, and double quotes give a text that may run over a line end.
    PostData const data = readDirectives(
        "section format {\n"
        "  y 0 \".\" 3\n"
        "}\n"
        "section variables {\n"
        "  i = 5  r = 5.\n"
        "  c = 5,0 h = ,5\n"
        "  n = -.5 p = .\n"
        "  s = \"coolantFlood\" m = \"two\n"
        "lines\"\n"
        "  x = 5\n"
        "  X = 2.5\n"
        "  Y = 7\n"
        "}\n");
    // Values are compared together with their kind, so the integer 5 and the real 5.0 are
    // different results. For "x" the stored value stays 2.5 and only the written text is rounded
    // to "3". For "y" the single count 3 is both least and most, which gives the integer 7 three
    // zeros.
    struct {
        char const* name;
        PostValue value;
        char const* text;
    } const cases[] = {
        {"i", 5, "5"},
        {"r", 5.0, "5."},
        {"c", 5.0, "5."},
        {"h", 0.5, "0.5"},
        {"n", -0.5, "-0.5"},
        {"p", 0.0, "0."},
        {"s", std::string("coolantFlood"), "coolantFlood"},
        {"m", std::string("two\nlines"), "two\nlines"},
        // One variable whatever the case; it keeps its integer format.
        {"x", 2.5, "3"},
        // Keeps the format the format section gave it.
        {"y", 7, "7.000"},
    };
    for (auto const& c : cases) {
        // ASSERT ends the test here, because the next checks would follow a null pointer.
        ASSERT_NE(data.findVariable(c.name), nullptr) << c.name;
        EXPECT_EQ(data.findVariable(c.name)->value, c.value) << c.name;
        EXPECT_EQ(data.variableText(c.name), c.text) << c.name;
    }
    EXPECT_EQ(data.variableText("missing"), "");
}

TEST(PostSections, ModalSection)
{
    // Names may be spread over lines. Each starts with an empty remembered text, so its first word
    // counts as a change.
    PostData const data = readDirectives("section modal {\n G X Y Z\n  F\n}\n");
    EXPECT_EQ(data.modalTable().size(), 5u);
    for (auto const& m : data.modalTable())
        EXPECT_EQ(m.second, "");
}

TEST(PostSections, MalformedDirectivesNameTheLine)
{
    struct {
        char const* text;
        int line;
        char const* says;
    } const cases[] = {
        {"section format {\nX 3 \".\" 4\nX3 \".\" 4\n}\n", 3, "need a space"},
        {"section format {\n\nX 3 . 4\n}\n", 3, "double quotes"},
        {"section format {\nX 3 \".\"\n}\n", 2, "decimal digits"},
        {"section format {\nX 3 \".\n}\n", 2, "closing double quote"},
        {"section variables {\na = 1\nb 2\n}\n", 3, "\"=\" is expected"},
        {"section variables {\na = +2\n}\n", 2, "a value"},
        {"section variables {\na = -\n}\n", 2, "a value"},
        {"section variables {\n\n  a = \"open // comment\n}\n", 3, "closing double quote"},
        {"section variables {\na = 99999999999\n}\n", 2, "32 bits"},
        {"section variables {\na = 1.5e3\n}\n", 2, "\"=\" is expected"},
        {"section modal {\nG X\nY, Z\n}\n", 3, "modal names"},
    };
    for (auto const& c : cases) {
        std::pair<int, std::string> const e = errorOf([&] { readDirectives(c.text); });
        EXPECT_EQ(e.first, c.line) << c.text;
        EXPECT_NE(e.second.find(c.says), std::string::npos) << e.second;
    }
    // A large number is fine as a real.
    EXPECT_EQ(readDirectives("section variables {\na = 99999999999.\n}\n").variableText("a"), "99999999999.");
}

TEST(PostData, SetVariableFormats)
{
    // No directives are read here, so there is no "default" variable and a new real gets the
    // built-in eight decimals instead of three.
    PostData data;
    data.setVariable("I", 1200);
    data.setVariable("R", 1.0 / 3.0);
    data.setVariable("S", "text");
    EXPECT_EQ(data.variableText("i"), "1200");
    EXPECT_EQ(data.variableText("r"), "0.33333333");
    EXPECT_EQ(data.variableText("s"), "text");
    // A text variable carries a number format too, which takes effect once the variable is given a
    // number.
    EXPECT_EQ(data.findVariable("s")->format, builtInNumberFormat());
    // The value's kind changes, its format stays.
    data.setVariable("s", 2.25);
    EXPECT_EQ(data.variableText("S"), "2.25");
    // The variable was created as an integer and keeps a format without decimals, so 7.6 is
    // written as "8".
    data.setVariable("i", 7.6);
    EXPECT_EQ(data.variableText("I"), "8");
    // Names that differ only in case are one variable, and setVariable does not create "default"
    // on its own.
    EXPECT_EQ(data.variables().size(), 3u);
    EXPECT_EQ(data.findVariable("default"), nullptr);
}
