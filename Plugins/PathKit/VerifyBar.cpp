/*
 * Connects the window's controls, a timer and the scene view to a VerifyPlayback, which holds the
 * state of the cut. Construction makes no window: CreateBar builds the controls, binds the events
 * and runs OnInitDialog, which opens the playback and starts the timer. From then on, handlers
 * read the controls into a VerifyControls, pass it to the playback and hand the VerifyDisplay that
 * comes back to show, which updates slider and text and invalidates the view. OnClose ends this by
 * undoing the playback's changes to the scene before the window goes.
 */
#include "Plugins/PathKit/VerifyBar.h"

#include "Client/BitmapControls.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MessageSink.h"
#include "Plugins/PathKit/BackplotBar.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>


namespace pathkit {

// The project is copied into both members, not moved, because the second initialiser still needs
// it.
VerifyOperationDialog::VerifyOperationDialog(boost::shared_ptr<component::Project> project,
                                             std::vector<component::ComponentId> ids, StockVerifyCalls calls)
    : m_pProject(project), m_playback(project, std::move(ids), std::move(calls)), m_timer(this)
{
}

// Covers a bar that is destroyed without passing through OnClose, so that no timer event reaches a
// dead dialog.
VerifyOperationDialog::~VerifyOperationDialog()
{
    m_timer.Stop();
}

bool VerifyOperationDialog::CreateBar()
{
    if (!wxDialog::Create(nullptr, wxID_ANY, "Verify", wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "Verify"))
        return false;
    // Layout is given in dialog units, which scale with the dialog's font; the conversion
    // therefore has to come after Create.
    auto pos = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(size(502, 105));

    m_recordSlider = new wxSlider(this, recordSliderId, 0, 0, 1, pos(3, 0), size(498, 22), wxSL_HORIZONTAL,
                                  wxDefaultValidator, "records");
    // It only shows how far the cut is.
    m_recordSlider->Disable();
    // The three tables run in parallel: entry i gives the id, picture and tip of one button.
    // Button 2, play / pause, lands at x = 5 + 32 * 2 = 69.
    int const ids[4] = {stopId, pauseId, playPauseId, stepForwardId};
    PlaybackPicture const pictures[4] = {stopPicture, pausePicture, playPausePicture, stepForwardPicture};
    char const* const tips[4] = {"Stop", "Pause", "Play / pause", "Step forward"};
    for (int i = 0; i < 4; ++i) {
        wxSize const s = size(32, 32);
        m_buttons[i] = new mfcutil::CTransparentBitmapButton(this, ids[i], s);
        m_buttons[i]->SetPosition(pos(5 + 32 * i, 26));
        m_buttons[i]->setBitmap(mfcutil::CTransparentBitmapButton::Normal,
                                playbackButtonPicture(pictures[i], s, GetBackgroundColour()));
        m_buttons[i]->SetToolTip(tips[i]);
    }
    new wxStaticText(this, wxID_ANY, "Play Speed:", pos(144, 33), size(44, 12));
    m_speedSlider = new wxSlider(this, speedSliderId, m_playback.speed(), 1, 100, pos(186, 25), size(162, 20),
                                 wxSL_HORIZONTAL, wxDefaultValidator, "speed");
    m_stopOnCollision = new wxCheckBox(this, stopOnCollisionId, " Stop on collision", pos(383, 22), size(69, 12));
    m_stopAtEnd = new wxCheckBox(this, stopAtEndOfOperationsId, " Stop at end of operations", pos(383, 39),
                                 size(112, 12));
    m_description = new wxStaticText(this, descriptionId, "Description", pos(8, 75), size(387, 18),
                                     wxST_NO_AUTORESIZE, "description");
    m_showNoMoreThan = new wxCheckBox(this, showNoMoreThanId, "Show no more than", pos(7, 61), size(75, 11));
    m_moveCount = new wxTextCtrl(this, moveCountId, std::to_string(m_maxMoves), pos(83, 60), size(50, 12), 0,
                                 wxTextValidator(wxFILTER_DIGITS), "moves");
    new wxStaticText(this, wxID_ANY, "moves", pos(138, 62), size(44, 12));

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStop(); }, stopId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPause(); }, pauseId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStepForward(); }, stepForwardId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPlayPause(); }, playPauseId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnStopOnCollision(); }, stopOnCollisionId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnShowNoMoreThan(); }, showNoMoreThanId);
    // Focus events do not propagate to the parent window, so this one is bound on the text control
    // itself. Skip lets the control do its own focus handling too.
    m_moveCount->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        OnMoveCountKillFocus();
        event.Skip();
    });
    // Bound without an id, so OnHScroll tells the sliders apart by the id it is passed.
    Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) { OnHScroll(event.GetId()); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    OnInitDialog();
    return true;
}

void VerifyOperationDialog::OnInitDialog()
{
    // The boxes take their state from the request first; the updateDisplay below copies them back
    // into it and would otherwise overwrite the request's flags with unchecked boxes.
    m_stopOnCollision->SetValue(m_playback.data()->m_stopOnCollision != 0);
    m_stopAtEnd->SetValue(m_playback.data()->m_stopAtOperationEnd != 0);
    m_playback.open();
    // The record count is known only after open has found the toolpath nodes. The lower bound of 1
    // keeps the slider's range from being empty when there are no records.
    m_recordSlider->SetRange(0, std::max(m_playback.totalRecordCount(), 1));
    m_recordSlider->SetValue(0);
    m_moveCount->Enable(m_showNoMoreThan->GetValue());
    restartTimer();
    updateDisplay();
}

