/*
 * Tests how the plug-in host loads real shared libraries and what it makes of the menus, toolbars,
 * commands, importers and services they register. Each test copies prebuilt plug-ins into its own
 * temporary folder, loads them through a PluginManager, then checks both sides: the host's tables
 * and the counters the plug-ins export. Fakes for the frame, main window, command UI and file
 * dialog record what reaches them. Identifiers are given out in load and menu order, so the
 * expected numbers hold for the order the tests load in. The later tests drive Open and Merge
 * through DocumentCommands on top of the same plug-ins.
 */
#include "Client/DocumentCommands.h"
#include "Client/HostServices.h"
#include "Client/MenuGraph.h"
#include "Client/PluginManager.h"
#include "Client/RunnableQueue.h"
#include "Client/UIState.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

using namespace plugin;
namespace fs = std::filesystem;

namespace {

// Stands in for the main frame and keeps the last menu and toolbar list it was handed. Tests that
// use it call setFrame before loading, since the menu and the toolbars reach the frame during the
// load.
class FakeFrame : public PluginFrame {
public:
    std::vector<MenuTemplateItem> getMenuTemplate() override
    {
        return frameMenu();
    }
    void setMenu(std::vector<BuiltMenuItem> const& menu) override
    {
        ++m_setMenuCalls;
        m_menu = menu;
    }
    bool createToolBar(int toolBarId, boost::shared_ptr<RegisterToolBarHelper> const&) override
    {
        // An id listed in m_failingToolBars plays a toolbar whose window could not be created; the
        // set is empty by default, so creation succeeds.
        return !m_failingToolBars.count(toolBarId);
    }
    void setUpToolBars(std::vector<ToolBarSetUp> const& toolBars) override { m_toolBars = toolBars; }

    std::set<int> m_failingToolBars;
    int m_setMenuCalls = 0;
    std::vector<BuiltMenuItem> m_menu;
    std::vector<ToolBarSetUp> m_toolBars;
};

// Starts enabled, unchecked and without text. The plug-ins' update export sets the opposite of
// each, so a test can tell an item that was updated from one that was left alone.
class FakeCommandUI : public CommandUI {
public:
    explicit FakeCommandUI(int id) : m_id(id) {}
    int getId() const override { return m_id; }
    void enable(bool on) override { m_enabled = on; }
    void setCheck(int state) override { m_check = state; }
    void setText(std::string const& text) override { m_text = text; }

    int m_id;
    bool m_enabled = true;
    int m_check = 0;
    std::string m_text;
};

// Plug-ins are copied into a fresh Plugins folder per test, so that each
// test loads libraries of its own.
class PluginHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/corvane-host-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_root = pattern;
        m_folder = m_root / "Plugins";
        fs::create_directory(m_folder);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed clean-up from throwing out of TearDown. Deleting
        // a library that is still mapped is fine on Linux, as the mapping outlives the directory
        // entry.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    std::string copyPlugin(std::string const& name)
    {
        fs::path target = m_folder / (name + ".so");
        fs::copy_file(fs::path(CORVANE_TEST_PLUGIN_DIR) / (name + ".so"), target);
        // The full path is also the key for symbol(), count() and result(), which look the library
        // up again by it.
        return target.string();
    }

    // An export of a library the host loaded.
    template <class Function>
    static Function symbol(std::string const& path, char const* name)
    {
        // RTLD_NOLOAD yields a handle just for a library that is already resident. A plug-in the
        // host failed to load therefore shows up as an exception here, instead of being loaded by
        // the test itself.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!module)
            throw std::runtime_error(path + " is not loaded");
        void* found = dlsym(module, name);
        dlclose(module);  // drops the reference taken just now
        if (!found)
            throw std::runtime_error(std::string("no export ") + name);
        // With the handle closed, the pointer stays usable because the host's own load keeps the
        // library mapped.
        return reinterpret_cast<Function>(found);
    }
    static int count(std::string const& path, char const* name)
    {
        return symbol<int (*)(char const*)>(path, "testGetCount")(name);
    }
    static int result(std::string const& path, char const* name)
    {
        // The plug-in stores what a host call returned under a name. The meaning depends on the
        // name: a status for most registrations, but the granted id for "toolBarId".
        return symbol<int (*)(char const*)>(path, "testGetResult")(name);
    }

    // The two full plug-ins, in a fixed order.
    void loadBoth(PluginManager& host)
    {
        m_a = copyPlugin("TestPluginA");
        m_b = copyPlugin("TestPluginB");
        // The order decides the identifiers the tests expect: A registers first and gets toolbar
        // 1, so B, asking for the same id, ends up with 256.
        host.loadPluginFiles({m_a, m_b});
    }

    fs::path m_root;
    fs::path m_folder;
    // Filled by loadBoth and empty until then; tests that call copyPlugin themselves keep the
    // paths in locals.
    std::string m_a;
    std::string m_b;
};

}  // namespace

