/*
 * Builds the options dialog, a list book of four pages that edit one OptionsSession. Pages
 * register their controls by option key, and KRXOptionsPage moves values between those controls
 * and PageValues; derived pages add the controls that do not map one to one. A page loads from the
 * session's set when shown and stores into it when left, so the set carries edits from page to
 * page. OK stores the page in view and then writes the settings, while Cancel just drops the
 * sheet. The sheet is modeless and registers itself in openSheet, which keeps it to one at a time.
 */
#include "Plugins/Core/OptionsSheet.h"

#include "Client/BitmapControls.h"
#include "Client/Calculator.h"
#include "Client/HMXEdit.h"
#include "Client/PluginInterface.h"

#include "Common/Util/OptionKeys.h"
#include "Plugins/Core/Registration.h"
#include "Plugins/Core/WxCommands.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/listbook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace krxcore {

namespace k = util::optionKeys;

namespace {

// The sheet on screen, or null. It does not own the sheet: the constructor sets it, and OK, Cancel
// and the destructor clear it.
KRXOptionsPropertySheet* openSheet = nullptr;

// The colour dialog, fully opened, on the button's colour; false when
// cancelled.
bool pickColour(mfcutil::SimpleColorPickerButton* button)
{
    wxColourData data;
    data.SetChooseFull(true);
    wxColour colour;
    // Both wxColour's RGB value and the options keep red in the low byte and blue in the third, so
    // no reordering is needed; the mask below leaves just those 24 bits.
    colour.SetRGB(wxUint32(button->getColor()));
    data.SetColour(colour);
    wxColourDialog dialog(button, &data);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    button->setColor(int(dialog.GetColourData().GetColour().GetRGB() & 0xFFFFFF));
    button->Refresh();
    return true;
}

// Labels are at least 150 pixels wide so that the controls of stacked rows line up; a longer text
// keeps its own width. Inside a group, parent is the static box.
wxSizer* labelled(wxWindow* parent, wxString const& label, wxWindow* control)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxStaticText(parent, wxID_ANY, label);
    text->SetMinSize(wxSize(std::max(text->GetBestSize().x, 150), -1));
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(control, 0, wxALIGN_CENTER_VERTICAL);
    return row;
}

// General: units and the two tolerances stored per unit system.
class KRXInterfaceOptionsPage : public KRXOptionsPage {
public:
    KRXInterfaceOptionsPage(wxWindow* parent, OptionsSession& session)
        : KRXOptionsPage(parent, session, OptionPage::General)
    {
        auto* column = new wxBoxSizer(wxVERTICAL);
        m_units = new wxChoice(this, wxID_ANY);
        // The order matters: the selection index is used as the Units value, 0 for inch and 1 for
        // metric.
        m_units->Append("Inch");
        m_units->Append("Metric");
        column->Add(labelled(this, "Units", m_units), 0, wxEXPAND | wxALL, 6);
        column->Add(labelled(this, "Chaining Tolerance", addNumber(this, k::ChainingTolerance)), 0,
                    wxEXPAND | wxALL, 6);
        column->Add(labelled(this, "Measuring Tolerance", addNumber(this, k::MeasuringTolerance)), 0,
                    wxEXPAND | wxALL, 6);
        column->Add(labelled(this, "Multiprocessor Usage%", addNumber(this, k::MultiprocessorUsage)), 0,
                    wxEXPAND | wxALL, 6);
        SetSizer(column);
        // By now the drop list has the new unit while the fields still show values of the old one.
        // The base shownValues leaves Units out, and switchUnits supplies the old units itself. A
        // field that holds no number is left out too, so its stored value survives.
        m_units->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            bool valid = true;
            PageValues shown = KRXOptionsPage::shownValues(&valid);
            showValues(switchUnits(m_session.set(), shown, m_units->GetSelection()));
        });
    }

