/*
 * Puts the plug-in's screen commands on top of wxWidgets. hasWindows guards the dialog and the
 * resizing, while documentsFolder needs only an application object, so a console wx program still
 * gets its folder from the toolkit.
 */
#include "Plugins/Core/WxCommands.h"

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/UIState.h"
#include "Plugins/Core/CoreMessages.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/stdpaths.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cstdlib>

namespace krxcore {

bool hasWindows()
{
    return wxTheApp && wxTheApp->IsGUI();
}

bool chooseStlExportPath(std::string* path)
{
    if (!hasWindows())
        return false;
    wxFileDialog dialog(nullptr, "Export as STL file", wxEmptyString, "Mesh.stl",
                        "Stereolithography (*.STL) mesh files|*.stl;*.STL", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Cancelling leaves *path untouched; it is written only after OK.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *path = dialog.GetPath().utf8_string();
    return true;
}

void resizeMainWindow()
{
    if (!hasWindows())
        return;
    if (wxWindow* main = wxTheApp->GetTopWindow()) {
        // A maximized frame is restored first, so that the size set below applies to it.
        if (auto* frame = dynamic_cast<wxTopLevelWindow*>(main))
            frame->Maximize(false);
        main->SetSize(0, 0, 1280, 720);
        main->Refresh();
    }
}

std::string documentsFolder()
{
    if (wxTheApp) {
        wxString folder = wxStandardPaths::Get().GetDocumentsDir();
        if (!folder.empty())
            return folder.utf8_string();
    }
    char const* home = std::getenv("HOME");
    return home ? home : ".";
}

}  // namespace krxcore
