/*
 * Parses output sections into lines of words and writes them as NC text, with bracketed
 * expressions replaced by their values. buildTemplate() stores the parsed record; writeTemplate()
 * later expands it word by word through expandWord(), leaves out modal words that repeat and
 * advances the sequence number. The modal table must hold its names before a template is built,
 * because the modal name of a word is fixed at parsing. Texts put into a word are checked so that
 * they cannot change the structure of the line.
 */
#include "Plugins/PathKit/PostTemplate.h"

#include "Plugins/PathKit/PostError.h"

#include <cstdio>
#include <ostream>

namespace pathkit {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Blank, point and comma are not among them, so an expression ends at the first of these just as
// it does at "]".
bool isExpressionChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
           c == '-' || c == '*' || c == '/' || c == '(' || c == ')';
}

double sequenceValue(PostData const& data, char const* name)
{
    PostVariable const* v = data.findVariable(name);
    if (!v)
        throw PostError(std::string("the sequence number cannot be advanced: the variable ") + name +
                        " does not exist");
    if (std::string const* s = boost::get<std::string>(&v->value))
        throw PostError(std::string("the sequence number cannot be advanced: the variable ") + name +
                        " holds the text \"" + *s + "\" instead of a number");
    // Widens an integer to a real; a missing variable and a text have been refused above.
    return toReal(v->value);
}

}  // namespace

std::string modalNameOf(std::string const& word, PostData::ModalTable const& modal)
{
    // upper_bound gives the first name above word, so the one before it is the greatest name not
    // above it, and only that one is tried. With the names G and X, the word "X[x]" finds X and
    // "M3" finds none, since G is not its start.
    PostData::ModalTable::const_iterator it = modal.upper_bound(word);
    if (it == modal.begin())
        return std::string();
    --it;
    if (word.compare(0, it->first.size(), it->first) == 0)
        return it->first;
    return std::string();
}

Record parseTemplate(std::string const& text, PostData::ModalTable const& modal)
{
    Record record;
    std::size_t p = 0;
    std::size_t const n = text.size();
    while (p < n && isSpace(text[p]))
        ++p;
    while (p < n) {
        PostLine line;
        while (p < n && !isLineEnd(text[p])) {
            if (isSpace(text[p])) {
                ++p;
                continue;
            }
            std::size_t const start = p;
            // Brackets have no meaning here: white space ends a word even inside them.
            while (p < n && !isSpace(text[p]))
                ++p;
            PostToken token;
            token.text = text.substr(start, p - start);
            token.modalName = modalNameOf(token.text, modal);
            line.push_back(std::move(token));
        }
        // The end of the text ends the last line too.
        record.lines.push_back(std::move(line));
        // Blank lines are swallowed here, so every line of the record has at least one word.
        while (p < n && isSpace(text[p]))
            ++p;
    }
    return record;
}

void buildTemplate(PostSectionTable const& table, std::string const& name,
                   PostData::ModalTable const& modal, PostData::TemplateTable& templates)
{
    PostSection const* section = table.find(name);
    if (!section)
        return;
    Record record = parseTemplate(section->text, modal);
    // The stored text holds one kept line per file line, none of them blank.
    record.source = table.source;
    // If the counts differ, sourceLines stays empty and writeTemplate() passes errors on without a
    // line, rather than naming a wrong one.
    if (section->lines.size() == record.lines.size())
        record.sourceLines = section->lines;
    templates[name] = std::move(record);
}

void writeTemplate(PostOutput& output, Record const& record)
{
    PostData& data = output.data();
    for (std::size_t l = 0; l < record.lines.size(); ++l) {
        PostLine const& line = record.lines[l];
        // The names are gathered for one line at a time, because they decide below whether that
        // line used the sequence number.
        output.referencedNames().clear();
        std::string lineText;
        bool inComment = false;
        try {
            for (PostToken const& token : line) {
                std::string t;
                // Words are expanded one by one, so a comment opened by an earlier word of the
                // line has to be handed on to expandWord().
                output.setInComment(inComment);
                expandWord(output, t, token.text);
                // An NC comment runs from "(" to ")", or from ";" to the end
                // of the line.
                for (char c : t) {
                    if (c == '(' || c == ';')
                        inComment = true;
                    else if (c == ')')
                        inComment = false;
                }
                if (t.empty())
                    continue;
                // The whole expanded word is compared with the last one written under its modal
                // name. If "X10" comes twice in a row, the second is left out; "X12" is written
                // and remembered.
                if (!token.modalName.empty()) {
                    std::string& last = data.modalTable()[token.modalName];
                    if (last == t)
                        continue;
                    last = t;
                }
                if (!lineText.empty())
                    lineText += ' ';
                lineText += t;
            }
        } catch (PostDefinitionError const&) {
            // This error already names its line and must not be wrapped a second time, so it is
            // caught ahead of PostError.
            throw;
        } catch (PostError const& e) {
            if (l < record.sourceLines.size())
                throw PostDefinitionError(record.source, record.sourceLines[l], e.what());
            throw;
        }
        // A line whose words were all left out prints nothing and does not use up a sequence
        // number.
        if (lineText.empty())
            continue;
        output.out() << lineText << '\n';
        // A full disk must not end as a truncated file reported as posted.
        if (!output.out())
            throw PostError("writing the NC output failed");
        output.writtenNames().insert(output.referencedNames().begin(), output.referencedNames().end());
        // The number advances after the line is written, and once however often the line refers to
        // it: with 10 and an increment of 5, the line shows 10 and the next one 15.
        if (output.referencedNames().count("sequenceNumber")) {
            // An integer number or increment is widened rather than aborting
            // the run; only a text is refused.
            double const next = sequenceValue(data, "sequenceNumber") + sequenceValue(data, "sequenceIncrement");
            data.setVariable("sequenceNumber", next);
        }
    }
}

