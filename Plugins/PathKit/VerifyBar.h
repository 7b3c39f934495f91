// The "Verify" bar: a modeless window like the backplot bar whose play
// button cuts the stock cache of the operations plug-in record by record,
// one listed operation after another. Its controls map to the toolkit-free
// VerifyPlayback; the view draws the stock grid, the tool body and the
// toolpath cut so far from the scene nodes of the request.
#pragma once

#include "Plugins/PathKit/VerifyPlayback.h"

#include <boost/shared_ptr.hpp>

#include <wx/dialog.h>
#include <wx/timer.h>

class wxCheckBox;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace mfcutil {
class CTransparentBitmapButton;
}

namespace pathkit {

class VerifyOperationDialog : public wxDialog {
public:
    enum {
        recordSliderId = 5008,
        speedSliderId = 5009,
        descriptionId = 5011,
        stopId = 5015,
        pauseId = 5016,
        stepForwardId = 5018,
        playPauseId = 5019,
        moveCountId = 5035,
        showNoMoreThanId = 5036,
        stopOnCollisionId = 5037,
        stopAtEndOfOperationsId = 5038,
    };

    VerifyOperationDialog(boost::shared_ptr<component::Project> project, std::vector<component::ComponentId> ids,
                          StockVerifyCalls calls = operationsPluginCalls());
    ~VerifyOperationDialog() override;
    // Creates the window (without parent) and initialises it; false when
    // the window could not be made.
    bool CreateBar();

    void OnStop();
    void OnPause();
    void OnStepForward();
    void OnPlayPause();
    void OnStopOnCollision();
    void OnShowNoMoreThan();
    void OnMoveCountKillFocus();
    void OnTimer();
    void OnHScroll(int id);
    void OnClose();
    void updateDisplay();

    VerifyPlayback& getPlayback() { return m_playback; }
    int getTimerInterval() const { return m_timer.GetInterval(); }
    wxString getDescription() const;
    int getSliderPosition() const;

private:
    void OnInitDialog();
    // Reads the controls; a move count that is no number keeps M (and is
    // said when asked).
    VerifyControls readControls(bool sayWhyRefused);
    void updateDisplay(bool sayWhyRefused);
    void show(VerifyDisplay const& shown);
    void restartTimer();

    boost::shared_ptr<component::Project> m_pProject;
    VerifyPlayback m_playback;
    wxTimer m_timer;
    int m_maxMoves = 200;
    bool m_closing = false;

    wxSlider* m_recordSlider = nullptr;
    wxSlider* m_speedSlider = nullptr;
    wxCheckBox* m_showNoMoreThan = nullptr;
    wxCheckBox* m_stopOnCollision = nullptr;
    wxCheckBox* m_stopAtEnd = nullptr;
    wxTextCtrl* m_moveCount = nullptr;
    wxStaticText* m_description = nullptr;
    mfcutil::CTransparentBitmapButton* m_buttons[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The command: the operations collectVerifyOperations gives, refused with
// a message when verifyRefusal says why; else a bar on them. Returns the
// bar (owned by its window) or null.
VerifyOperationDialog* openVerifyBar(boost::shared_ptr<component::Project> const& project);

}  // namespace pathkit
