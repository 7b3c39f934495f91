#include "Common/Util/XmlArchiveInput.h"

#include <boost/archive/archive_exception.hpp>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <system_error>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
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

// An open element: its name, the items it holds and the number its
// <count> declares (a collection), NaN when it has none.
struct OpenElement {
    std::string name;
    std::size_t items = 0;
    long double declared = std::numeric_limits<long double>::quiet_NaN();
    std::size_t countAt = 0;
};

// The number a <count> element starting at `begin` holds; NaN when it holds
// none (the reader then refuses it itself).
long double countValue(std::string const& text, std::size_t begin)
{
    std::size_t const end = text.find('<', begin);
    std::string const value = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    std::size_t const first = value.find_first_not_of(" \t\r\n");
    std::size_t const digit = first != std::string::npos && value[first] == '-' ? first + 1 : first;
    if (digit >= value.size() || !std::isdigit(static_cast<unsigned char>(value[digit])))
        return std::numeric_limits<long double>::quiet_NaN();
    return std::strtold(value.c_str() + first, nullptr);
}

// A collection is made as large as its count says before its items are
// read: a count beyond the items the text holds would ask for any amount of
// memory, and a negative one is read as a huge one.
void checkCount(OpenElement const& element)
{
    if (!(element.declared > static_cast<long double>(element.items) || element.declared < 0))
        return;
    char number[64];
    std::snprintf(number, sizeof number, std::fabs(element.declared) < 1e15L ? "%.0Lf" : "%.6Lg", element.declared);
    refuse("the element <" + shown(element.name) + "> counts " + number + " items but holds " +
               std::to_string(element.items),
           element.countAt);
}

// The value of attribute `name` in a tag's attribute text; false when the
// tag has none.
bool attribute(std::string const& attributes, char const* name, std::string* value)
{
    std::string const key = std::string(name) + "=\"";
    for (std::size_t at = attributes.find(key); at != std::string::npos; at = attributes.find(key, at + 1)) {
        if (at > 0 && !std::isspace(static_cast<unsigned char>(attributes[at - 1])))
            continue;
        std::size_t const begin = at + key.size();
        std::size_t const end = attributes.find('"', begin);
        *value = attributes.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        return true;
    }
    return false;
}

// A whole number of an attribute, after `prefix` ("_" of object ids); -2
// when it is none.
long long idValue(std::string const& value, char const* prefix)
{
    std::size_t const skip = std::strlen(prefix);
    if (value.compare(0, skip, prefix) != 0 || value.size() == skip || value.size() > skip + 12)
        return -2;
    char* end = nullptr;
    long long const v = std::strtoll(value.c_str() + skip, &end, 10);
    return *end == '\0' ? v : -2;
}

// The class and object records of an archive's tags. The reader indexes
// its class and object tables with them unchecked, and makes a pointer of
// whatever object a reference names: here each class id (but the null
// pointer's -1) is given once and is below the number of classes the text
// gives, a class is referred to only once given, tracking levels are 0 or
// 1, tracked objects carry an id, object ids come in order, and a reference
// names an object read before of the class the reference says. (Class ids
// need not come in order: a pointer's own class is numbered before the
// class it points to, and given after it.)
class ArchiveIds {
public:
    explicit ArchiveIds(std::string const& text)
    {
        for (std::size_t at = text.find("class_id=\""); at != std::string::npos; at = text.find("class_id=\"", at + 1))
            ++m_classCount;
    }

    void check(std::string const& attributes, std::size_t at)
    {
        std::string value;
        long long cls = -2;
        if (attribute(attributes, "class_id", &value)) {
            cls = idValue(value, "");
            if (value == "-1")
                return;
            if (cls < 0 || cls >= m_classCount || !m_classes.insert(cls).second)
                refuse("the class id \"" + shown(value) + "\"", at);
        } else if (attribute(attributes, "class_id_reference", &value)) {
            cls = idValue(value, "");
            if (m_classes.count(cls) == 0)
                refuse("the class reference \"" + shown(value) + "\" to no class given before", at);
        }
        bool tracked = false;
        if (attribute(attributes, "tracking_level", &value)) {
            if (value != "0" && value != "1")
                refuse("the tracking level \"" + shown(value) + "\"", at);
            tracked = value == "1";
        }
        if (attribute(attributes, "object_id", &value)) {
            if (idValue(value, "_") != static_cast<long long>(m_objects.size()))
                refuse("the object id \"" + shown(value) + "\" where _" + std::to_string(m_objects.size()) +
                           " comes next",
                       at);
            m_objects.push_back(cls);
        } else if (attribute(attributes, "object_id_reference", &value)) {
            long long const object = idValue(value, "_");
            if (object < 0 || object >= static_cast<long long>(m_objects.size()) || m_objects[object] < 0 ||
                m_objects[object] != cls)
                refuse("the object reference \"" + shown(value) + "\" to no object of its class read before", at);
        } else if (tracked) {
            refuse("a tracked object without an object id", at);
        }
    }

private:
    long long m_classCount = 0;
    std::set<long long> m_classes;
    std::vector<long long> m_objects;  // each object's class where its tag says, else -2
};

}  // namespace

void checkXmlTagsMatch(std::string const& text)
{
    std::vector<OpenElement> open;
    ArchiveIds ids(text);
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
            OpenElement const& element = open.back();
            if (element.name != name)
                refuse("the closing tag </" + shown(name) + "> in the element <" + shown(element.name) + ">", start);
            checkCount(element);
            open.pop_back();
        } else {
            ids.check(text.substr(nameEnd, end - nameEnd), start);
            bool const empty = text[end - 1] == '/';
            if (!open.empty()) {
                if (name == "item")
                    ++open.back().items;
                else if (name == "count" && !empty) {
                    open.back().declared = countValue(text, end + 1);
                    open.back().countAt = start;
                }
            }
            if (!empty) {
                OpenElement element;
                element.name = std::move(name);
                open.push_back(std::move(element));
            }
        }
        i = end + 1;
    }
    // Cut short: what is still open holds no more items.
    for (OpenElement const& element : open)
        checkCount(element);
}

std::ifstream openInputFile(std::string const& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw std::runtime_error("it is a folder, not a file");
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int const why = errno;
        throw std::runtime_error(why != 0 ? std::strerror(why) : "it cannot be opened");
    }
    return in;
}

std::string archiveFailureText(std::exception const& e)
{
    typedef boost::archive::archive_exception A;
    A const* archive = dynamic_cast<A const*>(&e);
    if (dynamic_cast<std::ios_base::failure const*>(&e))
        return "the file cannot be read";
    if (dynamic_cast<std::length_error const*>(&e) || dynamic_cast<std::bad_alloc const*>(&e))
        return std::string("a count in the file is damaged (") + e.what() + ")";
    if (!archive)
        return e.what();
    switch (archive->code) {
    case A::input_stream_error:
        return "the file is cut short, or is no archive of this program";
    case A::invalid_signature:
        return "the file is no archive of this program";
    default:
        return std::string("the archive is damaged (") + e.what() + ")";
    }
}

XmlArchiveInput::~XmlArchiveInput()
{
    // The reader's end skips its parse on a failed stream.
    m_text.setstate(std::ios_base::failbit);
    m_archive.reset();
}

void XmlArchiveInput::failed(std::exception const& e)
{
    std::streamoff const at = m_text.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    std::string text = archiveFailureText(e);
    if (at >= 0 && text.rfind("damaged XML:", 0) != 0)
        text += " near byte " + std::to_string(at);
    throw std::runtime_error(text);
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
