// The modeless "Chain Manager": the project's chains, newest first, whose
// row selection mirrors the chains' selection, and "Add", which builds a
// chain from one picked curve by following touching ends.
#pragma once

#include "Client/SelectionEditors.h"
#include "Component/ComponentId.h"
#include "Plugins/Core/ChainCache.h"

#include <boost/signals2/connection.hpp>

#include <wx/dialog.h>

#include <vector>

class wxListCtrl;
class wxListEvent;

namespace krxcore {

class ChainManagerDialog : public wxDialog {
public:
    explicit ChainManagerDialog(boost::shared_ptr<component::Project> project);
    ~ChainManagerDialog() override;
    // Ends an Add pick still running, which would show this window again.
    bool Destroy() override;

    void refreshChainList();
    void syncChainListSelection(std::vector<component::ComponentId> const& changedIds);
    void OnAdd();

    wxListCtrl* getList() const { return m_list; }
    std::vector<component::ComponentId> const& getRowIds() const { return m_rowIds; }

private:
    void OnRowStateChanged(wxListEvent& event, bool selected);

    boost::shared_ptr<component::Project> m_pProject;
    boost::signals2::scoped_connection m_modification;
    boost::signals2::scoped_connection m_selection;
    wxListCtrl* m_list = nullptr;
    std::vector<component::ComponentId> m_rowIds;
    bool m_syncing = false;
};

// Picks one curve; on close, chains it with what touches its ends.
class AddChainSingleSelectionEditor : public editor::SingleSelectionEditor {
public:
    AddChainSingleSelectionEditor(ChainManagerDialog* dialog, boost::shared_ptr<component::Project> project);
    void OnSetActive(bool reactivated) override;
    void OnClose() override;
    bool isFor(ChainManagerDialog const* dialog) const { return m_dialog == dialog; }

private:
    boost::shared_ptr<component::Project> m_pProject;
    std::vector<ChainInformationCache::PointIdPair> m_table;
};

// Opens the dialog without a parent, shown and focused.
ChainManagerDialog* createChainManagerDialog(boost::shared_ptr<component::Project> const& project);

}  // namespace krxcore