TEST_F(PluginHost, LoadsEveryLibraryOfTheFolderWithoutChangingFolder)
{
    std::string a = copyPlugin("TestPluginA");
    std::string b = copyPlugin("TestPluginB");
    std::string noInit = copyPlugin("TestPluginNoInit");
    // Three decoys: a file with the right extension that is no library, a file with another
    // extension, and a directory named like a library. None may show up among the modules or stop
    // the rest from loading.
    std::ofstream(m_folder / "broken.so") << "not a library";
    std::ofstream(m_folder / "notes.txt") << "not a plug-in";
    fs::create_directory(m_folder / "folder.so");

    fs::path before = fs::current_path();
    PluginManager host;
    FakeFrame frame;
    host.setFrame(&frame);
    ASSERT_TRUE(host.loadPlugins(m_folder.string()));
    EXPECT_EQ(before, fs::current_path());

    std::set<std::string> loaded;
    for (auto const& module : host.getModules())
        loaded.insert(module.second);
    // Compared as sets because a directory is listed in no defined order. The library without an
    // init export counts as loaded too.
    EXPECT_EQ((std::set<std::string>{a, b, noInit}), loaded);
    EXPECT_EQ(1, count(a, "init"));
    EXPECT_EQ(1, count(b, "init"));
    // Three libraries but a single setMenu: the menu is built once after the whole folder is
    // loaded, not once per plug-in.
    EXPECT_EQ(1, frame.m_setMenuCalls);
    // Whatever the directory order, both plug-ins' items are numbered.
    std::string menu = renderMenu(frame.m_menu);
    // The search text stops at 220 because the last two digits depend on which plug-in was loaded
    // first.
    EXPECT_NE(std::string::npos, menu.find("Machining[Run B=220"));
    EXPECT_NE(std::string::npos, menu.find("Corvane 2-Axis=220"));
}

TEST_F(PluginHost, RefusesRelativePathsAndMissingFolders)
{
    PluginManager host;
    FakeFrame frame;
    host.setFrame(&frame);
    // With a plug-in really in the folder, the empty module list below shows that neither a bare
    // name nor a partial path is looked up there.
    copyPlugin("TestPluginA");
    EXPECT_FALSE(host.loadPlugin("TestPluginA.so"));
    EXPECT_FALSE(host.loadPlugin("Plugins/TestPluginA.so"));
    EXPECT_FALSE(host.loadPlugins((m_root / "missing").string()));
    EXPECT_TRUE(host.getModules().empty());
    EXPECT_EQ(0, frame.m_setMenuCalls);
}

TEST_F(PluginHost, HostOperationsReportTheirResults)
{
    std::string a = copyPlugin("TestPluginA");
    PluginManager host;
    // No frame is set here. Toolbar registration still returns 0 in that case, whereas a frame
    // that refuses the window makes it return 1.
    host.loadPluginFiles({a});
    struct Expected {
        char const* name;
        int value;
    };
    // For the registrations 0 is success and 1 a refusal; "version", "hostGiven" and "toolBarId"
    // hold plain values. A missing export is accepted for menu and context items, but refused for
    // toolbar commands, importers and named procedures.
    Expected const expected[] = {
        {"version", 1},
        {"hostGiven", 1},
        {"menu", 0},
        {"menuEdit", 0},
        {"menuThrow", 0},
        {"menuMissing", 0},  // the item stays, inert
        {"menuNullProc", 1},
        {"menuNullPath", 1},
        {"menuEmptyPath", 1},
        {"menuOddPath", 1},
        {"toolBar", 0},
        {"toolBarId", 1},
        {"toolBarCmd1", 0},
        {"toolBarCmd2", 0},
        {"toolBarCmdUnknownBar", 1},
        {"toolBarCmdMissing", 1},
        {"toolBarCmdNullHelp", 1},
        {"context", 0},
        {"contextMissing", 0},
        {"contextEmptyPath", 1},
        {"importer", 0},
        {"importerNoOptions", 0},
        {"importerMissing", 1},
        {"importerNullOptions", 1},
        {"named", 0},
        {"namedMissing", 1},
        {"namedNull", 1},
    };
    for (Expected const& e : expected)
        EXPECT_EQ(e.value, result(a, e.name)) << e.name;
    // Of the three attempts to register a named procedure just the valid one is stored; a refused
    // call leaves no entry behind.
    ASSERT_EQ(1u, host.getNamedProcedures().size());
    EXPECT_EQ("Named text", host.getNamedProcedures()[0].m_filter);
    EXPECT_EQ(0, host.getNamedProcedures()[0].m_flags);
}

TEST_F(PluginHost, MenuAndToolBarIdentifiers)
{
    PluginManager host;
    FakeFrame frame;
    host.setFrame(&frame);
    loadBoth(host);

    // Rendered as title[item=id,...] with "-" for a separator. The frame's items keep their own
    // ids, while plug-in items count up from 22001 in menu order, not load order: B's "Run B" is
    // 22002, ahead of A's "Corvane 3-Axis" at 22003. "Edit" joins the frame's "&Edit", new menus
    // go in before Help, and an item without its export gets 0.
    EXPECT_EQ("&File[&New\tCtrl+N=57600,-,E&xit=57665],"
              "&Edit[&Undo\tCtrl+Z=57643,Layers...=22001],"
              "&View[S&haded=32775],"
              "Machining[Run B=22002],"
              "Toolpaths[Corvane 3-Axis=22003,Corvane 2-Axis=22004,Throwing=22005,Throwing int=22006,Missing=0],"
              "&Help[&About Corvane Quarix...=57664]",
              renderMenu(frame.m_menu));
    EXPECT_EQ(renderMenu(frame.m_menu), renderMenu(host.getBuiltMainMenu()));
    EXPECT_EQ("Make a 2-axis toolpath\n2-Axis", host.getHelpText(22004));

    // Toolbar buttons are numbered as they register, across plug-ins; the
    // second plug-in asked for a taken id and got the counter's.
    EXPECT_EQ(256, result(m_b, "toolBarId"));
    ASSERT_NE(nullptr, host.findToolBar(1));
    ASSERT_NE(nullptr, host.findToolBar(256));
    EXPECT_EQ(nullptr, host.findToolBar(2));
    // A button whose export is missing keeps its place.
    EXPECT_EQ((std::vector<int>{24001, 24002, 24003}), host.findToolBar(1)->m_buttons);
    EXPECT_EQ((std::vector<int>{24004}), host.findToolBar(256)->m_buttons);
    EXPECT_EQ("Tip one", host.getToolTip(24001));
    // This button was registered without a tip, so the lookup gives an empty string, although its
    // help text below is present.
    EXPECT_EQ("", host.getToolTip(24002));
    EXPECT_EQ("B tip", host.getToolTip(24004));
    EXPECT_EQ("Help two", host.getHelpText(24002));

    // Largest id first; the hidden one is set up but not docked.
    ASSERT_EQ(2u, frame.m_toolBars.size());
    EXPECT_EQ(256, frame.m_toolBars[0].m_toolBarId);
    EXPECT_FALSE(frame.m_toolBars[0].m_visible);
    EXPECT_EQ(1, frame.m_toolBars[1].m_toolBarId);
    EXPECT_TRUE(frame.m_toolBars[1].m_visible);
    EXPECT_EQ(200, frame.m_toolBars[1].m_pHelper->m_bitmapId);
}

