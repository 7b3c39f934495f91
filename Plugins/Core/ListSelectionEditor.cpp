/*
 * Carries a list of ids into the view's selection when the editor becomes active and back out when
 * it stops, wrapping the base class's own handling at each end. The project given here is the one
 * selected in and read from, and the caller's list is changed only by storeSelection.
 */
#include "Plugins/Core/ListSelectionEditor.h"

#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/SurfaceSelection.h"

#include <boost/make_shared.hpp>

#include <wx/dialog.h>

namespace krxcore {

using component::ComponentId;

bool TriMeshFilter::matches(boost::shared_ptr<component::Component> const& component) const
{
    // A null pointer casts to null and so does not match.
    return bool(boost::dynamic_pointer_cast<component::TriMeshComponent>(component));
}

// The list is kept as a bare pointer and must outlive the editor, which still writes to it on
// deactivation.
ListSelectionEditor::ListSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::Project> project,
                                         std::vector<ComponentId>* list, BaseOrder order, bool unselectAfterStoring)
    : editor::MultipleSelectionEditor(dialog, boost::make_shared<TriMeshFilter>(), 1),
      m_pProject(std::move(project)),
      m_pList(list),
      m_order(order),
      m_bUnselectAfterStoring(unselectAfterStoring)
{
}

ListSelectionEditor::~ListSelectionEditor() = default;

void ListSelectionEditor::OnSetActive(bool reactivated)
{
    editor::MultipleSelectionEditor::OnSetActive(reactivated);
    // The base empties the view's project; this one may be another.
    if (!reactivated)
        component::unselectAllComponents(m_pProject);
    // Has to follow the base call, which would otherwise clear it. On reactivation the list is
    // selected on top of whatever is selected already.
    component::selectComponents(m_pProject, *m_pList);
    editor::StatusPrompt::set(selectSurfacesPrompt, true, false, selectSurfacesPromptColour);
    redraw();
}

void ListSelectionEditor::storeSelection()
{
    std::vector<ComponentId> selected;
    component::getSelectedComponents(m_pProject, &selected);
    *m_pList = selected;
    // The slots run before any unselecting, so they still find the components selected.
    m_stored(*m_pList);
    if (m_bUnselectAfterStoring) {
        component::unselectAllComponents(m_pProject);
        redraw();
    }
}

void ListSelectionEditor::OnKillActive(bool covered)
{
    // With baseFirst, whatever the base does to the selection is reflected in the stored list;
    // with baseLast the list is read beforehand.
    if (m_order == baseFirst)
        editor::MultipleSelectionEditor::OnKillActive(covered);
    storeSelection();
    if (m_order == baseLast)
        editor::MultipleSelectionEditor::OnKillActive(covered);
}

bool ListSelectionEditor::OnEscKey()
{
    component::unselectAllAndSelectComponents(m_pProject, *m_pList);
    return editor::MultipleSelectionEditor::OnEscKey();
}

void endDialogOnAnyClose(wxDialog& dialog, std::function<void()> end)
{
    // None of these handlers skips its event, so the default closing does not run and end has to
    // close the dialog itself. Swallowing Enter and Esc also keeps them from pressing a default
    // button and running end twice.
    dialog.Bind(wxEVT_BUTTON, [end](wxCommandEvent&) { end(); }, wxID_OK);
    dialog.Bind(wxEVT_BUTTON, [end](wxCommandEvent&) { end(); }, wxID_CANCEL);
    dialog.Bind(wxEVT_CLOSE_WINDOW, [end](wxCloseEvent&) { end(); });
    dialog.Bind(wxEVT_CHAR_HOOK, [end](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE || event.GetKeyCode() == WXK_RETURN ||
            event.GetKeyCode() == WXK_NUMPAD_ENTER)
            end();
        else
            event.Skip();
    });
}

}  // namespace krxcore
