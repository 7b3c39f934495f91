/*
 * Reads a post definition into a table of named sections, then fills a run's variables, number
 * formats and modal names from three of them. A cursor that counts lines walks the raw text, and
 * each section body is reduced to its kept lines, with the file line of each stored beside it. The
 * directive readers work on that reduced text by offset and turn an offset back into a file line
 * when they raise an error. For a run, formats come first, then the "default" fallback, then the
 * values and, when asked for, the modal names.
 */
#include "Plugins/PathKit/PostSections.h"

#include "Plugins/PathKit/PostError.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace pathkit {

namespace {

// The character classes of the reader are ASCII ones, so a definition reads
// the same under every locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The NUL that peek() and at() give past the end belongs to none of these classes, so a loop over
// them stops there without a separate test.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNameChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A position in a text that counts lines as it moves; CR LF, LF and a lone
// CR each end one line.
struct Cursor {
    // Only a reference is held, so the text must outlive the cursor.
    std::string const& s;
    std::size_t pos;
    int line;

    Cursor(std::string const& text, int firstLine) : s(text), pos(0), line(firstLine) {}

    bool atEnd() const { return pos >= s.size(); }
    // A NUL in the text looks the same as the end, so callers that must tell them apart ask
    // atEnd() as well.
    char peek(std::size_t ahead = 0) const { return pos + ahead < s.size() ? s[pos + ahead] : '\0'; }
    bool lookingAt(char const* word) const { return s.compare(pos, std::char_traits<char>::length(word), word) == 0; }

    // The pair is tested before the single characters; the other way round, CR LF would count as
    // two lines. Returns false, without moving, when pos is not at a line end.
    bool consumeLineEnd()
    {
        if (peek() == '\r' && peek(1) == '\n') {
            pos += 2;
        } else if (peek() == '\n' || peek() == '\r') {
            pos += 1;
        } else {
            return false;
        }
        ++line;
        return true;
    }

    void skipSpace()
    {
        // Line ends go through consumeLineEnd() so that line stays right; a plain step over them
        // would shift the line of every later message.
        while (!atEnd() && isSpace(s[pos]))
            if (!consumeLineEnd())
                ++pos;
    }

    void skipToLineEnd()
    {
        while (!atEnd() && s[pos] != '\n' && s[pos] != '\r')
            ++pos;
    }

    // An empty result means that no name starts here and pos has not moved; readSection() uses
    // that as its error test.
    std::string takeName()
    {
        std::size_t const start = pos;
        while (!atEnd() && isNameChar(s[pos]))
            ++pos;
        return s.substr(start, pos - start);
    }
};

// What stands at pos, for messages: the rest of its line, shortened.
std::string found(std::string const& s, std::size_t pos)
{
    if (pos >= s.size())
        return "the end of the text";
    std::size_t end = pos;
    // At most 24 characters are shown. The dots follow only when the cut falls inside the line, so
    // a rest of exactly 24 characters gets none.
    while (end < s.size() && end - pos < 24 && s[end] != '\n' && s[end] != '\r')
        ++end;
    if (end == pos)
        return "the end of the line";
    std::string text = s.substr(pos, end - pos);
    if (end < s.size() && s[end] != '\n' && s[end] != '\r')
        text += "...";
    return "\"" + text + "\"";
}

// Splits a body into kept lines; the text after the last line end forms no
// line and is handed back in dropped.
std::string stripBody(std::string const& body, int firstLine, std::vector<int>* lines,
                      std::string* dropped, int* droppedLine)
{
    std::string out;
    Cursor c(body, firstLine);
    // Skipping white space before each line removes blank lines and indentation together, while
    // the cursor still counts the lines passed over.
    c.skipSpace();
    while (!c.atEnd()) {
        std::size_t const start = c.pos;
        int const lineNo = c.line;
        c.skipToLineEnd();
        std::string const line = body.substr(start, c.pos - start);
        // A "}" on its own line, even an indented one, leaves only white space here, which
        // skipSpace() has already consumed, so nothing is dropped then. A caller that passes
        // dropped must pass droppedLine too.
        if (!c.consumeLineEnd()) {
            if (dropped) {
                *dropped = line;
                *droppedLine = lineNo;
            }
            break;
        }
        std::size_t const comment = line.find("//");
        // With no comment the position is npos and the whole line is copied. "G0 X1 // go" is kept
        // as "G0 X1 " with its trailing blank, while a line that starts with "//" leaves neither
        // text nor number, so lines and text stay in step.
        if (comment != 0) {
            out.append(line, 0, comment);
            out += '\n';
            if (lines)
                lines->push_back(lineNo);
        }
        c.skipSpace();
    }
    return out;
}

class SectionReader {
public:
    // The cursor refers to text without copying it, so text must live until read() has returned.
    SectionReader(std::string const& text, std::string const& source)
        : m_c(text, 1), m_source(source)
    {
        m_table.source = source;
    }