TEST_F(PluginHost, CommandsRunWithTheProjectInTheirOwnLibrary)
{
    PluginManager host;
    loadBoth(host);
    // Without a frame the menu is numbered all the same.
    EXPECT_EQ("Edit[Layers...=22001],Machining[Run B=22002],"
              "Toolpaths[Corvane 3-Axis=22003,Corvane 2-Axis=22004,Throwing=22005,Throwing int=22006,Missing=0]",
              renderMenu(host.getBuiltMainMenu()));

    ProjectPtr project = makeFakeProject();
    // Later checks compare with these starting values, so they hold whatever the plug-ins counted
    // while loading.
    int a = count(m_a, "command");
    int b = count(m_b, "command");
    EXPECT_TRUE(host.runCommand(22004, project));
    EXPECT_EQ(a + 1, count(m_a, "command"));
    // The export hands back the address it was given, which proves that the command saw this very
    // project and not a copy.
    EXPECT_EQ(project.get(), symbol<void const* (*)()>(m_a, "testLastProject")());
    // Both export cmdCount; each item calls its own library's.
    EXPECT_TRUE(host.runCommand(22002, project));
    EXPECT_EQ(a + 1, count(m_a, "command"));
    EXPECT_EQ(b + 1, count(m_b, "command"));
    EXPECT_TRUE(host.runCommand(24001, project));
    EXPECT_EQ(a + 2, count(m_a, "command"));
    // True means that no command failed, not that one ran. Id 0, carried by the inert "Missing"
    // item, and the unassigned 22999 both return true and leave the counter alone.
    EXPECT_TRUE(host.runCommand(0, project));
    EXPECT_TRUE(host.runCommand(22999, project));
    EXPECT_EQ(a + 2, count(m_a, "command"));
}

TEST_F(PluginHost, FailedCommandAbortsItsTransactionAndIsReported)
{
    PluginManager host;
    loadBoth(host);
    // Created after loading, so that messages reported during the load cannot disturb the counts
    // below.
    RecordingSink sink;
    std::vector<ProjectPtr> aborted;
    host.setTransactionAbort([&](ProjectPtr const& project) { aborted.push_back(project); });

    ProjectPtr project = makeFakeProject();
    EXPECT_FALSE(host.runCommand(22005, project));
    ASSERT_EQ(1u, aborted.size());
    EXPECT_EQ(project, aborted[0]);
    ASSERT_EQ(1u, sink.m_messages.size());
    EXPECT_EQ(MessageSink::Error, sink.m_messages[0].m_kind);
    EXPECT_EQ("Corvane Quarix", sink.m_messages[0].m_caption);
    // The quoted name is "Throws" although the menu caption is "Throwing"; the next command,
    // 22006, is reported by its number instead.
    EXPECT_EQ("\"Throws\" failed: broken command", sink.m_messages[0].m_text);

    // Not a std::exception; and an abort that fails in turn.
    host.setTransactionAbort([&](ProjectPtr const&) { throw std::runtime_error("abort failed"); });
    // The size grows by one, not two: the exception from the abort callback neither escapes
    // runCommand nor replaces the command's own message.
    EXPECT_FALSE(host.runCommand(22006, project));
    ASSERT_EQ(2u, sink.m_messages.size());
    EXPECT_EQ("Command 22006 failed: unknown error", sink.m_messages[1].m_text);

    // The host goes on working.
    EXPECT_TRUE(host.runCommand(22004, project));
}

TEST_F(PluginHost, UpdateAsksTheBoundExportOnly)
{
    PluginManager host;
    loadBoth(host);
    ProjectPtr project = makeFakeProject();
    // One menu item and one toolbar button, both with an update export that disables, checks and
    // renames.
    for (int id : {22004, 24001}) {
        FakeCommandUI ui(id);
        host.updateCommand(ui, project);
        EXPECT_FALSE(ui.m_enabled) << id;
        EXPECT_EQ(1, ui.m_check) << id;
        EXPECT_EQ("Updated", ui.m_text) << id;
    }
    // A menu item, a button and one of the frame's own ids for which no plug-in update runs; the
    // UI object must keep the state it was constructed with.
    for (int id : {22001, 24002, 57600}) {
        FakeCommandUI ui(id);
        host.updateCommand(ui, project);
        EXPECT_TRUE(ui.m_enabled) << id;
        EXPECT_EQ(0, ui.m_check) << id;
        EXPECT_EQ("", ui.m_text) << id;
    }
    // The button whose export is missing stays disabled although its update
    // export would enable it.
    FakeCommandUI missing(24003);
    host.updateCommand(missing, project);
    EXPECT_FALSE(missing.m_enabled);
}

