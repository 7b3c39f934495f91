// What an open dialog asks about the file type chosen in it: whether that
// type has import options, and to show them. Filter indices are the
// dialog's, from 1 (the first filter).
#pragma once

#include <boost/shared_ptr.hpp>

#include <vector>

namespace plugin {
class PluginManager;
}

class FileDialogOptions {
public:
    virtual ~FileDialogOptions() = default;
    virtual bool hasImportOptions(int filterIndex) const = 0;
    // The importer's other flag (bit 0).
    virtual bool getImportFlag(int filterIndex) const = 0;
    virtual void showImportOptions(int filterIndex) = 0;
    virtual void setMerge(bool merge) = 0;
    virtual bool isMerge() const = 0;
};

namespace client {

// The options of Open and Merge: the dialog's importer filters stand for
// the plug-in host's importers in `indices` order. Open puts the project
// filter first, so its importers start at filter 2.
class FileDialogOptionsImpl : public FileDialogOptions {
public:
    FileDialogOptionsImpl(plugin::PluginManager& host, std::vector<int> indices, bool merge)
        : m_host(host), m_indices(std::move(indices)), m_merge(merge)
    {
    }
    bool hasImportOptions(int filterIndex) const override;
    bool getImportFlag(int filterIndex) const override;
    void showImportOptions(int filterIndex) override;
    void setMerge(bool merge) override { m_merge = merge; }
    bool isMerge() const override { return m_merge; }
    // The plug-in host's importer for the filter; -1 for the project filter
    // or an index out of range.
    int importerIndex(int filterIndex) const;

private:
    plugin::PluginManager& m_host;
    std::vector<int> m_indices;
    bool m_merge;
};

}  // namespace client
