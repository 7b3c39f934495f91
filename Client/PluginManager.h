// The plug-in host: loads the libraries of the Plugins folder, hands each a
// CustomPluginInterface record, keeps what they register (commands bound to
// menu items, toolbar buttons and context entries, importers, named
// procedures) and dispatches to them. Toolkit-free: the frame reaches the
// screen through PluginFrame, and renders the menus built here.
#pragma once

#include "Client/PluginInterface.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plugin {

class MenuGraph;
struct BuiltMenuItem;
struct MenuTemplateItem;

struct PluginCommand {
    PluginProcedure m_procedure = nullptr;
    std::string m_helpText;
    PluginUpdateProcedure m_updateProcedure = nullptr;
};

struct PluginImporter {
    PluginImporterProcedure m_procedure = nullptr;
    PluginOptionsProcedure m_optionsProcedure = nullptr;
    // "name|pattern|", as a file dialog takes it.
    std::string m_filter;
    int m_flags = 0;
};

struct ToolBarEntry {
    boost::shared_ptr<RegisterToolBarHelper> m_pHelper;
    // Command ids of the buttons, in the order added.
    std::vector<int> m_buttons;
    // False when the frame could not make its window: it then takes no part
    // in buttons, docking or saved state.
    bool m_created = true;
};

// A plug-in toolbar to set up once loading is done.
struct ToolBarSetUp {
    int m_toolBarId = 0;
    boost::shared_ptr<RegisterToolBarHelper> m_pHelper;
    std::vector<int> m_buttons;
    bool m_visible = true;
};

// What the host needs of the main frame. Without one (headless runs,
// tests) menus are still numbered and toolbars still recorded.
class PluginFrame {
public:
    virtual ~PluginFrame() {}
    // The frame's menu as it stands before plug-ins add to it.
    virtual std::vector<MenuTemplateItem> getMenuTemplate() = 0;
    virtual void setMenu(std::vector<BuiltMenuItem> const& menu) = 0;
    // Makes the toolbar's window; false when it cannot.
    virtual bool createToolBar(int toolBarId, boost::shared_ptr<RegisterToolBarHelper> const& helper) = 0;
    // Largest id first: each visible toolbar docks left of the one before,
    // so that they read in ascending id order; the others are hidden.
    virtual void setUpToolBars(std::vector<ToolBarSetUp> const& toolBars) = 0;
};

class PluginManager {
public:
    // Aborts a transaction that a failed command left open on the project.
    typedef std::function<void(ProjectPtr const&)> TransactionAbort;

    PluginManager();
    PluginManager(PluginManager const&) = delete;
    PluginManager& operator=(PluginManager const&) = delete;
    ~PluginManager();

    void setFrame(PluginFrame* frame) { m_pFrame = frame; }
    void setTransactionAbort(TransactionAbort abort) { m_transactionAbort = std::move(abort); }

    // Loads every "*.so" of the folder in the order readdir lists them (no
    // sorting: the order is the file system's), then rebuilds the main menu
    // and sets the toolbars up. Returns false, loading nothing, when the
    // folder cannot be read.
    bool loadPlugins(std::string const& folder);
    // The same for the program's plug-in folder (plugin::getPluginFolder),
    // the folder the calls by name load from as well.
    bool loadPlugins();
    // The same for the given libraries, in the given order.
    void loadPluginFiles(std::vector<std::string> const& paths);
    // Loads one library by absolute path and runs its onInitCustomPlugin.
    // False, silently, when it does not load; a relative path is refused.
    bool loadPlugin(std::string const& path);
    // The document closes: every library's onDestroyCustomPlugin, also for
    // those without onInitCustomPlugin; then the module and command tables
    // are emptied. Libraries stay mapped; menus, toolbars, importers stay.
    void unloadPlugins();

    void addCommand(int id, PluginProcedure procedure, std::string const& helpText,
                    PluginUpdateProcedure updateProcedure);
    // Calls the command bound to id with the project. False when the command
    // threw: a transaction it left open has then been aborted and the error
    // reported through the message sink. Unknown ids do nothing (true).
    bool runCommand(int id, ProjectPtr project);
    // Asks the update export of the command; leaves the state alone when the
    // command has none. A command whose export the module lacks is disabled.
    void updateCommand(CommandUI& ui, ProjectPtr project);
    std::string getHelpText(int id) const;