protected:
    PageValues shownValues(bool* valid) override
    {
        PageValues values = KRXOptionsPage::shownValues(valid);
        values[k::Units] = m_units->GetSelection() == 1 ? 1 : 0;
        return values;
    }
    void showValues(PageValues const& values) override
    {
        KRXOptionsPage::showValues(values);
        m_units->SetSelection(values.at(k::Units) != 0 ? 1 : 0);
    }

private:
    wxChoice* m_units;
};

// Graphics: antialiasing samples, hardware rendering, pre-highlighting.
class KRXGraphicsOptionsPage : public KRXOptionsPage {
public:
    KRXGraphicsOptionsPage(wxWindow* parent, OptionsSession& session)
        : KRXOptionsPage(parent, session, OptionPage::Graphics)
    {
        auto* column = new wxBoxSizer(wxVERTICAL);
        // The position of each choice is the index that antialiasingIndex and antialiasingSamples
        // translate, so the order here is tied to theirs: the third entry is index 2, 4 samples.
        const wxString choices[] = {"No Antialiasing", "2 - Samples", "4 - Samples", "8 - Samples", "16 - Samples"};
        m_samples = new wxRadioBox(this, wxID_ANY, "Antialiasing", wxDefaultPosition, wxDefaultSize, 5, choices, 1,
                                   wxRA_SPECIFY_COLS);
        column->Add(m_samples, 0, wxEXPAND | wxALL, 6);
        wxCheckBox* hardware = addFlag(this, k::UseOpenGlHardware, "Use OpenGl Hardware");
        column->Add(hardware, 0, wxALL, 6);
        column->Add(addFlag(this, k::PrehighlightShading, "Prehighlight Shading"), 0, wxALL, 6);
        column->Add(new wxStaticText(this, wxID_ANY,
                                     "NOTE: Changes to these parameters will only take effect after you exit "
                                     "and restart the Corvane application."),
                    0, wxEXPAND | wxALL, 6);
        SetSizer(column);
        // The click stores the page in the session's set only; the settings themselves are not
        // written here.
        hardware->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            store();
            enableSamples();
        });
    }

protected:
    PageValues shownValues(bool* valid) override
    {
        PageValues values = KRXOptionsPage::shownValues(valid);
        values[k::Antialiasing] = antialiasingSamples(m_samples->GetSelection());
        return values;
    }
    void showValues(PageValues const& values) override
    {
        KRXOptionsPage::showValues(values);
        m_samples->SetSelection(antialiasingIndex(int(values.at(k::Antialiasing))));
        enableSamples();
    }

private:
    // A disabled radio box keeps its selection, so the sample count is still stored while hardware
    // rendering is off.
    void enableSamples() { m_samples->Enable(m_flags.at(k::UseOpenGlHardware)->GetValue()); }

    wxRadioBox* m_samples;
};

