/*
 * Lets the user pick components in the view while a dialog is hidden. A press goes through a
 * shared helper that records the button state, picks through the editor's filter and returns the
 * pre-highlighted ids. The single editor stores those ids and pops itself at once. The multiple
 * editor toggles them in the project's selection, and copies that selection into m_selectedIds
 * when it stops being active.
 */
#include "Client/SelectionEditors.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/Overlay.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Selection.h"

#include <vector>

namespace editor {

namespace {

// Takes the press as the base editor does and picks under it; the
// pre-highlighted ids (a whole solid with shell grouping) come back.
std::set<component::ComponentId> pressAndPick(Editor& editor, wxPoint point)
{
    std::set<component::ComponentId> ids;
    EditorState& state = editor.getEditorState();
    state.m_lButtonDown = 1;
    state.m_lButtonDownPoint = point;
    CCorvaneUniversalClientView* view = Editor::getView();
    if (!view)
        return ids;
    // wxWidgets expects a release for every capture, so a view that already holds the mouse is not
    // captured again.
    if (!view->HasCapture())
        view->CaptureMouse();
    view->SetFocus();
    // The result of the call is not used; the ids are read from the drawer's pre-highlight
    // afterwards, so the pick has to come before that.
    view->getComponentIdsAtPosition(point, editor.getComponentFilter().get());
    if (boost::shared_ptr<graphics::Drawer> drawer = view->getDrawer())
        drawer->getPreHighlightedId(Editor::getProject(), &ids);
    return ids;
}

void popThrough(Editor& editor)
{
    // The local shared pointer keeps the manager alive until popEditor() returns.
    if (boost::shared_ptr<EditorManager> manager = editor.getManager())
        manager->popEditor();
}

void invalidateView()
{
    if (CCorvaneUniversalClientView* view = Editor::getView())
        view->invalidate();
}

}  // namespace

// ---------------------------------------------------------------- single

SingleSelectionEditor::SingleSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::ComponentFilter> filter)
    : m_dialog(dialog)
{
    setComponentFilter(std::move(filter));
}

SingleSelectionEditor::~SingleSelectionEditor() = default;

void SingleSelectionEditor::OnSetActive(bool)
{
    // Picking starts from an empty selection, so what was selected before does not mix with the
    // click.
    if (boost::shared_ptr<component::Project> project = getProject())
        component::unselectAllComponents(project);
    disableCommands(false);
    invalidateView();
    showDialog(m_dialog, false);
    activateView();
}

void SingleSelectionEditor::OnKillActive(bool) { enableCommands(false); }

// The dialog comes back here and not in OnKillActive, so losing activity alone leaves it hidden.
void SingleSelectionEditor::OnClose() { showDialog(m_dialog, true); }

void SingleSelectionEditor::OnLButtonDown(unsigned, wxPoint point)
{
    std::set<component::ComponentId> ids = pressAndPick(*this, point);
    // A click on nothing leaves the editor waiting.
    if (ids.empty())
        return;
    component::selectComponents(getProject(), ids);
    // Recorded before the pop, because deriving classes read the ids in the callbacks that end the
    // editor.
    m_selectedIds = ids;
    redraw();
    popThrough(*this);
}

bool SingleSelectionEditor::OnEscKey()
{
    popThrough(*this);
    return true;
}

// -------------------------------------------------------------- multiple

MultipleSelectionEditor::MultipleSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::ComponentFilter> filter,
                                                 int mode)
    : m_dialog(dialog), m_mode(mode)
{
    setComponentFilter(std::move(filter));
}

MultipleSelectionEditor::~MultipleSelectionEditor() = default;

void MultipleSelectionEditor::OnSetActive(bool reactivated)
{
    boost::shared_ptr<component::Project> project = getProject();
    if (project) {
        // What a covering editor selected stays selected.
        if (reactivated) {
            std::vector<component::ComponentId> selected;
            component::getSelectedComponents(project, &selected);
            // Merges instead of replacing: with 1 and 2 saved and 2 and 5 now selected, the set
            // becomes 1, 2 and 5.
            m_selectedIds.insert(selected.begin(), selected.end());
        }
        component::unselectAllAndSelectComponents(project, m_selectedIds);
    }
    // The flag remembers whether this editor did the disabling. If the commands were already
    // disabled, OnKillActive leaves them so for whoever did it.
    m_bCommandsDisabled = false;
    if (areCommandsEnabled()) {
        disableCommands(true);
        m_bCommandsDisabled = true;
    }
    invalidateView();
    if (!reactivated)
        showDialog(m_dialog, false);
    activateView();
    if (m_mode == 1)
        if (CCorvaneUniversalClientView* view = getView())
            view->setControlVisible(overlay::AcceptRejectControl::controlId, true);
}

void MultipleSelectionEditor::OnKillActive(bool covered)
{
    // A covered editor keeps its dialog hidden, which is why OnSetActive need not hide it again on
    // reactivation.
    if (!covered)
        showDialog(m_dialog, true);
    // Clicks change the project's selection and not this set, so it is rebuilt here. Until then
    // getSelectedIds() does not show the latest clicks; without a project it ends up empty.
    m_selectedIds.clear();
    if (boost::shared_ptr<component::Project> project = getProject()) {
        std::vector<component::ComponentId> selected;
        component::getSelectedComponents(project, &selected);
        m_selectedIds.insert(selected.begin(), selected.end());
    }
    if (m_bCommandsDisabled) {
        enableCommands(true);
        m_bCommandsDisabled = false;
    }
}

void MultipleSelectionEditor::OnClose()
{
    if (m_mode == 1)
        overlay::hideAcceptRejectControl();
}

void MultipleSelectionEditor::OnLButtonDown(unsigned, wxPoint point)
{
    std::set<component::ComponentId> ids = pressAndPick(*this, point);
    if (boost::shared_ptr<component::Project> project = getProject())
        component::toggleComponentsSelection(project, ids);
    redraw();
}

void MultipleSelectionEditor::OnLButtonDblClk(unsigned, wxPoint)
{
    CCorvaneUniversalClientView* view = getView();
    boost::shared_ptr<graphics::Drawer> drawer = view ? view->getDrawer() : nullptr;
    boost::shared_ptr<component::Project> project = getProject();
    if (!drawer || !project)
        return;
    // The first click of the double click has toggled a component already.
    std::set<component::ComponentId> ids;
    drawer->getPreHighlightedId(project, &ids);
    // A double click on empty space clears the whole selection; on a component nothing more
    // happens here.
    if (ids.empty()) {
        component::unselectAllComponents(project);
        redraw();
    }
}

bool MultipleSelectionEditor::OnEscKey()
{
    popThrough(*this);
    return true;
}

// The qualified call bypasses virtual dispatch, so a deriving class that overrides OnEscKey does
// not change what Enter does.
bool MultipleSelectionEditor::OnEnterKey() { return MultipleSelectionEditor::OnEscKey(); }

}  // namespace editor
