/*
 * Turns mouse and key events of the 3-D view into picking, selection, navigation and status bar
 * output. A press stores button state and point in the editor's EditorState, moves read it to
 * choose between scaling, panning, rotating, banding and hovering, and a release clears it.
 * Picking leaves its candidates in the drawer, where clicks, Tab and the rubber band read them
 * back. Editors reach the view and the manager through file-level pointers that own neither, so
 * setView and setInstance have to come first.
 */
#include "Client/Editor.h"

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/CorvaneUniversalClientDoc.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/EditorCursors.h"
#include "Client/KrxStatusBar.h"
#include "Client/MainFrame.h"
#include "Client/RunnableQueue.h"
#include "Client/UIState.h"
#include "Client/ViewNavigation.h"
#include "Component/ComponentFilter.h"
#include "Component/Graphics/Drawer.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <wx/app.h>
#include <wx/frame.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <set>

namespace editor {

namespace {

// Not owned: setView must be given null before the view is destroyed, since callers only test this
// pointer for null.
CCorvaneUniversalClientView* g_view = nullptr;
boost::weak_ptr<EditorManager> g_manager;

CCorvaneUniversalClientApp* clientApp() { return dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp); }

KrxStatusBar* statusBar()
{
    CCorvaneUniversalClientApp* app = clientApp();
    wxFrame* frame = app ? app->getMainFrame() : nullptr;
    return frame ? dynamic_cast<KrxStatusBar*>(frame->GetStatusBar()) : nullptr;
}

// wxWidgets expects each ReleaseMouse to match a CaptureMouse. The HasCapture tests here and in
// capture() let a second button go down or up during a drag without unbalancing the pair.
void releaseCapture(CCorvaneUniversalClientView* view)
{
    if (view && view->HasCapture())
        view->ReleaseMouse();
}

void capture(CCorvaneUniversalClientView* view)
{
    if (view && !view->HasCapture())
        view->CaptureMouse();
}

}  // namespace

// StatusPrompt's constructor copies the prompt on show, so an editor has to be constructed before
// its own prompt is set, or that one would be saved and restored instead.
Editor::Editor() : m_pStatusPrompt(new StatusPrompt) {}

Editor::~Editor()
{
    try {
        m_pStatusPrompt.reset();
    } catch (...) {
        // Popping an editor never throws from here.
    }
}

void Editor::redraw()
{
    if (CCorvaneUniversalClientView* view = getView())
        view->invalidate();
}

int Editor::PreTranslateMessage(wxEvent&) { return 0; }

CCorvaneUniversalClientView* Editor::getView() { return g_view; }

void Editor::setView(CCorvaneUniversalClientView* view) { g_view = view; }

boost::shared_ptr<component::Project> Editor::getProject()
{
    CCorvaneUniversalClientView* view = getView();
    return view ? view->GetDocument().getProject() : boost::shared_ptr<component::Project>();
}

void Editor::getSelPoint(wxPoint point, geom::PointNd<3>* out) const
{
    if (CCorvaneUniversalClientView* view = getView())
        *out = view->getSelPoint(point);
}

int Editor::getComponentIdsAtPosition(wxPoint point, component::ComponentFilter* filter)
{
    CCorvaneUniversalClientView* view = getView();
    return view ? view->getComponentIdsAtPosition(point, filter) : 0;
}

void Editor::setHoverCursor(int candidates)
{
    m_editorState.m_bCursorSet = candidates > 0;
    setEditorCursor(getView(), candidates == 0 ? cursorArrow : candidates == 1 ? cursorCross : cursorCycle);
}