    PostSectionTable read()
    {
        m_c.skipSpace();
        while (!m_c.atEnd()) {
            if (m_c.lookingAt("//")) {
                // A comment on the last line needs no line end.
                m_c.skipToLineEnd();
                m_c.consumeLineEnd();
            } else if (m_c.lookingAt("section")) {
                readSection();
            } else {
                fail(m_c.line, "expected \"section\" or a \"//\" comment, found " + found(m_c.s, m_c.pos));
            }
            m_c.skipSpace();
        }
        // The table is moved out, so one reader serves for one read() only.
        return std::move(m_table);
    }

private:
    [[noreturn]] void fail(int line, std::string const& reason)
    {
        throw PostDefinitionError(m_source, line, reason);
    }

    void readSection()
    {
        // Kept for the message about a missing "}", which names the line where the section starts
        // rather than the end of the text.
        int const headerLine = m_c.line;
        // Steps over the seven letters of "section", which read() has just matched at this
        // position.
        m_c.pos += 7;
        m_c.skipSpace();
        std::string const name = m_c.takeName();
        if (name.empty())
            fail(m_c.line, "a section name (letters and digits) is expected after \"section\", found " +
                               found(m_c.s, m_c.pos));
        m_c.skipSpace();
        if (m_c.peek() != '{' || m_c.atEnd())
            fail(m_c.line, "\"{\" is expected after the section name \"" + name + "\", found " +
                               found(m_c.s, m_c.pos));
        ++m_c.pos;
        // The line end must follow "{" at once; even a blank or a comment after it is refused. The
        // body therefore begins at the start of a line, and bodyLine is the number of that line.
        if (!m_c.consumeLineEnd())
            fail(m_c.line, "the \"{\" of section \"" + name +
                               "\" must be the last character of its line, found " +
                               found(m_c.s, m_c.pos));

        std::size_t const bodyStart = m_c.pos;
        int const bodyLine = m_c.line;
        // The scan pays no heed to "//", so a brace inside a comment ends it as well.
        while (!m_c.atEnd() && m_c.peek() != '{' && m_c.peek() != '}')
            if (!m_c.consumeLineEnd())
                ++m_c.pos;
        if (m_c.atEnd())
            fail(headerLine, "section \"" + name + "\" is not closed by \"}\"");
        if (m_c.peek() == '{')
            fail(m_c.line, "\"{\" inside section \"" + name +
                               "\": a section body cannot hold braces (is a \"}\" missing?)");

        PostSection section;
        section.headerLine = headerLine;
        std::string dropped;
        int droppedLine = 0;
        section.text = stripBody(m_c.s.substr(bodyStart, m_c.pos - bodyStart), bodyLine,
                                 &section.lines, &dropped, &droppedLine);
        // Text on the line of the closing "}" may only be a comment: "// end }" passes, "X1 }" is
        // refused.
        if (!dropped.empty() && dropped.compare(0, 2, "//") != 0)
            fail(droppedLine, "text before the closing \"}\" of section \"" + name +
                                  "\" would be ignored; put the \"}\" on a line of its own");
        ++m_c.pos;
        // A later section of the same name replaces the earlier one.
        m_table.sections[name] = std::move(section);
    }

    Cursor m_c;
    std::string m_source;
    PostSectionTable m_table;
};

// Reads one directive section; errors name the file line of the fault.
class DirectiveReader {
public:
    // Table and section are held by reference and must outlive the reader; the callers keep both
    // for the whole parse.
    DirectiveReader(PostSectionTable const& table, std::string const& name, PostSection const& section)
        : m_table(table), m_name(name), m_section(section), m_s(section.text)
    {
    }

    // Counts the line feeds before offset to find the line within the section, then looks up its
    // file line. After two line feeds textLine is 2, which selects the third entry of lines.
    [[noreturn]] void fail(std::size_t offset, std::string const& reason) const
    {
        std::size_t textLine = 0;
        for (std::size_t i = 0; i < offset && i < m_s.size(); ++i)
            if (m_s[i] == '\n')
                ++textLine;
        std::string const what = "section \"" + m_name + "\": " + reason;
        if (m_section.lines.empty())
            throw PostDefinitionError(m_table.source + " (section \"" + m_name + "\")",
                                      static_cast<int>(textLine) + 1, reason);
        // An error at the very end of the text lies behind the last line feed, one past the last
        // entry. With the text "x 1\n" and offset 4, textLine is 1 while lines has one entry, so
        // the last line is named.
        int const line = textLine < m_section.lines.size() ? m_section.lines[textLine]
                                                           : m_section.lines.back();
        throw PostDefinitionError(m_table.source, line, what);
    }

