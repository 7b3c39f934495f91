#include "Plugins/PathKit/PostTemplate.h"

#include "Plugins/PathKit/PostError.h"

#include <ostream>

namespace pathkit {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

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
    return toReal(v->value);
}

}  // namespace

std::string modalNameOf(std::string const& word, PostData::ModalTable const& modal)
{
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
            while (p < n && !isSpace(text[p]))
                ++p;
            PostToken token;
            token.text = text.substr(start, p - start);
            token.modalName = modalNameOf(token.text, modal);
            line.push_back(std::move(token));
        }
        // The end of the text ends the last line too.
        record.lines.push_back(std::move(line));
        while (p < n && isSpace(text[p]))
            ++p;
    }
    return record;
}

void buildTemplate(PostSectionTable const& table, std::string const& name,
                   PostData::ModalTable const& modal, PostData::TemplateTable& templates)
{
    if (PostSection const* section = table.find(name))
        templates[name] = parseTemplate(section->text, modal);
}

void writeTemplate(PostOutput& output, Record const& record)
{
    PostData& data = output.data();
    for (PostLine const& line : record.lines) {
        output.referencedNames().clear();
        std::string lineText;
        for (PostToken const& token : line) {
            std::string t;
            expandWord(output, t, token.text);
            if (t.empty())
                continue;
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
        if (lineText.empty())
            continue;
        output.out() << lineText << '\n';
        // A full disk must not end as a truncated file reported as posted.
        if (!output.out())
            throw PostError("writing the NC output failed");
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
    while (p < n && isSpace(text[p]))
        ++p;
    while (p < n) {
        if (text[p] != '[') {
            std::size_t const start = p;
            while (p < n && text[p] != '[')
                ++p;
            out.append(text, start, p - start);
            continue;
        }
        int depth = 0;
        while (p < n && text[p] == '[') {
            ++depth;
            ++p;
        }
        std::size_t const start = p;
        while (p < n && isExpressionChar(text[p]))
            ++p;
        // The value is appended before the closing bracket is checked.
        evaluateBrackets(output.data(), output.referencedNames(), text.substr(start, p - start), depth, out);
        if (p >= n || text[p] != ']')
            return;
        while (p < n && text[p] == ']')
            ++p;
    }
}

}  // namespace pathkit