// Picks anew, so the drawer's candidates belong to this point and not to an earlier hover, and
// changes the selection at once rather than on release. A drag that follows adds its band to this
// result.
void Editor::OnLButtonDown(unsigned flags, wxPoint point)
{
    boost::shared_ptr<component::Project> project = getProject();
    m_editorState.m_lButtonDown = 1;
    m_editorState.m_lButtonDownPoint = point;
    CCorvaneUniversalClientView* view = getView();
    if (!view)
        return;
    capture(view);
    view->SetFocus();
    boost::shared_ptr<graphics::Drawer> drawer = view->getDrawer();
    if (!project || !drawer)
        return;
    getComponentIdsAtPosition(point, m_pComponentFilter.get());
    std::set<component::ComponentId> ids;
    drawer->getPreHighlightedId(project, &ids);
    component::ComponentId id = ids.empty() ? component::ComponentId(-1) : *ids.begin();
    boost::shared_ptr<component::Component> hit = project->getComponent(id);
    if (!(flags & (mouseControl | mouseShift))) {
        // Clicking the selected one of overlapping components takes the
        // next: repeated clicks step through them.
        if (drawer->getPreHighlightedIds().size() > 1 && hit && (hit->getDisplayFlags() & 1)) {
            drawer->setNextPreHighlightedIndex(project);
            drawer->getPreHighlightedId(project, &ids);
        }
        component::unselectAllAndSelectComponents(project, ids);
    } else {
        // With Control or Shift held, the clicked component is compared with the first selected
        // one: geometry clicked while an operation is selected changes nothing, nor does a click
        // that finds no component once something is selected.
        std::vector<boost::shared_ptr<component::Component>> selected;
        component::getSelectedComponents(project, &selected);
        auto isOperation = [](boost::shared_ptr<component::Component> const& c) {
            return boost::dynamic_pointer_cast<component::OperationComponent>(c) != nullptr;
        };
        // Operations and geometry are never mixed in one selection.
        if (selected.empty())
            component::toggleComponentsSelection(project, ids);
        else if (hit && isOperation(hit) == isOperation(selected.front()))
            component::toggleComponentsSelection(project, ids);
    }
    redraw();
}

// Clears all three flags, whichever button went up, so releasing one button of a two-button drag
// ends the whole drag.
void Editor::OnLButtonUp(unsigned, wxPoint)
{
    m_editorState.m_lButtonDown = m_editorState.m_rButtonDown = m_editorState.m_mButtonDown = 0;
    releaseCapture(getView());
}

// The qualified call skips overrides: a right release while an RBEditor is on top does not run its
// selection and pop.
void Editor::OnRButtonUp(unsigned flags, wxPoint point) { Editor::OnLButtonUp(flags, point); }

void Editor::OnRButtonDown(unsigned, wxPoint point)
{
    m_editorState.m_rButtonDown = 1;
    m_editorState.m_rButtonDownPoint = point;
    if (CCorvaneUniversalClientView* view = getView()) {
        capture(view);
        view->SetFocus();
    }
    redraw();
}

// Saves what rotateModel works from later: the model matrix and an arc ball built for the press
// point. Without a drawer the matrix keeps its earlier values.
void Editor::OnMButtonDown(unsigned, wxPoint point)
{
    CCorvaneUniversalClientView* view = getView();
    if (!view)
        return;
    view->SetFocus();
    m_editorState.m_mButtonDown = 1;
    m_editorState.m_mButtonDownPoint = point;
    boost::shared_ptr<graphics::Drawer> drawer = view->getDrawer();
    {
        GLContextLock lock(*view);
        if (drawer)
            std::copy(drawer->getModelMatrix(), drawer->getModelMatrix() + 16, m_editorState.m_startModelMatrix);
        m_editorState.m_pArcBall = view->makeArcBall(point);
    }
    view->setSelPoint(point);
    capture(view);
    redraw();
}

void Editor::OnMButtonUp(unsigned, wxPoint)
{
    CCorvaneUniversalClientView* view = getView();
    if (view) {
        GLContextLock lock(*view);
        m_editorState.m_lButtonDown = m_editorState.m_rButtonDown = m_editorState.m_mButtonDown = 0;
    } else {
        m_editorState.m_lButtonDown = m_editorState.m_rButtonDown = m_editorState.m_mButtonDown = 0;
    }
    releaseCapture(view);
    redraw();
}

