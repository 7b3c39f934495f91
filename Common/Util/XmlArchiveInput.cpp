#include "Common/Util/XmlArchiveInput.h"

#include <iterator>
#include <stdexcept>
#include <vector>

namespace util {

namespace {

[[noreturn]] void refuse(std::string const& why, std::size_t offset)
{
    throw std::runtime_error("damaged XML: " + why + " at byte " + std::to_string(offset));
}

// The name is shown cut short: a damaged file may hold a tag of any length.
std::string shown(std::string const& name)
{
    return name.size() <= 40 ? name : name.substr(0, 40) + "...";
}

}  // namespace

void checkXmlTagsMatch(std::string const& text)
{
    std::vector<std::string> open;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        std::size_t const start = i;
        if (text.compare(i, 4, "<!--") == 0) {
            std::size_t end = text.find("-->", i + 4);
            if (end == std::string::npos)
                refuse("an unterminated comment", start);
            i = end + 3;
            continue;
        }
        if (i + 1 < text.size() && (text[i + 1] == '?' || text[i + 1] == '!')) {
            std::size_t end = text.find('>', i + 2);
            if (end == std::string::npos)
                refuse("an unterminated declaration", start);
            i = end + 1;
            continue;
        }
        bool const closing = i + 1 < text.size() && text[i + 1] == '/';
        std::size_t const nameBegin = i + (closing ? 2 : 1);
        std::size_t const nameEnd = text.find_first_of(" \t\r\n/>", nameBegin);
        if (nameEnd == std::string::npos)
            refuse("a cut-off tag", start);
        if (nameEnd == nameBegin)
            refuse("a tag without a name", start);
        // The tag ends at the first '>' outside a quoted attribute value.
        std::size_t end = nameEnd;
        char quote = 0;
        for (; end < text.size(); ++end) {
            char const c = text[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end == text.size())
            refuse("a cut-off tag", start);
        std::string name = text.substr(nameBegin, nameEnd - nameBegin);
        if (closing) {
            if (open.empty())
                refuse("the closing tag </" + shown(name) + "> without an element", start);
            if (open.back() != name)
                refuse("the closing tag </" + shown(name) + "> in the element <" + shown(open.back()) + ">", start);
            open.pop_back();
        } else if (text[end - 1] != '/') {
            open.push_back(std::move(name));
        }
        i = end + 1;
    }
}

XmlArchiveInput::XmlArchiveInput(std::istream& in)
{
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("the file cannot be read");
    checkXmlTagsMatch(text);
    m_text.str(std::move(text));
    m_archive.reset(new boost::archive::xml_iarchive(m_text, boost::archive::no_xml_tag_checking));
}

}  // namespace util
