/*
 * Asks for an XML file path in a small modal wx window and hooks that question into the plug-in's
 * file asker. installXmlFileDialog registers askWithDialog; each later request builds a fresh
 * dialog, runs it and copies the text of the path field out only after OK. The browse button
 * merely fills that field, so a typed path and a chosen one leave by the same way.
 */
#include "Plugins/Operations/XmlFileDialog.h"

#include "Plugins/Operations/OperationServices.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace operations {

namespace {

// One path: typed, or chosen with "..."; "Import" ends it with OK. There is
// no Cancel button: Esc and the window's close box cancel.
class XmlFileDialog : public wxDialog {
public:
    explicit XmlFileDialog(wxWindow* parent)
        : wxDialog(parent, wxID_ANY, "Import XML File", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
    {
        m_path = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(440, -1));
        wxButton* browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxSize(40, -1));
        wxButton* import = new wxButton(this, wxID_OK, "Import");
        import->SetDefault();
        browse->Bind(wxEVT_BUTTON, &XmlFileDialog::onBrowse, this);

        wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, "XML Filename:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(m_path, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
        wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
        top->Add(row, 0, wxEXPAND | wxALL, 10);
        top->Add(import, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 10);
        SetSizerAndFit(top);
        // Without a Cancel button Esc would otherwise press "Import".
        SetEscapeId(wxID_CANCEL);
        SetAffirmativeId(wxID_OK);
    }

    // UTF-8 whatever the locale. The text is passed on as it stands in the field, so it can be
    // empty or name no existing file.
    std::string path() const { return m_path->GetValue().utf8_string(); }

private:
    void onBrowse(wxCommandEvent&)
    {
        wxFileDialog chooser(this, "Import XML File", wxEmptyString, m_path->GetValue(),
                             "XML-format Files (*.xml)|*.xml|All Files (*.*)|*.*",
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (chooser.ShowModal() == wxID_OK)
            m_path->SetValue(chooser.GetPath());
        // Puts the end of a long path in view, where the file name is, instead of its first
        // folders.
        m_path->SetInsertionPointEnd();
        m_path->ShowPosition(m_path->GetLastPosition());
    }

    wxTextCtrl* m_path;
};

bool askWithDialog(std::string* path)
{
    XmlFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    // On cancel *path keeps what the caller had in it.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *path = dialog.path();
    return true;
}

}  // namespace

bool installXmlFileDialog()
{
    // A console wx application has an app object too, but could not show a window.
    if (!wxTheApp || !wxTheApp->IsGUI())
        return false;
    setXmlFileAsker(askWithDialog);
    return true;
}

}  // namespace operations
