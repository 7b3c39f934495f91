// The modal wx chip-control dialog: the chip load per tooth, flutes and
// spindle speed the user edits, the tool diameter and stepover they apply
// at, and the feeds that follow, recomputed as the user types. OK with
// values that cannot be used shows why and keeps the dialog open.
#pragma once

#include "Platform/Resources/ChipControlPage.h"

#include <wx/dialog.h>

class wxStaticText;
class wxTextCtrl;

namespace CorvaneResources {

class WxChipControlDialog : public wxDialog {
public:
    // The page outlives the dialog.
    WxChipControlDialog(wxWindow* parent, ChipControlPage& page);

    wxTextCtrl* field(ChipControlPage::Field f) const { return m_pFields[f]; }
    wxStaticText* feedrateLabel() const { return m_pFeedrate; }

private:
    void refreshDerived();
    void onText(wxCommandEvent& event);
    void onOk(wxCommandEvent& event);

    ChipControlPage& m_page;
    wxTextCtrl* m_pFields[3] = {nullptr, nullptr, nullptr};
    wxStaticText* m_pThinning = nullptr;
    wxStaticText* m_pFeedPerTooth = nullptr;
    wxStaticText* m_pFeedrate = nullptr;
    wxStaticText* m_pSlotFeedrate = nullptr;
};

}  // namespace CorvaneResources