    // The reader keeps no position of its own: callers hold the offset, so they can look ahead and
    // still report an error at the place where a value began.
    std::size_t skipSpace(std::size_t p) const
    {
        while (p < m_s.size() && isSpace(m_s[p]))
            ++p;
        return p;
    }

    std::string takeName(std::size_t& p) const
    {
        std::size_t const start = p;
        while (p < m_s.size() && isNameChar(m_s[p]))
            ++p;
        return m_s.substr(start, p - start);
    }

    char at(std::size_t p) const { return p < m_s.size() ? m_s[p] : '\0'; }

    std::string found(std::size_t p) const { return pathkit::found(m_s, p); }

    std::string const& text() const { return m_s; }

private:
    PostSectionTable const& m_table;
    std::string m_name;
    PostSection const& m_section;
    std::string const& m_s;
};

// A format digit, or a range "A-B"; digits above 8 count as 8.
bool readDigitRange(DirectiveReader const& r, std::size_t& p, std::int16_t& first, std::int16_t& second)
{
    // A digit 9 becomes 8, so "2-9" gives 2 and 8.
    auto clamped = [](char c) { return static_cast<std::int16_t>(c - '0' > 8 ? 8 : c - '0'); };
    if (!isDigit(r.at(p)))
        return false;
    // Each bound is a single character: "1-4" takes three characters and gives 1 and 4, "3" takes
    // one and gives 3 twice. Of "10" only the 1 is taken, and the 0 is left for the caller to
    // meet. Without a digit nothing is changed.
    if (r.at(p + 1) == '-' && isDigit(r.at(p + 2))) {
        first = clamped(r.at(p));
        second = clamped(r.at(p + 2));
        p += 3;
    } else {
        first = second = clamped(r.at(p));
        p += 1;
    }
    return true;
}

}  // namespace

// The pointer leads into the map and holds as long as the entry does. The directive readers take a
// null result as a section that was left out, which is allowed.
PostSection const* PostSectionTable::find(std::string const& name) const
{
    std::map<std::string, PostSection>::const_iterator it = sections.find(name);
    return it == sections.end() ? nullptr : &it->second;
}

PostSectionTable parsePostSections(std::string const& text, std::string const& source)
{
    return SectionReader(text, source).read();
}

PostSectionTable readPostSections(std::string const& path)
{
    // Binary mode delivers the bytes unchanged on every platform; line ends are dealt with below.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PostError("cannot open the post definition file " + path);
    // An empty file sets the fail state of content, not of in, so it passes the check below and
    // gives an empty table.
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        throw PostError("cannot read the post definition file " + path);
    // Text mode of the original: CR LF reads as a line feed.
    std::string raw = content.str();
    // Only a CR directly before LF is removed. A lone CR stays and the cursor counts it as a line
    // end, so line numbers are the same as in the file.
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return parsePostSections(text, path);
}

// Text after the last line end is lost, as in a section body: "a\nb" gives "a\n".
std::string stripComments(std::string const& body)
{
    return stripBody(body, 1, nullptr, nullptr, nullptr);
}

void readFormatSection(PostSectionTable const& table, PostData::VariableTable& variables)
{
    PostSection const* section = table.find("format");
    if (!section)
        return;
    DirectiveReader const r(table, "format", *section);
    std::size_t p = 0;
    // Entries are separated by any white space, not by lines. The entry x 1-4 "." 0-3 sets the
    // integer digits to 1 and 4, the separator to a point and the decimals to 0 and 3.
    while ((p = r.skipSpace(p)) < r.text().size()) {
        std::string const name = r.takeName(p);
        if (name.empty())
            r.fail(p, "a variable name (letters and digits) is expected, found " + r.found(p));
        // emplace keeps a variable that is already there, so a repeated name keeps its value and
        // only its format is overwritten.
        PostNumberFormat& f = variables.emplace(name, PostVariable()).first->second.format;

        p = r.skipSpace(p);
        // Names may hold digits, so in x3 "." 2 the name is read as "x3" and the quote stands
        // where the digits should be. The hint in the message is for this case.
        if (!readDigitRange(r, p, f.minIntegerDigits, f.maxIntegerDigits))
            r.fail(p, "the integer digits of \"" + name +
                          "\" are expected as a digit or a range such as 1-4, found " + r.found(p) +
                          (isDigit(name.back()) ? " (the name and its digits need a space between them)" : ""));

        p = r.skipSpace(p);
        if (r.at(p) != '"')
            r.fail(p, "the decimal separator of \"" + name + "\" is expected in double quotes, found " +
                          r.found(p));
        // The separator is whatever stands between the quotes, so it may be empty or several
        // characters long.
        std::size_t const close = r.text().find('"', p + 1);
        if (close == std::string::npos)
            r.fail(p, "the decimal separator of \"" + name + "\" has no closing double quote");
        f.decimalSeparator = r.text().substr(p + 1, close - p - 1);
        p = r.skipSpace(close + 1);

        if (!readDigitRange(r, p, f.minDecimals, f.decimals))
            r.fail(p, "the decimal digits of \"" + name +
                          "\" are expected as a digit or a range such as 0-3, found " + r.found(p));
    }
}

