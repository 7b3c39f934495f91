/*
 * Shows the state of a job through its page and ends the modal loop when the page says the job has
 * ended. Timer ticks, the Cancel button and the close box share one path: update the page, redraw
 * from it, then call finishIfEnded. The caller's result is read from the page after the loop, not
 * from the modal return code.
 */
#include "Platform/Resources/WxProgressDialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace CorvaneResources {

namespace {

wxString fromUtf8(std::string const& text) { return wxString::FromUTF8(text.c_str()); }

// Skips unchanged texts, so a tick every 100 ms does not redraw labels for nothing.
void setLabel(wxStaticText* p, std::string const& text)
{
    wxString label = fromUtf8(text);
    if (p->GetLabel() != label)
        p->SetLabel(label);
}

}  // namespace

WxProgressDialog::WxProgressDialog(wxWindow* parent, ProgressPage& page, bool multiStage)
    : wxDialog(parent, wxID_ANY, "Corvane Quarix", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX),
      m_page(page),
      m_pMulti(multiStage ? dynamic_cast<MultiProgressPage*>(&page) : nullptr),
      m_timer(this)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    if (m_pMulti) {
        m_pStageSizer = new wxFlexGridSizer(3, wxSize(10, 6));
        m_pStageSizer->AddGrowableCol(1);
        top->Add(m_pStageSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    } else {
        m_pText = new wxStaticText(this, wxID_ANY, wxEmptyString);
        top->Add(m_pText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    }
    wxBoxSizer* overall = new wxBoxSizer(wxHORIZONTAL);
    m_pGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(320, -1));
    m_pPercent = new wxStaticText(this, wxID_ANY, "100%");
    overall->Add(m_pGauge, 1, wxALIGN_CENTER_VERTICAL);
    overall->Add(m_pPercent, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    top->Add(overall, 0, wxEXPAND | wxALL, 12);
    m_pCancel = new wxButton(this, wxID_CANCEL, "&Cancel");
    top->Add(m_pCancel, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);

    Bind(wxEVT_TIMER, &WxProgressDialog::onTimer, this);
    m_pCancel->Bind(wxEVT_BUTTON, &WxProgressDialog::onCancel, this);
    Bind(wxEVT_CLOSE_WINDOW, &WxProgressDialog::onClose, this);
    refresh();
    top->SetSizeHints(this);
    CentreOnParent();
}

// No tick may reach a dialog that is being destroyed.
WxProgressDialog::~WxProgressDialog() { m_timer.Stop(); }

std::int64_t WxProgressDialog::run()
{
    if (m_page.poll()) {
        refresh();
        // ShowModal blocks in its own event loop, which delivers the ticks, so the timer has to be
        // started first.
        m_timer.Start(pollMilliseconds);
        ShowModal();
        m_timer.Stop();
    }
    return m_page.result();
}

void WxProgressDialog::refresh()
{
    if (m_pText) {
        setLabel(m_pText, m_page.text());
    } else if (m_pMulti) {
        refreshStages();
    }
    m_pGauge->SetValue(m_page.percent());
    setLabel(m_pPercent, m_page.percentText());
    m_pCancel->Enable(m_page.cancelEnabled());
    // The texts may have grown: the dialog grows with them, never shrinks.
    wxSize best = GetSizer()->ComputeFittingWindowSize(this);
    // Width and height grow separately: at 400 x 150 with a best size of 380 x 180, the dialog
    // becomes 400 x 180.
    wxSize now = GetSize();
    if (best.x > now.x || best.y > now.y)
        SetSize(wxSize(std::max(best.x, now.x), std::max(best.y, now.y)));
}

// Rows match stages by position, not by caption. When a stage in the middle goes, the last row is
// destroyed and the rows before it are relabelled.
void WxProgressDialog::refreshStages()
{
    std::vector<StageRow> const& stages = m_pMulti->stages();
    while (m_rows.size() < stages.size()) {
        Row row;
        row.pCaption = new wxStaticText(this, wxID_ANY, wxEmptyString);
        row.pGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(200, -1));
        row.pValue = new wxStaticText(this, wxID_ANY, wxEmptyString);
        m_pStageSizer->Add(row.pCaption, 0, wxALIGN_CENTER_VERTICAL);
        m_pStageSizer->Add(row.pGauge, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        m_pStageSizer->Add(row.pValue, 0, wxALIGN_CENTER_VERTICAL);
        m_rows.push_back(row);
    }
    while (m_rows.size() > stages.size()) {
        Row row = m_rows.back();
        // The row leaves m_rows before its windows are destroyed, so no stale pointers stay
        // behind. Destroying a window also takes it out of its sizer.
        m_rows.pop_back();
        for (wxWindow* p : {static_cast<wxWindow*>(row.pCaption), static_cast<wxWindow*>(row.pGauge),
                            static_cast<wxWindow*>(row.pValue)})
            p->Destroy();
    }
    for (std::size_t i = 0; i < stages.size(); ++i) {
        setLabel(m_rows[i].pCaption, stages[i].caption);
        setLabel(m_rows[i].pValue, stages[i].value);
        // A negative percentage means the stage has only a text. Visibility is set on each pass
        // because the row may have served another stage before.
        m_rows[i].pGauge->Show(stages[i].percent >= 0);
        if (stages[i].percent >= 0)
            m_rows[i].pGauge->SetValue(stages[i].percent);
    }
    Layout();
}

void WxProgressDialog::finishIfEnded()
{
    if (!m_page.ended())
        return;
    m_timer.Stop();
    // EndModal is valid only while the modal loop runs, and the constructor and run() can use the
    // page outside it. run() ignores this code, so narrowing it to int does not affect the
    // returned result.
    if (IsModal())
        EndModal(static_cast<int>(m_page.result()));
}

void WxProgressDialog::onTimer(wxTimerEvent&)
{
    m_page.poll();
    refresh();
    finishIfEnded();
}

void WxProgressDialog::onCancel(wxCommandEvent&)
{
    // Cancelling makes the progress negative at once; the job may still be
    // running, but the result calls wait for it.
    m_page.cancel();
    // Polling here lets the page take in the cancel now instead of at the next tick.
    m_page.poll();
    refresh();
    finishIfEnded();
}

void WxProgressDialog::onClose(wxCloseEvent& event)
{
    // The close box cancels the job like the button; the dialog is never
    // closed under a running job.
    wxCommandEvent cancel;
    onCancel(cancel);
    // If the job has ended, onCancel has already ended the modal loop and there is nothing to hold
    // back. A close that cannot be vetoed is let through.
    if (!m_page.ended() && event.CanVeto())
        event.Veto();
}

}  // namespace CorvaneResources