TEST_F(PluginHost, ContextFilterHidesItsEntry)
{
    PluginManager host;
    loadBoth(host);
    // Context entries are numbered from 23101, apart from the main menu's 22001 and the toolbar
    // buttons' 24001. When the filter hides the one entry of "Selection", its submenu title goes
    // as well.
    EXPECT_EQ("Always=23101", renderMenu(host.buildContextMenu(ComponentList())));
    ComponentList selected(2);
    EXPECT_EQ("Always=23101,Selection[Only with selection=23102]", renderMenu(host.buildContextMenu(selected)));
    EXPECT_EQ("Needs a selection", host.getHelpText(23102));

    int before = count(m_a, "command");
    EXPECT_TRUE(host.runCommand(23102, makeFakeProject()));
    EXPECT_EQ(before + 1, count(m_a, "command"));
    // Reopened without a selection, 23101 is renumbered; the stale 23102
    // stays in the table until overwritten.
    EXPECT_EQ("Always=23101", renderMenu(host.buildContextMenu(ComponentList())));
    EXPECT_EQ(1u, host.getCommands().count(23102));
}

TEST_F(PluginHost, DocumentCloseTellsEveryLibraryAlsoWithoutInit)
{
    std::string a = copyPlugin("TestPluginA");
    std::string noInit = copyPlugin("TestPluginNoInit");
    PluginManager host;
    ASSERT_TRUE(host.loadPlugins(m_folder.string()));
    ASSERT_EQ(2u, host.getModules().size());
    EXPECT_EQ(0, count(a, "destroy"));
    EXPECT_EQ(0, count(noInit, "destroy"));

    host.unloadPlugins();
    // Reading the counter after the unload works because the library stays mapped; otherwise
    // symbol() would throw.
    EXPECT_EQ(1, count(a, "destroy"));
    EXPECT_EQ(1, count(noInit, "destroy"));
    // Both libraries record the same results, so having no init export makes no difference to how
    // destroy is called.
    for (std::string const& path : {a, noInit}) {
        EXPECT_EQ(1, result(path, "destroyVersion"));
        EXPECT_EQ(1, result(path, "destroyHasModule"));
    }
    EXPECT_TRUE(host.getModules().empty());
    EXPECT_TRUE(host.getCommands().empty());
    // Menus, toolbars and importers stay; the libraries stay mapped.
    EXPECT_FALSE(host.getBuiltMainMenu().empty());
    EXPECT_NE(nullptr, host.findToolBar(1));
    EXPECT_EQ(2u, host.getImporters().size());
    // The command table is empty now, so the id that the menu still shows is treated like an
    // unknown one: nothing runs and the call returns true.
    EXPECT_TRUE(host.runCommand(22001, makeFakeProject()));

    // A second unload finds no modules left, so destroy is not called again.
    host.unloadPlugins();
    EXPECT_EQ(1, count(a, "destroy"));
}

TEST_F(PluginHost, ImportersAreListedByFilterAndRun)
{
    PluginManager host;
    loadBoth(host);
    // The seeded entries show that the call appends to both vectors and keeps them in step. New
    // entries are sorted by filter text while the index keeps the registration order: AAA is
    // importer 1 and comes before Stereolithography, importer 0.
    std::vector<int> indices{7};
    std::vector<std::string> filters{"kept"};
    host.getImportFilters(indices, filters);
    EXPECT_EQ((std::vector<int>{7, 1, 0}), indices);
    EXPECT_EQ((std::vector<std::string>{"kept", "AAA files (*.aaa)|*.aaa|",
                                        "Stereolithography (*.STL) mesh files|*.STL|"}),
              filters);
    EXPECT_EQ(3, host.getImporters()[0].m_flags);
    EXPECT_EQ(nullptr, host.getImporters()[1].m_optionsProcedure);

    ProjectPtr project = makeFakeProject();
    boost::shared_ptr<ExchangeCustomData> data(new ExchangeCustomData);
    data->m_fileName = "/data/bracket.stl";
    host.runImporter(0, project, data);
    EXPECT_EQ(std::string("/data/bracket.stl"), symbol<char const* (*)()>(m_a, "testLastText")());
    EXPECT_EQ(project.get(), symbol<void const* (*)()>(m_a, "testLastProject")());
    // Open and Merge report an importer's failure themselves.
    data->m_fileName = "throw";
    // Unlike runCommand, which reports a failure and returns false, runImporter lets the plug-in's
    // exception through to its caller.
    EXPECT_THROW(host.runImporter(0, project, data), std::runtime_error);
    // Two importers are registered, so 0 and 1 are valid, and the indices on either side of that
    // range are refused with an exception.
    EXPECT_THROW(host.runImporter(2, project, data), std::out_of_range);
    EXPECT_THROW(host.runImporter(-1, project, data), std::out_of_range);

    int options = count(m_a, "options");
    host.showImportOptions(0);
    host.showImportOptions(1);
    host.showImportOptions(5);
    // Three calls but one more count: importer 1 has no options export and 5 is out of range, and
    // both are passed over silently.
    EXPECT_EQ(options + 1, count(m_a, "options"));
}

