/*
 * Runs a playback bar for one operation's toolpath: controls and a timer change a playback state,
 * and the view is redrawn from it. openBackplotBar finds the target, builds the tool body and
 * creates the dialog; CreateBar lays out the controls, binds the events and ends in OnInitDialog,
 * which starts the timer and pushes a BackPlotEditor so that arrow keys step through the records.
 * Changes to the picture go through updateDisplay, which reads the controls, asks m_playback what
 * to show and marks the operation dirty. The dialog and its editor point at each other, so the
 * editor must be detached before the dialog goes away, and OnClose also undoes the backplot's
 * changes to the target.
 */
#include "Plugins/PathKit/BackplotBar.h"

#include "Client/BitmapControls.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/MessageSink.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Plugins/PathKit/RecordQueries.h"
#include "Plugins/PathKit/ToolBody.h"

#include <boost/make_shared.hpp>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <cstdlib>

namespace pathkit {

namespace {

// The texts of the cycle-time group; %s is the formatted time.
char const* const totalText = "Total:\t  %s";
char const* const rapidText = "Rapid:\t  %s";
char const* const feedText = "Feed:\t  %s";
char const* const integerMessage = "Please enter an integer.";

// The text must contain "%s": without it find() gives npos and replace() throws std::out_of_range.
// Only the first "%s" is replaced, and a percent sign in the formatted time does no harm because
// no printf-style formatting is involved.
std::string withTime(char const* text, double seconds)
{
    std::string s = text;
    return s.replace(s.find("%s"), 2, formatCycleTime(seconds));
}

}  // namespace

// Drawn at the button's size on the window's colour (smoothed edges would
// fringe against a transparent colour): a red disc, a bar and a left arrow,
// play and pause, a right arrow and a bar, two bars.
wxBitmap playbackButtonPicture(PlaybackPicture picture, wxSize size, wxColour const& background)
{
    wxBitmap bitmap(size.x, size.y, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    // The pictures are laid out on a 32 by 32 grid, scaled by the shorter side and centred on the
    // longer one. On a 64 by 64 button u is 2, so grid point (6, 7) lands on pixel (12, 14); on a
    // 48 by 32 button u is 1 and the centre (16, 16) lands on (24, 16).
    double const u = std::min(size.x, size.y) / 32.0;
    auto at = [u, size](double x, double y) {
        return wxPoint(int(size.x / 2.0 + (x - 16) * u), int(size.y / 2.0 + (y - 16) * u));
    };
    // Truncation to whole pixels can put both edges of a narrow bar on the same pixel. At 8 by 8,
    // grid x 20 and 23 both become 5, and the minimum of 1 keeps the bar visible.
    auto box = [&](double x0, double y0, double x1, double y1) {
        wxPoint const a = at(x0, y0), b = at(x1, y1);
        dc.DrawRectangle(a.x, a.y, std::max(b.x - a.x, 1), std::max(b.y - a.y, 1));
    };
    // The order of the arguments sets the direction: a tip left of the back points left, as in
    // arrow(10, 24), and arrow(22, 8) points right.
    auto arrow = [&](double tipX, double backX) {
        wxPoint points[3] = {at(tipX, 16), at(backX, 7), at(backX, 25)};
        dc.DrawPolygon(3, points);
    };
    // Dark grey is the default for the cases that set no colours. The play and pause picture
    // switches to green for its arrow and must switch back before its bars.
    dc.SetPen(wxPen(wxColour(40, 40, 40)));
    dc.SetBrush(wxBrush(wxColour(40, 40, 40)));
    switch (picture) {
    case stopPicture:
        dc.SetPen(wxPen(wxColour(120, 0, 0)));
        dc.SetBrush(wxBrush(wxColour(220, 30, 30)));
        dc.DrawCircle(at(16, 16), int(10 * u));
        break;
    case stepBackPicture:
        box(6, 7, 9, 25);
        arrow(10, 24);
        break;
    case playPausePicture:
        dc.SetBrush(wxBrush(wxColour(0, 140, 0)));
        dc.SetPen(wxPen(wxColour(0, 90, 0)));
        arrow(17, 5);
        dc.SetPen(wxPen(wxColour(40, 40, 40)));
        dc.SetBrush(wxBrush(wxColour(40, 40, 40)));
        box(20, 8, 23, 24);
        box(25, 8, 28, 24);
        break;
    case stepForwardPicture:
        arrow(22, 8);
        box(23, 7, 26, 25);
        break;
    case pausePicture:
        box(9, 7, 14, 25);
        box(18, 7, 23, 25);
        break;
    }
    // The bitmap must be released from the DC before it is used elsewhere; the drawing is complete
    // only then.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// m_playback is built from m_target, so m_target has to be declared before it in the class. The
// operation node needs at least one child, since front() on an empty list is undefined; a first
// child of another type gives a null toolpath.
BackplotOperationDialog::BackplotOperationDialog(boost::shared_ptr<component::Project> project, BackplotTarget target,
                                                 boost::shared_ptr<graphics::GNodeVec> tool)
    : m_pProject(std::move(project)),
      m_target(std::move(target)),
      m_playback(boost::dynamic_pointer_cast<graphics::GToolpath>(m_target.operationNode->m_children.front()),
                 std::move(tool)),
      m_timer(this)
{
}

// After OnClose m_pEditor is already empty, the cast gives null and the detach is skipped.
BackplotOperationDialog::~BackplotOperationDialog()
{
    m_timer.Stop();
    // Destroyed with the program's window, without a close: the editor
    // left on the stack must not reach this bar any more.
    if (BackPlotEditor* own = dynamic_cast<BackPlotEditor*>(m_pEditor.get()))
        own->detach();
}

// Second stage of construction: until it succeeds the control pointers are not usable. On false
// the caller still owns the dialog and has to delete it.
bool BackplotOperationDialog::CreateBar(wxWindow* owner)
{
    if (!wxDialog::Create(owner, wxID_ANY, "Backplot", wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "Backplot"))
        return false;
    // Positions and sizes are in dialog units, which follow the dialog's font, so the layout
    // scales with it.
    auto pos = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(size(502, 105));

    // The upper end is at least 1 so that the slider is not created with an empty range;
    // OnInitDialog sets the range from the record count.
    m_recordSlider = new wxSlider(this, recordSliderId, 0, 0, std::max(m_playback.recordCount(), 1), pos(3, 0),
                                  size(498, 22), wxSL_HORIZONTAL, wxDefaultValidator, "records");
    // The ids, the pictures and the tooltips below match by index, so a reordering has to change
    // all three. The buttons start at x 5, 37, 69 and 101.
    int const ids[4] = {stopId, stepBackId, playPauseId, stepForwardId};
    PlaybackPicture const pictures[4] = {stopPicture, stepBackPicture, playPausePicture, stepForwardPicture};
    for (int i = 0; i < 4; ++i) {
        wxSize const s = size(32, 32);
        m_buttons[i] = new mfcutil::CTransparentBitmapButton(this, ids[i], s);
        m_buttons[i]->SetPosition(pos(5 + 32 * i, 26));
        m_buttons[i]->setBitmap(mfcutil::CTransparentBitmapButton::Normal, playbackButtonPicture(pictures[i], s, GetBackgroundColour()));
    }
    m_buttons[0]->SetToolTip("Stop");
    m_buttons[1]->SetToolTip("Step back");
    m_buttons[2]->SetToolTip("Play / pause");
    m_buttons[3]->SetToolTip("Step forward");
    new wxStaticText(this, wxID_ANY, "Play Speed:", pos(144, 33), size(44, 12));
    m_speedSlider = new wxSlider(this, speedSliderId, m_playback.speed(), 1, 100, pos(186, 25), size(162, 20),
                                 wxSL_HORIZONTAL, wxDefaultValidator, "speed");
    m_showTool = new wxCheckBox(this, showToolId, " Show Tool", pos(351, 31), size(48, 12));
    new wxStaticBox(this, wxID_ANY, "Cycle Time", pos(406, 21), size(91, 57));
    // The three time labels hold placeholders until OnInitDialog computes the times.
    m_total = new wxStaticText(this, totalTimeId, "Total: %s", pos(410, 33), size(80, 15));
    m_feed = new wxStaticText(this, feedTimeId, "Feed: %s", pos(410, 49), size(80, 15));
    m_rapid = new wxStaticText(this, rapidTimeId, "Rapid: %s", pos(410, 65), size(80, 10));
    m_description = new wxStaticText(this, descriptionId, "Description", pos(8, 75), size(387, 18),
                                     wxST_NO_AUTORESIZE, "description");
    m_showNoMoreThan = new wxCheckBox(this, showNoMoreThanId, "Show no more than", pos(7, 61), size(75, 11));
    m_moveCount = new wxTextCtrl(this, moveCountId, std::to_string(m_maxMoves), pos(83, 60), size(50, 12), 0,
                                 wxTextValidator(wxFILTER_DIGITS), "moves");
    new wxStaticText(this, wxID_ANY, "moves", pos(138, 62), size(44, 12));

    // Button and checkbox events travel up from the child to the dialog, so they are bound here
    // and told apart by id.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStop(); }, stopId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStepBack(); }, stepBackId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStepForward(); }, stepForwardId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPlayPause(); }, playPauseId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnShowTool(); }, showToolId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnShowNoMoreThan(); }, showNoMoreThanId);
    // Focus events do not travel up to the parent, so this one is bound on the box itself. Skip()
    // lets the native control finish its own focus handling.
    m_moveCount->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        OnMoveCountKillFocus();
        event.Skip();
    });
    // Both sliders arrive here; OnHScroll tells them apart by id.
    Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) { OnHScroll(event.GetId()); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    // The record slider widens with the window; it and the description
    // move down as the window grows taller.
    m_clientRect = GetClientSize();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        wxSize const client = GetClientSize();
        // Minimised or empty sizes are ignored and leave m_clientRect as it was, so the next real
        // size is compared with the last real one. A client area going from 1000 to 1100 wide
        // gives dx 100 and widens the slider by 100.
        if (m_recordSlider && m_description && !IsIconized() && client.x > 0 && client.y > 0) {
            int const dx = client.x - m_clientRect.x, dy = client.y - m_clientRect.y;
            wxRect slider = m_recordSlider->GetRect();
            m_recordSlider->SetSize(slider.x, slider.y + dy, std::max(slider.width + dx, 20), slider.height);
            m_description->Move(m_description->GetPosition() + wxPoint(0, dy));
            m_clientRect = client;
        }
        event.Skip();
    });
    OnInitDialog();
    return true;
}

