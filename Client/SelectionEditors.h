// Editors with which a command or dialog lets the user point at components
// in the view. Both hide the dialog that pushed them, gate the program's
// commands, pick through the filter (empty: everything) and leave the ids
// in m_selectedIds for the deriving class to read in its OnKillActive(false)
// (after calling the base) or OnClose.
#pragma once

#include "Client/Editor.h"
#include "Component/ComponentId.h"

#include <set>

namespace editor {

// One click on something selects it (with shell grouping, every face of
// its solid), records it and pops the editor; Esc pops it with nothing.
class CORVANE_HOST_API SingleSelectionEditor : public Editor {
public:
    SingleSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::ComponentFilter> filter);
    ~SingleSelectionEditor() override;
    void OnClose() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    bool OnEscKey() override;

    std::set<component::ComponentId> const& getSelectedIds() const { return m_selectedIds; }

protected:
    wxWindow* m_dialog;
    std::set<component::ComponentId> m_selectedIds;
};

// Every click toggles what is under the cursor until Enter, Esc or the
// accept button of the view's accept/reject control (mode 1) ends it;
// both keep the selection. Fill m_selectedIds before pushing to preselect.
class CORVANE_HOST_API MultipleSelectionEditor : public Editor {
public:
    MultipleSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::ComponentFilter> filter, int mode);
    ~MultipleSelectionEditor() override;
    void OnClose() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    void OnLButtonDblClk(unsigned flags, wxPoint point) override;
    bool OnEscKey() override;
    bool OnEnterKey() override;

    std::set<component::ComponentId> const& getSelectedIds() const { return m_selectedIds; }
    std::set<component::ComponentId>& getSelectedIdsForWrite() { return m_selectedIds; }
    int getMode() const { return m_mode; }

protected:
    wxWindow* m_dialog;
    // 1 shows the accept/reject control while active.
    int m_mode;
    bool m_bCommandsDisabled = false;
    std::set<component::ComponentId> m_selectedIds;
};

}  // namespace editor
