/*
 * Checks how a system module name is turned into the path of a shared object in the plug-in
 * folder, and how its exports are called by name with one or two untyped pointers. The folder is
 * state shared by the whole process, so tests set it through PluginFolderScope. A call returns the
 * export's own int, or -2 if the export could not be reached, and the last error text then tells
 * the reason.
 */
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/tests/GeomComponentTestSupport.h"
#include "Component/tests/TestComponent.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

using component::test::PluginFolderScope;

TEST(PluginCallTest, SystemModuleNamesMapToSharedObjectsInThePluginFolder)
{
    PluginFolderScope plugins;
    std::string const folder = CORVANE_TEST_PLUGIN_DIR;
    EXPECT_EQ(plugin::getPluginFolder(), folder);
    EXPECT_EQ(plugin::getPluginModulePath("Corvane3x.dll"), folder + "/Corvane3x.so");
    // The ending is recognised in either case and replaced; a name without one simply gets the new
    // ending.
    EXPECT_EQ(plugin::getPluginModulePath("KRVerify.DLL"), folder + "/KRVerify.so");
    EXPECT_EQ(plugin::getPluginModulePath("PathKit"), folder + "/PathKit.so");
    // Only bare names: nothing outside the folder is ever opened.
    for (std::string bad : {"", ".dll", ".", "..", "../ShapeBridge.dll", "/tmp/x.dll", "sub/ShapeBridge.dll",
                            "..\\x.dll"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(plugin::getPluginModulePath(bad), "");
        int arg = 1;
        EXPECT_EQ(callPluginFunction1(bad, "probeOne", &arg), -2);
    }
}

TEST(PluginCallTest, DefaultFolderIsBesideTheProgram)
{
    plugin::setPluginFolder(std::string());
    char self[4096] = {};
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string program(self, std::size_t(n));
    EXPECT_EQ(plugin::getPluginFolder(), program.substr(0, program.rfind('/')) + "/Plugins");
}

TEST(PluginCallTest, CallsTheExportOrAnswersMinusTwo)
{
    PluginFolderScope plugins;
    int first = 4, second = 7;
    EXPECT_EQ(callPluginFunction1("CallProbe.dll", "probeOne", &first), 5);
    EXPECT_TRUE(plugin::getLastPluginCallError().empty());
    // The arguments 4 and 7 give 407, a result in which the order of the two pointers shows.
    EXPECT_EQ(callPluginFunction2("CallProbe.dll", "probeTwo", &first, &second), 407);

    // The conventional arguments: the project's pointer and a request.
    boost::shared_ptr<component::Project> project = boost::make_shared<component::Project>();
    project->addComponent(boost::make_shared<component::test::TestComponent>());
    boost::shared_ptr<int> answer = boost::make_shared<int>(-1);
    boost::shared_ptr<void> request = answer;
    // The addresses of the shared pointers themselves are passed, not the objects they point to.
    // The answer starts at -1, so the 1 proves that the export wrote through the request.
    EXPECT_EQ(callPluginFunction2("CallProbe.dll", "countComponents", &project, &request), 1);
    EXPECT_EQ(*answer, 1);

    struct Missing {
        const char* module;
        const char* procName;
        const char* reason;
    };
    // A missing module and a missing export give the same -2; just the error text tells them
    // apart.
    for (Missing const& m : {Missing{"Nowhere.dll", "probeTwo", "cannot be loaded"},
                             Missing{"CallProbe.dll", "noSuchExport", "has no export \"noSuchExport\""}}) {
        SCOPED_TRACE(m.module);
        int untouched = 0;
        EXPECT_EQ(callPluginFunction2(m.module, m.procName, &untouched, &untouched), -2);
        EXPECT_EQ(callPluginFunction1(m.module, m.procName, &untouched), -2);
        EXPECT_EQ(untouched, 0);
        EXPECT_NE(plugin::getLastPluginCallError().find(m.reason), std::string::npos)
            << plugin::getLastPluginCallError();
        EXPECT_FALSE(hasPluginFunction(m.module, m.procName));
    }
    EXPECT_TRUE(hasPluginFunction("CallProbe.dll", "probeOne"));

    // Without the folder every module is missing.
    PluginFolderScope noPlugins(false);
    EXPECT_EQ(callPluginFunction1("CallProbe.dll", "probeOne", &first), -2);
    EXPECT_FALSE(hasPluginFunction("CallProbe.dll", "probeOne"));
}

TEST(PluginCallTest, AnExceptionOfTheExportReachesTheCaller)
{
    PluginFolderScope plugins;
    EXPECT_THROW(callPluginFunction2("CallProbe.dll", "probeThrow", nullptr, nullptr), std::runtime_error);
    // The module stays usable after an exception has passed through the call.
    int arg = 1;
    EXPECT_EQ(callPluginFunction1("CallProbe.dll", "probeOne", &arg), 2);
}