// Needs every control to exist, so CreateBar calls it last. The playback is opened before the
// timer starts and before the first updateDisplay.
void BackplotOperationDialog::OnInitDialog()
{
    m_recordSlider->SetRange(0, m_playback.recordCount());
    m_recordSlider->SetValue(0);
    m_playback.open();
    restartTimer();
    m_showTool->SetValue(true);

    boost::shared_ptr<component::Component> operation = m_pProject->getComponent(m_target.operationId);
    CycleTimeRates const rates = backplotCycleTimeRates(operation->getParams());
    Toolpath const& records = *m_playback.records();
    CycleTimes const t = computeCycleTimes(records, rates.feedRate, rates.highFeedRate, rates.rapid);
    // High-feed time is counted as feed: with 60 s feed, 10 s high feed and 20 s rapid, the labels
    // show 90 s total, 70 s feed and 20 s rapid.
    m_total->SetLabel(wxString::FromUTF8(withTime(totalText, t.feedTime + t.highFeedTime + t.rapidTime)));
    m_rapid->SetLabel(wxString::FromUTF8(withTime(rapidText, t.rapidTime)));
    m_feed->SetLabel(wxString::FromUTF8(withTime(feedText, t.feedTime + t.highFeedTime)));

    m_moveCount->Enable(m_showNoMoreThan->GetValue());
    updateDisplay();

    // Without an editor manager m_pEditor stays null, and the bar works without the arrow keys.
    if (boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance()) {
        m_pEditor = boost::make_shared<BackPlotEditor>(this);
        manager->pushEditor(m_pEditor);
    }
}

