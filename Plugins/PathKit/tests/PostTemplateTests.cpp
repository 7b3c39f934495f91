/*
 * Checks how section text becomes program lines. parseTemplate splits the text into words and
 * gives each its modal name, and writeTemplate expands the bracket expressions against the
 * variables, drops modal words that repeat their last text and writes the lines that are left.
 * Modal texts and the sequence number live in PostData, so one write affects the next, and several
 * tests depend on that. Others check that bad values, too deep nesting and a failed stream end the
 * run with an error.
 */
#include "Plugins/PathKit/PostError.h"
#include "Plugins/PathKit/PostTemplate.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace pathkit;

namespace {

// X is written as 2.5 by its format; coolant names another variable.
struct Fixture {
    // Members are built in the order they are declared, so data and out have to come before the
    // output made from them.
    PostData data;
    std::ostringstream out;
    PostOutput output{data, out};

    Fixture()
    {
        // Has to come before the variables: a new real takes the format of "default", and without
        // it would be written with eight decimals instead of three.
        addDefaultVariable(data.variables());
        data.setVariable("X", 2.5);
        data.setVariable("Y", -1.0);
        data.setVariable("coolant", "coolantFlood");
        data.setVariable("coolantFlood", "M8");
        data.setVariable("sum", "1 + 2");
        data.setVariable("sequenceNumber", 1.0);
        data.setVariable("sequenceIncrement", 1.0);
    }

    // Expands a single word and appends it to a string, so no modal check or line handling takes
    // part.
    std::string expand(std::string const& word)
    {
        std::string s;
        expandWord(output, s, word);
        return s;
    }

    // The stream is emptied so that a call returns only its own lines, while data keeps modal
    // texts and variables from earlier calls. Modal names are matched during parsing, so the modal
    // table has to be filled before this is called.
    std::string write(std::string const& sectionText)
    {
        out.str("");
        writeTemplate(output, parseTemplate(sectionText, data.modalTable()));
        return out.str();
    }
};

}  // namespace