    // The context menu for the selected components (already narrowed by the
    // active editor's filter): entries whose filter rejects them are left
    // out, the rest numbered from 23101 and entered in the command table.
    std::vector<BuiltMenuItem> buildContextMenu(ComponentList const& selected);

    // The importer's answer: 0 when it imported the file, else it refused
    // the file (and said why). Lets an importer's exception pass: Open and
    // Merge report it and abort the project's transaction.
    int runImporter(int index, ProjectPtr project, boost::shared_ptr<ExchangeCustomData> data);
    void showImportOptions(int index);
    // Tells every plug-in that has the export "onImportDialogOpening" that a
    // dialog for a file to import opens; a failure is reported, nothing more.
    void announceImportDialog();
    // Every importer as (filter, index), sorted by filter text (bytes) and
    // index, appended to the two vectors.
    void getImportFilters(std::vector<int>& indices, std::vector<std::string>& filters) const;

    ToolBarEntry const* findToolBar(int toolBarId) const;
    // Tooltip of a toolbar button, empty when it has none of its own.
    std::string getToolTip(int commandId) const;
    // Picture of a toolbar button (see PluginIconProcedure), empty when its
    // plug-in gave none.
    std::string getIcon(int commandId) const;

    std::map<void*, std::string> const& getModules() const { return m_modules; }
    std::map<int, PluginCommand> const& getCommands() const { return m_commands; }
    std::vector<PluginImporter> const& getImporters() const { return m_importers; }
    std::vector<PluginImporter> const& getNamedProcedures() const { return m_namedProcedures; }
    std::map<int, ToolBarEntry> const& getToolBars() const { return m_toolBars; }
    MenuGraph const& getMainMenu() const { return *m_pMainMenu; }
    MenuGraph const& getContextMenu() const { return *m_pContextMenu; }
    // The main menu as last rebuilt.
    std::vector<BuiltMenuItem> const& getBuiltMainMenu() const { return *m_pBuiltMainMenu; }

private:
    CustomPluginInterface makeRecord(void* module);
    void finishLoading();
    void reportFailure(std::string const& what, char const* reason);

    static int addMenuCommandOp(CustomPluginInterface* rec, char const* procName, char const* menuPath,
                                char const* helpText, char const* updateProcName);
    static int addToolBarOp(CustomPluginInterface* rec, boost::shared_ptr<RegisterToolBarHelper> helper,
                            int* toolBarId);
    static int addToolBarCommandOp(CustomPluginInterface* rec, int toolBarId, char const* procName,
                                   char const* toolTip, char const* helpText, char const* updateProcName);
    static int addContextMenuCommandOp(CustomPluginInterface* rec, char const* procName, char const* menuPath,
                                       char const* helpText, char const* filterProcName);
    static int addImporterOp(CustomPluginInterface* rec, char const* procName, char const* optionsProcName,
                             int flags, char const* filterText);
    static int addNamedProcedureOp(CustomPluginInterface* rec, char const* procName, char const* text);

    PluginFrame* m_pFrame = nullptr;
    std::map<void*, std::string> m_modules;
    std::map<int, PluginCommand> m_commands;
    std::vector<PluginImporter> m_importers;
    std::vector<PluginImporter> m_namedProcedures;
    boost::shared_ptr<MenuGraph> m_pMainMenu;
    boost::shared_ptr<MenuGraph> m_pContextMenu;
    std::map<int, ToolBarEntry> m_toolBars;
    std::map<int, std::string> m_toolTips;
    std::map<int, std::string> m_icons;
    // Ids of toolbars that asked for none, or for one already taken.
    int m_nextToolBarId = 256;
    TransactionAbort m_transactionAbort;
    boost::shared_ptr<std::vector<BuiltMenuItem>> m_pBuiltMainMenu;
};

}  // namespace plugin
