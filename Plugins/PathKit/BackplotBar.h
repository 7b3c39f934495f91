// The "Backplot" bar: a modeless window over the program that plays one
// operation's toolpath back in the view. Its controls map to the
// toolkit-free BackplotPlayback; the view draws the partial toolpath and
// the tool body from the operation's scene nodes.
#pragma once

#include "Client/Editor.h"
#include "Plugins/PathKit/BackplotPlayback.h"

#include <boost/shared_ptr.hpp>

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/timer.h>

class wxCheckBox;
class wxScrollEvent;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace mfcutil {
class CTransparentBitmapButton;
}

namespace pathkit {

// The pictures of the playback bars' buttons.
enum PlaybackPicture { stopPicture, stepBackPicture, playPausePicture, stepForwardPicture, pausePicture };
wxBitmap playbackButtonPicture(PlaybackPicture picture, wxSize size, wxColour const& background);
// The "moves" box of the move limit: its number, or `last` for a text that
// is no number (said, and the box put back, when asked).
int readMoveCount(wxTextCtrl& box, int last, bool sayWhyRefused);

class BackplotOperationDialog : public wxDialog {
public:
    // Control ids of the window.
    enum {
        recordSliderId = 5008,
        speedSliderId = 5009,
        descriptionId = 5011,
        stopId = 5015,
        stepBackId = 5016,
        stepForwardId = 5018,
        playPauseId = 5019,
        showToolId = 5023,
        totalTimeId = 5024,
        feedTimeId = 5025,
        rapidTimeId = 5026,
        moveCountId = 5035,
        showNoMoreThanId = 5036,
    };

    BackplotOperationDialog(boost::shared_ptr<component::Project> project, BackplotTarget target,
                            boost::shared_ptr<graphics::GNodeVec> tool);
    ~BackplotOperationDialog() override;
    // Creates the window over owner (the program's window) and initialises
    // it; false when the window could not be made.
    bool CreateBar(wxWindow* owner);

    void OnStop();
    void OnStepBack();
    void OnStepForward();
    void OnPlayPause();
    void OnShowTool();
    void OnShowNoMoreThan();
    void OnMoveCountKillFocus();
    void OnTimer();
    void OnHScroll(int id);
    void OnClose();
    void updateDisplay();

    BackplotPlayback& getPlayback() { return m_playback; }
    BackplotTarget const& getTarget() const { return m_target; }
    int getTimerInterval() const { return m_timer.GetInterval(); }

private:
    void OnInitDialog();
    // Reads the controls; a move count that is no number keeps M (and is
    // said when asked).
    BackplotControls readControls(bool sayWhyRefused);
    void updateDisplay(bool sayWhyRefused);
    void restartTimer();

    // The client size as of the last layout.
    wxSize m_clientRect;
    boost::shared_ptr<component::Project> m_pProject;
    BackplotTarget m_target;
    BackplotPlayback m_playback;
    boost::shared_ptr<editor::Editor> m_pEditor;
    wxTimer m_timer;
    int m_maxMoves = 200;
    bool m_closing = false;

    wxSlider* m_recordSlider = nullptr;
    wxSlider* m_speedSlider = nullptr;
    wxCheckBox* m_showTool = nullptr;
    wxCheckBox* m_showNoMoreThan = nullptr;
    wxTextCtrl* m_moveCount = nullptr;
    wxStaticText* m_description = nullptr;
    wxStaticText* m_total = nullptr;
    wxStaticText* m_feed = nullptr;
    wxStaticText* m_rapid = nullptr;
    mfcutil::CTransparentBitmapButton* m_buttons[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The arrow keys in the view step the bar (left and down back, up and right
// forward); clicks in the view select nothing while it is on top.
class BackPlotEditor : public editor::Editor {
public:
    explicit BackPlotEditor(BackplotOperationDialog* dialog);
    ~BackPlotEditor() override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    // Its bar is gone while another editor was on top: keys do nothing any
    // more, and it leaves the stack once it is on top again.
    void detach() { m_pDialog = nullptr; }
    void OnSetActive(bool reactivated) override;

private:
    BackplotOperationDialog* m_pDialog;
};

// The command: opens a bar on the operation findBackplotTarget chooses;
// nothing without one. Returns the bar (owned by its window) or null.
BackplotOperationDialog* openBackplotBar(boost::shared_ptr<component::Project> const& project);

}  // namespace pathkit