// Verification: colours of the simulation, the comparison legend, the
// tolerances, stops and what is drawn.
class KRXVerificationOptionsPage : public KRXOptionsPage {
public:
    KRXVerificationOptionsPage(wxWindow* parent, OptionsSession& session)
        : KRXOptionsPage(parent, session, OptionPage::Verification)
    {
        auto* top = new wxBoxSizer(wxHORIZONTAL);

        wxStaticBoxSizer* simulation = addColourGroup("Verification Colors", {{"Stock Color", &k::StockColor},
                                                                               {"Check Color", &k::CheckColor},
                                                                               {"Tool Color", &k::ToolColor},
                                                                               {"Shank Color", &k::HolderColor},
                                                                               {"Collision Color", &k::CollisionColor}});
        wxWindow* box = simulation->GetStaticBox();
        auto* cut = new wxBoxSizer(wxHORIZONTAL);
        auto* cutLabel = new wxStaticText(box, wxID_ANY, "Cut Color");
        cutLabel->SetMinSize(wxSize(150, -1));
        cut->Add(cutLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_cutIndexText = new wxTextCtrl(box, wxID_ANY, "1", wxDefaultPosition, wxSize(32, -1), wxTE_READONLY);
        m_spin = new wxSpinButton(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
        // Only the direction of the spin events is used, never the position. The range reaches to
        // both sides of 0 so that the button can step down as well as up from its start.
        m_spin->SetRange(-1000, 1000);
        // This button stands for four options, so it is registered under "Cut Color" and without
        // the general click handler; the one bound below writes to the key of the current index.
        m_cutColour = addColour(box, cutColourValue, false);
        cut->Add(m_cutIndexText, 0, wxALIGN_CENTER_VERTICAL);
        cut->Add(m_spin, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        cut->Add(m_cutColour, 0, wxALIGN_CENTER_VERTICAL);
        simulation->Add(cut, 0, wxEXPAND | wxALL, 3);
        top->Add(simulation, 1, wxEXPAND | wxALL, 4);

        // Seven colour bands from U3 at the top to L3 at the bottom, each
        // limit between the two colours it separates.
        auto* comparison = new wxStaticBoxSizer(wxVERTICAL, this, "Comparison Colors");
        box = comparison->GetStaticBox();
        std::string const* legend[] = {&k::ComparisonColorU3,     &k::ComparisonToleranceU3, &k::ComparisonColorU2,
                                       &k::ComparisonToleranceU2, &k::ComparisonColorU1,     &k::ComparisonToleranceU1,
                                       &k::ComparisonColor0,      &k::ComparisonToleranceL1, &k::ComparisonColorL1,
                                       &k::ComparisonToleranceL2, &k::ComparisonColorL2,     &k::ComparisonToleranceL3,
                                       &k::ComparisonColorL3};
        for (std::string const* key : legend) {
            // The table decides the control: a colour gets a button, a limit a number field. Every
            // key in the legend needs a row there, as findOption returns null for others.
            if (findOption(*key)->kind == OptionSpec::Colour)
                comparison->Add(addColour(box, *key), 0, wxALIGN_LEFT | wxLEFT, 3);
            else {
                auto* limit = new wxBoxSizer(wxHORIZONTAL);
                limit->Add(new wxStaticText(box, wxID_ANY, "______"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
                limit->Add(addNumber(box, *key), 0, wxALIGN_CENTER_VERTICAL);
                comparison->Add(limit, 0, wxLEFT, 3);
            }
        }
        top->Add(comparison, 1, wxEXPAND | wxALL, 4);

        auto* bottom = new wxBoxSizer(wxHORIZONTAL);
        auto* tolerances = new wxBoxSizer(wxVERTICAL);
        tolerances->Add(labelled(this, "Cut Tolerance", addNumber(this, k::VerificationCutTolerance)), 0,
                        wxEXPAND | wxALL, 3);
        tolerances->Add(labelled(this, "Tool Tolerance", addNumber(this, k::VerificationToolTolerance)), 0,
                        wxEXPAND | wxALL, 3);
        tolerances->Add(addFlag(this, k::LoopSimulation, "Loop Simulation"), 0, wxALL, 3);
        bottom->Add(tolerances, 1, wxEXPAND | wxALL, 4);

        auto* stops = new wxStaticBoxSizer(wxVERTICAL, this, "Stops");
        box = stops->GetStaticBox();
        stops->Add(addFlag(box, k::StopOnCollision, "Stop on Collision"), 0, wxALL, 2);
        stops->Add(addFlag(box, k::StopOnOperationChange, "Stop on Operation Change"), 0, wxALL, 2);
        stops->Add(addFlag(box, k::CheckCollisionsAtHighSpeed, "Check Collisions during High Feed Moves"), 0,
                   wxALL, 2);
        wxCheckBox* mrr = addFlag(box, k::StopOnExceededMRR, "Stop on Exceeded MRR");
        stops->Add(mrr, 0, wxALL, 2);
        // The box is created and registered even when hidden, so the stored flag is loaded and
        // stored back unchanged.
        mrr->Show(isDebugEnvironment());
        bottom->Add(stops, 1, wxEXPAND | wxALL, 4);

        auto* display = new wxStaticBoxSizer(wxVERTICAL, this, "Toolpath Display");
        box = display->GetStaticBox();
        display->Add(addFlag(box, k::ShowFeedMoves, "Show Feed Moves"), 0, wxALL, 2);
        display->Add(addFlag(box, k::ShowRapidMoves, "Show Rapid Moves"), 0, wxALL, 2);
        bottom->Add(display, 1, wxEXPAND | wxALL, 4);

        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(top, 0, wxEXPAND);
        column->Add(bottom, 0, wxEXPAND);
        SetSizer(column);

        // A picked cut colour goes into the set at once: the spin shows
        // other keys in the same button.
        m_cutColour->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (pickColour(m_cutColour))
                writeOption(m_session.set(), *findOption(cutColourKey(m_cutIndex)), 0, m_cutColour->getColor());
        });
        m_spin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { spin(+1); });
        m_spin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { spin(-1); });
    }

    // The base version would load the page without the cut colour, because loadPage leaves out all
    // four.
    void load() override { showValues(loadVerificationPage(m_session.set(), m_cutIndex)); }

    // The spin moved; picked colours are stored before the page reloads.
    void spin(int delta)
    {
        // With index 4 and delta +1, the page is stored, m_cutIndex becomes 1 and the button gets
        // the colour of "Cut Color 1". Fields that hold no number get their stored values back.
        bool valid = true;
        PageValues shown = shownValues(&valid);
        showValues(spinCutColour(m_session.set(), shown, &m_cutIndex, delta));
    }
    int getCutIndex() const { return m_cutIndex; }

protected:
    void showValues(PageValues const& values) override
    {
        KRXOptionsPage::showValues(values);
        // spinCutColour has already stepped m_cutIndex through the pointer when this runs.
        // ChangeValue raises no text event.
        m_cutIndexText->ChangeValue(std::to_string(m_cutIndex));
    }

private:
    int m_cutIndex = 1;
    wxTextCtrl* m_cutIndexText;
    wxSpinButton* m_spin;
    mfcutil::SimpleColorPickerButton* m_cutColour;
};

// Colors: the view's background gradient, toolpath and window colours.
class KRXColorsOptionsPage : public KRXOptionsPage {
public:
    // Colour buttons are all this page has, so the base class loads and stores it without any
    // override.
    KRXColorsOptionsPage(wxWindow* parent, OptionsSession& session)
        : KRXOptionsPage(parent, session, OptionPage::Colors)
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(addColourGroup("Gradient Background Colors",
                                {{"Top Color", &k::BackgroundTopColor}, {"Bottom Color", &k::BackgroundBottomColor}}),
                 1, wxEXPAND | wxALL, 4);
        row->Add(addColourGroup("Toolpath Colors",
                                {{"Feed Color", &k::ToolpathFeedColor}, {"Rapid Color", &k::ToolpathRapidColor}}),
                 1, wxEXPAND | wxALL, 4);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(row, 0, wxEXPAND);
        column->Add(labelled(this, "Zoom/Selection Window Color", addColour(this, k::ZoomSelectionWindowColor)), 0,
                    wxALL, 8);
        SetSizer(column);
    }
};

}  // namespace