void expandWord(PostOutput& output, std::string& out, std::string const& text)
{
    std::size_t p = 0;
    std::size_t const n = text.size();
    // A local copy: the flag in output is only the starting state, and writeTemplate() works out
    // the state after the word itself.
    bool inComment = output.inComment();
    while (p < n && isSpace(text[p]))
        ++p;
    while (p < n) {
        if (text[p] != '[') {
            std::size_t const start = p;
            while (p < n && text[p] != '[') {
                if (text[p] == '(' || text[p] == ';')
                    inComment = true;
                else if (text[p] == ')')
                    inComment = false;
                ++p;
            }
            out.append(text, start, p - start);
            continue;
        }
        // The number of opening brackets is passed on as the depth, so "[[x]]" is evaluated with
        // depth 2. The closing brackets are skipped as a run and not counted.
        int depth = 0;
        while (p < n && text[p] == '[') {
            ++depth;
            ++p;
        }
        std::size_t const start = p;
        while (p < n && isExpressionChar(text[p]))
            ++p;
        // The value is appended before the closing bracket is checked.
        std::size_t const before = out.size();
        bool isText = false;
        std::string const expression = text.substr(start, p - start);
        evaluateBrackets(output.data(), output.referencedNames(), expression, depth, out, &isText);
        if (isText) {
            // For "X[x]" out holds "X" and before is 1, so the character ahead of the value is a
            // letter and a text must then be a number.
            bool const afterLetter = before > 0 && isLetter(out[before - 1]);
            checkSubstitutedText(expression, out.substr(before), inComment, afterLetter);
        }
        // Any other character after the expression ends the word here: the value stays and the
        // rest of the word is dropped.
        if (p >= n || text[p] != ']')
            return;
        while (p < n && text[p] == ']')
            ++p;
    }
}

namespace {

// Accepts an optional sign and digits with at most one point: "-12.5", "5." and ".5" pass; "-",
// "1.2.3" and "1e3" do not.
bool isNumberText(std::string const& s)
{
    std::size_t p = 0;
    if (p < s.size() && (s[p] == '-' || s[p] == '+'))
        ++p;
    std::size_t digits = 0;
    bool point = false;
    for (; p < s.size(); ++p) {
        if (s[p] >= '0' && s[p] <= '9')
            ++digits;
        else if (s[p] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits > 0;
}

// The value as the message shows it, line breaks and other control
// characters written as escapes.
std::string printable(std::string const& s)
{
    std::string out;
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they are copied unchanged.
        unsigned char const u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else
            out += c;
    }
    return out;
}

}  // namespace

// Control characters and parentheses are refused everywhere, blanks and semicolons only outside a
// comment: "T 1" may stand within "(...)" but not in a bare word. The value is never altered, only
// accepted or refused.
void checkSubstitutedText(std::string const& expression, std::string const& value, bool inComment,
                          bool afterLetter)
{
    char const* fault = nullptr;
    for (char c : value) {
        unsigned char const u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            fault = c == '\n' || c == '\r' ? "holds a line break" : "holds a control character";
            break;
        }
        if (c == '(' || c == ')') {
            fault = "holds a parenthesis, which would open or close an NC comment";
            break;
        }
        if (!inComment && (c == ' ' || c == ';')) {
            fault = c == ' ' ? "holds a blank, which would start another word"
                             : "holds a ';', which would start an NC comment";
            break;
        }
    }
    // An empty text has no digits, so it is refused directly after a letter and accepted
    // elsewhere.
    if (!fault && !inComment && afterLetter && !isNumberText(value))
        fault = "is not a number, as the word it completes needs";
    if (fault)
        throw PostError("the text \"" + printable(value) + "\" of [" + expression + "] " + fault);
}

}  // namespace pathkit
