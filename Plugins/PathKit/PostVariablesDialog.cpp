/*
 * Lays out the Post Process dialog and passes UTF-8 text between its two fields and m_model, where
 * the decisions are made. The list and browse handlers share one path: store the typed texts in
 * the model, let the model take the choice, then copy both texts back into the fields. That order
 * matters, since the copy back overwrites whatever the fields hold. Posting hands the texts
 * straight to the model and either shows its complaint or ends the dialog.
 */
#include "Plugins/PathKit/PostVariablesDialog.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace pathkit {

namespace {

// FromUTF8 gives an empty string for bytes that are not valid UTF-8, so such a path shows as a
// blank field.
wxString fromUtf8(std::string const& text) { return wxString::FromUTF8(text.c_str()); }

std::string toUtf8(wxString const& text) { return text.utf8_string(); }

// Caret at the end, scrolled into view, so the file name shows.
void showEnd(wxTextEntry* field)
{
    field->SetInsertionPointEnd();
}

}  // namespace

PostVariablesDialog::PostVariablesDialog(wxWindow* parent, util::Parameterized& post,
                                         std::string const& documentPath, std::string const& definitionsFolder)
    : wxDialog(parent, wxID_ANY, "Post Process", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(post, documentPath, definitionsFolder)
{
    // Opened before the controls exist, because the list of choices and the first field texts are
    // read from the model.
    m_model.open();

    wxArrayString choices;
    for (std::string const& path : m_model.definitionChoices())
        choices.Add(fromUtf8(path));
    // Not read-only, so a path outside the offered list can be typed in.
    m_pDefinition = new wxComboBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(440, -1), choices,
                                   wxCB_DROPDOWN);
    m_pOutput = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(440, -1));
    wxButton* browseDefinition = new wxButton(this, wxID_ANY, "Browse...");
    wxButton* browseOutput = new wxButton(this, wxID_ANY, "Browse...");
    m_pPost = new wxButton(this, wxID_OK, "Post Process Now...");
    wxButton* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    m_pProblem = new wxStaticText(this, wxID_ANY, wxString());
    m_pProblem->SetForegroundColour(*wxRED);
    m_pPost->SetDefault();

    wxFlexGridSizer* fields = new wxFlexGridSizer(3, 5, 5);
    fields->AddGrowableCol(1);
    fields->Add(new wxStaticText(this, wxID_ANY, "Post Processor:"), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_pDefinition, 1, wxEXPAND);
    fields->Add(browseDefinition);
    fields->Add(new wxStaticText(this, wxID_ANY, "Output Filename:"), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_pOutput, 1, wxEXPAND);
    fields->Add(browseOutput);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(m_pPost);
    buttons->Add(cancel, 0, wxLEFT, 5);
    buttons->AddStretchSpacer();

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(fields, 0, wxEXPAND | wxALL, 10);
    top->Add(m_pProblem, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    // Only a pick from the list is handled; typed text stays in the control until keepTexts or
    // onPost reads it.
    m_pDefinition->Bind(wxEVT_COMBOBOX, &PostVariablesDialog::onDefinitionPicked, this);
    browseDefinition->Bind(wxEVT_BUTTON, &PostVariablesDialog::onBrowseDefinition, this);
    browseOutput->Bind(wxEVT_BUTTON, &PostVariablesDialog::onBrowseOutput, this);
    // The button has the wxID_OK id, but onPost does not skip the event, so the stock OK handling
    // does not run and a rejected post leaves the dialog open.
    m_pPost->Bind(wxEVT_BUTTON, &PostVariablesDialog::onPost, this);
    refreshFields();
    showEnd(m_pOutput);
}

wxString PostVariablesDialog::problem() const
{
    return m_pProblem->GetLabel();
}

void PostVariablesDialog::refreshFields()
{
    // ChangeValue: filling a field is not an edit by the user.
    m_pDefinition->ChangeValue(fromUtf8(m_model.definition()));
    m_pOutput->ChangeValue(fromUtf8(m_model.output()));
}

void PostVariablesDialog::keepTexts()
{
    m_model.setTexts(toUtf8(m_pDefinition->GetValue()), toUtf8(m_pOutput->GetValue()));
}

void PostVariablesDialog::onDefinitionPicked(wxCommandEvent& event)
{
    keepTexts();
    m_model.chooseDefinition(toUtf8(event.GetString()));
    refreshFields();
    showEnd(m_pOutput);
}

void PostVariablesDialog::onBrowseDefinition(wxCommandEvent&)
{
    keepTexts();
    PostChooserSpec const spec = m_model.definitionChooser();
    wxFileDialog chooser(this, "Choose a Post Processor", fromUtf8(spec.folder), fromUtf8(spec.fileName),
                         fromUtf8(spec.wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // Cancelling leaves the model with the texts just kept, so the refresh below needs no
    // condition.
    if (chooser.ShowModal() == wxID_OK)
        m_model.chooseDefinition(toUtf8(chooser.GetPath()));
    refreshFields();
    showEnd(m_pDefinition);
}

void PostVariablesDialog::onBrowseOutput(wxCommandEvent&)
{
    keepTexts();
    PostChooserSpec const spec = m_model.outputChooser();
    wxFileDialog chooser(this, "Output Filename", fromUtf8(spec.folder), fromUtf8(spec.fileName),
                         fromUtf8(spec.wildcard), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() == wxID_OK)
        m_model.chooseOutput(toUtf8(chooser.GetPath()));
    refreshFields();
    showEnd(m_pOutput);
}

void PostVariablesDialog::onPost(wxCommandEvent&)
{
    std::string const problem = m_model.accept(toUtf8(m_pDefinition->GetValue()), toUtf8(m_pOutput->GetValue()));
    // Set even when empty, which clears the complaint of an earlier attempt.
    m_pProblem->SetLabel(fromUtf8(problem));
    if (!problem.empty()) {
        // The 20 matches the sizer's border of 10 on each side; unwrapped, a long message would
        // widen the dialog in Fit.
        m_pProblem->Wrap(GetClientSize().GetWidth() - 20);
        Layout();
        Fit();
        return;
    }
    // EndModal is valid only while the dialog is shown modally; otherwise just the return code is
    // set and the window is left to the caller.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

}  // namespace pathkit
