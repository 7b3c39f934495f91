// The built module bin/Plugins/KRVerify.so as the host loads it: what it
// registers with a started kernel and without one.
#include "Plugins/KRVerify/VerifyToolbars.h"
#include "Plugins/KRVerify/tests/RegistrationRecorder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Loads the built module and plays the host's part. The handle is not closed, so function pointers
// taken from it stay usable.
struct Module {
    Module()
    {
        std::string const path = std::string(CORVANE_BIN_DIR) + "/Plugins/KRVerify.so";
        // RTLD_NOW resolves the module's function references while loading, so an unresolved
        // symbol fails here and not at a first call.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // A constructor cannot stop the test, so each test checks the handle itself before going
        // on.
        EXPECT_TRUE(handle) << dlerror();
    }
    // Runs the module's start and end procedures against a recording host and returns the lines
    // recorded.
    std::vector<std::string> init(bool failKernel)
    {
        // Has to be set before the start procedure runs; it is removed right after, so that it
        // cannot affect a later call.
        if (failKernel)
            setenv("CORVANE_SIMKIT_START_FAILURE", "1", 1);
        auto start = reinterpret_cast<plugin::PluginLifeProcedure>(dlsym(handle, "onInitCustomPlugin"));
        auto end = reinterpret_cast<plugin::PluginLifeProcedure>(dlsym(handle, "onDestroyCustomPlugin"));
        EXPECT_TRUE(start && end);
        plugin::CustomPluginInterface rec = krverify::test::recordingHost(handle);
        if (start)
            EXPECT_EQ(start(&rec), 0);
        unsetenv("CORVANE_SIMKIT_START_FAILURE");
        if (end)
            EXPECT_EQ(end(&rec), 0);
        return krverify::test::registrationLines();
    }
    void* handle = nullptr;
};

}  // namespace

TEST(KRVerifyModule, RegistersItsToolbarsOnlyWhenTheKernelStarts)
{
    // Keeps a setting in the tester's environment from influencing what is registered.
    unsetenv("CORVANE_DEBUG");
    Module module;
    if (!module.handle)
        return;
    std::vector<std::string> const started = module.init(false);
    // An assertion that leaves the test, because entry 13 is read below.
    ASSERT_EQ(started.size(), 17u);
    EXPECT_EQ(started.front(), "toolbar 1002 3 shown");
    // The order counts as well as the number: the second toolbar follows twelve other entries, and
    // three come after it.
    EXPECT_EQ(started[13], "toolbar 1009 256 hidden");
    // Every button has its picture in the module.
    auto icon = reinterpret_cast<plugin::PluginIconProcedure>(dlsym(module.handle, "getCommandIcon"));
    ASSERT_TRUE(icon);
    for (std::string const& entry : started)
        if (entry.compare(0, 6, "button") == 0) {
            // The text after the first space is the procedure name: "button abc" gives "abc".
            std::string const proc = entry.substr(entry.find(' ') + 1);
            EXPECT_TRUE(icon(proc.c_str())) << proc;
        }

    // The same loaded module is started a second time, now with the kernel failing, and has to
    // register nothing.
    EXPECT_TRUE(module.init(true).empty());
}

// The host enables a button by its update export and runs it by its
// command export: the module has both for every button, and the context
// entry's filter.
TEST(KRVerifyModule, ExportsEveryCommandAndUpdateItRegisters)
{
    Module module;
    if (!module.handle)
        return;
    // The tables are linked into the test itself, so a name changed there without a matching
    // export in the built module shows up here.
    std::vector<krverify::ToolBarButtonSpec> buttons(std::begin(krverify::verifyToolBarButtons),
                                                     std::end(krverify::verifyToolBarButtons));
    buttons.insert(buttons.end(), std::begin(krverify::displayModeToolBarButtons),
                   std::end(krverify::displayModeToolBarButtons));
    for (krverify::ToolBarButtonSpec const& b : buttons) {
        // Looked up by plain name, so each procedure needs C linkage and default visibility in the
        // module.
        EXPECT_TRUE(dlsym(module.handle, b.proc)) << b.proc;
        EXPECT_TRUE(dlsym(module.handle, b.update)) << b.update;
    }
    auto filter = reinterpret_cast<plugin::PluginFilterProcedure>(dlsym(module.handle, "verifyPlayFilter"));
    ASSERT_TRUE(filter);
    // With no components selected, the context entry must not be offered.
    plugin::ComponentList const none;
    EXPECT_FALSE(filter(&none));

    // Outside a run the start commands are on and Stop is off.
    struct UI : plugin::CommandUI {
        int getId() const override { return 0; }
        void enable(bool on) override { enabled = on; }
        void setCheck(int) override {}
        void setText(std::string const&) override {}
        bool enabled = false;
    };
    for (char const* name : {"updateVerifyPlay", "updateVerifyStepForward", "updateVerifyStop", "updateVerifyExport"}) {
        auto u = reinterpret_cast<plugin::PluginUpdateProcedure>(dlsym(module.handle, name));
        ASSERT_TRUE(u) << name;
        UI ui;
        // An empty pointer: the update procedures have to cope with no project being open.
        plugin::ProjectPtr project;
        EXPECT_EQ(u(&project, &ui), 0);
        // The expected state comes from the name: updateVerifyPlay contains neither "Stop" nor
        // "Export" and must be on, while updateVerifyStop and updateVerifyExport must be off.
        EXPECT_EQ(ui.enabled, std::string(name).find("Stop") == std::string::npos &&
                                  std::string(name).find("Export") == std::string::npos)
            << name;
    }
}
