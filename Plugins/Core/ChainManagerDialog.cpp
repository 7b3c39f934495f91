/*
 * Keeps a list of chains in step with the project in both directions and runs the one-curve pick
 * behind Add. Project modifications rebuild the rows, selection notices update row states, and a
 * user's click on a row writes the chain's flag. While the code itself changes the list, m_syncing
 * keeps the resulting events from being taken for clicks. The chain shown in row i has its id at
 * m_rowIds[i]. Add pushes an editor that reads the curve ends when it becomes active and builds
 * the chain when it closes.
 */
#include "Plugins/Core/ChainManagerDialog.h"

#include "Client/Editor.h"
#include "Component/ComponentFilter.h"
#include "Component/CurveComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Plugins/Core/ChainManager.h"

#include <boost/make_shared.hpp>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <algorithm>

namespace krxcore {

using component::ComponentId;

ChainManagerDialog::ChainManagerDialog(boost::shared_ptr<component::Project> project)
    : wxDialog(nullptr, wxID_ANY, "Chain Manager", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_pProject(std::move(project))
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_list = new wxListCtrl(this, 6000, wxDefaultPosition, wxSize(280, 260), wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    m_list->AppendColumn("Chain name", wxLIST_FORMAT_LEFT, 110);
    m_list->AppendColumn("# of elements", wxLIST_FORMAT_LEFT, 140);
    row->Add(m_list, 1, wxEXPAND | wxALL, 7);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* add = new wxButton(this, 1000, "Add");
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    buttons->Add(add, 0, wxBOTTOM, 2);
    // What Edit and Delete should do is not settled: they stay inert.
    buttons->Add(new wxButton(this, 1001, "Edit"), 0, wxBOTTOM, 2);
    buttons->Add(new wxButton(this, 1002, "Delete"), 0, wxBOTTOM, 2);
    row->Add(buttons, 0, wxALL, 7);
    SetSizerAndFit(row);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnRowStateChanged(e, true); });
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { OnRowStateChanged(e, false); });
    // The dialog is modeless: the default close handling of wxDialog would only hide it, so
    // closing is turned into destruction here.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });

    if (m_pProject) {
        m_modification = m_pProject->addProjectModificationObserver(
            [this](component::ProjectModificationData const&) { refreshChainList(); });
        m_selection = m_pProject->addProjectSelectionObserver(
            [this](std::vector<ComponentId> const& ids) { syncChainListSelection(ids); });
    }
    refreshChainList();
}

ChainManagerDialog::~ChainManagerDialog() = default;

bool ChainManagerDialog::Destroy()
{
    // The active editor is popped only when it is an Add pick started from this very dialog; other
    // editors keep running.
    if (auto manager = editor::EditorManager::getInstance()) {
        auto adding = boost::dynamic_pointer_cast<AddChainSingleSelectionEditor>(manager->getActiveEditor());
        if (adding && adding->isFor(this))
            manager->popEditor();
    }
    // wxWidgets may delete a destroyed window later, at idle time. Cutting the connections now,
    // not in the destructor, keeps notices from reaching a window that is on its way out.
    m_modification.disconnect();
    m_selection.disconnect();
    return wxDialog::Destroy();
}

void ChainManagerDialog::refreshChainList()
{
    // Setting a row's state raises the same event as a click; without this flag a rebuild would
    // write selections back into the chains.
    m_syncing = true;
    m_list->DeleteAllItems();
    m_rowIds.clear();
    if (m_pProject) {
        for (auto const& r : chainListRows(*m_pProject)) {
            long at = m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(r.name));
            m_list->SetItem(at, 1, wxString::Format("%d", int(r.curveCount)));
            if (r.selected)
                m_list->SetItemState(at, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            m_rowIds.push_back(r.id);
        }
    }
    m_syncing = false;
}

void ChainManagerDialog::syncChainListSelection(std::vector<ComponentId> const& changedIds)
{
    if (!m_pProject)
        return;
    m_syncing = true;
    for (std::size_t i = 0; i < m_rowIds.size(); ++i) {
        // Rows whose chain is not named in the notice keep their state.
        if (std::find(changedIds.begin(), changedIds.end(), m_rowIds[i]) == changedIds.end())
            continue;
        auto chain = m_pProject->getComponent(m_rowIds[i]);
        if (!chain)
            continue;
        bool selected = (chain->getDisplayFlags() & 1) != 0;
        m_list->SetItemState(long(i), selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    m_syncing = false;
}

void ChainManagerDialog::OnRowStateChanged(wxListEvent& event, bool selected)
{
    long index = event.GetIndex();
    // Events caused by the list updates above and events without a valid row change no chain.
    if (m_syncing || !m_pProject || index < 0 || std::size_t(index) >= m_rowIds.size())
        return;
    if (setChainRowSelected(*m_pProject, m_rowIds[std::size_t(index)], selected)) {
        if (auto manager = editor::EditorManager::getInstance())
            if (auto active = manager->getActiveEditor())
                active->redraw();
    }
}

void ChainManagerDialog::OnAdd()
{
    auto manager = editor::EditorManager::getInstance();
    if (!m_pProject || !manager)
        return;
    // The pick starts with nothing selected, so earlier selections do not mix with it.
    component::unselectAllComponents(m_pProject);
    manager->pushEditor(boost::make_shared<AddChainSingleSelectionEditor>(this, m_pProject));
}

AddChainSingleSelectionEditor::AddChainSingleSelectionEditor(ChainManagerDialog* dialog,
                                                             boost::shared_ptr<component::Project> project)
    : editor::SingleSelectionEditor(dialog,
                                    boost::make_shared<component::ComponentTypeFilter<component::CurveComponent>>()),
      m_pProject(std::move(project))
{
}

// The end table is rebuilt on each activation, so curves changed while the editor was inactive
// count with their current ends.
void AddChainSingleSelectionEditor::OnSetActive(bool reactivated)
{
    editor::SingleSelectionEditor::OnSetActive(reactivated);
    if (m_pProject)
        m_table = curveEndTable(*m_pProject);
}

void AddChainSingleSelectionEditor::OnClose()
{
    // The pick is read before the base class closes the editor; with nothing picked, no chain is
    // made.
    if (m_pProject && !m_selectedIds.empty())
        followTouchingCurves(m_pProject, m_table, *m_selectedIds.begin());
    editor::SingleSelectionEditor::OnClose();
}

// The caller must not delete the returned dialog: it goes through Destroy() when its window is
// closed.
ChainManagerDialog* createChainManagerDialog(boost::shared_ptr<component::Project> const& project)
{
    auto* dialog = new ChainManagerDialog(project);
    dialog->Show();
    dialog->SetFocus();
    return dialog;
}

}  // namespace krxcore
