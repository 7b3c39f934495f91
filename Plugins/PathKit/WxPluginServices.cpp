/*
 * Puts wx dialogs behind the hooks of PluginServices. installWxPluginServices is the way in: it
 * hands out one shared object for the post command's questions and plain functions for the rest.
 * The top window and the active document are looked up when a hook is called, not when it is
 * installed, so the hooks may be filled before the main window exists.
 */
#include "Plugins/PathKit/WxPluginServices.h"

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/MessageSink.h"
#include "Plugins/PathKit/PostVariablesDialog.h"
#include "Plugins/PathKit/StockBodyDialogs.h"

#include <boost/make_shared.hpp>

#include <wx/colordlg.h>
#include <wx/msgdlg.h>

namespace pathkit {

namespace {

// Takes the text as UTF-8; wx returns an empty string for bytes that are not valid UTF-8, so such
// a text would show as blank.
wxString fromUtf8(std::string const& text) { return wxString::FromUTF8(text.c_str()); }

wxWindow* programWindow()
{
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// Returns the id of the button pressed, which the callers compare with wxID_YES or wxID_OK;
// closing or cancelling therefore counts as a no.
int showMessage(std::string const& caption, std::string const& text, long style)
{
    wxMessageDialog dialog(programWindow(), fromUtf8(text), fromUtf8(caption), style);
    return dialog.ShowModal();
}

class WxPostCommandUI : public PostCommandUI {
public:
    explicit WxPostCommandUI(boost::function<std::string()> definitionsFolder)
        : m_definitionsFolder(std::move(definitionsFolder))
    {
    }

    bool askYesNo(std::string const& text) override
    {
        return showMessage(applicationCaption, text, wxYES_NO | wxICON_QUESTION) == wxID_YES;
    }
    bool askOkCancel(std::string const& caption, std::string const& text) override
    {
        return showMessage(caption, text, wxOK | wxCANCEL | wxICON_WARNING) == wxID_OK;
    }
    void showError(std::string const& caption, std::string const& text) override
    {
        showMessage(caption, text, wxOK | wxICON_ERROR);
    }
    bool showPostDialog(util::Parameterized& post, std::string const& documentPath) override
    {
        // Calling an empty boost::function throws, so without a folder function the dialog gets an
        // empty folder name.
        PostVariablesDialog dialog(programWindow(), post, documentPath,
                                   m_definitionsFolder ? m_definitionsFolder() : std::string());
        return dialog.ShowModal() == wxID_OK;
    }
    void openOutputFile(std::string const& path) override { openWithDesktop(path); }

private:
    boost::function<std::string()> m_definitionsFolder;
};

// The standard chooser, fully opened, with no initial colour.
bool chooseColor(int* red, int* green, int* blue)
{
    wxColourData data;
    data.SetChooseFull(true);
    wxColourDialog dialog(programWindow(), &data);
    // The outputs are written only after OK; on cancel they keep the caller's values.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxColour const colour = dialog.GetColourData().GetColour();
    *red = colour.Red();
    *green = colour.Green();
    *blue = colour.Blue();
    return true;
}

std::string activeDocumentPath()
{
    // The cast gives null for a null or different application, and the path is then empty.
    CCorvaneUniversalClientApp* app = dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp);
    return app ? app->getDocument().getPathName() : std::string();
}

}  // namespace

bool installWxPluginServices(PluginServices& services, boost::function<std::string()> definitionsFolder)
{
    // wxTheApp is also set in a wx console program, hence the second test.
    if (!wxTheApp || !wxTheApp->IsGUI())
        return false;
    // A hook that is already set is kept, so a second call changes nothing.
    if (!services.postUI)
        services.postUI = boost::make_shared<WxPostCommandUI>(std::move(definitionsFolder));
    if (!services.chooseColor)
        services.chooseColor = chooseColor;
    if (!services.documentPath)
        services.documentPath = activeDocumentPath;
    if (!services.showCylinderDialog)
        services.showCylinderDialog = showCreateCylinderDialog;
    if (!services.showBoxDialog)
        services.showBoxDialog = showCreateRectangularBoxDialog;
    if (!services.showSweepDialog)
        services.showSweepDialog = showCreateSweepDialog;
    return true;
}

}  // namespace pathkit
