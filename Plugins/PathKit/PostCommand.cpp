/*
 * Posts a project's operations to a file in two ways: an interactive command that asks its
 * questions through PostCommandUI, and a command-line job that reports on a stream. Both turn the
 * project's selection into an operation list, build a working parameter set with loadPostSettings
 * and hand the two to postProcessToFile. The interactive command saves its working set to the
 * store before posting, while the command-line job never writes to the store. The remaining
 * functions serve the dialog's file choosers and start a desktop viewer.
 */
#include "Plugins/PathKit/PostCommand.h"

#include "Component/OperationComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/UnitSystem.h"
#include "Plugins/PathKit/PostEngine.h"
#include "Plugins/PathKit/PostError.h"
#include "Plugins/PathKit/PostProcess.h"
#include "Plugins/PathKit/PostSettings.h"

#include <boost/pointer_cast.hpp>

#include <filesystem>
#include <ostream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace pathkit {

char const* const postAnywayQuestion = "Some operations need to be regenerated. Post anyway?";
char const* const overwriteQuestion = "Output file exists. Overwrite it?";
char const* const overwriteCaption = "Warning";
char const* const criticalPostError = "Critical post error";
char const* const errorCaption = "Error";

PostSettingsStore::~PostSettingsStore() = default;

std::string PostSettingsStore::definitionsFolder()
{
    return getPostDefinitionsFolder();
}

std::string PostSettingsStore::documentsFolder()
{
    return getDocumentsFolder();
}

bool ProfileSettingsStore::readParams(std::string const& name, util::Parameterized& params)
{
    // Fetched anew on each call, so a settings object installed later is picked up; the shared
    // pointer keeps it alive for the duration of the call.
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    return settings && settings->readParams(name, params);
}

bool ProfileSettingsStore::writeParams(std::string const& name, util::Parameterized const& params)
{
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    return settings && settings->writeParams(name, params);
}

bool ProfileSettingsStore::isMetric()
{
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    return settings ? settings->isMetric() : component::isMetricUnits();
}

PostCommandUI::~PostCommandUI() = default;

// Reads the definition and the current output name from the set and overwrites the latter with the
// string overload's result, so the definition must already be in the set.
void proposeOutputFilename(util::Parameterized& post, std::string const& documentPath)
{
    std::string definition, output;
    post.getParam<std::string>(postStartMacroParam, &definition);
    post.getParam<std::string>(postOutputFilenameParam, &output);
    post.setParam(postOutputFilenameParam, proposeOutputFilename(definition, output, documentPath));
}

// Type 0 gets the G-code list, with "All Files" first; any other value, negative ones included,
// gets the CLDATA list, with "All Files" last. Texts and patterns alternate, so entries must be
// added in pairs.
std::string outputChooserWildcard(int postType)
{
    if (postType == 0)
        return "All Files (*)|*|NC G-code Files (*.nc)|*.nc|NC G-code Files (*.ncc)|*.ncc|"
               "LinuxCNC G-code Files (*.ngc)|*.ngc";
    return "ASCII CLDATA Files (*.cl)|*.cl|ASCII CLDATA Files (*.cldata)|*.cldata|All Files (*)|*";
}

std::string definitionChooserWildcard()
{
    return "Corvane Post Definitions (*.krpst)|*.krpst|All Files (*)|*";
}

// "/home/a/part.nc" gives "/home/a", while a bare "part.nc" gives an empty string.
std::string chooserInitialFolder(std::string const& path)
{
    return std::filesystem::path(path).parent_path().string();
}

void chooseDefinition(util::Parameterized& post, std::string const& path, std::string const& documentPath)
{
    // Stored first, because the proposal reads the definition back from the set.
    post.setParam(postStartMacroParam, path);
    proposeOutputFilename(post, documentPath);
}

util::Parameterized loadPostSettings(PostSettingsStore& store)
{
    util::Parameterized post;
    setPostDefaults(post, store.isMetric(), store.definitionsFolder(), store.documentsFolder());
    // Read into a separate set and merged afterwards, so a parameter absent from the stored set
    // keeps its default.
    util::Parameterized stored;
    if (store.readParams(postSettingsName, stored))
        post.mergeParams(stored);
    return post;
}

