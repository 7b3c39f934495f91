/*
 * Lays out a form whose rows hold a caption, a value and a unit. Typing in a field sends its text
 * through onText to the page, and refreshDerived then copies the page's recalculated texts into
 * the result labels, so the dialog itself does no arithmetic. The page also decides whether OK may
 * close the dialog.
 */
#include "Platform/Resources/WxChipControlDialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace CorvaneResources {

namespace {

wxString fromUtf8(std::string const& text) { return wxString::FromUTF8(text.c_str()); }

}  // namespace

WxChipControlDialog::WxChipControlDialog(wxWindow* parent, ChipControlPage& page)
    : wxDialog(parent, wxID_ANY, "Active Chip Thickness Control"), m_page(page)
{
    wxFlexGridSizer* grid = new wxFlexGridSizer(3, wxSize(10, 6));
    grid->AddGrowableCol(1);
    auto label = [this, grid](char const* text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    auto unit = [this, grid](std::string const& text) {
        grid->Add(new wxStaticText(this, wxID_ANY, fromUtf8(text)), 0, wxALIGN_CENTER_VERTICAL);
    };
    auto shown = [this, grid](std::string const& text) {
        wxStaticText* p = new wxStaticText(this, wxID_ANY, fromUtf8(text));
        grid->Add(p, 0, wxALIGN_CENTER_VERTICAL);
        return p;
    };
    // The handler is bound after the control has its first text, so filling the form never reaches
    // onText while the result labels are still null.
    auto edit = [this, grid](ChipControlPage::Field f) {
        m_pFields[f] = new wxTextCtrl(this, wxID_ANY, fromUtf8(m_page.fieldText(f)));
        grid->Add(m_pFields[f], 0, wxEXPAND);
        m_pFields[f]->Bind(wxEVT_TEXT, &WxChipControlDialog::onText, this);
    };

    label("Chip load:");
    edit(ChipControlPage::ChipLoad);
    unit(m_page.chipLoadUnit());
    label("# of Flutes:");
    edit(ChipControlPage::Flutes);
    unit("");
    label("Spindle Speed:");
    edit(ChipControlPage::SpindleSpeed);
    unit("rpm");
    label("Tool Diameter:");
    shown(m_page.toolDiameterText());
    unit(m_page.lengthUnit());
    label("Stepover:");
    shown(m_page.stepoverText());
    unit(m_page.lengthUnit());
    label("Chip thinning factor:");
    m_pThinning = shown("");
    unit("");
    label("Feed per tooth:");
    m_pFeedPerTooth = shown("");
    unit(m_page.chipLoadUnit());
    label("Feed Rate:");
    m_pFeedrate = shown("");
    unit(m_page.feedUnit());
    label("Slot Feed Rate:");
    m_pSlotFeedrate = shown("");
    unit(m_page.feedUnit());

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    // The button exists only once the button sizer is made. onOk does not skip the event, so
    // wxDialog's own OK handling, which would close the dialog, does not run.
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Bind(wxEVT_BUTTON, &WxChipControlDialog::onOk, this);
    // Fills the empty result labels before the minimum size is taken from the sizer.
    refreshDerived();
    top->SetSizeHints(this);
    CentreOnParent();
}

void WxChipControlDialog::refreshDerived()
{
    m_pThinning->SetLabel(fromUtf8(m_page.thinningFactorText()));
    m_pFeedPerTooth->SetLabel(fromUtf8(m_page.feedPerToothText()));
    m_pFeedrate->SetLabel(fromUtf8(m_page.feedrateText()));
    m_pSlotFeedrate->SetLabel(fromUtf8(m_page.slotFeedrateText()));
    Layout();
}

void WxChipControlDialog::onText(wxCommandEvent& event)
{
    // The index doubles as the Field value, so the enumerators must stay 0 to 2 and match the
    // slots edit() filled.
    for (int f = 0; f < 3; ++f)
        if (event.GetEventObject() == m_pFields[f])
            m_page.setFieldText(static_cast<ChipControlPage::Field>(f), m_pFields[f]->GetValue().utf8_string());
    refreshDerived();
}

void WxChipControlDialog::onOk(wxCommandEvent&)
{
    std::string message = m_page.validationMessage();
    if (!message.empty()) {
        wxMessageDialog box(this, fromUtf8(message), "Corvane Quarix", wxOK | wxICON_WARNING);
        box.ShowModal();
        return;
    }
    EndModal(wxID_OK);
}

}  // namespace CorvaneResources
