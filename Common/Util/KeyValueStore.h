// A small persistent store of text values under '/'-separated keys, kept in
// one text file: the program's registry-like values (the profile name, the
// recent-file list, the workspace layout). Toolkit-free so the model library
// and headless runs can use it.
//
// File form: one "key=value" line per entry, keys in ascending order; in
// keys and values a backslash, a newline and (in keys) '=' are escaped as
// "\\", "\n" and "\=". Unknown or broken lines are skipped on load.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace util {

class KeyValueStore {
public:
    KeyValueStore() = default;
    // Loads the file when it exists; a missing file is an empty store.
    explicit KeyValueStore(std::string path);

    std::string const& getPath() const { return m_path; }
    // Reloads from the file; false when it could not be read (then empty).
    bool reload();
    // Writes a temporary file beside the target and renames it over the
    // target, creating the folder first; false on any error (the previous
    // file is then untouched).
    bool flush() const;

    bool getString(std::string const& key, std::string* value) const;
    // The value, or fallback when the key is absent.
    std::string getString(std::string const& key, std::string const& fallback) const;
    void setString(std::string const& key, std::string const& value);
    bool hasKey(std::string const& key) const { return m_values.count(key) != 0; }
    void removeKey(std::string const& key);
    // Removes the key and every key below it ("a/b" removes "a/b/c", not "a/bc").
    void removeTree(std::string const& key);
    // The direct children of a key (their last component), ascending.
    std::vector<std::string> getChildNames(std::string const& key) const;

    std::map<std::string, std::string> const& getValues() const { return m_values; }

private:
    std::string m_path;
    std::map<std::string, std::string> m_values;
};

}  // namespace util
