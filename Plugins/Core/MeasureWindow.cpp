/*
 * Connects a measuring session to the wxWidgets window, the picking editor and the program's view.
 * The dialog creates the session and the editor shares it, so the session lasts until both have
 * let go. Clicks go from the editor to the session, which writes its texts back through
 * showMeasurement. A callback pushed on the view passes each render's matrix to the session. The
 * dialog must be made before the editor is pushed, because the session records the editor count at
 * that moment.
 */
#include "Plugins/Core/MeasureWindow.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/PluginInterface.h"
#include "Client/RenderCallBack.h"
#include "Client/ViewNavigation.h"
#include "Component/Graphics/Drawer.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>

#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

namespace krxcore {

namespace {

// How the program's view maps points at this moment.
bool currentView(MeasureView* out)
{
    CCorvaneUniversalClientView* view = editor::Editor::getView();
    boost::shared_ptr<graphics::Drawer> drawer = view ? view->getDrawer() : nullptr;
    if (!drawer)
        return false;
    // Client size is in logical units and the scale factor turns it into physical pixels: 800 x
    // 600 at a factor of 2 becomes 1600 x 1200.
    wxSize const size = view->GetClientSize() * view->GetContentScaleFactor();
    // Without an area there is nothing to map to; false makes the session take its drawing out.
    if (size.x <= 0 || size.y <= 0)
        return false;
    // The lambdas below capture this copy by value, so they keep mapping for this moment's view
    // even after the drawer's matrix changes or the drawer is gone.
    std::array<double, 16> m;
    std::copy(drawer->getModelMatrix(), drawer->getModelMatrix() + 16, m.begin());
    int const w = size.x, h = size.y;
    out->toWindow = [m, w, h](geom::PointNd<3> const& p) { return client::view::project(m.data(), p, w, h); };
    // Window y grows upwards, the client y the other way.
    out->fromWindow = [m, w, h](geom::PointNd<3> const& p) {
        // With h = 600, a window y of 100 is passed on as 500.
        return client::view::unproject(m.data(), p[0], h - p[1], p[2], w, h);
    };
    out->viewportHeight = h;
    return true;
}

// Runs at the start of every full render of the view: the labels follow
// the view when it turned, zoomed or panned.
class MeasureRenderSignal : public KRXRenderCallBack {
public:
    explicit MeasureRenderSignal(boost::weak_ptr<MeasureSession> session) : m_session(std::move(session)) {}
    int render() override
    {
        // Locked for the whole call, so the session cannot be freed while it rebuilds its drawing.
        boost::shared_ptr<MeasureSession> session = m_session.lock();
        CCorvaneUniversalClientView* view = editor::Editor::getView();
        boost::shared_ptr<graphics::Drawer> drawer = view ? view->getDrawer() : nullptr;
        if (!session || !drawer)
            return 0;
        double matrix[16];
        std::copy(drawer->getModelMatrix(), drawer->getModelMatrix() + 16, matrix);
        session->viewRendered(matrix);
        return 0;
    }

private:
    // Weak, so that a callback still held by the view does not keep a finished session alive.
    boost::weak_ptr<MeasureSession> m_session;
};

std::string withoutCarriageReturns(std::string text)
{
    // The report's lines end in "\r\n", while wxTextCtrl works with "\n" alone: "X: 1\r\n" becomes
    // "X: 1\n".
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace

// ---------------------------------------------------------------- window

MeasureDialog::MeasureDialog(boost::shared_ptr<component::Project> const& project)
{
    // Counted before measureDistances pushes its editor, so closing the window pops back to
    // exactly this stack. Without a manager the count is 0.
    auto manager = editor::EditorManager::getInstance();
    m_pSession = boost::make_shared<MeasureSession>(this, manager ? manager->getNumberOfEditors() : 0);
    m_pSession->setViewSource(&currentView);
    addProjectPtrChangedObserver(
        [this](boost::shared_ptr<component::Project> const& p) { onProjectPtrChanged(p); }, &m_projectPtrChanged);
    // Called directly for the starting project. It already leads to showMeasurement, although the
    // controls do not exist until CreateWindow.
    onProjectPtrChanged(project);
}

MeasureDialog::~MeasureDialog()
{
    // The observer captures this dialog, so it must not outlive it.
    m_projectPtrChanged.disconnect();
    // Freed with its owner (the program closing): the editor outlives it.
    if (!m_bEnding)
        m_pSession->detachDisplay();
}

bool MeasureDialog::CreateWindow(wxWindow* owner)
{
    if (!wxDialog::Create(owner, wxID_ANY, "Measure", wxPoint(0, 0), wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                          "Measure"))
        return false;
    SetClientSize(ConvertDialogToPixels(wxSize(160, 133)));
    m_list = new wxListBox(this, listId, ConvertDialogToPixels(wxPoint(4, 4)), ConvertDialogToPixels(wxSize(152, 20)),
                           0, nullptr, wxLB_SINGLE | wxLB_SORT, wxDefaultValidator, "items");
    m_report = new wxTextCtrl(this, reportId, "", ConvertDialogToPixels(wxPoint(4, 30)),
                              ConvertDialogToPixels(wxSize(152, 100)), wxTE_MULTILINE | wxTE_READONLY,
                              wxDefaultValidator, "report");
    // The list only shows what was picked.
    m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { m_list->SetSelection(wxNOT_FOUND); });
    // The close box, Cancel and Esc all end the measuring.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Destroy();
        else
            event.Skip();
    });
    // The session wrote its texts before the controls existed, so they are filled in from its
    // stored copies now.
    showMeasurement(m_pSession->getLabels(), m_pSession->getReport());
    return true;
}

