// Registers one of everything, good and bad, and records each result.
#include "TestPluginSupport.h"

#include <boost/make_shared.hpp>

#include <stdexcept>
#include <string>

namespace {

// The toolbar description handed to addToolBar. Its id 1 is a request: the id to use afterwards is
// the one addToolBar writes to its output argument, and the second plug-in asks for 1 as well.
class Helper : public plugin::RegisterToolBarHelper {
public:
    Helper()
    {
        m_bitmapId = 200;
        m_disabledBitmapId = 201;
        m_toolBarId = 1;
    }
};

}  // namespace

CORVANE_PLUGIN_EXPORT int cmdThrow(plugin::ProjectPtr*)
{
    throw std::runtime_error("broken command");
}

// An int does not derive from std::exception, so only a catch (...) stops it; cmdThrow covers the
// std::exception case.
CORVANE_PLUGIN_EXPORT int cmdThrowInt(plugin::ProjectPtr*)
{
    throw 42;
}

// An update that would enable its entry whatever it stands for.
CORVANE_PLUGIN_EXPORT int cmdEnable(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    ui->enable(true);
    return 0;
}

CORVANE_PLUGIN_EXPORT int cmdUpdate(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    // The counter is shared by the menu entry and the toolbar button registered with this update,
    // so it gives their sum, not a count for either.
    ++counters()["update"];
    ui->enable(false);
    ui->setCheck(1);
    ui->setText("Updated");
    return 0;
}

// Reads the list without a null check: the caller must pass a list even when nothing is selected.
CORVANE_PLUGIN_EXPORT bool filterNonEmpty(plugin::ComponentList const* selected)
{
    return !selected->empty();
}

CORVANE_PLUGIN_EXPORT bool filterNever(plugin::ComponentList const*)
{
    return false;
}

CORVANE_PLUGIN_EXPORT bool filterThrows(plugin::ComponentList const*)
{
    throw std::runtime_error("broken filter");
}

// Project, file name and counts are recorded before the outcome is decided, so a failed import
// still leaves its trace. The name must equal "throw" to raise, while "refused" may stand
// anywhere: "a/refused.stl" returns 1.
CORVANE_PLUGIN_EXPORT int importStl(plugin::ProjectPtr* project, boost::shared_ptr<plugin::ExchangeCustomData>* data)
{
    ++counters()["import"];
    // Keeps only the address, for comparison; it does not hold the project alive.
    lastProject() = project->get();
    lastText() = (*data)->m_fileName;
    // Several importers share this export, so the index in the key tells them apart: index 1
    // counts under "import by 1".
    ++counters()["import by " + std::to_string((*data)->m_importerIndex)];
    if ((*data)->m_fileName == "throw")
        throw std::runtime_error("unreadable file");
    // A file the importer refuses.
    if ((*data)->m_fileName.find("refused") != std::string::npos)
        return 1;
    return 0;
}

// Counts the dialogs opened, and how many imports had run by then.
CORVANE_PLUGIN_EXPORT int onImportDialogOpening()
{
    ++counters()["dialog"];
    // A snapshot that each opening overwrites: 0 if no import has run, 2 after two.
    counters()["imports before dialog"] = counters()["import"];
    return 0;
}

CORVANE_PLUGIN_EXPORT int importOptions()
{
    ++counters()["options"];
    return 0;
}

