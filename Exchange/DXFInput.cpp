#include "Exchange/DXFInput.h"

#include <dl_creationinterface.h>
#include <dl_dxf.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <istream>
#include <streambuf>
#include <stdexcept>
#include <vector>

namespace exchange {

namespace {

// dxflib reads lines into buffers of DL_DXF_MAXLINE characters and loses the
// group order on longer ones; no value we use comes anywhere near this.
const std::size_t kMaxValueLength = 1000;

struct Group {
    int code;
    std::string value;
};

// A count group that sizes one of dxflib's buffers, the group that starts
// each item it counts, and the groups that belong to an item. Followers
// ahead of the first item would be written before the buffer's start.
struct CountRule {
    const char* entity;
    int countCode;
    int itemCode;
    std::vector<int> followers;
};

const std::vector<CountRule>& countRules()
{
    static const std::vector<CountRule> rules = {
        {"LWPOLYLINE", 90, 10, {20, 30, 40, 41, 42, 91}},
        {"SPLINE", 72, 40, {}},
        {"SPLINE", 73, 10, {20, 30}},
        {"SPLINE", 74, 11, {21, 31}},
        {"LEADER", 76, 10, {20, 30}},
    };
    return rules;
}

std::string trimmed(std::string const& s)
{
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool parseInt(std::string const& text, long& value)
{
    std::string const t = trimmed(text);
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long const v = std::strtol(t.c_str(), &end, 10);
    if (end != t.c_str() + t.size() || errno == ERANGE)
        return false;
    value = v;
    return true;
}

std::string excerpt(std::string const& s)
{
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

// Hands out the lines of a text one at a time; a line ends at "\r\n",
// "\n" or "\r".
class LineReader {
public:
    LineReader(std::string const& text, std::size_t start) : m_text(text), m_pos(start), m_lineNo(0) {}

    bool next(std::string& line)
    {
        if (m_pos >= m_text.size())
            return false;
        std::size_t const end = std::min(m_text.find_first_of("\r\n", m_pos), m_text.size());
        line.assign(m_text, m_pos, end - m_pos);
        m_pos = end;
        if (m_pos < m_text.size()) {
            char const ending = m_text[m_pos++];
            if (ending == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
                ++m_pos;
        }
        ++m_lineNo;
        return true;
    }
    // Number of the line last handed out, from 1.
    std::size_t lineNo() const { return m_lineNo; }
    bool restIsBlank() const { return m_text.find_first_not_of(" \t\r\n", m_pos) == std::string::npos; }

private:
    std::string const& m_text;
    std::size_t m_pos;
    std::size_t m_lineNo;
};

void appendGroup(std::string& out, int code, std::string const& value)
{
    out += std::to_string(code);
    out += '\n';
    out.append(value, 0, kMaxValueLength);
    out += '\n';
}

// Writes one entity (its groups from the type group on) with every count
// bounded by the items present, the count placed ahead of the first item,
// items beyond a stated count dropped with their followers.
void appendEntity(std::string& out, std::vector<Group> const& groups)
{
    std::string const type = groups.empty() ? std::string() : trimmed(groups.front().value);
    std::vector<CountRule const*> rules;
    for (CountRule const& r : countRules())
        if (type == r.entity)
            rules.push_back(&r);
    if (rules.empty()) {
        for (Group const& g : groups)
            appendGroup(out, g.code, g.value);
        return;
    }

    std::size_t const n = rules.size();
    std::vector<long> limit(n, 0), seen(n, 0);
    std::vector<bool> stated(n, false), dropping(n, false);
    for (std::size_t r = 0; r < n; ++r) {
        long items = 0;
        for (Group const& g : groups) {
            if (g.code == rules[r]->itemCode)
                ++items;
            long v = 0;
            if (g.code == rules[r]->countCode && !stated[r] && parseInt(g.value, v)) {
                stated[r] = true;
                limit[r] = v;
            }
        }
        limit[r] = stated[r] ? std::max(0L, std::min(limit[r], items)) : items;
    }

    for (std::size_t i = 0; i < groups.size(); ++i) {
        Group const& g = groups[i];
        bool keep = true;
        for (std::size_t r = 0; r < n && keep; ++r) {
            CountRule const& rule = *rules[r];
            if (i > 0 && g.code == rule.countCode) {
                keep = false;
            } else if (i > 0 && g.code == rule.itemCode) {
                if (seen[r] == 0)
                    appendGroup(out, rule.countCode, std::to_string(limit[r]));
                dropping[r] = seen[r] >= limit[r];
                ++seen[r];
                keep = !dropping[r];
            } else if (std::find(rule.followers.begin(), rule.followers.end(), g.code) != rule.followers.end()) {
                keep = seen[r] > 0 && !dropping[r];
            }
        }
        if (keep)
            appendGroup(out, g.code, g.value);
    }
    // A count of 0 also clears what dxflib kept from the previous entity.
    for (std::size_t r = 0; r < n; ++r)
        if (seen[r] == 0)
            appendGroup(out, rules[r]->countCode, "0");
}

std::string checkedGroups(std::string const& text, std::string const& name)
{
    if (text.compare(0, 18, "AutoCAD Binary DXF") == 0)
        throw std::runtime_error("'" + name + "' is a binary DXF file; only text DXF files can be read");

    // Some writers start with a UTF-8 byte order mark.
    std::string const bom = "\xEF\xBB\xBF";
    LineReader lines(text, text.compare(0, bom.size(), bom) == 0 ? bom.size() : 0);
    std::string out;
    out.reserve(text.size() + 64);
    std::vector<Group> entity;
    bool complete = false;
    std::string codeLine;
    while (lines.next(codeLine)) {
        if (trimmed(codeLine).empty() && lines.restIsBlank())
            break;
        long code = 0;
        if (!parseInt(codeLine, code) || code < INT_MIN || code > INT_MAX)
            throw std::runtime_error("DXF file '" + name + "' is damaged: line " + std::to_string(lines.lineNo()) +
                                     " should hold a group code but holds '" + excerpt(codeLine) + "'");
        Group g{static_cast<int>(code), std::string()};
        if (!lines.next(g.value))
            break;
        // dxflib takes a comment "dxflib" as its version stamp and throws
        // std::out_of_range on one without the version after it.
        if (g.code == 999 && g.value.compare(0, 6, "dxflib") == 0 && g.value.size() < 8)
            continue;
        if (g.code == 0) {
            appendEntity(out, entity);
            entity.clear();
            std::string const type = trimmed(g.value);
            if (type == "EOF") {
                complete = true;
                break;
            }
            // A file that ends with a closed section has lost nothing.
            complete = type == "ENDSEC";
        } else {
            complete = false;
        }
        entity.push_back(std::move(g));
    }
    if (!complete)
        throw std::runtime_error("DXF file '" + name + "' ends before its end-of-file marker: it is truncated");
    appendEntity(out, entity);
    appendGroup(out, 0, "EOF");
    return out;
}

// dxflib parses reals with a stream in the global C++ locale.
class ClassicGlobalLocale {
public:
    ClassicGlobalLocale() : m_previous(std::locale::global(std::locale::classic())) {}
    ~ClassicGlobalLocale() { std::locale::global(m_previous); }
    ClassicGlobalLocale(ClassicGlobalLocale const&) = delete;
    ClassicGlobalLocale& operator=(ClassicGlobalLocale const&) = delete;

private:
    std::locale m_previous;
};

// Reads from a string in place, without the copy a string stream makes.
class StringBuffer : public std::streambuf {
public:
    explicit StringBuffer(std::string& s) { setg(&s[0], &s[0], &s[0] + s.size()); }
};

void parseChecked(std::string& checked, DL_CreationInterface& receiver)
{
    StringBuffer buffer(checked);
    std::istream stream(&buffer);
    ClassicGlobalLocale classic;
    DL_Dxf dxf;
    dxf.in(stream, &receiver);
}

}  // namespace

void readDXFText(std::string const& text, std::string const& name, DL_CreationInterface& receiver)
{
    std::string checked = checkedGroups(text, name);
    parseChecked(checked, receiver);
}

bool readDXF(std::string const& path, DL_CreationInterface& receiver)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string checked;
    {
        std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad())
            throw std::runtime_error("DXF file '" + path + "' could not be read");
        checked = checkedGroups(text, path);
    }
    parseChecked(checked, receiver);
    return true;
}

}  // namespace exchange