TEST_F(PluginHost, ToolBarWithoutWindowTakesNoPartInSetUp)
{
    PluginManager host;
    FakeFrame frame;
    // Has to be set before loading, as the plug-ins create their toolbars while they are being
    // loaded.
    frame.m_failingToolBars.insert(1);
    host.setFrame(&frame);
    loadBoth(host);
    EXPECT_EQ(1, result(m_a, "toolBar"));
    // The plug-in is told of the failure above, yet still gets id 1. The host keeps the toolbar on
    // record, marked as not created, and leaves it out of setUpToolBars.
    EXPECT_EQ(1, result(m_a, "toolBarId"));
    ASSERT_NE(nullptr, host.findToolBar(1));
    EXPECT_FALSE(host.findToolBar(1)->m_created);
    ASSERT_EQ(1u, frame.m_toolBars.size());
    EXPECT_EQ(256, frame.m_toolBars[0].m_toolBarId);
}

TEST_F(PluginHost, PluginsReachTheHostServices)
{
    PluginManager host;
    loadBoth(host);
    ProjectPtr project = makeFakeProject();
    // A free function, not a call on the host: it reaches plug-in B through the observer that B
    // registered.
    fireProjectPtrChanged(project);
    EXPECT_EQ(1, count(m_b, "projectChanged"));
    EXPECT_EQ(project.get(), symbol<void const* (*)()>(m_b, "testLastProject")());

    // The queue is shared by the whole process; clearing it drops leftovers that would spoil the
    // count returned by runAll.
    getUiThreadQueue().clear();
    symbol<void (*)()>(m_b, "testQueueWork")();
    // The work is merely queued so far; it runs inside runAll, on the thread that calls it.
    EXPECT_EQ(0, count(m_b, "runnable"));
    EXPECT_EQ(1u, getUiThreadQueue().runAll());
    EXPECT_EQ(1, count(m_b, "runnable"));

    // The plug-in lets go of its observer when the document closes.
    host.unloadPlugins();
    EXPECT_EQ(1, count(m_b, "destroy"));
    fireProjectPtrChanged(project);
    EXPECT_EQ(1, count(m_b, "projectChanged"));
}

namespace {

// The main window as the window exports see it.
class FakeHostWindow : public client::HostWindow {
public:
    // Installs itself as the window that the free export functions find and removes itself on
    // destruction. It borrows the host, so the PluginManager has to be declared before it, and
    // there should be one such window at a time.
    explicit FakeHostWindow(PluginManager const& host) : m_host(host) { client::setHostWindow(this); }
    ~FakeHostWindow() override { client::setHostWindow(nullptr); }

    void enableMenuBar(bool enable) override { m_menuEnabled = enable; }
    std::vector<int> getMainToolBarCommands() const override
    {
        // The zeros stand between groups of commands and are no ids themselves; they must not end
        // up among the disabled commands.
        return {57600, 57601, 57603, 0, 57643, 57644, 0, 57664};
    }
    PluginManager const& getPluginHost() const override { return m_host; }
    void enableLeftPanel(bool enable, bool firstPageOnly) override
    {
        (firstPageOnly ? m_firstPageEnabled : m_panelEnabled) = enable;
    }
    void showUnits(std::string const& text) override { m_units = text; }
    void addLeftPanelPage(boost::shared_ptr<LeftPanelPage> const& page) override { m_pages.push_back(page); }
    void activateLeftPanelPage(int index) override { m_activePage = index; }
    DynamicToolBar* findCustomToolBar(int) override { return nullptr; }

    PluginManager const& m_host;
    bool m_menuEnabled = true;
    bool m_panelEnabled = true;
    bool m_firstPageEnabled = true;
    std::string m_units;
    std::vector<boost::shared_ptr<LeftPanelPage>> m_pages;
    int m_activePage = -1;
};

// The nonzero commands of getMainToolBarCommands plus 32841, which is disabled along with them
// although the list does not hold it.
std::set<int> const mainToolBarGate = {57600, 57601, 57603, 57643, 57644, 57664, 32841};

}  // namespace

TEST_F(PluginHost, WindowExportsGateTheToolbarsCommands)
{
    // No main window: nothing happens and nothing breaks.
    disableKRXMenu();
    disableKRXToolbars(nullptr, nullptr, false);
    disableCustomToolbar(1);
    EXPECT_EQ(nullptr, getCustomToolBar(1));

    PluginManager host;
    loadBoth(host);  // toolbar 1: 24001, 24002, 24003 (export missing); toolbar 256: 24004
    FakeHostWindow window(host);

    // Null for both sets means that no toolbar and no command is kept usable.
    disableKRXToolbars(nullptr, nullptr, false);
    std::set<int> all = mainToolBarGate;
    all.insert({24001, 24002, 24003, 24004});
    EXPECT_EQ(all, window.m_disabledCommands);
    EXPECT_FALSE(window.m_panelEnabled);
    EXPECT_TRUE(window.m_firstPageEnabled);
    // The argument matches the last one of the disable call: false restores the whole panel, true
    // the first page.
    enableKRXToolbars(false);
    EXPECT_TRUE(window.m_disabledCommands.empty());
    EXPECT_TRUE(window.m_panelEnabled);

    // A kept toolbar and a kept command stay usable; the first page alone
    // is disabled.
    std::set<int> keepToolBars = {256};
    std::set<int> keepCommands = {24002};
    disableKRXToolbars(&keepToolBars, &keepCommands, true);
    std::set<int> some = mainToolBarGate;
    // 24004 is spared because its toolbar 256 is kept, and 24002 because it is kept by itself;
    // that leaves 24001 and 24003 of the four buttons.
    some.insert({24001, 24003});
    EXPECT_EQ(some, window.m_disabledCommands);
    EXPECT_TRUE(window.m_panelEnabled);
    EXPECT_FALSE(window.m_firstPageEnabled);

    // One toolbar on its own; an unknown id changes nothing. Enabling all
    // empties the set, also of what disableCustomToolbar put there.
    enableCustomToolbar(1);
    // Enabling toolbar 1 takes out 24001 and 24003, the last plug-in buttons in the set, and
    // leaves the main toolbar's commands disabled.
    EXPECT_EQ(mainToolBarGate, window.m_disabledCommands);
    disableCustomToolbar(256);
    disableCustomToolbar(9999);
    EXPECT_EQ(1u, window.m_disabledCommands.count(24004));
    enableKRXToolbars(true);
    EXPECT_TRUE(window.m_disabledCommands.empty());
    EXPECT_TRUE(window.m_firstPageEnabled);
}