// ------------------------------------------------------------------ page

KRXOptionsPage::KRXOptionsPage(wxWindow* parent, OptionsSession& session, OptionPage page)
    : wxPanel(parent), m_session(session), m_page(page)
{
}

void KRXOptionsPage::load()
{
    showValues(loadPage(m_session.set(), m_page));
}

// Good values are stored even when another field holds no number: that field's key is missing from
// the map, so the set keeps its earlier value, and the user is told afterwards. The result is
// false if any field failed.
bool KRXOptionsPage::store()
{
    bool valid = true;
    storePage(m_session.set(), m_page, shownValues(&valid));
    if (!valid)
        wxMessageBox("Please enter a number.", "Corvane Quarix", wxOK | wxICON_EXCLAMATION, this);
    return valid;
}

// Collects what the registered controls show, by key. valid is only ever set to false, so the
// caller has to start it at true.
PageValues KRXOptionsPage::shownValues(bool* valid)
{
    PageValues values;
    // The cut colour button is left out; its colour went into the set when it was picked.
    for (auto const& entry : m_colours)
        if (entry.first != cutColourValue)
            values[entry.first] = entry.second->getColor();
    for (auto const& entry : m_numbers) {
        double value = 0;
        const std::string text = entry.second->GetValue().utf8_string();
        // Plain numbers are tried first; other text goes to the field's expression evaluator. If
        // both fail, the key is left out rather than stored as 0.
        if (parseOptionNumber(text, &value)
            || entry.second->evaluateExpression(text, value) == mfcutil::EvaluationValid)
            values[entry.first] = value;
        else
            *valid = false;
    }
    for (auto const& entry : m_flags)
        values[entry.first] = entry.second->GetValue() ? 1 : 0;
    return values;
}