// Each registration's return value is kept under its own key for testGetResult, and a refused one
// does not stop those after it. The function returns 0 whatever they gave.
CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    ++counters()["init"];
    std::map<std::string, int>& r = results();
    r["version"] = int(rec->version);
    r["hostGiven"] = rec->host != nullptr;

    // The path alternates names and positions: menu Toolpaths at 400, entry Corvane 2-Axis at 200
    // within it.
    r["menu"] = rec->addMenuCommand(rec, "cmdCount", "Toolpaths|400|Corvane 2-Axis|200",
                                    "Make a 2-axis toolpath\n2-Axis", "cmdUpdate");
    r["menuEdit"] = rec->addMenuCommand(rec, "cmdCount", "Edit|100|Layers...|200", "Layers", nullptr);
    // Names Toolpaths again with 500 instead of 400, so two positions compete for one menu.
    r["menuThrow"] = rec->addMenuCommand(rec, "cmdThrow", "Toolpaths|500|Throwing|300", "Throws", nullptr);
    r["menuThrowInt"] = rec->addMenuCommand(rec, "cmdThrowInt", "Toolpaths|400|Throwing int|350", "", nullptr);
    r["menuMissing"] = rec->addMenuCommand(rec, "noSuchExport", "Toolpaths|400|Missing|400", "", nullptr);
    r["menuNullProc"] = rec->addMenuCommand(rec, nullptr, "Other|1|Item|1", "", nullptr);
    r["menuNullPath"] = rec->addMenuCommand(rec, "cmdCount", nullptr, "", nullptr);
    r["menuEmptyPath"] = rec->addMenuCommand(rec, "cmdCount", "", "", nullptr);
    // Three fields: the last name, Odd, has no position after it.
    r["menuOddPath"] = rec->addMenuCommand(rec, "cmdCount", "Other|1|Odd", "", nullptr);

    int toolBarId = 0;
    // Must come before the button registrations, which need the id it writes to toolBarId.
    r["toolBar"] = rec->addToolBar(rec, boost::make_shared<Helper>(), &toolBarId);
    r["toolBarId"] = toolBarId;
    r["toolBarCmd1"] = rec->addToolBarCommand(rec, toolBarId, "cmdCount", "Tip one", "Help one", "cmdUpdate");
    r["toolBarCmd2"] = rec->addToolBarCommand(rec, toolBarId, "cmdCount", nullptr, "Help two", nullptr);
    r["toolBarCmdUnknownBar"] = rec->addToolBarCommand(rec, 9999, "cmdCount", "t", "h", nullptr);
    // Pairs a missing command with an update that enables, which shows whether such a button can
    // become enabled.
    r["toolBarCmdMissing"] = rec->addToolBarCommand(rec, toolBarId, "noSuchExport", "t", "h", "cmdEnable");
    r["toolBarCmdNullHelp"] = rec->addToolBarCommand(rec, toolBarId, "cmdCount", "t", nullptr, nullptr);

    r["context"] = rec->addContextMenuCommand(rec, "cmdCount", "Selection|100|Only with selection|100",
                                              "Needs a selection", "filterNonEmpty");
    r["contextNever"] = rec->addContextMenuCommand(rec, "cmdCount", "Selection|100|Never|200", "", "filterNever");
    r["contextAlways"] = rec->addContextMenuCommand(rec, "cmdCount", "Always|50", "Always offered", nullptr);
    // The only entry this plug-in puts in its group, so a refusing filter leaves the group nothing
    // from here; Selection also holds an entry that can appear.
    r["contextGroup"] =
        rec->addContextMenuCommand(rec, "cmdCount", "Hidden group|60|Never again|10", "", "filterNever");
    r["contextThrows"] = rec->addContextMenuCommand(rec, "cmdCount", "Broken|80", "", "filterThrows");
    r["contextMissing"] = rec->addContextMenuCommand(rec, "noSuchExport", "Missing|70", "", nullptr);
    r["contextEmptyPath"] = rec->addContextMenuCommand(rec, "cmdCount", "", "", nullptr);

    r["importer"] =
        rec->addImporter(rec, "importStl", "importOptions", 3, "Stereolithography (*.STL) mesh files|*.STL|");
    // Registered second, yet its label sorts before "Stereolithography", so registration order and
    // alphabetical order differ.
    r["importerNoOptions"] = rec->addImporter(rec, "importStl", "", 1, "AAA files (*.aaa)|*.aaa|");
    r["importerMissing"] = rec->addImporter(rec, "noSuchExport", "", 1, "x|*.x|");
    r["importerNullOptions"] = rec->addImporter(rec, "importStl", nullptr, 1, "x|*.x|");

    r["named"] = rec->addNamedProcedure(rec, "importStl", "Named text");
    r["namedMissing"] = rec->addNamedProcedure(rec, "noSuchExport", "t");
    r["namedNull"] = rec->addNamedProcedure(rec, "importStl", nullptr);
    return 0;
}