TEST_F(PluginHost, UIStateQueuesItsWindowWorkForTheUIThread)
{
    PluginManager host;
    loadBoth(host);
    FakeHostWindow window(host);
    getUiThreadQueue().clear();

    UIState state;
    EXPECT_EQ(1, state.areCommandsEnabled());
    state.disableCommands(nullptr, nullptr, false);
    state.disableCommands(nullptr, nullptr, true);
    // The flag follows at once, the windows when the queue runs.
    EXPECT_EQ(0, state.areCommandsEnabled());
    EXPECT_TRUE(window.m_menuEnabled);
    EXPECT_TRUE(window.m_disabledCommands.empty());
    getUiThreadQueue().runAll();
    EXPECT_FALSE(window.m_menuEnabled);
    // Seven commands from mainToolBarGate and the four plug-in buttons. The second disable adds
    // nothing, as the commands form a set.
    EXPECT_EQ(11u, window.m_disabledCommands.size());

    // Two disables, one enable: everything comes back.
    state.enableCommands(false);
    // The disables are not counted: a single enable makes the flag 1 again after two of them.
    EXPECT_EQ(1, state.areCommandsEnabled());
    getUiThreadQueue().runAll();
    EXPECT_TRUE(window.m_menuEnabled);
    EXPECT_TRUE(window.m_disabledCommands.empty());
    EXPECT_TRUE(window.m_panelEnabled);
}

TEST_F(PluginHost, StatusBarAndLeftPanelExportsReachTheWindow)
{
    PluginManager host;
    FakeHostWindow window(host);
    // The profile settings are shared by the whole process, so the former ones are kept and put
    // back before the test ends.
    boost::shared_ptr<ProfileSettings> previous = getProfileSettings();
    // All three roots lie in the test's temporary folder, so TearDown removes whatever the
    // settings write there.
    boost::shared_ptr<ProfileSettings> settings = boost::make_shared<ProfileSettings>(
        ProfileSettings::Roots{(m_root / "c").string(), (m_root / "m").string(), (m_root / "k").string()});
    settings->setProfile("Default");
    setProfileSettings(settings);
    updateKRXStatusBar();
    EXPECT_EQ("Inch", window.m_units);
    settings->setMetric(true);
    updateKRXStatusBar();
    EXPECT_EQ("MM", window.m_units);
    setProfileSettings(previous);

    // The fake stores any page it gets, so the empty list shows that a null page is dropped before
    // it reaches the window.
    addPageToLeftPanel(boost::shared_ptr<LeftPanelPage>());
    EXPECT_TRUE(window.m_pages.empty());
    activatePageOnLeftPanel(2);
    EXPECT_EQ(2, window.m_activePage);
}

namespace {

// The Open and Merge dialog answering from a script.
class ImportDialogHost : public client::FileCommandHost {
public:
    explicit ImportDialogHost(CCorvaneUniversalClientDoc& doc) : m_doc(doc) {}
    bool newDocument() override { return m_doc.OnNewDocument(); }
    bool promptOpenFileName(std::string*) override { return false; }
    bool promptImportFileName(std::string const& filter, boost::shared_ptr<FileDialogOptions> const& options,
                              std::string* path, int* filterIndex) override
    {
        // Kept so that a test can inspect the filter and call the options object after the dialog
        // has returned.
        m_filter = filter;
        m_options = options;
        *path = m_path;
        *filterIndex = m_filterIndex;
        // An empty m_path plays a cancelled dialog, which is also the state a new object starts
        // in.
        return !m_path.empty();
    }
    // Save As is cancelled every time, which is enough for tests that look at the folder the
    // dialog would start in.
    bool promptSaveFileName(std::string const&, std::string*) override { return false; }
    std::vector<std::string> getRecentFiles() const override { return m_recent; }
    void addRecentFile(std::string const&) override {}
    void removeRecentFile(std::string const&) override {}
    void setDialogFolder(std::string const& folder) override { m_folder = folder; }

    CCorvaneUniversalClientDoc& m_doc;
    std::vector<std::string> m_recent;
    std::string m_folder;
    std::string m_path;
    // Counted from 1, as the tests use it: 1 is the first filter in the list, and 0 stands for
    // none picked yet.
    int m_filterIndex = 0;
    std::string m_filter;
    boost::shared_ptr<FileDialogOptions> m_options;
};

}  // namespace

// A new document whose Open and Merge offer the two test plug-ins'
// importers.
class PluginHostImport : public PluginHost {
protected:
    PluginHostImport() : m_dialogs(m_doc), m_commands(m_doc, m_dialogs) { m_commands.setPluginHost(&m_host); }
    void SetUp() override
    {
        // The base has to run first, since it creates the folder that loadBoth copies the plug-ins
        // into.
        PluginHost::SetUp();
        loadBoth(m_host);
        ASSERT_TRUE(m_doc.OnNewDocument());
    }

    // The order matters: m_dialogs and m_commands take references to the members above them, and
    // members are destroyed in reverse, so the host and the document outlive what uses them.
    PluginManager m_host;
    CCorvaneUniversalClientDoc m_doc;
    ImportDialogHost m_dialogs;
    client::DocumentCommands m_commands;
};

