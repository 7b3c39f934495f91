/*
 * Ties the settings store, the plug-in manager and the document together and offers the start-up
 * steps, document jobs and plug-in calls that a run is built from. runHeadless fixes their order:
 * profile, workspace check, plug-ins, first document, announcement, then the command line, which
 * calls back into this object for its jobs. Calls by name meet in callPluginByName, which turns an
 * exception into a message and a result code and aborts a transaction left open. The recent files
 * and the workspace marker live in the user's value file, which is opened anew by each method that
 * needs it.
 */
#include "Client/ApplicationCore.h"

#include "Client/HostServices.h"
#include "Client/MessageSink.h"
#include "Client/RunnableQueue.h"
#include "Component/PluginCall.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Common/Util/KeyValueStore.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace client {

ApplicationCore::ApplicationCore() : m_pProfileSettings(boost::make_shared<ProfileSettings>())
{
    ::setProfileSettings(m_pProfileSettings);
    // The document is handed the addresses of this object and of its clipboard. The class cannot
    // be copied, so they stay valid, and m_clipboard is declared before m_document and therefore
    // outlives it.
    m_document.setHost(this);
    m_document.setClipboard(&m_clipboard);
    // A command that throws must not leave the document's project inside a
    // transaction that would swallow every later edit.
    m_pluginManager.setTransactionAbort(
        [this](plugin::ProjectPtr const&) { abortOpenTransaction(m_document.getProject()); });
}

ApplicationCore::~ApplicationCore()
{
    // The callback captures this and reads m_document, which is destroyed before m_pluginManager;
    // clearing it keeps the manager from reaching a document that is gone.
    m_pluginManager.setTransactionAbort(plugin::PluginManager::TransactionAbort());
    // Only this object's own store is uninstalled; one that was installed later by someone else
    // stays in place.
    if (::getProfileSettings() == m_pProfileSettings)
        ::setProfileSettings(boost::shared_ptr<ProfileSettings>());
}

void ApplicationCore::abortOpenTransaction(boost::shared_ptr<component::Project> const& project)
{
    // A null project or one without an open transaction is left alone, so error paths can call
    // this without checking first.
    if (project && project->isTransactionOpen())
        project->abortTransaction();
}

const char* const ApplicationCore::recentFileSection = "Recent File List";
const char* const ApplicationCore::workspaceSection = "Workspace";
const char* const ApplicationCore::workspaceMarker = "KRX_V08";

void ApplicationCore::selectConfiguredProfile()
{
    m_pProfileSettings->setProfile(ProfileSettings::readConfiguredProfileName(m_pProfileSettings->getRoots()));
}

std::vector<std::string> ApplicationCore::readRecentFiles() const
{
    util::KeyValueStore values(ProfileSettings::getUserRegistryPath(m_pProfileSettings->getRoots()));
    std::vector<std::string> files;
    // Keys count from 1, File1 to File4. Missing or empty entries are skipped and the list closes
    // up: with only File1 and File3 set, two names are returned.
    for (int i = 1; i <= recentFileCount; ++i) {
        std::string file = values.getString(std::string(recentFileSection) + "/File" + std::to_string(i), "");
        if (!file.empty())
            files.push_back(file);
    }
    return files;
}

bool ApplicationCore::writeRecentFiles(std::vector<std::string> const& files) const
{
    // Read afresh: other values of the file stay as they are on disk.
    util::KeyValueStore values(ProfileSettings::getUserRegistryPath(m_pProfileSettings->getRoots()));
    // The old section goes first, or a shorter list would leave stale names: after four entries,
    // writing two would keep File3 and File4.
    values.removeTree(recentFileSection);
    for (std::size_t i = 0; i < files.size() && i < std::size_t(recentFileCount); ++i)
        values.setString(std::string(recentFileSection) + "/File" + std::to_string(i + 1), files[i]);
    return values.flush();
}

void ApplicationCore::checkWorkspaceVersion() const
{
    util::KeyValueStore values(ProfileSettings::getUserRegistryPath(m_pProfileSettings->getRoots()));
    std::string marker = std::string(workspaceSection) + "/" + workspaceMarker;
    // Only the presence of the key Workspace/KRX_V08 is tested, so its value carries no meaning.
    if (values.hasKey(marker))
        return;
    values.removeTree(workspaceSection);
    // The marker lies inside the section just removed, so it has to be written after the removal
    // or it would be deleted too.
    values.setString(marker, "");
    values.flush();
}

bool ApplicationCore::loadPlugins()
{
    // An unreadable folder is reported as a warning and does not end a headless run: runHeadless
    // ignores this result and goes on.
    if (!m_pluginManager.loadPlugins()) {
        getMessageSink().showMessage(MessageSink::Warning, applicationCaption,
                                     "No plug-ins loaded: the folder \"" + plugin::getPluginFolder() +
                                         "\" cannot be read.");
        return false;
    }
    return true;
}