BackplotControls BackplotOperationDialog::readControls(bool sayWhyRefused)
{
    BackplotControls controls;
    controls.limitMoves = m_showNoMoreThan->GetValue();
    controls.showTool = m_showTool->GetValue();
    // The accepted count is also kept in m_maxMoves, which is what a later unreadable entry falls
    // back to.
    controls.maxMoves = m_maxMoves = readMoveCount(*m_moveCount, m_maxMoves, sayWhyRefused);
    return controls;
}

// Returns the box's number, or the last good one when the text is empty, has trailing characters
// or is out of range: "250" gives 250, while "", "12a" and "2000000000" give last.
int readMoveCount(wxTextCtrl& box, int last, bool sayWhyRefused)
{
    char* rest = nullptr;
    std::string const text = box.GetValue().ToStdString();
    long const value = std::strtol(text.c_str(), &rest, 10);
    // The empty text needs its own test, because strtol returns 0 for it and leaves rest at the
    // terminator, which would pass as a valid 0. The upper limit keeps the cast to int in range
    // and also refuses the clamped value strtol returns on overflow.
    if (!text.empty() && *rest == '\0' && value >= 0 && value <= 1000000000)
        return int(value);
    // Said once, as the user leaves the box: the play timer reads the
    // controls many times a second.
    if (sayWhyRefused) {
        getMessageSink().showMessage(MessageSink::Warning, applicationCaption, integerMessage);
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        box.ChangeValue(std::to_string(last));
    }
    return last;
}