TEST_F(PluginHostImport, OpenAndMergeRunTheImporterOfTheChosenFilter)
{
    RecordingSink sink;

    // Project files first; importer patterns in both letter cases.
    std::vector<int> indices;
    // The plug-in registered "*.aaa" alone; the second spelling is added here, because file names
    // are case-sensitive on Linux.
    std::string openFilter = m_commands.getImportFilter(false, &indices);
    EXPECT_EQ(0u, openFilter.find("Corvane Quarix Files (*.krxc)|*.krxc|AAA files (*.aaa)|*.aaa;*.AAA|"));
    EXPECT_NE(std::string::npos, openFilter.find("Stereolithography (*.STL) mesh files|*.STL;*.stl"));
    std::vector<int> mergeIndices;
    EXPECT_EQ(0u, m_commands.getImportFilter(true, &mergeIndices).find("AAA files (*.aaa)|"));
    EXPECT_EQ(indices, mergeIndices);
    ASSERT_GE(indices.size(), 2u);
    // Filter numbers start at 1, and Open puts the project files first. Filter 3 is thus
    // indices[1], which is importer 0, the STL one. Merge has no project entry, so there the same
    // importer is filter 2, hence stlFilter - 1.
    int const stlFilter = 3;  // project files, AAA, STL
    ASSERT_EQ(0, indices[1]);

    // Open through the STL importer: a new project titled by the file.
    boost::shared_ptr<component::Project> before = m_doc.getProject();
    m_dialogs.m_path = (m_root / "bracket.stl").string();
    m_dialogs.m_filterIndex = stlFilter;
    EXPECT_TRUE(m_commands.OnFileOpen());
    EXPECT_NE(before, m_doc.getProject());
    EXPECT_EQ(1, count(m_a, "import"));
    EXPECT_EQ("bracket", m_commands.getTitle());
    ASSERT_TRUE(m_dialogs.m_options);
    // Asked by filter number, not importer index: 3 is STL with an options export, 2 is AAA
    // without one, and 1 is the project filter, which has no importer.
    EXPECT_TRUE(m_dialogs.m_options->hasImportOptions(stlFilter));
    EXPECT_FALSE(m_dialogs.m_options->hasImportOptions(2));
    EXPECT_FALSE(m_dialogs.m_options->hasImportOptions(1));
    m_dialogs.m_options->showImportOptions(stlFilter);
    EXPECT_EQ(1, count(m_a, "options"));

    // Merge keeps the project; its filters start with the importers.
    boost::shared_ptr<component::Project> opened = m_doc.getProject();
    m_dialogs.m_filterIndex = stlFilter - 1;
    EXPECT_TRUE(m_commands.OnFileMerge());
    EXPECT_EQ(opened, m_doc.getProject());
    EXPECT_EQ(2, count(m_a, "import"));
    EXPECT_TRUE(m_dialogs.m_options->hasImportOptions(stlFilter - 1));

    // A failing importer is reported; the project stays.
    m_dialogs.m_path = "throw";
    // The name "throw" has no extension that an importer could claim, so the STL importer of the
    // chosen filter gets it and throws.
    EXPECT_FALSE(m_commands.OnFileMerge());
    EXPECT_EQ(opened, m_doc.getProject());
    ASSERT_FALSE(sink.m_messages.empty());
    EXPECT_EQ("Error reading file", sink.m_messages.back().m_text);
    EXPECT_FALSE(m_doc.getProject()->isTransactionOpen());
}

TEST_F(PluginHostImport, ARefusedImportKeepsTheOpenProject)
{
    RecordingSink sink;
    int const stlFilter = 3;  // project files, AAA, STL

    m_dialogs.m_path = (m_root / "bracket.stl").string();
    m_dialogs.m_filterIndex = stlFilter;
    ASSERT_TRUE(m_commands.OnFileOpen());
    boost::shared_ptr<component::Project> const opened = m_doc.getProject();
    int const components = opened->getNumComponents();
    EXPECT_TRUE(m_doc.isModified());
    // Opening through an importer leaves the document modified. The flag is cleared so that the
    // check after the refused Open can show that it was not set again.
    m_doc.setModifiedFlag(false);
    int const imports = count(m_a, "import");

    // Open and Merge of a file the importer refuses: the project, its title
    // and its state stay, and no transaction is left open.
    m_dialogs.m_path = (m_root / "refused.stl").string();
    EXPECT_FALSE(m_commands.OnFileOpen());
    EXPECT_EQ(opened, m_doc.getProject());
    EXPECT_EQ("bracket", m_commands.getTitle());
    EXPECT_FALSE(m_doc.isModified());
    // Merge lists no project filter, so the same importer has a number one lower than in Open.
    m_dialogs.m_filterIndex = stlFilter - 1;
    EXPECT_FALSE(m_commands.OnFileMerge());
    EXPECT_EQ(opened, m_doc.getProject());
    EXPECT_FALSE(opened->isTransactionOpen());
    EXPECT_EQ(components, opened->getNumComponents());
    // Both attempts did reach the importer, so the refusal came from the plug-in and not from an
    // earlier check in the host.
    EXPECT_EQ(imports + 2, count(m_a, "import"));
}

