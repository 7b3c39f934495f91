// The "Set Corvane Quarix options" sheet: four pages over one options set,
// with OK, Cancel and Reset All. Modeless; one at a time.
#pragma once

#include "Plugins/Core/OptionsModel.h"

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <map>
#include <utility>
#include <vector>

class wxCheckBox;
class wxChoice;
class wxRadioBox;
class wxStaticBoxSizer;
class wxTextCtrl;

namespace mfcutil {
class CHMXNumEdit;
class SimpleColorPickerButton;
}  // namespace mfcutil

namespace krxcore {

// One page: controls bound to option keys; the page's own rules on top.
class KRXOptionsPage : public wxPanel {
public:
    KRXOptionsPage(wxWindow* parent, OptionsSession& session, OptionPage page);

    // Controls from the set.
    virtual void load();
    // The set from the controls; false (the key kept) when a field is not
    // a number, after telling the user.
    virtual bool store();
    OptionPage getPage() const { return m_page; }

protected:
    // What the controls show, by key.
    virtual PageValues shownValues(bool* valid);
    virtual void showValues(PageValues const& values);

    // A colour button; a click opens the colour dialog on its colour
    // unless the page handles the click itself.
    mfcutil::SimpleColorPickerButton* addColour(wxWindow* parent, std::string const& key, bool pickOnClick = true);
    // A titled box of labelled colour buttons, one row per (label, key).
    wxStaticBoxSizer* addColourGroup(wxString const& title,
                                     std::vector<std::pair<wxString, std::string const*>> const& rows);
    // A numeric field that takes arithmetic.
    mfcutil::CHMXNumEdit* addNumber(wxWindow* parent, std::string const& key);
    wxCheckBox* addFlag(wxWindow* parent, std::string const& key, wxString const& label);

    void OnColourClicked(wxCommandEvent& event);

    OptionsSession& m_session;
    OptionPage m_page;
    std::map<std::string, mfcutil::SimpleColorPickerButton*> m_colours;
    std::map<std::string, mfcutil::CHMXNumEdit*> m_numbers;
    std::map<std::string, wxCheckBox*> m_flags;
};

class KRXOptionsPropertySheet : public wxPropertySheetDialog {
public:
    explicit KRXOptionsPropertySheet(wxWindow* parent);
    ~KRXOptionsPropertySheet() override;

    // The sheet open now, if any.
    static KRXOptionsPropertySheet* getOpenSheet();

    KRXOptionsPage* getActivePage() const;
    std::vector<KRXOptionsPage*> const& getPages() const { return m_pages; }
    OptionsSession& getSession() { return m_session; }

    void OnOK();
    void OnCancel();
    // Asks first unless ask is false.
    void OnResetAll(bool ask = true);

private:
    OptionsSession m_session;
    std::vector<KRXOptionsPage*> m_pages;
};

}  // namespace krxcore