// The period is read from the playback only here, so a new speed has no effect on the running
// timer until this is called.
void BackplotOperationDialog::restartTimer()
{
    m_timer.Stop();
    m_timer.Start(m_playback.timerPeriod());
}

// The quiet form, for the timer and the buttons: a bad move count is replaced by the last good one
// without a message.
void BackplotOperationDialog::updateDisplay() { updateDisplay(false); }

void BackplotOperationDialog::updateDisplay(bool sayWhyRefused)
{
    // Covers calls before the controls exist and events that still arrive while the bar is
    // closing, when the target is being restored.
    if (!m_recordSlider || m_closing)
        return;
    BackplotDisplay const shown = m_playback.updateDisplay(readControls(sayWhyRefused));
    m_recordSlider->SetValue(shown.sliderPosition);
    wxString const description = wxString::FromUTF8(shown.description);
    if (description != m_description->GetLabel())
        m_description->SetLabel(description);
    else if (!description.empty())
        m_description->Refresh();
    // The operation is marked dirty before the view is invalidated, so the repaint that follows
    // already sees the mark.
    if (m_target.drawer)
        m_target.drawer->setComponentsDirty({}, {}, {m_target.operationId});
    if (CCorvaneUniversalClientView* view = editor::Editor::getView())
        view->invalidate();
}

void BackplotOperationDialog::OnStop()
{
    m_playback.stop();
    updateDisplay();
}

void BackplotOperationDialog::OnStepBack()
{
    m_playback.stepBack();
    updateDisplay();
}

void BackplotOperationDialog::OnStepForward()
{
    m_playback.stepForward();
    updateDisplay();
}

// Nothing is redrawn here: the timer keeps running whether or not playback is on, and OnTimer
// redraws when tick() returns true.
void BackplotOperationDialog::OnPlayPause() { m_playback.playPause(); }

void BackplotOperationDialog::OnTimer()
{
    if (m_playback.tick())
        updateDisplay();
}

// Moving the record slider changes the playback position first; updateDisplay then writes the
// resulting position back to the slider. A new speed needs only the timer restarted, not a redraw.
void BackplotOperationDialog::OnHScroll(int id)
{
    if (id == recordSliderId) {
        m_playback.sliderMoved(m_recordSlider->GetValue());
        updateDisplay();
    } else if (id == speedSliderId) {
        m_playback.setSpeed(m_speedSlider->GetValue());
        restartTimer();
    }
}

void BackplotOperationDialog::OnShowTool() { updateDisplay(); }

void BackplotOperationDialog::OnShowNoMoreThan()
{
    m_moveCount->Enable(m_showNoMoreThan->GetValue());
    m_playback.moveLimitClicked();
    updateDisplay();
}

