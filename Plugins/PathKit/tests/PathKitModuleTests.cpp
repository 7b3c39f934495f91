// The built module bin/Plugins/PathKit.so as the host sees it: its
// registrations and the command line's post export called by name.
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Component/OperationSetupComponent.h"
#include "Component/PluginCall.h"
#include "Component/Selection.h"
#include "Component/tests/OperationTestSupport.h"
#include "Plugins/PathKit/tests/PostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <sstream>

using namespace pathkit::test;

namespace {

std::string const pluginFolder = std::string(CORVANE_BIN_DIR) + "/Plugins";

// One call the module made on the host's table. The kind tells which callback took it; a button's
// kind also carries its toolbar id, and its tooltip stands in path. For menus and buttons, filter
// holds the name of the update procedure.
struct Registration {
    std::string kind, proc, path, filter;
};

// The callbacks are plain function pointers with no argument for a test's own data, so what they
// receive goes into this function-local list. It lives as long as the process and must be cleared
// before each new run.
std::vector<Registration>& registrations()
{
    static std::vector<Registration> r;
    return r;
}

boost::shared_ptr<plugin::RegisterToolBarHelper>& toolBar()
{
    static boost::shared_ptr<plugin::RegisterToolBarHelper> t;
    return t;
}

// The update name may be null; it is stored as an empty string because a std::string cannot be
// built from a null pointer.
int addMenu(plugin::CustomPluginInterface*, char const* proc, char const* path, char const*, char const* update)
{
    registrations().push_back({"menu", proc, path, update ? update : ""});
    return 0;
}

// Plays the host: it keeps the helper for later checks and hands out the id 300. The buttons must
// come back with that id, which is why the expected entries read "button300".
int addBar(plugin::CustomPluginInterface*, boost::shared_ptr<plugin::RegisterToolBarHelper> helper, int* id)
{
    toolBar() = helper;
    *id = 300;
    registrations().push_back({"toolbar", "", "", ""});
    return 0;
}

int addBarCommand(plugin::CustomPluginInterface*, int id, char const* proc, char const* tip, char const*,
                  char const* update)
{
    registrations().push_back({"button" + std::to_string(id), proc, tip, update ? update : ""});
    return 0;
}

int addContext(plugin::CustomPluginInterface*, char const* proc, char const* path, char const*, char const* filter)
{
    registrations().push_back({"context", proc, path, filter});
    return 0;
}

void* openModule()
{
    std::string const path = pluginFolder + "/PathKit.so";
    // RTLD_NOW resolves the module's function references at load, so an undefined one fails here
    // with a dlerror() text instead of at a later call. RTLD_NODELETE keeps the code mapped for
    // the rest of the process.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void.
    // Callers have to check for null themselves.
    EXPECT_TRUE(module) << dlerror();
    return module;
}

// Runs the module's init against a table of recording callbacks and returns each registration as
// "kind proc path", in call order. An empty result means the module did not load.
std::vector<std::string> registeredProcs(bool debug)
{
    // The variable has to be settled before init runs, because the registrations made there are
    // what differs between the two modes. A value inherited from the caller's environment is
    // overwritten or removed.
    if (debug)
        setenv("CORVANE_DEBUG", "1", 1);
    else
        unsetenv("CORVANE_DEBUG");
    void* module = openModule();
    if (!module)
        return {};
    auto init = reinterpret_cast<plugin::PluginLifeProcedure>(dlsym(module, "onInitCustomPlugin"));
    EXPECT_TRUE(init);
    // Value-initialised, so table entries not filled in below are null rather than garbage.
    plugin::CustomPluginInterface rec{};
    rec.module = module;
    rec.addMenuCommand = addMenu;
    rec.addToolBar = addBar;
    rec.addToolBarCommand = addBarCommand;
    rec.addContextMenuCommand = addContext;
    // Drops what an earlier call in the same process recorded; without this the debug run would
    // begin with the entries of the plain run.
    registrations().clear();
    EXPECT_EQ(init(&rec), 0);
    unsetenv("CORVANE_DEBUG");
    std::vector<std::string> procs;
    for (Registration const& r : registrations()) {
        // Empty fields still leave their separators: the toolbar entry becomes "toolbar" followed
        // by two spaces.
        procs.push_back(r.kind + " " + r.proc + " " + r.path);
        // Every export the registrations name and this module implements
        // must be found by the host.
        for (std::string const& name : {r.proc, r.filter}) {
            // Only these five names are looked up. Other names and empty filters pass through
            // unchecked here.
            if (name == "postOperation" || name == "postOperationFilter" || name == "editOperation" ||
                name == "changeColorFilter" || name == "updatePostOperation") {
                EXPECT_TRUE(dlsym(module, name.c_str())) << name;
            }
        }
    }
    return procs;
}

TEST(PathKitModule, RegistersTheCommandsInOrder)
{
    // Compared as a whole vector, so a missing, extra or reordered registration fails the test.
    std::vector<std::string> const expected = {
        "toolbar  ",
        "context backplotOperation Backplot Toolpath|203",
        "button300 backplotOperation Backplot Operation",
        "context postOperation Post Process|205",
        "button300 postOperation Post Process",
        "context editOperation Edit Toolpath|200",
        "context regenerateOperation Regenerate|201",
        "context changeColor Change Color|101",
        "context toggleTranslucency Toggle Translucency|102",
        "menu createRectangularBox Create|150|Rectangular Body...|1000",
        "menu createCylinder Create|150|Cylindrical Body...|1001",
    };
    EXPECT_EQ(registeredProcs(false), expected);
    ASSERT_TRUE(toolBar());
    EXPECT_EQ(toolBar()->m_bitmapId, 5003);
    EXPECT_EQ(toolBar()->m_disabledBitmapId, 5004);
    EXPECT_EQ(toolBar()->m_toolBarId, 2);
    EXPECT_TRUE(toolBar()->m_visible);
    toolBar().reset();

    // Debug mode must leave the normal entries and their order alone and add its two menu commands
    // at the end.
    std::vector<std::string> withDebug = expected;
    withDebug.push_back("menu createSweep Create|150|Sweep Body...|1002");
    withDebug.push_back("menu dumpToolpathInfo Debug|1000|Dump Toolpath Information|500");
    EXPECT_EQ(registeredProcs(true), withDebug);
    toolBar().reset();
}

// The command line's job through the host's call by name.
TEST(PathKitModule, PostsFromTheCommandLineAndFailsOnAnUnwritableOutput)
{
    plugin::setPluginFolder(pluginFolder);
    component::test::StructuredProject p;
    boost::shared_ptr<component::OperationComponent> op = addPostableOperation(p);
    component::selectComponent(p.project, op->getId());

    std::string const dir = scratchFolder("module-post");
    boost::shared_ptr<std::map<std::string, std::string>> options = boost::make_shared<std::map<std::string, std::string>>();
    (*options)["post_template"] = std::string(PATHKIT_POSTS_DIR) + "/Post-MM/LinuxCNC_mm.krpst";
    (*options)["post_output"] = dir + "/out.ngc";
    // Shares ownership of the same map instead of copying it, so the later change of post_output
    // through options is what the second call reads.
    boost::shared_ptr<void> request = options;
    EXPECT_EQ(callPluginFunction2("PathKit.dll", "postProcessWithTemplateAndOutput", &p.project, &request), 0)
        << plugin::getLastPluginCallError();
    std::string const text = readFile(dir + "/out.ngc");
    EXPECT_NE(text.find("G0 X1. Y2. Z3."), std::string::npos) << text;
    EXPECT_NE(text.find("M30"), std::string::npos) << text;

    (*options)["post_output"] = dir + "/missing/out.ngc";
    EXPECT_EQ(callPluginFunction2("PathKit.dll", "postProcessWithTemplateAndOutput", &p.project, &request), -2);
    // The missing parent folder must not be created as a side effect of the refused post.
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
    plugin::setPluginFolder("");
}

// The stock and sweep commands the host and the setup editor find by name;
// without the program's window they say so and change nothing.
TEST(PathKitModule, StockCommandsNeedTheWindowAndSayWhy)
{
    void* module = openModule();
    ASSERT_TRUE(module);
    // Only looks the names up; the commands are called further down through the host's own lookup.
    for (char const* name : {"createCylinder", "createRectangularBox", "createSweep", "updateCylindricalStock",
                             "updateRectangularStock", "editOperation", "regenerateOperation", "changeColor",
                             "toggleTranslucency", "toggleTranslucencyFilter"})
        EXPECT_TRUE(dlsym(module, name)) << name;

    plugin::setPluginFolder(pluginFolder);
    component::test::StructuredProject p;
    auto setup = boost::make_shared<component::OperationSetupComponent>();
    p.project->beginTransaction("setup");
    p.project->addComponent(setup);
    p.project->endTransaction(true);
    // Taken after the setup component is in, so the comparison at the end shows only what the
    // commands themselves added or removed.
    std::size_t const count = std::distance(p.project->getComponentBegin(), p.project->getComponentEnd());

    std::ostringstream said;
    StreamMessageSink sink(said);
    // The sink is a local object, so the previous one must be put back before this test returns.
    MessageSink* previous = setMessageSink(&sink);
    boost::shared_ptr<void> request = setup;
    // Lacking the window is not a failed call: the status stays 0 and the reason arrives as a
    // message.
    for (char const* name : {"updateCylindricalStock", "updateRectangularStock"})
        EXPECT_EQ(callPluginFunction2("PathKit.dll", name, &p.project, &request), 0) << name;
    EXPECT_EQ(callPluginFunction1("PathKit.dll", "createCylinder", &p.project), 0);
    setMessageSink(previous);
    plugin::setPluginFolder("");

    EXPECT_NE(said.str().find("Cylindrical Body needs the program's window."), std::string::npos) << said.str();
    EXPECT_NE(said.str().find("Rectangular Body needs the program's window."), std::string::npos) << said.str();
    EXPECT_EQ(std::size_t(std::distance(p.project->getComponentBegin(), p.project->getComponentEnd())), count);
}

}  // namespace