TEST(PostTemplate, ExpandsWords)
{
    // A variable alone is written with its own format, but a computed result gets six decimals: X
    // is "2.5" and X+1 is "3.500000". In the long case X is 2.5 and Y is -1, so 3.5*2 + 0.25 gives
    // 7.25.
    Fixture f;
    // Double brackets evaluate the result of the first pass again: coolant gives coolantFlood,
    // which gives M8. An incomplete expression such as X*(1 writes nothing and raises no error. A
    // missing variable counts as 0 in arithmetic but writes nothing when alone.
    struct {
        char const* word;
        char const* written;
    } const cases[] = {
        {"X[X]", "X2.5"},
        {"[X+1]", "3.500000"},
        {"[-X]", "-2.500000"},
        {"[2*3]", "6.000000"},
        {"[7]", "7"},
        {"[coolant]", "coolantFlood"},
        {"[[coolant]]", "M8"},
        {"X[X.5]", "X2.5"},
        {"[]", ""},
        {"[+]", ""},
        {"[", ""},
        {"abc]", "abc]"},
        {"G[1]X[X]Y", "G1X2.5Y"},
        {"[(X+1)*2-Y/4]", "7.250000"},
        {"[X*(1]", ""},
        {"[missing+1]", "1.000000"},
        {"[missing]", ""},
        {"[[sum]]", "3.000000"},
        {"[99999999999]", "99999999999.000000"},
        {"[[[X]]]", "2.500000"},
        {"  lead", "lead"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(f.expand(c.word), c.written) << c.word;
}

// What a bracket expression puts into the program is a finite number, or a
// text that stays inside its own word: anything else ends the post with
// the reason.
TEST(PostTemplate, RefusesValuesThatWouldChangeTheProgram)
{
    Fixture f;
    // The same text can pass or fail by its place. After a letter, as in G[v], it has to be a
    // number; as a whole word it may be another text, but without blanks or a comment sign. The
    // error column holds only the part of the message that has to appear.
    struct {
        char const* word;
        char const* value;  // of the variable "v"
        char const* error;
    } const cases[] = {
        {"X[1/0]", "", "[1/0] gives an infinite value (a division by zero or an overflow)"},
        {"X[X-X/0]", "", "gives an infinite value"},
        {"X[0/0]", "", "gives an undefined value"},
        {"X[X*99]", "", "gives an infinite value"},
        {"G[v]", "54\nG0 Z-50", "the text \"54\\nG0 Z-50\" of [v] holds a line break"},
        {"G[v]", "54\rM30", "holds a line break"},
        {"G[v]", "54\tM30", "holds a control character"},
        {"G[v]", "54 M30", "holds a blank, which would start another word"},
        {"G[v]", "54M30", "is not a number, as the word it completes needs"},
        {"[v]", "M8 M30", "holds a blank"},
        {"[v]", "M8;", "holds a ';'"},
        {"(OP[v])", "a) G0 Z-50 (", "holds a parenthesis"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.word + std::string(" ") + c.value);
        f.data.setVariable("v", c.value);
        std::string word = c.word;
        // The 99 only marks this case. It is replaced by 400 nines, far above the largest double
        // of about 1.8e308, so the value is infinite.
        if (word.find("X*99") != std::string::npos)  // a product that overflows
            word = "X[X*" + std::string(400, '9') + "]";
        try {
            std::string const written = f.expand(word);
            ADD_FAILURE() << "expanded to " << written;
        } catch (PostError const& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    // Texts that stay in their word pass: a number after a letter, a whole
    // word, blanks inside a comment.
    f.data.setVariable("v", "59.1");
    // Blanks split a line into words, but those inside parentheses or after a semicolon belong to
    // the comment and may come from a variable.
    EXPECT_EQ(f.write("G[v] [[coolant]]\n"), "G59.1 M8\n");
    f.data.setVariable("v", "Rough pocket 2");
    EXPECT_EQ(f.write("(OP: [v]) G0\n"), "(OP: Rough pocket 2) G0\n");
    EXPECT_EQ(f.write("G0 ;[v]\n"), "G0 ;Rough pocket 2\n");
}

// An error of a line's expressions names the line of the definition.
TEST(PostTemplate, ErrorsNameTheDefinitionLine)
{
    Fixture f;
    PostSectionTable const table =
        parsePostSections("section format {\nX 1 \".\" 3\n}\n\nsection rapid {\nG0 X[X]\n// why\nY[X/0]\n}\n",
                          "mill.krpst");
    PostData::TemplateTable templates;
    buildTemplate(table, "rapid", f.data.modalTable(), templates);
    try {
        writeTemplate(f.output, templates["rapid"]);
        FAIL() << "no error";
    } catch (PostDefinitionError const& e) {
        EXPECT_EQ(e.line(), 8);
        EXPECT_EQ(std::string(e.what()),
                  "post definition mill.krpst, line 8: the bracket expression [X/0] gives an infinite value (a "
                  "division by zero or an overflow)");
    }
    // Lines go out one by one, so those before the failing line have already been written.
    EXPECT_EQ(f.out.str(), "G0 X2.5\n");
}

TEST(PostTemplate, ArithmeticReadsTheWrittenNumberWhateverTheSeparator)
{
    Fixture f;
    f.data.setVariable("C", 2.5);
    f.data.setVariable("E", 2.5);
    f.data.setVariable("R", 2.12345);
    // The formats are changed in the stored variables, after setVariable has created them.
    f.data.variables().find("C")->second.format.decimalSeparator = ",";
    f.data.variables().find("E")->second.format.decimalSeparator = "";
    // Arithmetic must not be misled by the separator. C is written "2,5" and E "25", yet both
    // still count as 2.5. R is written 2.123, so R+1 is 3.123 and not 3.12345. A text that is no
    // number, such as coolant, counts as 0.
    struct {
        char const* word;
        char const* written;
    } const cases[] = {
        {"[C]", "2,5"},
        {"[C+1]", "3.500000"},
        {"[E]", "25"},
        {"[-E]", "-2.500000"},
        // Arithmetic works on the rounded value the variable is written as.
        {"[R+1]", "3.123000"},
        {"[coolant+1]", "1.000000"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(f.expand(c.word), c.written) << c.word;
}

TEST(PostTemplate, RefusesExpressionsTooDeepToEvaluate)
{
    Fixture f;
    std::string deep;
    // 128 levels are the most that may be nested. The number of minus signs is even, so they
    // cancel and the result is 1; one more level throws.
    for (int i = 0; i < 128; ++i)
        deep += "-(";
    EXPECT_EQ(f.expand("[" + deep + "1" + std::string(128, ')') + "]"), "1.000000");
    deep += "-(";
    EXPECT_THROW(f.expand("[" + deep + "1" + std::string(129, ')') + "]"), PostError);
    // The same holds for a text evaluated in a second pass.
    f.data.setVariable("hostile", std::string(100000, '-') + "1");
    // Signs count as depth even without parentheses.
    EXPECT_THROW(f.expand("[[hostile]]"), PostError);
}

TEST(PostTemplate, ParsesLinesAndModalNames)
{
    // The single candidate is the last name that does not sort after the word, and it has to be a
    // prefix of the word. For "XE1" that is XD, which does not fit, and X is not tried. "X1" sorts
    // before "XD", so its candidate is X. "GY" finds GX and fails the same way.
    PostData::ModalTable const modal = {{"G", ""}, {"GX", ""}, {"X", ""}, {"XD", ""}};
    Record const r = parseTemplate("G0  GX1\tGY\nXE1 XD2 X1\n", modal);
    ASSERT_EQ(r.lines.size(), 2u);
    std::vector<PostToken> const first = {{"G0", "G"}, {"GX1", "GX"}, {"GY", ""}};
    std::vector<PostToken> const second = {{"XE1", ""}, {"XD2", "XD"}, {"X1", "X"}};
    EXPECT_EQ(r.lines[0], first);
    EXPECT_EQ(r.lines[1], second);
    EXPECT_EQ(modalNameOf("x1", modal), "");
    // Only one candidate is tried: "XD" sorts between "X" and "X[X]".
    EXPECT_EQ(modalNameOf("X[X]", modal), "");
    // Without XD in the table, the candidate for the same word is X, which fits.
    EXPECT_EQ(modalNameOf("X[X]", {{"X", ""}, {"Y", ""}}), "X");
    EXPECT_TRUE(parseTemplate("", modal).lines.empty());

    PostSectionTable table;
    table.sections["rapid"].text = "G0 X[X]\n";
    PostData::TemplateTable templates;
    PostData::ModalTable const xy = {{"X", ""}, {"Y", ""}};
    buildTemplate(table, "rapid", xy, templates);
    buildTemplate(table, "linear", xy, templates);
    // The table has no "linear" section, and building it adds no template.
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates["rapid"].lines[0][1].modalName, "X");
}

TEST(PostTemplate, ModalWordsAreWrittenWhenTheyChange)
{
    Fixture f;
    // Set before the first write, because words get their modal names when the text is parsed.
    f.data.modalTable() = {{"G", ""}, {"X", ""}, {"Y", ""}};
    EXPECT_EQ(f.write("G1 X[X] Y[Y]\n"), "G1 X2.5 Y-1.\n");
    // Each word repeats its remembered text, so the line vanishes together with its line break.
    EXPECT_EQ(f.write("G1 X[X] Y[Y]\n"), "");
    f.data.setVariable("X", 3.0);
    EXPECT_EQ(f.write("G1 X[X] Y[Y]\n"), "X3.\n");
    // Words under one modal name share the remembered text.
    EXPECT_EQ(f.write("G0\nG0\nG1\n"), "G0\nG1\n");
    f.data.clearModalTexts();
    // G1 was the last text written, so it appears again only because the memory was cleared. A
    // word that expands to nothing leaves no blank behind, while M[] keeps its letter.
    EXPECT_EQ(f.write("G1 [missing] M[]\n"), "G1 M\n");
}

TEST(PostTemplate, AFailingStreamStopsTheRun)
{
    Fixture f;
    // With badbit set each insertion fails, and the writer has to report this instead of finishing
    // as if the program were complete.
    f.out.setstate(std::ios::badbit);
    EXPECT_THROW(writeTemplate(f.output, parseTemplate("G0\n", f.data.modalTable())), PostError);
}

TEST(PostTemplate, SequenceNumbers)
{
    Fixture f;
    // Without these settings the number would be written as "10." by the default format. Later
    // calls of setVariable keep the format.
    PostNumberFormat& n = f.data.variables().find("sequenceNumber")->second.format;
    n.decimals = 0;
    n.decimalSeparator = "";
    f.data.setVariable("sequenceNumber", 10.0);
    f.data.setVariable("sequenceIncrement", 5.0);
    // The number moves on only after a line that used it: N10, then M5 without a number, then N15,
    // which leaves 20. The name is found whatever its case.
    EXPECT_EQ(f.write("N[sequenceNumber] G0\nM5\nN[SEQUENCENUMBER] G1\n[missing]\n"), "N10 G0\nM5\nN15 G1\n");
    EXPECT_EQ(f.data.variableText("sequenceNumber"), "20");
    // A line whose words all vanish does not advance the number.
    EXPECT_EQ(f.write("[missing][sequenceNumber\n"), "20\n");
    // The case above wrote 20 and moved on to 25, since a bracket that is never closed runs to the
    // end of its word and still uses the number.
    EXPECT_EQ(f.write("[missing]x[sequenceNumber]\n"), "x25\n");

    // An integer increment from a definition is widened.
    f.data.setVariable("sequenceIncrement", 2);
    EXPECT_EQ(f.write("N[sequenceNumber]\n"), "N30\n");
    // The line shows 30 and the increment follows, 30 + 2. The result stays a real although the
    // increment is an integer.
    EXPECT_EQ(f.data.findVariable("sequenceNumber")->value, PostValue(32.0));

    // A text cannot be added: the run stops with a clear message.
    f.data.setVariable("sequenceIncrement", "five");
    try {
        f.write("N[sequenceNumber]\n");
        FAIL();
    } catch (PostError const& e) {
        EXPECT_NE(std::string(e.what()).find("sequenceIncrement"), std::string::npos) << e.what();
    }
}

TEST(PostTemplate, WholeDefinition)
{
    PostSectionTable const table = parsePostSections(
        "section format {\n"
        "  default 0 \".\" 0-3\n"
        "  sequenceNumber 0 \"\" 0\n"
        "}\n"
        "section variables {\n"
        "  coolant = \"coolantFlood\" coolantFlood = \"M8\"\n"
        "  sequenceNumber = 100. sequenceIncrement = 10.\n"
        "}\n"
        "section modal {\n  G X Y\n}\n"
        "section linear {\n"
        "  N[sequenceNumber] G1 X[X] Y[Y]   // move\n"
        "}\n"
        "section startup {\n"
        "  N[sequenceNumber] [[coolant]]\n"
        "}\n",
        "whole.krpst");
    PostData data;
    // Has to run before the templates are built, because buildTemplate matches words against the
    // modal names read here.
    readPostDirectives(table, data, true);
    for (char const* name : {"startup", "linear"})
        buildTemplate(table, name, data.modalTable(), data.templates());

    std::ostringstream out;
    PostOutput output(data, out);
    writeTemplate(output, data.templates()["startup"]);
    // X and Y are not set in the definition, so they are created here with the format of
    // "default", which writes 1.0 as "1.".
    data.setVariable("X", 1.0);
    data.setVariable("Y", 2.0);
    writeTemplate(output, data.templates()["linear"]);
    data.setVariable("X", 1.5);
    writeTemplate(output, data.templates()["linear"]);
    // N is not a modal name, so its word is written on each line. In the last line G1 and Y2.
    // repeat and are dropped, and only the changed X is left beside the number.
    EXPECT_EQ(out.str(), "N100 M8\nN110 G1 X1. Y2.\nN120 X1.5\n");
}
