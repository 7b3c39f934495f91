// The "Post Process" dialog: the post-definition file (offered from the
// program's post folders, or any file through "Browse..."), the output file
// (a save chooser) and "Post Process Now..." / Cancel. PostDialogModel
// holds every decision; this class only maps controls. Includes wx.
#pragma once

#include "Plugins/PathKit/PostDialogModel.h"

#include <wx/dialog.h>

class wxButton;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

namespace pathkit {

class PostVariablesDialog : public wxDialog {
public:
    // post is the working "Post" set; the dialog reads it on opening and
    // writes what "Post Process Now..." accepts into it.
    PostVariablesDialog(wxWindow* parent, util::Parameterized& post, std::string const& documentPath,
                        std::string const& definitionsFolder);

    // The controls, for tests.
    wxComboBox* definitionField() const { return m_pDefinition; }
    wxTextCtrl* outputField() const { return m_pOutput; }
    wxButton* postButton() const { return m_pPost; }
    // Why "Post Process Now..." did not close the dialog; empty when it did.
    wxString problem() const;

private:
    void refreshFields();
    void keepTexts();
    void onDefinitionPicked(wxCommandEvent& event);
    void onBrowseDefinition(wxCommandEvent& event);
    void onBrowseOutput(wxCommandEvent& event);
    void onPost(wxCommandEvent& event);

    PostDialogModel m_model;
    wxComboBox* m_pDefinition = nullptr;
    wxTextCtrl* m_pOutput = nullptr;
    wxButton* m_pPost = nullptr;
    wxStaticText* m_pProblem = nullptr;
};

}  // namespace pathkit
