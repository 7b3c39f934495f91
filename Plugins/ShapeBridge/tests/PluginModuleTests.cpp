// The shipped modules as the host loads them: the plug-in's importers, run
// on a file; its Open CASCADE module loaded only when an export needs it.
#include "Client/PluginManager.h"
#include "Client/tests/HostTestSupport.h"
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Plugins/ShapeBridge/KernelModule.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

using namespace shapebridge::test;

namespace {

std::string const pluginPath = std::string(CORVANE_BIN_DIR) + "/Plugins/ShapeBridge.so";

bool isLoaded(std::string const& path)
{
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module)
        dlclose(module);
    return module != nullptr;
}

std::string outputOf(std::string const& command)
{
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        text += buffer;
    return text;
}

int countContaining(std::vector<RecordedMessage> const& messages, std::string const& part)
{
    int n = 0;
    for (auto const& m : messages)
        n += m.m_kind == MessageSink::Error && m.m_text.find(part) != std::string::npos;
    return n;
}

}  // namespace

TEST(PluginModule, RegistersTheTwoImportersAndImportsThroughThem)
{
    UnitScope metric(true);
    plugin::PluginManager host;
    host.loadPluginFiles({pluginPath});
    ASSERT_EQ(2u, host.getImporters().size());
    EXPECT_EQ("IGES files (*.IGS;*.IGES)|*.IGS;*.IGES|", host.getImporters()[0].m_filter);
    EXPECT_EQ("STEP files (*.STP, *.STEP)|*.STP;*.STEP|", host.getImporters()[1].m_filter);
    for (auto const& importer : host.getImporters()) {
        EXPECT_EQ(3, importer.m_flags);
        EXPECT_NE(nullptr, importer.m_optionsProcedure);
    }
    // Without a display the options show nothing and change nothing.
    host.showImportOptions(1);

    auto project = boost::make_shared<component::Project>();
    boost::shared_ptr<plugin::ExchangeCustomData> data(new plugin::ExchangeCustomData);
    data->m_fileName = occtData("step/screw.step");
    host.runImporter(1, project, data);
    EXPECT_EQ(1u, componentsOf<component::ShellComponent>(*project).size());
    EXPECT_EQ(10u, componentsOf<component::FaceComponent>(*project).size());
    // The import loaded the Open CASCADE module from beside the plug-in.
    EXPECT_TRUE(isLoaded(std::string(CORVANE_BIN_DIR) + "/Plugins/" + shapebridge::kernelModuleRelativePath));
}

// The Open and Merge dialog starts a reader of each kind through the host
// (on a thread of the plug-in's: the call returns at once); the STEP
// import chosen in it then takes its kind's, and one new waits.
TEST(PluginModule, TheImportDialogStartsAReaderOfEachKindAndTheImportTakesOne)
{
    UnitScope metric(true);
    plugin::PluginManager host;
    host.loadPluginFiles({pluginPath});
    // Readers an earlier import left waiting end first.
    for (pid_t pid : childProcesses())
        kill(pid, SIGKILL);
    for (int i = 0; i < 500 && !childProcesses().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.announceImportDialog();
    for (int i = 0; i < 3000 && childProcesses().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<pid_t> const ahead = childProcesses();
    ASSERT_EQ(2u, ahead.size());

    auto project = boost::make_shared<component::Project>();
    boost::shared_ptr<plugin::ExchangeCustomData> data(new plugin::ExchangeCustomData);
    data->m_fileName = occtData("step/screw.step");
    EXPECT_EQ(0, host.runImporter(1, project, data));
    EXPECT_EQ(10u, componentsOf<component::FaceComponent>(*project).size());
    std::vector<pid_t> const after = childProcessesOnceEnded(2);
    EXPECT_EQ(2u, after.size());
    EXPECT_EQ(1, int(std::count(after.begin(), after.end(), ahead[0]) + std::count(after.begin(), after.end(), ahead[1])));
}

TEST(PluginModule, TheProgramStartsWithoutOpenCascade)
{
    // The dynamic loader's own list of what the program loads for --help,
    // which loads every plug-in.
    std::string loaded = outputOf("LD_DEBUG=files '" CORVANE_BIN_DIR "/CorvaneUniversal' --help 2>&1 >/dev/null");
    EXPECT_NE(std::string::npos, loaded.find("/Plugins/ShapeBridge.so")) << loaded;
    EXPECT_EQ(std::string::npos, loaded.find("ShapeBridgeKernel.so"));
    EXPECT_EQ(std::string::npos, loaded.find("libTKernel"));
}

// A copy of the plug-in in a folder of its own: without the module, or with
// a module of another build, the calls that come many at a time (here from
// several threads at once) say why once, every import says it again; the
// project and the shells' text stay as they were, and the options work.
TEST(PluginModule, WithoutItsOpenCascadeModuleThePluginReportsAndChangesNothing)
{
    struct Case {
        char const* folder;
        bool foreignModule;
        char const* reason;
    };
    for (Case const& c : {Case{"without-module", false, "cannot be loaded"},
                          Case{"foreign-module", true, "does not belong to this build"}}) {
        SCOPED_TRACE(c.folder);
        std::filesystem::path dir = std::filesystem::temp_directory_path() / c.folder;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "ShapeBridge");
        std::filesystem::copy_file(pluginPath, dir / "ShapeBridge.so");
        if (c.foreignModule)
            std::filesystem::copy_file(pluginPath, dir / shapebridge::kernelModuleRelativePath);

        RecordingSink sink;
        UnitScope metric(true);
        plugin::PluginManager host;
        host.loadPluginFiles({(dir / "ShapeBridge.so").string()});
        ASSERT_EQ(2u, host.getImporters().size());
        host.showImportOptions(1);
        EXPECT_TRUE(sink.m_messages.empty());

        void* module = dlopen((dir / "ShapeBridge.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nullptr, module);
        auto load = reinterpret_cast<int (*)(plugin::ProjectPtr const*, boost::shared_ptr<void> const*)>(
            dlsym(module, "loadShapeFromString"));
        dlclose(module);
        ASSERT_NE(nullptr, load);
        std::vector<boost::shared_ptr<component::ShellComponent::SerializationHelper>> helpers;
        std::vector<std::thread> threads;
        std::atomic<int> failed(0);
        for (int i = 0; i < 4; ++i) {
            helpers.push_back(boost::make_shared<component::ShellComponent::SerializationHelper>());
            helpers.back()->text = "DBRep_DrawableShape";
            threads.emplace_back([&, helper = helpers.back()] {
                boost::shared_ptr<void> request = helper;
                plugin::ProjectPtr noProject;
                failed += load(&noProject, &request) == 1;
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(4, failed.load());
        for (auto const& helper : helpers) {
            EXPECT_FALSE(helper->model);
            EXPECT_EQ("DBRep_DrawableShape", helper->text);
        }
        EXPECT_EQ(1, countContaining(sink.m_messages, c.reason));

        auto project = boost::make_shared<component::Project>();
        boost::shared_ptr<plugin::ExchangeCustomData> data(new plugin::ExchangeCustomData);
        data->m_fileName = occtData("step/screw.step");
        host.runImporter(1, project, data);
        host.runImporter(0, project, data);
        EXPECT_EQ(project->getComponentBegin(), project->getComponentEnd());
        EXPECT_EQ(3, countContaining(sink.m_messages, c.reason));
    }
}