void MeasureDialog::onProjectPtrChanged(boost::shared_ptr<component::Project> const& project)
{
    // Once the window is ending, a new project must not connect the finished session again.
    if (!m_bEnding)
        m_pSession->setProject(project);
}

void MeasureDialog::showMeasurement(std::vector<std::string> const& labels, std::string const& report)
{
    // Calls made before CreateWindow has built the controls end here; the session keeps the texts.
    if (!m_list || !m_report)
        return;
    m_list->Clear();
    for (std::string const& label : labels)
        m_list->Append(wxString::FromUTF8(label));
    // ChangeValue replaces the text without sending a text event, unlike SetValue.
    m_report->ChangeValue(wxString::FromUTF8(withoutCarriageReturns(report)));
}

bool MeasureDialog::Destroy()
{
    // Ending can be asked for more than once, by the user and by the closing editor; only the
    // first call does the work. The flag also tells the destructor that the session has already
    // let go of this window.
    if (m_bEnding)
        return true;
    m_bEnding = true;
    m_projectPtrChanged.disconnect();
    // Runs while the window still exists, since it pops the measuring editor. wxDialog::Destroy
    // then leaves the deletion to idle time, which is why this may be called from the dialog's own
    // event handlers.
    m_pSession->windowClosed();
    return wxDialog::Destroy();
}

// ---------------------------------------------------------------- editor

MeasureEditor::MeasureEditor(boost::shared_ptr<MeasureSession> session)
    : editor::PointSelectionEditor(nullptr, nullptr), m_pSession(std::move(session))
{
    // The flag records whether a callback was really pushed. The pop takes no argument, so it must
    // match a push of this editor.
    if (CCorvaneUniversalClientView* view = getView()) {
        view->pushRenderSignal(boost::make_shared<MeasureRenderSignal>(m_pSession));
        m_bRenderSignal = true;
    }
}

MeasureEditor::~MeasureEditor()
{
    if (m_bRenderSignal)
        if (CCorvaneUniversalClientView* view = getView())
            view->popRenderSignal();
    // The session is still held here even if the dialog has already been deleted.
    m_pSession->removeOverlay();
}

void MeasureEditor::OnLButtonDown(unsigned flags, wxPoint point)
{
    // Runs first because it does the snapping; the id, point and type read next are its results.
    // An untaken click is passed on too, as it clears the picks.
    bool const taken = onLButtonDown(flags, point);
    m_pSession->click(taken, getSnapId(), getSnapPoint(), getSnapType());
    redraw();
}

void MeasureEditor::OnClose()
{
    // The session hears of it before the base class closes. If the window started the ending, this
    // only clears the selection and the drawing.
    m_pSession->editorClosed();
    editor::PointSelectionEditor::OnClose();
}

void measureDistances(boost::shared_ptr<component::Project> const& project)
{
    auto manager = editor::EditorManager::getInstance();
    if (!project || !manager)
        return;
    // Not held by a smart pointer: a wxWidgets window is deleted through Destroy or by its owner.
    auto* dialog = new MeasureDialog(project);
    dialog->CreateWindow(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    manager->pushEditor(boost::make_shared<MeasureEditor>(dialog->getSession()));
    // Shown after the editor brought the main window forward, in the view's
    // top left corner, off the middle where the model is. The toolkit
    // centres a dialog on its owner as it first maps it, so the move waits.
    dialog->Show();
    dialog->Raise();
    dialog->CallAfter([dialog] {
        // The view is looked up when the queued call runs, not when it is queued, as it may have
        // gone by then.
        if (CCorvaneUniversalClientView* view = editor::Editor::getView())
            dialog->Move(view->ClientToScreen(wxPoint(0, 0)));
    });
}

}  // namespace krxcore