// Dividing by 120.0 keeps fractions: a half notch of 60 gives 1.1^0.5, about 1.049, and -120 gives
// about 0.909. Returns 1 even without a view.
int Editor::OnMouseWheel(unsigned, short delta, wxPoint screenPoint)
{
    CCorvaneUniversalClientView* view = getView();
    if (!view)
        return 1;
    view->zoomAbout(view->ScreenToClient(screenPoint), std::pow(1.1, delta / 120.0));
    redraw();
    return 1;
}

// The order of the tests matters: left plus right scales, middle with Alt pans, middle alone
// rotates, left alone starts the band. The right button alone ends in the hover branch, as does no
// button at all.
void Editor::OnMouseMove(unsigned flags, wxPoint point)
{
    CCorvaneUniversalClientView* view = getView();
    if (!view)
        return;
    EditorState& s = m_editorState;
    if (s.m_lButtonDown && s.m_rButtonDown) {
        // Client y grows downward, so moving up by 60 pixels scales by 1.1 and moving down by 60
        // scales by about 0.909. Both press points then move to the cursor, which makes each step
        // relative to the last.
        view->scaleModel(std::pow(1.1, (s.m_rButtonDownPoint.y - point.y) / 60.0));
        s.m_lButtonDownPoint = s.m_rButtonDownPoint = point;
        redraw();
    } else if (s.m_mButtonDown && (flags & mouseAlt)) {
        view->panModel(point.x - s.m_mButtonDownPoint.x, point.y - s.m_mButtonDownPoint.y);
        s.m_mButtonDownPoint = s.m_rButtonDownPoint = point;
        redraw();
    } else if (s.m_mButtonDown) {
        view->rotateModel(s.m_startModelMatrix, s.m_pArcBall, point);
        s.m_mButtonDownPoint = point;
        redraw();
    } else if (s.m_lButtonDown) {
        // Even a move of one pixel starts the band. The active editor becomes its parent and keeps
        // m_lButtonDown set until RBEditor forwards the release.
        if (s.m_bRubberBand) {
            // The band takes the following moves and the release.
            boost::shared_ptr<EditorManager> manager = EditorManager::getInstance();
            if (manager && manager->getActiveEditor())
                manager->pushEditor(boost::make_shared<RBEditor>(manager->getActiveEditor()));
        }
    } else {
        if (getProject() && s.m_bPreHighlight)
            setHoverCursor(getComponentIdsAtPosition(point, m_pComponentFilter.get()));
        geom::PointNd<3> under(0, 0, 0);
        updateStatusPosition(point, &under);
    }
}

namespace {

// Uses pane 2, which StatusPrompt does not touch, so positions and prompts do not overwrite each
// other.
void writePosition(geom::PointNd<3> const& p)
{
    KrxStatusBar* bar = statusBar();
    if (!bar)
        return;
    char text[200];
    std::snprintf(text, sizeof text, "X: %lf Y: %lf Z: %lf", p.coord[0], p.coord[1], p.coord[2]);
    bar->setPaneText(2, text);
    bar->Refresh();
}

}  // namespace

void Editor::updateStatusPosition(geom::PointNd<3> const& point)
{
    CCorvaneUniversalClientView* view = getView();
    if (!view || !statusBar())
        return;
    GLContextLock lock(*view);
    writePosition(point);
}

void Editor::updateStatusPosition(wxPoint point, geom::PointNd<3>* out)
{
    CCorvaneUniversalClientView* view = getView();
    boost::shared_ptr<graphics::Drawer> drawer = view ? view->getDrawer() : nullptr;
    if (!drawer || !statusBar())
        return;
    geom::PointNd<3> origin;
    geom::VecNd<3> x, y, z;
    geom::Transform frame;
    view->getStandardViewAxes(origin, x, y, z, frame);
    GLContextLock lock(*view);
    wxSize size = view->GetClientSize();
    geom::PointNd<3> q =
        client::view::cursorPoint(drawer->getModelMatrix(), drawer->getBoundingBox(), point.x, point.y, size.x, size.y);
    if (out)
        *out = q;
    // Shown in the active coordinate system when the view uses it.
    frame.invert();
    // The inverted frame takes world points into its own coordinates: with a frame shifted by (10,
    // 0, 0), world point (12, 0, 0) is shown with X 2.
    writePosition(frame.transformPoint(q));
}