VerifyControls VerifyOperationDialog::readControls(bool sayWhyRefused)
{
    VerifyControls controls;
    controls.limitMoves = m_showNoMoreThan->GetValue();
    controls.stopOnCollision = m_stopOnCollision->GetValue();
    controls.stopAtEndOfOperations = m_stopAtEnd->GetValue();
    // The accepted count is stored as well as returned, so the next unreadable entry falls back to
    // the last good one and not to the initial 200.
    controls.maxMoves = m_maxMoves = readMoveCount(*m_moveCount, m_maxMoves, sayWhyRefused);
    return controls;
}

void VerifyOperationDialog::restartTimer()
{
    m_timer.Stop();
    // The period is asked for again at each start, so a changed speed takes effect through this
    // call.
    m_timer.Start(m_playback.timerPeriod());
}

void VerifyOperationDialog::updateDisplay() { updateDisplay(false); }

void VerifyOperationDialog::updateDisplay(bool sayWhyRefused)
{
    // The slider is null until CreateBar has made it, and once closing has begun the playback has
    // given up its scene nodes.
    if (!m_recordSlider || m_closing)
        return;
    show(m_playback.updateDisplay(readControls(sayWhyRefused)));
}

void VerifyOperationDialog::show(VerifyDisplay const& shown)
{
    m_recordSlider->SetRange(0, std::max(shown.sliderRange, 1));
    m_recordSlider->SetValue(shown.sliderPosition);
    wxString const description = wxString::FromUTF8(shown.description);
    // The label is set only when the text differs; otherwise an unchanged text is just repainted.
    if (description != m_description->GetLabel())
        m_description->SetLabel(description);
    else if (!description.empty())
        m_description->Refresh();
    if (CCorvaneUniversalClientView* view = editor::Editor::getView())
        view->invalidate();
}

wxString VerifyOperationDialog::getDescription() const { return m_description->GetLabel(); }
int VerifyOperationDialog::getSliderPosition() const { return m_recordSlider->GetValue(); }

void VerifyOperationDialog::OnStop()
{
    m_playback.stop();
    updateDisplay();
}

void VerifyOperationDialog::OnPause() { m_playback.pause(); }

void VerifyOperationDialog::OnStepForward()
{
    if (m_closing)
        return;
    VerifyDisplay shown;
    // The message about a bad move count is left to the loss of focus; stepping and timer ticks
    // pass false and stay quiet.
    m_playback.stepForward(readControls(false), &shown);
    show(shown);
}

void VerifyOperationDialog::OnPlayPause() { m_playback.playPause(); }

void VerifyOperationDialog::OnTimer()
{
    if (m_closing)
        return;
    VerifyDisplay shown;
    // The timer runs on while playback is paused; tick then returns false and the display is left
    // alone.
    if (m_playback.tick(readControls(false), &shown))
        show(shown);
}

void VerifyOperationDialog::OnHScroll(int id)
{
    if (id == speedSliderId) {
        m_playback.setSpeed(m_speedSlider->GetValue());
        restartTimer();
    }
}

void VerifyOperationDialog::OnStopOnCollision() { m_playback.setStopFlags(readControls(false)); }

void VerifyOperationDialog::OnShowNoMoreThan()
{
    // The order matters: moveLimitClicked relies on the playback still holding the controls from
    // before the click, and updateDisplay replaces them.
    m_moveCount->Enable(m_showNoMoreThan->GetValue());
    m_playback.moveLimitClicked();
    updateDisplay();
}

void VerifyOperationDialog::OnMoveCountKillFocus() { updateDisplay(true); }

void VerifyOperationDialog::OnClose()
{
    if (m_closing)
        return;
    // Set before anything is torn down, so a handler that runs late returns early and a second
    // close event does not repeat the work. The playback removes its nodes before the view is
    // invalidated, so the repaint shows the scene without them.
    m_closing = true;
    m_timer.Stop();
    m_playback.close();
    if (CCorvaneUniversalClientView* view = editor::Editor::getView())
        view->invalidate();
    Destroy();
}

VerifyOperationDialog* openVerifyBar(boost::shared_ptr<component::Project> const& project)
{
    std::vector<component::ComponentId> ids = collectVerifyOperations(project);
    if (ids.empty())
        return nullptr;
    std::string const why = verifyRefusal(project, ids);
    if (!why.empty()) {
        getMessageSink().showMessage(MessageSink::Information, applicationCaption, why);
        return nullptr;
    }
    auto* dialog = new VerifyOperationDialog(project, ids);
    if (!dialog->CreateBar()) {
        // No window exists yet, so the object is deleted directly. After CreateBar succeeds the
        // dialog belongs to its window, and OnClose ends it through Destroy.
        delete dialog;
        return nullptr;
    }
    dialog->Show();
    dialog->SetFocus();
    return dialog;
}

}  // namespace pathkit