TEST_F(PluginHostImport, TheFilesExtensionChoosesTheImporterWhenTheFilterDoesNotTakeIt)
{
    // Registration indices as importerForFile takes and returns them, not the filter numbers of
    // the dialog.
    int const stl = 0, aaa = 1;
    ASSERT_EQ("AAA files (*.aaa)|*.aaa|", m_host.getImporters()[aaa].m_filter);
    // Importer chosen in the dialog, file name, and importer expected to run. The extension is
    // matched without regard to case: both "part.STL" and "part.stl" go to the STL importer.
    struct Case {
        int chosen;
        char const* file;
        int run;
    } const cases[] = {
        {aaa, "part.STL", stl},  // the filter left on from the last import
        {stl, "part.aaa", aaa},
        {stl, "part.stl", stl},
        {aaa, "part.txt", aaa},  // no importer takes it: the chosen one says what it makes of it
        {aaa, "part", aaa},
        {aaa, "part.x", aaa},    // taken only by an importer without its export
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.run, m_commands.importerForFile(c.chosen, c.file)) << c.file;

    // A choice of -1 means that no importer was picked. It stays -1 when none takes the extension,
    // and gives way to the importer that does.
    EXPECT_EQ(-1, m_commands.importerForFile(-1, "part.txt"));
    EXPECT_EQ(stl, m_commands.importerForFile(-1, "part.stl"));

    // Merge with the AAA filter chosen runs the STL importer on an STL file,
    // and so does Open with the project filter chosen.
    int const before = count(m_a, "import by 0");
    m_dialogs.m_path = (m_root / "bracket.stl").string();
    // The same number means different things below: filter 1 is AAA in Merge but the project files
    // in Open. Both have to yield to the .stl extension.
    m_dialogs.m_filterIndex = 1;
    EXPECT_TRUE(m_commands.OnFileMerge());
    EXPECT_EQ(before + 1, count(m_a, "import by 0"));
    boost::shared_ptr<component::Project> const merged = m_doc.getProject();
    m_doc.setModifiedFlag(false);
    EXPECT_TRUE(m_commands.OnFileOpen());
    EXPECT_EQ(before + 2, count(m_a, "import by 0"));
    EXPECT_NE(merged, m_doc.getProject());
    EXPECT_EQ("bracket", m_commands.getTitle());
}

// Open and Merge tell the importers' plug-ins as their dialog opens, before
// the file is known or imported, also when the dialog is cancelled.
TEST_F(PluginHostImport, OpenAndMergeTellThePlugInsAsTheirDialogOpens)
{
    int const stlFilter = 3;  // project files, AAA, STL
    m_dialogs.m_filterIndex = stlFilter;
    // The path is still empty, so this dialog is cancelled; the plug-in counts the dialog all the
    // same and no import follows.
    EXPECT_FALSE(m_commands.OnFileOpen());
    EXPECT_EQ(1, count(m_a, "dialog"));
    EXPECT_EQ(0, count(m_a, "import"));
    m_dialogs.m_path = (m_root / "bracket.stl").string();
    ASSERT_TRUE(m_commands.OnFileOpen());
    EXPECT_EQ(2, count(m_a, "dialog"));
    EXPECT_EQ(0, count(m_a, "imports before dialog"));
    m_dialogs.m_filterIndex = stlFilter - 1;
    ASSERT_TRUE(m_commands.OnFileMerge());
    EXPECT_EQ(3, count(m_a, "dialog"));
    // The plug-in notes how many imports had run when the latest dialog opened. It is 1 here while
    // the total below is 2, so the notice came before the merge's own import.
    EXPECT_EQ(1, count(m_a, "imports before dialog"));
    EXPECT_EQ(2, count(m_a, "import"));
}

TEST_F(PluginHostImport, FileDialogsStartInTheFolderLastUsedElseTheDocumentsFolder)
{
    // The folders have to exist, because a folder that is gone is passed over in the search.
    fs::create_directories(m_root / "docs");
    fs::create_directories(m_root / "parts");
    fs::create_directories(m_root / "recent");
    char const* previous = std::getenv("XDG_DOCUMENTS_DIR");
    // Copied at once, since the setenv below may invalidate the pointer from getenv. The pointer
    // itself is later tested against null, which tells an unset variable from an empty one.
    std::string const saved = previous ? previous : "";
    setenv("XDG_DOCUMENTS_DIR", (m_root / "docs").c_str(), 1);


    // First the documents folder, never the program's folder.
    m_dialogs.m_filterIndex = 2;
    m_dialogs.m_path = (m_root / "parts" / "bracket.stl").string();
    EXPECT_TRUE(m_commands.OnFileMerge());
    // The folder is set before the dialog asks for a file, so this Merge still began in the
    // documents folder although its file lies in parts; the next one begins in parts.
    EXPECT_EQ((m_root / "docs").string(), m_dialogs.m_folder);
    // Then the folder of the file chosen last, in Merge, Open or Save As.
    EXPECT_TRUE(m_commands.OnFileMerge());
    EXPECT_EQ((m_root / "parts").string(), m_dialogs.m_folder);
    m_doc.setModifiedFlag(false);
    // The fake cancels Save As, but the starting folder has been set by then, which is all that is
    // checked.
    m_commands.OnFileSaveAs();
    EXPECT_EQ((m_root / "parts").string(), m_dialogs.m_folder);
    // A folder that is gone gives way to the most recent file's folder, then
    // to the documents folder.
    fs::remove_all(m_root / "parts");
    m_dialogs.m_recent = {(m_root / "recent" / "plate.krxc").string()};
    EXPECT_EQ((m_root / "recent").string(), m_commands.getDialogFolder());
    fs::remove_all(m_root / "recent");
    EXPECT_EQ((m_root / "docs").string(), m_commands.getDialogFolder());

    // The environment belongs to the whole process, so later tests would see the change. The
    // checks above are EXPECTs, which do not leave the test when they fail, so the restore is
    // still reached.
    if (previous)
        setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");
}