// Controls without an entry in values keep what they show. Units and the antialiasing choice are
// in none of the three maps, so the overrides handle them.
void KRXOptionsPage::showValues(PageValues const& values)
{
    for (auto const& entry : m_colours) {
        auto value = values.find(entry.first);
        if (value != values.end()) {
            entry.second->setColor(int(value->second));
            entry.second->Refresh();
        }
    }
    for (auto const& entry : m_numbers) {
        auto value = values.find(entry.first);
        if (value != values.end())
            entry.second->ChangeValue(formatOptionNumber(value->second));
    }
    for (auto const& entry : m_flags) {
        auto value = values.find(entry.first);
        if (value != values.end())
            entry.second->SetValue(value->second != 0);
    }
}

wxStaticBoxSizer* KRXOptionsPage::addColourGroup(wxString const& title,
                                                std::vector<std::pair<wxString, std::string const*>> const& rows)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, title);
    wxWindow* box = group->GetStaticBox();
    for (auto const& row : rows)
        group->Add(labelled(box, row.first, addColour(box, *row.second)), 0, wxEXPAND | wxALL, 3);
    return group;
}

// Registering the button under key is what ties it to loading and storing. A page can hold one
// colour button per key, since a second would replace the first in the map. The parent window owns
// the button; the map just points to it.
mfcutil::SimpleColorPickerButton* KRXOptionsPage::addColour(wxWindow* parent, std::string const& key,
                                                            bool pickOnClick)
{
    auto* button = new mfcutil::SimpleColorPickerButton(parent, wxID_ANY, wxSize(44, 24));
    button->SetName(wxString::FromUTF8(key));
    if (pickOnClick)
        button->Bind(wxEVT_BUTTON, &KRXOptionsPage::OnColourClicked, this);
    m_colours[key] = button;
    return button;
}

// The set changes when the page is stored, not here.
void KRXOptionsPage::OnColourClicked(wxCommandEvent& event)
{
    if (auto* button = dynamic_cast<mfcutil::SimpleColorPickerButton*>(event.GetEventObject()))
        if (pickColour(button))
            Refresh();
}

mfcutil::CHMXNumEdit* KRXOptionsPage::addNumber(wxWindow* parent, std::string const& key)
{
    auto* field = new mfcutil::CHMXNumEdit(parent, wxID_ANY);
    field->SetMinSize(wxSize(90, -1));
    field->SetName(wxString::FromUTF8(key));
    m_numbers[key] = field;
    return field;
}

wxCheckBox* KRXOptionsPage::addFlag(wxWindow* parent, std::string const& key, wxString const& label)
{
    auto* box = new wxCheckBox(parent, wxID_ANY, label);
    box->SetName(wxString::FromUTF8(key));
    m_flags[key] = box;
    return box;
}

// ----------------------------------------------------------------- sheet

