// Picking meshes in the view into a list the caller owns: the list is
// selected when the editor starts, written back (in id order) and reported
// each time the editor stops being active, and Esc puts the selection back
// to the list first, so that Esc reports the list unchanged.
#pragma once

#include "Client/DialogEditorHold.h"
#include "Client/SelectionEditors.h"
#include "Component/ComponentFilter.h"
#include "Component/ComponentId.h"

#include <boost/signals2/signal.hpp>
#include <boost/weak_ptr.hpp>

#include <functional>

class wxDialog;
#include <vector>

namespace krxcore {

// Triangle meshes only: every imported face and every stock body is one.
class TriMeshFilter : public component::ComponentFilter {
public:
    bool matches(boost::shared_ptr<component::Component> const& component) const override;
};

class ListSelectionEditor : public editor::MultipleSelectionEditor {
public:
    // When the base runs at the end: before or after the list is stored.
    enum BaseOrder { baseFirst, baseLast };

    ListSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::Project> project,
                        std::vector<component::ComponentId>* list, BaseOrder order, bool unselectAfterStoring);
    ~ListSelectionEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    bool OnEscKey() override;

    std::vector<component::ComponentId> const& getList() const { return *m_pList; }
    // Runs with the list each time it is stored, in the order connected.
    void onStored(std::function<void(std::vector<component::ComponentId> const&)> slot) { m_stored.connect(slot); }

private:
    boost::signals2::signal<void(std::vector<component::ComponentId> const&)> m_stored;
    void storeSelection();

    boost::shared_ptr<component::Project> m_pProject;
    std::vector<component::ComponentId>* m_pList;
    BaseOrder m_order;
    bool m_bUnselectAfterStoring;
};

using editor::showNewDialog;

// OK, Cancel, Enter, Esc and the close box all run end.
void endDialogOnAnyClose(wxDialog& dialog, std::function<void()> end);

using editor::DialogEditorHold;

}  // namespace krxcore