// ---------------------------------------------------------- rubber band

RBEditor::RBEditor(boost::shared_ptr<Editor> parent) : m_pParent(std::move(parent)) {}

// An ordinary pop has already removed the band in OnKillActive, so remove() runs twice there; this
// call covers an RBEditor dropped without being popped.
RBEditor::~RBEditor() { m_band.remove(); }

void RBEditor::OnSetActive(bool)
{
    CCorvaneUniversalClientView* view = getView();
    if (!view || !m_pParent)
        return;
    // The rectangle starts at the parent's press point, since this editor is created by a later
    // move and did not see the press.
    m_band.show(getProject(), *view, m_pParent->getEditorState().m_lButtonDownPoint);
    redraw();
}

void RBEditor::OnKillActive(bool)
{
    m_band.remove();
    redraw();
}

void RBEditor::OnMouseMove(unsigned, wxPoint point)
{
    if (CCorvaneUniversalClientView* view = getView()) {
        m_band.update(*view, point);
        redraw();
    }
}

// Hands the release to the parent before popping. The parent's flags must be clear by then: with
// m_lButtonDown still set, its next move would push another band.
void RBEditor::OnLButtonUp(unsigned flags, wxPoint point)
{
    CCorvaneUniversalClientView* view = getView();
    boost::shared_ptr<component::Project> project = getProject();
    // Without a parent the corner equals the release point, so the size test below fails and
    // m_pParent is not dereferenced for its filter.
    wxPoint const d = m_pParent ? m_pParent->getEditorState().m_lButtonDownPoint : point;
    boost::shared_ptr<graphics::Drawer> drawer = view ? view->getDrawer() : nullptr;
    // A band without width or height selects nothing.
    if (drawer && project && point.x != d.x && point.y != d.y) {
        view->getComponentIdsInWindow(d, point, m_pParent->getComponentFilter().get());
        std::vector<component::ComponentId> inside = drawer->getPreHighlightedIds();
        component::selectComponents(project, inside);
        // Otherwise Tab, which steps through two or more candidates, would go on with the band's
        // components.
        drawer->clearPreHighlightedIds();
    }
    if (m_pParent)
        m_pParent->OnLButtonUp(flags, point);
    // This comes last because popping can drop the final reference to this object; no member may
    // be used after it.
    if (boost::shared_ptr<EditorManager> manager = EditorManager::getInstance())
        manager->popEditor();
}

// ------------------------------------------------------- dialog editors

namespace {

boost::shared_ptr<UIState> uiState()
{
    CCorvaneUniversalClientApp* app = clientApp();
    return app ? app->getUIState() : boost::shared_ptr<UIState>();
}

}  // namespace

// Without a UIState the commands count as enabled.
bool areCommandsEnabled()
{
    boost::shared_ptr<UIState> state = uiState();
    return !state || state->areCommandsEnabled();
}

void disableCommands(bool firstPageOnly)
{
    if (boost::shared_ptr<UIState> state = uiState())
        state->disableCommands(nullptr, nullptr, firstPageOnly);
}

void enableCommands(bool firstPageOnly)
{
    if (boost::shared_ptr<UIState> state = uiState())
        state->enableCommands(firstPageOnly);
}

void showDialog(wxWindow* dialog, bool show)
{
    if (dialog)
        dialog->Show(show);
}

void activateView()
{
    CCorvaneUniversalClientApp* app = clientApp();
    if (wxFrame* frame = app ? app->getMainFrame() : nullptr)
        frame->Raise();
    if (CCorvaneUniversalClientView* view = Editor::getView())
        view->SetFocus();
}

