// The "Post Process" dialog's decisions without a display.
#include "Plugins/PathKit/PostCommand.h"
#include "Plugins/PathKit/PostDialogModel.h"
#include "Plugins/PathKit/PostEngine.h"
#include "Plugins/PathKit/PostSettings.h"
#include "Plugins/PathKit/tests/PostTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace pathkit;
using namespace pathkit::test;

namespace {

// The model is given the parameter set itself: what open() proposes is read back from the same
// object afterwards.
TEST(PostDialogModel, OffersThePostFoldersDefinitionsAndProposesTheOutputOnOpening)
{
    std::string const dir = scratchFolder("dialog-model-open");
    std::string const posts = dir + "/Posts";
    // One folder level below the posts folder is searched, so deeper/hidden.krpst must stay out of
    // the choices. notes.txt has the wrong extension, and folder.krpst has the right one but is a
    // directory.
    std::filesystem::create_directories(posts + "/Post-MM/deeper");
    std::filesystem::create_directories(posts + "/Post-Inch");
    std::filesystem::create_directories(posts + "/folder.krpst");
    std::string const mm = posts + "/Post-MM/mill.krpst";
    writeFile(mm, "section variables {\noutputName = \"[fileName]\"\noutputExtension = \"ngc\"\n}\n");
    writeFile(posts + "/Post-Inch/inch.krpst", "");
    writeFile(posts + "/top.krpst", "");
    writeFile(posts + "/Post-MM/notes.txt", "");
    writeFile(posts + "/Post-MM/deeper/hidden.krpst", "");

    util::Parameterized post = postParams(mm, "/nc/old.nc");
    post.setParam(postTypeParam, 0);
    PostDialogModel model(post, "/jobs/part.krxc", posts);
    // The order is part of the check: full paths sort with Post-Inch before Post-MM, and top.krpst
    // comes last.
    EXPECT_EQ(model.definitionChoices(),
              (std::vector<std::string>{posts + "/Post-Inch/inch.krpst", posts + "/Post-MM/mill.krpst",
                                        posts + "/top.krpst"}));
    // mill.krpst sets a name and an extension but no directory. From /jobs/part.krxc the name
    // becomes "part", the extension "ngc" replaces "nc", and the folder /nc of the old output
    // stays.
    model.open();
    EXPECT_EQ(model.output(), "/nc/part.ngc");
    EXPECT_EQ(post.getParam<std::string>(postOutputFilenameParam), "/nc/part.ngc");

    // A missing folder offers nothing; values of the wrong kind from a
    // broken settings file show as empty fields instead of failing.
    util::Parameterized broken;
    // Each value has a type its field does not expect: a number for the two paths and text for the
    // post type.
    broken.setParam(postStartMacroParam, 3);
    broken.setParam(postOutputFilenameParam, 2.5);
    broken.setParam(postTypeParam, std::string("x"));
    PostDialogModel brokenModel(broken, "", dir + "/missing");
    EXPECT_TRUE(brokenModel.definitionChoices().empty());
    EXPECT_NO_THROW(brokenModel.open());
    EXPECT_EQ(brokenModel.definition(), "");
    // rfind with position 0 is a prefix test, so the output chooser still gets a usable wildcard
    // although the post type holds text.
    EXPECT_EQ(brokenModel.outputChooser().wildcard.rfind("ASCII CLDATA", 0), 0u);
}

TEST(PostDialogModel, ChoosersStartFromTheFieldsAndTheOutputTypeFollowsPostType)
{
    util::Parameterized post = postParams("/posts/Post-MM/mill.krpst", "/nc/job.ngc");
    PostDialogModel model(post, "", "");
    EXPECT_EQ(model.postType(), 0);  // absent
    PostChooserSpec out = model.outputChooser();
    EXPECT_EQ(out.wildcard, outputChooserWildcard(0));
    EXPECT_EQ(out.folder, "/nc");
    EXPECT_EQ(out.fileName, "job.ngc");
    // The output chooser adds no extension of its own, while the definition chooser below supplies
    // "krpst".
    EXPECT_EQ(out.defaultExtension, "");
    PostChooserSpec const def = model.definitionChooser();
    EXPECT_EQ(def.wildcard, definitionChooserWildcard());
    EXPECT_EQ(def.folder, "/posts/Post-MM");
    EXPECT_EQ(def.fileName, "mill.krpst");
    EXPECT_EQ(def.defaultExtension, "krpst");

    // What was typed counts before a chooser opens.
    model.setTexts("/other/a.krpst", "prog.nc");
    out = model.outputChooser();
    // "prog.nc" has no directory part, so the chooser's folder is empty and does not fall back to
    // /nc.
    EXPECT_EQ(out.folder, "");
    EXPECT_EQ(out.fileName, "prog.nc");
    // The post type is changed behind the model's back; the next chooser must see it, so the model
    // may not keep a copy from its construction.
    post.setParam(postTypeParam, 1);
    EXPECT_EQ(model.outputChooser().wildcard, outputChooserWildcard(1));
    model.chooseOutput("/cl/a.cl");
    EXPECT_EQ(post.getParam<std::string>(postOutputFilenameParam), "/cl/a.cl");
}

TEST(PostDialogModel, PostProcessNowChecksTheFieldsBeforeWritingThem)
{
    std::string const dir = scratchFolder("dialog-model-accept");
    std::string const definition = dir + "/def.krpst";
    // An empty file is enough for acceptance: accept() checks that the definition can be read, not
    // what it says.
    writeFile(definition, "");
    struct Case {
        // Each rejected row has one bad field, so the expected message points to one check. The
        // last row has no folder part and is accepted without a folder to look for.
        std::string definition, output, problem;  // problem: part of the message, empty when accepted
    } const cases[] = {
        {"", dir + "/a.nc", "Choose a post processor"},
        {dir + "/missing.krpst", dir + "/a.nc", "missing.krpst\" cannot be read"},
        {dir, dir + "/a.nc", "cannot be read"},
        {definition, "", "Choose an output file"},
        {definition, dir, "is a folder"},
        {definition, dir + "/", "is a folder"},
        {definition, dir + "/none/a.nc", "/none\" of the output file does not exist"},
        {definition, dir + "/a.nc", ""},
        {definition, "relative.nc", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.definition + " | " + c.output);
        // Fresh parameters for each row keep the values of an accepted row from hiding a wrong
        // write in another one.
        util::Parameterized post = postParams("/old.krpst", "/old.nc");
        PostDialogModel model(post, "", "");
        std::string const problem = model.accept(c.definition, c.output);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(post.getParam<std::string>(postStartMacroParam), c.definition);
            EXPECT_EQ(post.getParam<std::string>(postOutputFilenameParam), c.output);
        } else {
            // accept() reports a refusal through its return value, and both old values must
            // survive even when only one field was wrong.
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            EXPECT_EQ(post.getParam<std::string>(postStartMacroParam), "/old.krpst");
            EXPECT_EQ(post.getParam<std::string>(postOutputFilenameParam), "/old.nc");
        }
    }
}

}  // namespace
