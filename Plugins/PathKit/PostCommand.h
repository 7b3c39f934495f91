// The post commands without a toolkit: the interactive "Post Process"
// command, whose questions and dialog go through PostCommandUI, and the
// command line's post job. The wx dialog only maps its controls to the
// "Post" set it is handed.
#pragma once

#include "Common/Util/Params.h"

#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <map>
#include <string>

namespace component {
class Project;
}

namespace pathkit {

extern char const* const postAnywayQuestion;     // "Some operations need to be regenerated. Post anyway?"
extern char const* const overwriteQuestion;      // "Output file exists. Overwrite it?"
extern char const* const overwriteCaption;       // "Warning"
extern char const* const criticalPostError;      // "Critical post error"
extern char const* const errorCaption;           // "Error"

// Where the stored "Post" set lives and which unit system the user works in.
class PostSettingsStore {
public:
    virtual ~PostSettingsStore();
    // False, params unchanged, when nothing is stored.
    virtual bool readParams(std::string const& name, util::Parameterized& params) = 0;
    virtual bool writeParams(std::string const& name, util::Parameterized const& params) = 0;
    virtual bool isMetric() = 0;
    // <program folder>/Posts unless a store keeps them elsewhere.
    virtual std::string definitionsFolder();
    virtual std::string documentsFolder();
};

// The program's settings object (getProfileSettings()): the "Post" set in
// the user's profile. While none is installed nothing is read or written
// and the model's unit system decides.
class ProfileSettingsStore : public PostSettingsStore {
public:
    bool readParams(std::string const& name, util::Parameterized& params) override;
    bool writeParams(std::string const& name, util::Parameterized const& params) override;
    bool isMetric() override;
};

// What the interactive command asks of the user.
class PostCommandUI {
public:
    virtual ~PostCommandUI();
    // Yes/No question with the product caption.
    virtual bool askYesNo(std::string const& text) = 0;
    // OK/Cancel question.
    virtual bool askOkCancel(std::string const& caption, std::string const& text) = 0;
    virtual void showError(std::string const& caption, std::string const& text) = 0;
    // The "Post Process" dialog on the working set; false when closed
    // without "Post Process Now...". documentPath feeds the output-name
    // proposal.
    virtual bool showPostDialog(util::Parameterized& post, std::string const& documentPath) = 0;
    // Shows the written NC file to the user.
    virtual void openOutputFile(std::string const& path) = 0;
};

// What the dialog does on opening and after a new definition was chosen:
// "Output Filename" becomes the name the definition proposes.
void proposeOutputFilename(util::Parameterized& post, std::string const& documentPath);

// What the "Post Process" dialog decides, for the toolkit's controls.
// File-type lists in the toolkit's "text|pattern|text|pattern" form; "All
// Files" matches names without a dot too.
std::string outputChooserWildcard(int postType);
std::string definitionChooserWildcard();
// The folder a chooser opens in: the path's folder, empty without one.
std::string chooserInitialFolder(std::string const& path);
// A definition chosen with "Browse...": stored, and the output name follows.
void chooseDefinition(util::Parameterized& post, std::string const& path, std::string const& documentPath);

// The working "Post" set: the defaults with the stored set merged over them.
util::Parameterized loadPostSettings(PostSettingsStore& store);

enum PostCommandResult {
    postCommandPosted = 0,      // the output was written
    postCommandCancelled = 1,   // the user stopped before anything was saved
    postCommandFailed = 2       // the post failed; the user was told
};

// The interactive command on the project's selection (algorithm of the
// "Post Process" command).
PostCommandResult runPostCommand(boost::shared_ptr<component::Project> const& project, PostCommandUI& ui,
                                 PostSettingsStore& store, std::string const& documentPath = "");

// The command line's post job: the operations the interactive command would
// post (the selected ones, else all of the project), "post_template" and
// "post_output" of the request (a missing key is added, empty). 0 after a
// written output; -2, with the reason on err and nothing written, when
// posting failed or found nothing to post.
int runPostWithTemplateAndOutput(boost::shared_ptr<component::Project> const& project,
                                 std::map<std::string, std::string>& request, PostSettingsStore& store,
                                 std::ostream& err, std::string const& documentPath = "");

// Starts the desktop's viewer on the file (xdg-open, argv, no shell);
// false when it could not be started.
bool openWithDesktop(std::string const& path);

}  // namespace pathkit