void addDefaultVariable(PostData::VariableTable& variables)
{
    // A "default" from the format section is left as it is.
    if (variables.find("default") != variables.end())
        return;
    PostVariable v;
    v.format.decimals = 3;
    variables.emplace("default", v);
}

void readVariablesSection(PostSectionTable const& table, PostData& data)
{
    PostSection const* section = table.find("variables");
    if (!section)
        return;
    DirectiveReader const r(table, "variables", *section);
    std::string const& s = r.text();
    std::size_t p = 0;
    while ((p = r.skipSpace(p)) < s.size()) {
        std::string const name = r.takeName(p);
        if (name.empty())
            r.fail(p, "a variable name (letters and digits) is expected, found " + r.found(p));
        p = r.skipSpace(p);
        if (r.at(p) != '=')
            r.fail(p, "\"=\" is expected after the variable name \"" + name + "\", found " + r.found(p));
        p = r.skipSpace(p + 1);

        // A real: optional minus, digits, a point or comma, digits.
        std::size_t q = p;
        // q looks ahead while p stays on the first character, so the minus sign belongs to the
        // value and to the text of a message.
        if (r.at(q) == '-')
            ++q;
        std::size_t const digitsStart = q;
        while (isDigit(r.at(q)))
            ++q;
        // Digits may be missing on one side: "5." and ".5" are reals too. A comma is turned into a
        // point before conversion, so "2,5" is read as 2.5.
        if (r.at(q) == '.' || r.at(q) == ',') {
            ++q;
            while (isDigit(r.at(q)))
                ++q;
            std::string number = s.substr(p, q - p);
            for (char& c : number)
                if (c == ',')
                    c = '.';
            data.setVariable(name, readRealC(number));
            p = q;
            continue;
        }
        // A minus without digits leaves q at digitsStart and ends in the error below. A plus sign
        // is not accepted at all.
        if (q > digitsStart) {
            int value = 0;
            std::from_chars_result const res = std::from_chars(s.data() + p, s.data() + q, value);
            // The range holds only an optional minus and digits, so overflow is the one error
            // left: 3000000000 is refused, 3000000000.0 is read as a real.
            if (res.ec != std::errc())
                r.fail(p, "the integer " + s.substr(p, q - p) + " of \"" + name +
                              "\" does not fit in 32 bits; write it with a decimal point to make it a real");
            data.setVariable(name, value);
            p = q;
            continue;
        }
        // The text is taken up to the next double quote with no escapes, so it cannot contain one.
        if (r.at(p) == '"') {
            std::size_t const close = s.find('"', p + 1);
            if (close == std::string::npos)
                r.fail(p, "the text of \"" + name + "\" has no closing double quote");
            data.setVariable(name, s.substr(p + 1, close - p - 1));
            p = close + 1;
            continue;
        }
        r.fail(p, "a value (a number or a text in double quotes) is expected for \"" + name +
                      "\", found " + r.found(p));
    }
}

void readModalSection(PostSectionTable const& table, PostData::ModalTable& modal)
{
    PostSection const* section = table.find("modal");
    if (!section)
        return;
    DirectiveReader const r(table, "modal", *section);
    std::size_t p = 0;
    while ((p = r.skipSpace(p)) < r.text().size()) {
        std::string const name = r.takeName(p);
        if (name.empty())
            r.fail(p, "modal names are made of letters and digits, found " + r.found(p));
        // Clearing also resets a name that already had a text. writeTemplate() skips empty words
        // before it compares, so the first word of each name differs from the empty text and is
        // written.
        modal[name].clear();
    }
}

// The values are read after the formats because a new real variable copies the format of
// "default", which must be settled by then.
void readPostDirectives(PostSectionTable const& table, PostData& data, bool withModal)
{
    readFormatSection(table, data.variables());
    addDefaultVariable(data.variables());
    readVariablesSection(table, data);
    if (withModal)
        readModalSection(table, data.modalTable());
}

}  // namespace pathkit