bool ApplicationCore::newDocument()
{
    if (!m_document.OnNewDocument())
        return false;
    // Reached only after success, so a failed attempt leaves the profile cache as it was.
    m_pProfileSettings->clearCache();
    return true;
}

void ApplicationCore::announceProject() { fireProjectPtrChanged(m_document.getProject()); }

CommandLineOutcome ApplicationCore::runCommandLine(std::vector<std::string> const& args, std::ostream& out,
                                                   std::ostream& err, bool batch)
{
    // Passing *this as the jobs object lets the command line come back to openDocument, callPlugin
    // and the other overrides.
    return m_commandLine.run(args, *this, out, err, batch);
}

int ApplicationCore::runHeadless(std::vector<std::string> const& args, std::ostream& out, std::ostream& err)
{
    RunnableQueue& queue = getUiThreadQueue();
    try {
        selectConfiguredProfile();
        checkWorkspaceVersion();
        loadPlugins();
        // No event loop runs in this method, so work queued while the plug-ins loaded is carried
        // out here, before the first document is made.
        queue.runAll();
        if (!newDocument()) {
            err << "error: the first document could not be created\n";
            return 1;
        }
        announceProject();
        queue.runAll();

        // A flag, not an appended "--batch": an option given last without its
        // value must stay a usage error.
        CommandLineOutcome outcome = runCommandLine(args, out, err, true);
        queue.runAll();
        // Without m_exit the command line did not ask to end the process; there are no windows to
        // go on with, so the run ends with 0.
        return outcome.m_exit ? outcome.m_exitCode : 0;
    } catch (std::exception const& e) {
        // An exception from any step above ends here or in the next handler, and both fall through
        // to the return of 1.
        m_commandLine.printStartupError(err, e.what());
    } catch (...) {
        m_commandLine.printStartupError(err, "unknown error");
    }
    return 1;
}

// ------------------------------------------------------------------- jobs

void ApplicationCore::prepareRegressionWindow()
{
    if (m_prepareRegressionWindow)
        m_prepareRegressionWindow();
}

bool ApplicationCore::openDocument(std::string const& path, std::string* error)
{
    return m_document.openDocument(path, error);
}

bool ApplicationCore::saveDocument(std::string const& path, std::string* error)
{
    return m_document.saveDocument(path, error);
}

void ApplicationCore::closeDocument() { m_document.OnCloseDocument(); }

// A non-null request selects the two-argument form of the export, null the one that takes the
// project alone. An exception gives 1; otherwise the export's result is passed on unchanged.
int ApplicationCore::callPluginByName(std::string const& dllName, std::string const& procName, void* request)
{
    // The exports take the project's shared pointer; the document keeps its
    // own, whatever the export does with the copy.
    boost::shared_ptr<component::Project> project = m_document.getProject();
    int result = 0;
    try {
        result = request ? callPluginFunction2(dllName, procName, &project, request)
                         : callPluginFunction1(dllName, procName, &project);
    } catch (std::exception const& e) {
        // The project is fetched from the document again because the export had the address of the
        // local pointer and may have changed it.
        abortOpenTransaction(m_document.getProject());
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     procName + " in " + dllName + " failed: " + e.what());
        return 1;
    } catch (...) {
        abortOpenTransaction(m_document.getProject());
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     procName + " in " + dllName + " failed");
        return 1;
    }
    // Both conditions are needed: -2 without a recorded text is returned silently instead of
    // showing an empty message.
    if (result == -2 && !plugin::getLastPluginCallError().empty())
        getMessageSink().showMessage(MessageSink::Error, applicationCaption, plugin::getLastPluginCallError());
    return result;
}

int ApplicationCore::callPlugin(std::string const& dllName, std::string const& procName)
{
    return callPluginByName(dllName, procName, nullptr);
}

// The exports read their request as boost::shared_ptr<void> and cast it to
// the record they expect.
int ApplicationCore::callPlugin(std::string const& dllName, std::string const& procName,
                                boost::shared_ptr<std::string> const& request)
{
    // The export is given the address of this local, so it must live until the call returns.
    // Passing the address of request itself would hand over a pointer to a different smart pointer
    // type.
    boost::shared_ptr<void> untyped = request;
    return callPluginByName(dllName, procName, &untyped);
}

int ApplicationCore::callPlugin(std::string const& dllName, std::string const& procName, RequestMap const& request)
{
    boost::shared_ptr<void> untyped = request;
    return callPluginByName(dllName, procName, &untyped);
}

// m_pluginManager is declared before m_document, so it still exists if the document closes during
// its own destruction.
void ApplicationCore::onDocumentClosing() { m_pluginManager.unloadPlugins(); }

}  // namespace client