// The current snap type is read before it is replaced, and the destructor puts it back. The change
// follows the object's lifetime, not its activation, so it stays while another editor covers this
// one.
ModalDialogEditor::ModalDialogEditor(PreTranslateFunction preTranslate, int snapType)
    : m_preTranslate(std::move(preTranslate))
{
    CCorvaneUniversalClientView* view = getView();
    m_savedSnapType = view ? view->getSnapType() : CCorvaneUniversalClientView::defaultSnapType;
    if (view && snapType != -1)
        view->setSnapType(snapType);
}

ModalDialogEditor::~ModalDialogEditor()
{
    if (CCorvaneUniversalClientView* view = getView())
        view->setSnapType(m_savedSnapType);
}

int ModalDialogEditor::PreTranslateMessage(wxEvent& event) { return m_preTranslate ? m_preTranslate(event) : 0; }

// The flag records whether this editor did the disabling. If the commands were already disabled,
// it stays false and OnKillActive leaves them so. pushEditor deactivates the covered editor first,
// so a modal editor pushed over another finds them enabled again and disables them itself.
void ModalDialogEditor::OnSetActive(bool)
{
    m_bCommandsDisabled = false;
    if (areCommandsEnabled()) {
        disableCommands(false);
        m_bCommandsDisabled = true;
    }
}

void ModalDialogEditor::OnKillActive(bool)
{
    if (m_bCommandsDisabled) {
        enableCommands(false);
        m_bCommandsDisabled = false;
    }
}

ModelessDialogEditor::ModelessDialogEditor(PreTranslateFunction preTranslate) : m_preTranslate(std::move(preTranslate))
{
}

ModelessDialogEditor::~ModelessDialogEditor() = default;

int ModelessDialogEditor::PreTranslateMessage(wxEvent& event) { return m_preTranslate ? m_preTranslate(event) : 0; }

void ModelessDialogEditor::OnSetActive(bool) { disableCommands(false); }

// Unlike ModalDialogEditor, this keeps no flag: it enables the commands unconditionally, also when
// another editor merely covers it.
void ModelessDialogEditor::OnKillActive(bool)
{
    CCorvaneUniversalClientApp* app = clientApp();
    if (wxFrame* frame = app ? app->getMainFrame() : nullptr) {
        frame->Enable();
        frame->Raise();
    }
    enableCommands(false);
}

// The qualified call runs this class's version even if a derived class overrides OnKillActive. The
// editor stays on the stack, so a later pop runs OnKillActive once more.
bool ModelessDialogEditor::OnEscKey()
{
    ModelessDialogEditor::OnKillActive(false);
    return false;
}

bool Editor::OnEscKey()
{
    CCorvaneUniversalClientView* view = getView();
    if (view && view->GetDocument().getProject())
        component::unselectAllComponents(view->GetDocument().getProject());
    redraw();
    return true;
}

bool Editor::OnTabKey()
{
    CCorvaneUniversalClientView* view = getView();
    boost::shared_ptr<graphics::Drawer> drawer = view ? view->getDrawer() : nullptr;
    if (drawer && drawer->getPreHighlightedIds().size() >= 2) {
        drawer->setNextPreHighlightedIndex(view->GetDocument().getProject());
        redraw();
    }
    return true;
}

// ------------------------------------------------------------- manager

EditorManager::~EditorManager() = default;

boost::shared_ptr<EditorManager> EditorManager::getInstance() { return g_manager.lock(); }

void redrawActiveEditor()
{
    if (auto manager = EditorManager::getInstance())
        if (auto active = manager->getActiveEditor())
            active->redraw();
}

// Only a weak reference is kept: the caller must hold the manager, and getInstance returns an
// empty pointer once it is gone.
void EditorManager::setInstance(boost::shared_ptr<EditorManager> const& manager) { g_manager = manager; }

// The old editor gives up its state before the new one takes over. By OnInit the new editor
// already has its manager and is the active one. The manager itself must be owned by a shared_ptr,
// or that back reference is empty.
void EditorManager::pushEditor(boost::shared_ptr<Editor> editor)
{
    if (!editor)
        return;
    if (!m_editors.empty())
        m_editors.back()->OnKillActive(true);
    editor->m_pManager = weak_from_this();
    m_editors.push_back(editor);
    editor->OnInit();
    editor->OnSetActive(false);
}

