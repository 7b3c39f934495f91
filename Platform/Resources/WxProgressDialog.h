// The modal wx progress dialog of an engine job: the job's texts, a gauge
// and Cancel; with stages (5-axis jobs), a caption, gauge and value per
// stage above the overall gauge. A timer polls the page; the dialog closes
// by itself once the job has ended.
#pragma once

#include "Platform/Resources/ProgressPage.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>
#include <vector>

class wxButton;
class wxFlexGridSizer;
class wxGauge;
class wxStaticText;

namespace CorvaneResources {

class WxProgressDialog : public wxDialog {
public:
    // The page is a MultiProgressPage when multiStage is set; it outlives
    // the dialog.
    WxProgressDialog(wxWindow* parent, ProgressPage& page, bool multiStage);
    ~WxProgressDialog() override;

    // Shows the dialog modally until the job ends; a job that has already
    // ended shows nothing. Returns the page's result.
    std::int64_t run();

    wxButton* cancelButton() const { return m_pCancel; }
    wxGauge* gauge() const { return m_pGauge; }
    std::size_t stageRowCount() const { return m_rows.size(); }

    static constexpr int pollMilliseconds = 100;

private:
    struct Row {
        wxStaticText* pCaption;
        wxGauge* pGauge;
        wxStaticText* pValue;
    };

    void refresh();
    void refreshStages();
    void finishIfEnded();
    void onTimer(wxTimerEvent& event);
    void onCancel(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);

    ProgressPage& m_page;
    MultiProgressPage* m_pMulti;
    wxTimer m_timer;
    wxStaticText* m_pText = nullptr;
    wxGauge* m_pGauge = nullptr;
    wxStaticText* m_pPercent = nullptr;
    wxButton* m_pCancel = nullptr;
    wxFlexGridSizer* m_pStageSizer = nullptr;
    std::vector<Row> m_rows;
};

}  // namespace CorvaneResources