PostCommandResult runPostCommand(boost::shared_ptr<component::Project> const& project, PostCommandUI& ui,
                                 PostSettingsStore& store, std::string const& documentPath)
{
    std::vector<component::ComponentId> const ids = collectOperationIdsToPost(project);
    // The selection changes before any question is asked, so it stays changed even when the user
    // cancels.
    component::unselectAllAndSelectComponents(project, ids);
    bool needsRegen = false;
    OperationList const operations = operationsToPost(project, ids, &needsRegen);
    if (operations.empty()) {
        ui.showError(errorCaption, std::string(criticalPostError) + "\n\n" + nothingToPost);
        return postCommandFailed;
    }
    if (needsRegen && !ui.askYesNo(postAnywayQuestion))
        return postCommandCancelled;

    util::Parameterized post = loadPostSettings(store);
    std::map<std::string, std::string> variables;
    // Copied before the dialog opens and put back after it, so the variable map that is saved and
    // posted is the one loaded here, whatever the dialog leaves in the set.
    readMapParam(post, postVariableMapParam, &variables);
    if (!ui.showPostDialog(post, documentPath))
        return postCommandCancelled;

    std::string output;
    post.getParam<std::string>(postOutputFilenameParam, &output);
    // With an error code, exists() reports a failed lookup as false instead of throwing, and the
    // overwrite question is then skipped. Refusing to overwrite returns before writeParams, so the
    // dialog's changes are dropped.
    std::error_code ec;
    if (!output.empty() && std::filesystem::exists(output, ec) && !ui.askOkCancel(overwriteCaption, overwriteQuestion))
        return postCommandCancelled;

    writeMapParam(post, postVariableMapParam, variables);
    // Saved ahead of posting, so the user's choices survive a post that fails.
    store.writeParams(postSettingsName, post);

    try {
        postProcessToFile(post, operations, output, documentPath);
    } catch (std::exception const& e) {
        ui.showError(errorCaption, std::string(criticalPostError) + "\n\n" + e.what());
        return postCommandFailed;
    }
    ui.openOutputFile(output);
    return postCommandPosted;
}

int runPostWithTemplateAndOutput(boost::shared_ptr<component::Project> const& project,
                                 std::map<std::string, std::string>& request, PostSettingsStore& store,
                                 std::ostream& err, std::string const& documentPath)
{
    try {
        if (!project)
            throw PostError("there is no project to post");
        // The operations the "Post Process" command would post: the
        // selected ones (a toolpath job selects what it made), else every
        // operation of the project, in the order of its tree.
        bool needsRegen = false;
        OperationList const operations = operationsToPost(project, collectOperationIdsToPost(project), &needsRegen);
        if (needsRegen && !operations.empty())
            err << "warning: some operations need to be regenerated; their stored toolpaths are posted\n";
        util::Parameterized post = loadPostSettings(store);
        // Set after loading, so the request's names win over the stored ones; the output name is
        // used as given, with no proposal.
        post.setParam(postOutputFilenameParam, request["post_output"]);
        post.setParam(postStartMacroParam, request["post_template"]);
        postProcessToFile(post, operations, request["post_output"], documentPath);
        return 0;
    } catch (std::exception const& e) {
        err << criticalPostError << ": " << e.what() << '\n';
    } catch (...) {
        // Keeps exceptions of other types from leaving the function too, so the caller sees only 0
        // or -2.
        err << criticalPostError << ": unknown error\n";
    }
    return -2;
}

// True means only that the process was started, not that a viewer opened the file.
bool openWithDesktop(std::string const& path)
{
    char const* program = "xdg-open";
    // argv needs writable characters, hence the copy; it only has to outlive the spawn call, as
    // the child has its own memory.
    std::string pathCopy = path;
    char* argv[] = {const_cast<char*>(program), &pathCopy[0], nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // Reaped in the background so that no zombie is left behind.
    std::thread([pid]() {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace pathkit
