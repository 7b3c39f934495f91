// The toolkit-free part of the application: the plug-in host, the settings
// store, the document, the start-up steps that batch and GUI runs share, and
// the command line's jobs. The wx application object holds one and adds the
// windows; a batch run uses it alone, without initialising any toolkit.
#pragma once

#include "Client/CommandLine.h"
#include "Client/ComponentClipboard.h"
#include "Client/CorvaneUniversalClientDoc.h"
#include "Client/DocumentHost.h"
#include "Client/PluginManager.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class ProfileSettings;

namespace client {

class ApplicationCore : public CommandLineJobs, public DocumentHost {
public:
    // Creates the settings store and installs it as the process's one.
    ApplicationCore();
    ~ApplicationCore() override;
    ApplicationCore(ApplicationCore const&) = delete;
    ApplicationCore& operator=(ApplicationCore const&) = delete;

    plugin::PluginManager& getPluginManager() { return m_pluginManager; }
    CCorvaneUniversalClientDoc& getDocument() { return m_document; }
    boost::shared_ptr<ProfileSettings> const& getProfileSettings() const { return m_pProfileSettings; }
    CommandLine const& getCommandLine() const { return m_commandLine; }
    MemoryClipboard& getMemoryClipboard() { return m_clipboard; }
    // What a regression run does to the main window before it opens its file
    // (the GUI minimizes the frame); nothing without one.
    void setRegressionWindowPreparer(std::function<void()> prepare) { m_prepareRegressionWindow = std::move(prepare); }
    // Whether an editor has disabled the program's commands; the GUI asks
    // its UIState. Without one they are enabled.
    void setCommandsEnabledQuery(std::function<bool()> query) { m_commandsEnabled = std::move(query); }

    // Start-up steps, in the order the application runs them.
    // The profile named by the machine-wide settings ("Default" without one).
    void selectConfiguredProfile();
    // The recent-file list of the user's value file, most recent first, at
    // most recentFileCount names.
    std::vector<std::string> readRecentFiles() const;
    bool writeRecentFiles(std::vector<std::string> const& files) const;
    // A workspace (window and toolbar layout) saved by another version is
    // discarded once: without the marker below the workspace section the
    // whole section goes and the marker is written.
    void checkWorkspaceVersion() const;

    static const int recentFileCount = 4;
    static const char* const recentFileSection;  // "Recent File List"
    static const char* const workspaceSection;   // "Workspace"
    static const char* const workspaceMarker;    // "KRX_V08"
    // Loads the libraries of the plug-in folder (plugin::getPluginFolder, the
    // folder calls by name use too). False when the folder cannot be read.
    bool loadPlugins();
    // File New: a new project, then the profile cache emptied. False when
    // the project could not be made (reported through the message sink).
    bool newDocument();
    // Tells the plug-ins which project is current.
    void announceProject();
    CommandLineOutcome runCommandLine(std::vector<std::string> const& args, std::ostream& out,
                                      std::ostream& err, bool batch = false);

    // A whole run without windows: start-up, the command line's jobs, then
    // the end of the process, whose exit code this returns. The command line
    // is treated as a batch run whether or not it says --batch. Work handed
    // to the UI thread is run between the steps. Any failure prints the
    // reason and the usage on err and gives 1.
    int runHeadless(std::vector<std::string> const& args, std::ostream& out, std::ostream& err);

    // CommandLineJobs.
    void prepareRegressionWindow() override;
    bool openDocument(std::string const& path, std::string* error) override;
    bool saveDocument(std::string const& path, std::string* error) override;
    std::size_t droppedEntries() const override { return m_document.getDroppedEntryCount(); }
    void closeDocument() override;
    int callPlugin(std::string const& dllName, std::string const& procName) override;
    int callPlugin(std::string const& dllName, std::string const& procName,
                   boost::shared_ptr<std::string> const& request) override;
    int callPlugin(std::string const& dllName, std::string const& procName, RequestMap const& request) override;

    // DocumentHost.
    void onDocumentClosing() override;
    bool areCommandsEnabled() const override { return !m_commandsEnabled || m_commandsEnabled(); }

    // Closes a transaction that a failed command left open on the project.
    static void abortOpenTransaction(boost::shared_ptr<component::Project> const& project);

private:
    int callPluginByName(std::string const& dllName, std::string const& procName, void* request);

    // Member order: the document closes (and calls into the plug-ins)
    // before the host's tables go.
    plugin::PluginManager m_pluginManager;
    boost::shared_ptr<ProfileSettings> m_pProfileSettings;
    CommandLine m_commandLine;
    // Copy and paste without a display; the GUI installs the system's.
    MemoryClipboard m_clipboard;
    CCorvaneUniversalClientDoc m_document;
    std::function<void()> m_prepareRegressionWindow;
    std::function<bool()> m_commandsEnabled;
};

}  // namespace client
