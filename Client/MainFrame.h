// The main window: for now its menu bar (File, Edit, the plug-ins' menus,
// Help), the keys of the Edit commands, the file dialogs and the title. It
// decides nothing itself: the File and Edit commands are
// client::DocumentCommands, the plug-in commands the plug-in host's.
#pragma once

#include "Client/DocumentCommands.h"
#include "Client/PluginManager.h"

#include <wx/frame.h>

#include <functional>
#include <string>
#include <vector>

class CCorvaneUniversalClientApp;
class wxFileDialog;
class wxString;
class wxUpdateUIEvent;

class CMainFrame : public wxFrame, public plugin::PluginFrame, public client::FileCommandHost {
public:
    // Shows a file dialog: true and *path set when a file was chosen. Tests
    // install one that answers without a modal dialog.
    typedef std::function<bool(wxFileDialog& dialog, wxString* path)> FileDialogRunner;
    // An empty runner restores the modal dialog.
    static void setFileDialogRunner(FileDialogRunner runner);

    explicit CMainFrame(CCorvaneUniversalClientApp& app);
    ~CMainFrame() override;

    client::DocumentCommands& getDocumentCommands() { return m_commands; }
    // The toolkit takes item ids below 32768 only: the File, Edit and Help
    // commands use its stock ids in the menus, the plug-ins' ranges stay.
    static int toWxId(int commandId);
    static int toCommandId(int wxId);
    // The title follows the document's file name.
    void updateTitle();

    // plugin::PluginFrame: the menu bar is rebuilt from the host's menu
    // tree. Toolbars are recorded by the host only, for now.
    std::vector<plugin::MenuTemplateItem> getMenuTemplate() override;
    void setMenu(std::vector<plugin::BuiltMenuItem> const& menu) override;
    bool createToolBar(int, boost::shared_ptr<plugin::RegisterToolBarHelper> const&) override { return true; }
    void setUpToolBars(std::vector<plugin::ToolBarSetUp> const&) override {}

    // client::FileCommandHost.
    bool newDocument() override;
    bool promptOpenFileName(std::string* path) override;
    bool promptSaveFileName(std::string const& proposed, std::string* path) override;
    std::vector<std::string> getRecentFiles() const override;
    void addRecentFile(std::string const& path) override;
    void removeRecentFile(std::string const& path) override;

    static const char* const aboutCaption;  // "About Corvane Quarix"
    static const char* const versionLine;   // "Corvane Quarix version 6.1.0 Build 2193"

private:
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnPluginCommand(int id);
    void OnUpdatePluginCommand(wxUpdateUIEvent& event);
    // Puts the recent-file entries where the list stands in the File menu.
    void refreshRecentFiles();
    bool runFileDialog(wxFileDialog& dialog, std::string* path);

    CCorvaneUniversalClientApp& m_app;
    client::DocumentCommands m_commands;
};