KRXOptionsPropertySheet::KRXOptionsPropertySheet(wxWindow* parent)
{
    // The style has to be set before Create, which builds the book control from it.
    SetSheetStyle(wxPROPSHEET_LISTBOOK);
    Create(parent, wxID_ANY, "Set Corvane Quarix options", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    wxBookCtrlBase* book = GetBookCtrl();
    // The order is shared by m_pages, the titles and the book, since the page events index m_pages
    // with the book's selection.
    m_pages.push_back(new KRXInterfaceOptionsPage(book, m_session));
    m_pages.push_back(new KRXVerificationOptionsPage(book, m_session));
    m_pages.push_back(new KRXColorsOptionsPage(book, m_session));
    m_pages.push_back(new KRXGraphicsOptionsPage(book, m_session));
    char const* titles[] = {"General", "Verification", "Colors", "Graphics"};
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        book->AddPage(m_pages[i], titles[i], i == 0);
    // The first page is already selected and the page events are not bound yet, so it is loaded by
    // hand; the others load when they are shown.
    m_pages.front()->load();

    auto* reset = new wxButton(this, wxID_ANY, "Reset All");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(reset, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    buttons->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_VERTICAL);
    GetInnerSizer()->Add(buttons, 0, wxEXPAND | wxALL, 8);
    LayoutDialog();

    // Pages store when they are left and load when they are shown.
    book->Bind(wxEVT_LISTBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
        // Runs before the page turns and does not veto, even when store reports a field without a
        // number. An old selection of -1 means no page was in view.
        if (event.GetOldSelection() >= 0)
            m_pages[event.GetOldSelection()]->store();
        event.Skip();
    });
    // The page left has been stored by now, so new units chosen on General already decide which
    // tolerances Verification shows.
    book->Bind(wxEVT_LISTBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        if (event.GetSelection() >= 0)
            m_pages[event.GetSelection()]->load();
        event.Skip();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnResetAll(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    openSheet = this;
    setProgramCommandsEnabled(false);
}

KRXOptionsPropertySheet::~KRXOptionsPropertySheet()
{
    // OnOK and OnCancel clear the pointer early, so by now it may belong to a newer sheet and must
    // then be left alone.
    if (openSheet == this)
        openSheet = nullptr;
    setProgramCommandsEnabled(true);
}

KRXOptionsPropertySheet* KRXOptionsPropertySheet::getOpenSheet()
{
    return openSheet;
}

KRXOptionsPage* KRXOptionsPropertySheet::getActivePage() const
{
    const int selection = GetBookCtrl()->GetSelection();
    return selection >= 0 ? m_pages[selection] : nullptr;
}

void KRXOptionsPropertySheet::OnOK()
{
    // Pages store when left, so the edits of the page still in view have to be collected before
    // the session is written.
    if (KRXOptionsPage* page = getActivePage())
        page->store();
    m_session.store();
    updateKRXStatusBar();
    // Destroy deletes the window later, from the event loop. Clearing the pointer first keeps
    // showOptionsSheet from raising a sheet that is about to go.
    if (openSheet == this)
        openSheet = nullptr;
    Destroy();
}

// Nothing is written: edits made so far live only in the session's set and go with the sheet. A
// confirmed Reset All has been written already and stays.
void KRXOptionsPropertySheet::OnCancel()
{
    if (openSheet == this)
        openSheet = nullptr;
    Destroy();
}

// With ask false the defaults are written without a question.
void KRXOptionsPropertySheet::OnResetAll(bool ask)
{
    if (ask
        && wxMessageBox("This will reset all system options to the default settings. Continue?", "Corvane",
                        wxYES_NO | wxICON_QUESTION, this)
               != wxYES)
        return;
    m_session.resetAll();
    // The page is reloaded without being stored first, otherwise its old values would go back into
    // the set. The other pages pick up the defaults when they are shown.
    if (KRXOptionsPage* page = getActivePage())
        page->load();
    updateKRXStatusBar();
}

// Raises the open sheet or creates one. A second sheet would edit its own copy of the options, and
// the later OK would overwrite the earlier one.
void showOptionsSheet()
{
    if (!hasWindows())
        return;
    if (KRXOptionsPropertySheet* open = KRXOptionsPropertySheet::getOpenSheet()) {
        open->Raise();
        return;
    }
    auto* sheet = new KRXOptionsPropertySheet(wxTheApp->GetTopWindow());
    sheet->Show();
    sheet->SetFocus();
}

}  // namespace krxcore
