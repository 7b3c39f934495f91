/*
 * Holds the entries in a sorted map and moves them to and from a text file of escaped lines.
 * Changes stay in memory until flush is called, and reload discards whatever was not flushed. The
 * tree operations rely on the map's order, in which all keys with a common prefix are neighbours.
 */
#include "Common/Util/KeyValueStore.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include <unistd.h>

namespace util {

namespace {

// Only keys escape '=', because parseLine splits at the first bare one and takes later ones as
// part of the value. Key "a=b" with value "c=d" becomes "a\=b=c=d".
std::string escape(std::string const& text, bool isKey)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '=' && isKey)
            out += "\\=";
        else
            out += c;
    }
    return out;
}

// Splits an escaped line at its first unescaped '='; false when it has none
// or an escape is broken.
bool parseLine(std::string const& line, std::string* key, std::string* value)
{
    std::string parts[2];
    int part = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\') {
            if (++i == line.size())
                return false;
            char e = line[i];
            if (e == '\\' || e == '=')
                parts[part] += e;
            else if (e == 'n')
                parts[part] += '\n';
            else if (e == 'r')
                parts[part] += '\r';
            else
                return false;
        } else if (c == '=' && part == 0) {
            part = 1;
        } else {
            parts[part] += c;
        }
    }
    // A line without a separator or with an empty key is refused; an empty value is accepted.
    if (part != 1 || parts[0].empty())
        return false;
    *key = parts[0];
    *value = parts[1];
    return true;
}

}  // namespace

KeyValueStore::KeyValueStore(std::string path) : m_path(std::move(path)) { reload(); }

bool KeyValueStore::reload()
{
    // Cleared before the file is opened, so a failed open leaves an empty store rather than old
    // values.
    m_values.clear();
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return false;
    std::string line, key, value;
    while (std::getline(in, line)) {
        // Accepts files with CRLF line ends. A carriage return belonging to a value is not lost,
        // since escape wrote it as a backslash and 'r'. When a key occurs twice, the later line
        // wins.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (parseLine(line, &key, &value))
            m_values[key] = value;
    }
    return true;
}

bool KeyValueStore::flush() const
{
    namespace fs = std::filesystem;
    if (m_path.empty())
        return false;
    std::error_code ec;
    fs::path target(m_path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    fs::path temp = target;
    // The process id keeps two processes that flush the same store from sharing a temporary file.
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (auto const& entry : m_values)
            out << escape(entry.first, true) << '=' << escape(entry.second, false) << '\n';
        // Flushing first brings buffered write errors into the stream state tested next. The
        // enclosing block then closes the file before the rename.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool KeyValueStore::getString(std::string const& key, std::string* value) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return false;
    *value = it->second;
    return true;
}

std::string KeyValueStore::getString(std::string const& key, std::string const& fallback) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? fallback : it->second;
}

void KeyValueStore::setString(std::string const& key, std::string const& value) { m_values[key] = value; }

void KeyValueStore::removeKey(std::string const& key) { m_values.erase(key); }

void KeyValueStore::removeTree(std::string const& key)
{
    // Erased separately because the key need not be next to its subtree: "a-b" sorts between "a"
    // and "a/b".
    m_values.erase(key);
    std::string prefix = key + '/';
    // Starts at the first key not less than the prefix and stops at the first one without it. The
    // slash in the prefix is what spares "a/bc" when "a/b" is removed.
    auto it = m_values.lower_bound(prefix);
    while (it != m_values.end() && it->first.compare(0, prefix.size(), prefix) == 0)
        it = m_values.erase(it);
}

std::vector<std::string> KeyValueStore::getChildNames(std::string const& key) const
{
    // An empty key gives an empty prefix, so the scan covers the whole map and yields the
    // top-level names.
    std::string prefix = key.empty() ? std::string() : key + '/';
    std::set<std::string> names;
    for (auto it = m_values.lower_bound(prefix);
         it != m_values.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        std::string rest = it->first.substr(prefix.size());
        // Without a further slash, find returns npos and the whole rest is taken. Under "a", both
        // "a/b/c" and "a/b/d" give "b", which the set keeps once.
        names.insert(rest.substr(0, rest.find('/')));
    }
    // Keys such as "a/" or "a//b" produce an empty component under "a", which is not reported as a
    // child.
    names.erase(std::string());
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace util
