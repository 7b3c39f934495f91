// The application object of the GUI program: start-up (settings, recent
// files, main window, plug-ins, first document, command line) and shutdown.
// Includes wx: include it only where the application object itself is
// needed. Batch runs never create it (see Client/ProgramMain.h).
#pragma once

#include "Client/ApplicationCore.h"
#include "Client/WxComponentClipboard.h"

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

class UIState;
class wxCloseEvent;
class wxFileHistory;
class wxFrame;
class CMainFrame;
class MessageSink;
namespace editor {
class EditorManager;
}

class CCorvaneUniversalClientApp : public wxApp {
public:
    // Creates the plug-in host's tables and the settings store.
    CCorvaneUniversalClientApp();
    ~CCorvaneUniversalClientApp() override;

    // The arguments the start-up reads, without the program name. Unset, the
    // application takes them from wx's argv.
    void setArguments(std::vector<std::string> const& args);

    // The start-up. False ends the program before the event loop, with
    // getStartupExitCode() as its exit code.
    bool OnInit() override;
    // The shutdown after the event loop.
    int OnExit() override;
    int getStartupExitCode() const { return m_startupExitCode; }

    plugin::PluginManager& getPluginManager() { return m_core.getPluginManager(); }
    CCorvaneUniversalClientDoc& getDocument() { return m_core.getDocument(); }
    boost::shared_ptr<ProfileSettings> const& getProfileSettings() const { return m_core.getProfileSettings(); }
    client::ApplicationCore& getCore() { return m_core; }
    // Null before start-up and once the window is closed.
    wxFrame* getMainFrame() const;
    CMainFrame* getMainWindow() const { return m_pFrame; }
    wxFileHistory* getRecentFileList() const { return m_pRecentFiles.get(); }
    // The one editor stack; empty until start-up made it.
    boost::shared_ptr<editor::EditorManager> const& getEditorManager() const { return m_pEditorManager; }
    // Command gating while an editor runs.
    boost::shared_ptr<UIState> const& getUIState() const { return m_pUIState; }

    // The active editor sees every event first.
    int FilterEvent(wxEvent& event) override;

    // File New: a new project, then the profile cache emptied.
    bool OnFileNew();
    // Opens a project file as the document (asking first when the open one
    // is modified) and enters it in the recent-file list; failures are
    // reported through the message sink.
    bool openProjectFile(std::string const& path);

    static const int recentFileCount = client::ApplicationCore::recentFileCount;

private:
    // True when the event loop is to run; false ends the program with
    // m_startupExitCode. Throws on any failure.
    bool startUp();
    void createMainFrame();
    void loadRecentFiles();
    void saveRecentFiles();
    void onMainFrameClose(wxCloseEvent& event);
    // Undoes what the start-up installed process-wide; safe to call twice.
    void shutDown();

    client::ApplicationCore m_core;
    boost::shared_ptr<editor::EditorManager> m_pEditorManager;
    boost::shared_ptr<UIState> m_pUIState;
    std::vector<std::string> m_args;
    bool m_argsSet = false;
    int m_startupExitCode = 0;
    CMainFrame* m_pFrame = nullptr;
    // Copy and paste go through the system clipboard.
    client::WxComponentClipboard m_clipboard;
    std::unique_ptr<wxFileHistory> m_pRecentFiles;
    std::unique_ptr<MessageSink> m_pMessageSink;
    bool m_sinkInstalled = false;
    bool m_shutDown = false;
};

wxDECLARE_APP(CCorvaneUniversalClientApp);

namespace client {
// Greys the program's menus, toolbars and left panel while a dialog or sheet
// that edits the project or the options is up, and enables them again.
void setProgramCommandsEnabled(bool enabled);
// False while an editor or dialog has greyed the program's commands.
bool areProgramCommandsEnabled();
}  // namespace client
