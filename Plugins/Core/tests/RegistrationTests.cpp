// The plug-in's entry as the host sees it: what onInitCustomPlugin
// registers, with and without CORVANE_DEBUG, and the exports it names.
#include "Client/PluginInterface.h"
#include "Client/PluginManager.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/tests/CoreTestSupport.h"
#include "Plugins/Core/Registration.h"
#include "Plugins/Core/WxCommands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Calls the plug-in's entry point with a record whose function pointers are fakes that note each
// call as one line of text, so that the order, wording and number of registrations can be compared
// with literals. A further test looks up the registered procedure names in the built module,
// because they are plain strings that no compiler or linker checks against functions. The last
// test loads that module through the real plug-in manager and runs its importers on a project.
CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec);

namespace {

// The fakes are plain function pointers and carry no state of their own, so they share this list.
// registerWith clears it first, which keeps one run's entries out of the next.
std::vector<std::string> calls;

int addMenu(plugin::CustomPluginInterface*, char const* proc, char const* path, char const* help, char const* update)
{
    calls.push_back(std::string("menu ") + proc + " " + path + " " + help + " [" + update + "]");
    return 0;
}
int addContext(plugin::CustomPluginInterface*, char const* proc, char const* path, char const* help,
               char const* filter)
{
    calls.push_back(std::string("context ") + proc + " " + path + " " + help + " [" + filter + "]");
    return 0;
}
int addImporter(plugin::CustomPluginInterface*, char const* proc, char const* options, int flags, char const* filter)
{
    calls.push_back(std::string("importer ") + proc + " [" + options + "] " + std::to_string(flags) + " " + filter);
    return 0;
}

// Null removes the variable, which is a different case from setting it to an empty string. It is
// removed again after the call so that no later test inherits it.
std::vector<std::string> registerWith(char const* debug)
{
    if (debug)
        ::setenv("CORVANE_DEBUG", debug, 1);
    else
        ::unsetenv("CORVANE_DEBUG");
    calls.clear();
    // Only the three registration functions are filled in, so these are the only calls the list
    // can show.
    plugin::CustomPluginInterface rec{};
    rec.addMenuCommand = addMenu;
    rec.addContextMenuCommand = addContext;
    rec.addImporter = addImporter;
    onInitCustomPlugin(&rec);
    ::unsetenv("CORVANE_DEBUG");
    return calls;
}

}  // namespace

TEST(Registration, EntriesInOrderWithoutDebug)
{
    // Unset and empty must both count as no debug. The cast gives both list elements the same
    // type, without which the loop's list would not compile.
    for (char const* value : {(char const*)nullptr, ""}) {
        std::vector<std::string> got = registerWith(value);
        ASSERT_EQ(9u, got.size());
        EXPECT_EQ("importer importSTL [] 1 Stereolithography (*.STL) mesh files|*.STL|", got[0]);
        EXPECT_EQ("importer importDXF [] 1 AutoCAD DXF files (*.DXF)|*.DXF|", got[1]);
        EXPECT_EQ("context deleteObjects Delete|100 Delete selected objects [deleteObjectsFilter]", got[2]);
        EXPECT_EQ("context moveToLayer Move to Layer|130 Move selected objects to some layer [moveToLayerFilter]",
                  got[6]);
        EXPECT_EQ("menu createOptionsDialog Tools|600|Options...|999 Set Corvane Quarix options []", got[7]);
        EXPECT_EQ("menu measureDistances Analyze|500|Measure|850 Analize and measure the selection []", got[8]);
    }
    EXPECT_EQ("Layer Mgr", krxcore::layerManagerPage()->getTitle());
}

TEST(Registration, DebugMenuWithAnyNonEmptyValue)
{
    // One character or 150: neither the text nor its length matters. The debug entries follow the
    // usual nine, so they take indices 9 to 21.
    for (std::string value : {std::string("1"), std::string(150, 'x')}) {
        std::vector<std::string> got = registerWith(value.c_str());
        ASSERT_EQ(22u, got.size());
        EXPECT_EQ("menu startJournaling Debug|1000|Start Journaling|100 Start recording a journal file of commands []",
                  got[9]);
        // A find result of 0 means the line starts with this text; the help and update parts after
        // it are left open.
        EXPECT_EQ(0u, got[21].find("menu useOldVersionPreDrilledHoles Debug|1000|Use old version of pre-drilled "
                                   "holes|112 "));
    }
}

TEST(Registration, EveryRegisteredExportExists)
{
    // RTLD_NOW makes an unresolved symbol fail here and not at a first call. Looking names up
    // through this handle searches the module and its dependencies, not the copy of the functions
    // linked into the test program.
    void* self = ::dlopen(CORVANE_BIN_DIR "/Plugins/KRXCore.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(self) << ::dlerror();
    for (auto const* table : {&krxcore::coreRegistrations(), &krxcore::debugRegistrations()})
        for (auto const& entry : *table) {
            EXPECT_TRUE(::dlsym(self, entry.procedure)) << entry.procedure;
            // An empty extra means the entry has no second procedure. The test reads the first
            // character, so extra must not be null.
            if (*entry.extra) {
                EXPECT_TRUE(::dlsym(self, entry.extra)) << entry.extra;
            }
        }
    for (char const* unbound : {"togglePartMaterial", "curveFilter", "onDestroyCustomPlugin"})
        EXPECT_TRUE(::dlsym(self, unbound)) << unbound;
}

TEST(Registration, TheModuleImportsThroughTheHost)
{
    plugin::PluginManager host;
    ASSERT_TRUE(host.loadPlugin(CORVANE_BIN_DIR "/Plugins/KRXCore.so"));
    ASSERT_EQ(2u, host.getImporters().size());
    EXPECT_EQ("Stereolithography (*.STL) mesh files|*.STL|", host.getImporters()[0].m_filter);
    // The importer was registered with an empty options name, which the host keeps as no
    // procedure.
    EXPECT_FALSE(host.getImporters()[0].m_optionsProcedure);

    coretest::ScratchFolder folder;
    auto project = coretest::newProject();
    const int before = project->getNumComponents();
    auto request = boost::make_shared<plugin::ExchangeCustomData>();
    request->m_fileName = folder.file("cube.stl", coretest::binaryStl(coretest::cubeFacets()));
    // Importers are numbered in the order of registration: 0 is STL, 1 is DXF.
    EXPECT_EQ(0, host.runImporter(0, project, request));
    ASSERT_EQ(before + 1, project->getNumComponents());
    // The id counter stands one past the newest component, so this fetches the mesh just imported.
    auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(
        project->getComponent(project->getNextId() - 1));
    ASSERT_TRUE(mesh);
    // The 12 triangles of the cube bring 36 corners; 8 vertices show that the import welds them.
    EXPECT_EQ(8u, mesh->getMesh()->vertices.size());

    // A refused file is answered as refused, so that Open keeps the project
    // it had: an STL file through the DXF importer, a missing file.
    EXPECT_EQ(1, host.runImporter(1, project, request));
    // Creating the file and then removing it yields a path in an existing folder with nothing at
    // its end.
    request->m_fileName = folder.file("missing.stl", "");
    std::remove(request->m_fileName.c_str());
    EXPECT_EQ(1, host.runImporter(0, project, request));
    EXPECT_EQ(before + 1, project->getNumComponents());
}