// The one caller that asks for the warning. If the box loses focus because the bar is closing, the
// m_closing test in updateDisplay returns before the box is read.
void BackplotOperationDialog::OnMoveCountKillFocus() { updateDisplay(true); }

void BackplotOperationDialog::OnClose()
{
    if (m_closing)
        return;
    // Set before anything is taken down, so that a second close event or a late updateDisplay
    // returns at once.
    m_closing = true;
    m_timer.Stop();
    // Only this bar's own editor comes off the stack: with another bar
    // opened since, its editor is on top and stays; this one is made inert.
    if (boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance()) {
        if (m_pEditor && manager->getActiveEditor() == m_pEditor)
            manager->popEditor();
    }
    if (BackPlotEditor* own = dynamic_cast<BackPlotEditor*>(m_pEditor.get()))
        own->detach();
    m_pEditor.reset();
    restoreAfterBackplot(m_pProject, m_target);
    if (CCorvaneUniversalClientView* view = editor::Editor::getView())
        view->invalidate();
    // For a top-level window Destroy() defers the deletion until pending events are handled, so
    // this handler still returns into a live object.
    Destroy();
}

// The dialog pointer is not owned, and it is what the handlers below test to see whether the bar
// is still there.
BackPlotEditor::BackPlotEditor(BackplotOperationDialog* dialog) : m_pDialog(dialog)
{
    m_editorState.m_bPreHighlight = false;
    m_editorState.m_bRubberBand = false;
}

BackPlotEditor::~BackPlotEditor() = default;

void BackPlotEditor::OnLButtonDown(unsigned, wxPoint) {}

// Cleans up an editor left on the stack under another bar's: once it becomes active again with its
// dialog gone, it arranges its own removal. With a live dialog, or when it is not the active
// editor, it does nothing.
void BackPlotEditor::OnSetActive(bool)
{
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    if (m_pDialog || !wxTheApp || !manager || manager->getActiveEditor().get() != this)
        return;
    // Not from inside the manager's own activation.
    boost::weak_ptr<editor::Editor> self = manager->getActiveEditor();
    // The call runs later from the event loop, so everything is looked up again: the weak pointer
    // does not keep the editor alive, and the pop happens only if this editor is still the active
    // one. Otherwise popEditor would remove somebody else's.
    wxTheApp->CallAfter([self] {
        boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
        boost::shared_ptr<editor::Editor> editor = self.lock();
        if (manager && editor && manager->getActiveEditor() == editor)
            manager->popEditor();
    });
}

// Left and down step back, up and right step forward; other keys are ignored, and so are all keys
// once the dialog is gone.
void BackPlotEditor::OnKeyDown(unsigned key, unsigned, unsigned)
{
    if (!m_pDialog)
        return;
    if (key == WXK_LEFT || key == WXK_DOWN)
        m_pDialog->OnStepBack();
    else if (key == WXK_UP || key == WXK_RIGHT)
        m_pDialog->OnStepForward();
}

// Returns null when there is no target or the window cannot be created. The returned pointer is
// for use only: the dialog destroys itself in OnClose, so the caller must not delete it.
BackplotOperationDialog* openBackplotBar(boost::shared_ptr<component::Project> const& project)
{
    BackplotTarget target;
    if (!findBackplotTarget(project, &target))
        return nullptr;
    boost::shared_ptr<component::OperationComponent> operation =
        boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(target.operationId));
    boost::shared_ptr<graphics::GNodeVec> tool = buildToolBody(*operation, target.viewerId);
    auto* dialog = new BackplotOperationDialog(project, target, tool);
    // The window was never created, so no close event will come: the dialog is deleted directly,
    // and the restore that OnClose would have done is done here.
    if (!dialog->CreateBar(wxTheApp ? wxTheApp->GetTopWindow() : nullptr)) {
        delete dialog;
        restoreAfterBackplot(project, target);
        return nullptr;
    }
    dialog->Show();
    dialog->SetFocus();
    return dialog;
}

}  // namespace pathkit
