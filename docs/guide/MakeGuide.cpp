// Writes the program's HTML guide from the README at build time: the
// sections a user needs (the ones named with --skip, about building and
// testing, are left out), in the few forms the README uses: headings,
// paragraphs, bullet lists with continuation lines, fenced code and inline
// `code`. Usage: MakeGuide <README.md> <guide.html> [--skip <title>]...
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Works one character at a time into a new string, so the ampersands it adds itself are not
// escaped again. Text that already holds an entity is shown literally.
std::string escape(std::string const& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Escaped text with `code` spans.
std::string inlineText(std::string const& text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t open = text.find('`', at);
        // With no opening backtick, close becomes npos too, so the single test below covers both
        // plain text and an unpaired backtick, which is kept as an ordinary character.
        std::size_t close = open == std::string::npos ? open : text.find('`', open + 1);
        if (close == std::string::npos) {
            out += escape(text.substr(at));
            break;
        }
        // For "run `make` now", open is 4 and close is 9: "run " is copied, the 4 characters from
        // 5 become the code span, and scanning resumes at 10.
        out += escape(text.substr(at, open - at)) + "<code>" + escape(text.substr(open + 1, close - open - 1)) +
               "</code>";
        at = close + 1;
    }
    return out;
}

// Strips leading spaces only; tabs and trailing spaces stay. A line of nothing but spaces gives an
// empty string.
std::string trimmed(std::string const& line)
{
    std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

// Line-driven state machine. Text gathers in m_paragraph and is written only when a blank line,
// heading, fence, new bullet or finish() ends it, so finish() must follow the last line().
class Writer {
public:
    explicit Writer(std::ostream& out) : m_out(out) {}

    void line(std::string const& raw)
    {
        // Tested before everything else, so blank lines, '#' and "- " inside a fence are copied as
        // code with their indentation.
        if (m_code) {
            if (raw.rfind("```", 0) == 0) {
                m_out << "</pre>\n";
                m_code = false;
            } else {
                m_out << escape(raw) << "\n";
            }
            return;
        }
        if (raw.rfind("```", 0) == 0) {
            flush();
            m_out << "<pre>";
            m_code = true;
            return;
        }
        std::string const text = trimmed(raw);
        if (text.empty()) {
            flush();
            return;
        }
        // raw cannot be empty here, because its trimmed text is not. The count of leading '#' is
        // the heading level: "## Use" gives 2.
        if (raw[0] == '#') {
            flush();
            std::size_t level = raw.find_first_not_of('#');
            std::string const title = trimmed(raw.substr(level));
            m_out << "<h" << level << ">" << inlineText(title) << "</h" << level << ">\n";
            return;
        }
        // Only a dash in the first column starts an item; an indented one is joined to the text
        // before it.
        if (raw.rfind("- ", 0) == 0) {
            flushParagraph();
            if (!m_list) {
                m_out << "<ul>\n";
                m_list = true;
            }
            m_paragraph = text.substr(2);
            m_item = true;
            return;
        }
        if (m_list && !m_item) {
            m_out << "</ul>\n";
            m_list = false;
        }
        // "- one" followed by "  two" becomes the single item "one two". Joining before
        // inlineText() runs lets a code span cross a line break.
        m_paragraph += (m_paragraph.empty() ? "" : " ") + text;
    }

    void finish()
    {
        if (m_code)
            m_out << "</pre>\n";
        m_code = false;
        flush();
    }

private:
    void flushParagraph()
    {
        if (!m_paragraph.empty())
            m_out << (m_item ? "<li>" : "<p>") << inlineText(m_paragraph) << (m_item ? "</li>\n" : "</p>\n");
        m_paragraph.clear();
        m_item = false;
    }
    void flush()
    {
        // The pending item has to be written before its list is closed.
        flushParagraph();
        if (m_list)
            m_out << "</ul>\n";
        m_list = false;
    }

    std::ostream& m_out;
    std::string m_paragraph;
    bool m_code = false;
    bool m_list = false;
    bool m_item = false;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: MakeGuide <README.md> <guide.html> [--skip <title>]...\n";
        return 2;
    }
    std::set<std::string> skipped;
    // Arguments are read in pairs, and a last one without a partner is ignored.
    for (int i = 3; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--skip")
            skipped.insert(argv[i + 1]);
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "MakeGuide: cannot read " << argv[1] << "\n";
        return 1;
    }
    // The body is buffered because the page title, which precedes it in the output, is known only
    // once the input has been read.
    std::ostringstream body;
    Writer writer(body);
    std::string title = "Reference Guide";
    bool skipping = false, inCode = false;
    for (std::string raw; std::getline(in, raw);) {
        // A leftover carriage return would keep a blank line from counting as empty and a section
        // title from matching its --skip name.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // Tracked for skipped lines too, so a '#' line in a code block is not taken for a heading.
        // Skipping changes only outside fences, so the writer gets both fences of a block or
        // neither.
        if (raw.rfind("```", 0) == 0)
            inCode = !inCode;
        // Only second-level headings change this, so deeper subsections share the fate of their
        // section.
        if (!inCode && raw.rfind("## ", 0) == 0)
            skipping = skipped.count(trimmed(raw.substr(3))) != 0;
        if (!inCode && raw.rfind("# ", 0) == 0)
            title = trimmed(raw.substr(2)) + " Reference Guide";
        if (!skipping)
            writer.line(raw);
    }
    writer.finish();
    std::ofstream out(argv[2]);
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << escape(title)
        << "</title>\n<style>body{font-family:sans-serif;max-width:50em;margin:2em auto;line-height:1.45}"
           "pre{background:#f2f2f2;padding:.6em;overflow-x:auto}code{background:#f2f2f2}</style>\n</head>\n<body>\n"
        << body.str() << "</body>\n</html>\n";
    // A failed open also leaves the stream in a failed state, so this one test covers it as well.
    if (!out) {
        std::cerr << "MakeGuide: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