bool EditorManager::popEditor()
{
    if (m_editors.empty())
        return false;
    boost::shared_ptr<Editor> top = m_editors.back();
    top->OnKillActive(false);
    top->OnClose();
    m_editors.pop_back();
    // Released before the editor below is reactivated, so that, if this was the last reference,
    // its destructor has already restored the snap type and queued the old prompt.
    top.reset();
    if (!m_editors.empty())
        m_editors.back()->OnSetActive(true);
    return true;
}

boost::shared_ptr<Editor> EditorManager::getActiveEditor() const
{
    return m_editors.empty() ? boost::shared_ptr<Editor>() : m_editors.back();
}

// -------------------------------------------------------- status prompt

std::string StatusPrompt::s_paneText[2];
unsigned StatusPrompt::s_backGroundColor[2] = {0xFFFFFF, 0xFFFFFF};

namespace {

// Without a main frame a queued update is dropped, while runNow relies on the setter's own test
// for a status bar.
void runOrQueue(boost::shared_ptr<KrxRunnable> const& setter, bool runNow)
{
    if (runNow) {
        setter->run();
        return;
    }
    CCorvaneUniversalClientApp* app = clientApp();
    if (app && app->getMainFrame())
        getUiThreadQueue().queueRunnable(setter);
}

}  // namespace

StatusPrompt::StatusPrompt()
{
    for (int i = 0; i < 2; ++i) {
        m_backGroundColor[i] = s_backGroundColor[i];
        m_paneText[i] = s_paneText[i];
    }
}

StatusPrompt::~StatusPrompt()
{
    runOrQueue(boost::shared_ptr<KrxRunnable>(new StatusPromptSetter(
                   m_paneText[0], m_paneText[1], m_backGroundColor[0], m_backGroundColor[1], true, true)),
               false);
}

// The two flags choose the pane; run() ignores the text and colour passed for the other one.
void StatusPrompt::set(std::string const& text, bool runNow, bool secondPane, unsigned backgroundColour)
{
    boost::shared_ptr<KrxRunnable> setter;
    if (secondPane)
        setter.reset(new StatusPromptSetter("", text, 0xFFFFFF, backgroundColour, false, true));
    else
        setter.reset(new StatusPromptSetter(text, "", backgroundColour, 0xFFFFFF, true, false));
    runOrQueue(setter, runNow);
}

void StatusPrompt::clear(bool runNow)
{
    runOrQueue(boost::shared_ptr<KrxRunnable>(new StatusPromptSetter("", "", 0xFFFFFF, 0xFFFFFF, true, true)), runNow);
}

std::string const& StatusPrompt::getEditorStatusPrompt() { return s_paneText[0]; }

StatusPromptSetter::StatusPromptSetter(std::string paneText0, std::string paneText1, unsigned backGroundColor0,
                                       unsigned backGroundColor1, bool setPane0, bool setPane1)
    : m_paneText0(std::move(paneText0)), m_paneText1(std::move(paneText1)), m_backGroundColor0(backGroundColor0),
      m_backGroundColor1(backGroundColor1), m_setPane0(setPane0), m_setPane1(setPane1)
{
}

// The shared copies are written only after the bar took the values, so a StatusPrompt made later
// saves what was shown, not an update still waiting in the queue.
void StatusPromptSetter::run()
{
    KrxStatusBar* bar = statusBar();
    if (!bar)
        return;
    std::string const* texts[2] = {&m_paneText0, &m_paneText1};
    unsigned const colours[2] = {m_backGroundColor0, m_backGroundColor1};
    bool const set[2] = {m_setPane0, m_setPane1};
    for (int pane = 0; pane < 2; ++pane) {
        if (!set[pane])
            continue;
        bar->setPaneBackground(pane, colours[pane]);
        bar->setPaneText(pane, *texts[pane]);
        bar->Refresh();
        StatusPrompt::s_backGroundColor[pane] = colours[pane];
        StatusPrompt::s_paneText[pane] = *texts[pane];
    }
}

}  // namespace editor
