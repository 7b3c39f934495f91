/*
 * Loads plug-in libraries, collects what they register and runs their commands by id. While a
 * plug-in's init export runs, it calls back through the function pointers of its record; these
 * static operations fill the menu graphs, toolbars, importers and command table of the manager
 * named in the record. Once the whole batch is loaded, finishLoading gives the main menu its ids
 * and hands menu and toolbars to the frame, if there is one. From then on a command id leads
 * through the one table to the plug-in's function, for running, updating and help text alike.
 */
#include "Client/PluginManager.h"

#include "Client/MenuGraph.h"
#include "Client/MessageSink.h"
#include "Component/PluginCall.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace plugin {

namespace {

// The null test on the module matters: glibc takes a null handle as RTLD_DEFAULT and would search
// the whole program instead of one plug-in. A missing or empty name simply finds nothing.
void* findExport(void* module, char const* name)
{
    if (!module || !name || !*name)
        return nullptr;
    return dlsym(module, name);
}

// Nothing checks the signature, since an unmangled export carries no type: the caller must name
// the function type that belongs to the export.
template <class Function>
Function findFunction(void* module, char const* name)
{
    return reinterpret_cast<Function>(findExport(module, name));
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the ending.
bool endsWith(std::string const& text, std::string const& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The first line of the help text serves as the name: "Fillet\nRounds edges" gives "Fillet" in
// quotes. Without a line break find returns npos and the whole text is taken; with no first line
// the id is shown, as in Command 24003.
std::string commandTitle(int id, std::string const& helpText)
{
    std::string title = helpText.substr(0, helpText.find('\n'));
    return title.empty() ? "Command " + std::to_string(id) : "\"" + title + "\"";
}

}  // namespace

PluginManager::PluginManager()
    : m_pMainMenu(new MenuGraph(MenuGraph::MainMenu)),
      m_pContextMenu(new MenuGraph(MenuGraph::ContextMenu)),
      m_pBuiltMainMenu(new std::vector<BuiltMenuItem>)
{
}

// Calls no plug-in: the onDestroyCustomPlugin exports run only through unloadPlugins, which has to
// be called before.
PluginManager::~PluginManager() = default;

// True means that the folder could be read, even if no library in it was loaded; failures of
// single plug-ins are reported by loadPlugin.
bool PluginManager::loadPlugins(std::string const& folder)
{
    // Plug-ins are loaded by absolute path: the current folder is never
    // changed, and a library's own dependencies come from its RPATH.
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(folder, ec);
    if (ec)
        return false;
    DIR* handle = opendir(dir.c_str());
    if (!handle)
        return false;
    // Directory order: the order readdir returns, not sorted. Plug-ins must
    // not depend on the order among themselves.
    std::vector<std::string> paths;
    while (dirent* entry = readdir(handle)) {
        std::string name = entry->d_name;
        // Only names that end in .so count, so a versioned name such as libx.so.1 is passed over.
        if (!endsWith(name, ".so"))
            continue;
        std::filesystem::path path = dir / name;
        // With the error code a file that cannot be examined counts as not regular instead of
        // throwing. Links are followed, so a link to a library is loaded too.
        if (std::filesystem::is_regular_file(path, ec))
            paths.push_back(path.string());
    }
    closedir(handle);
    loadPluginFiles(paths);
    return true;
}

bool PluginManager::loadPlugins()
{
    std::string folder = getPluginFolder();
    return !folder.empty() && loadPlugins(folder);
}

// The order is fixed: the frame's own menu goes into the graph first, so that plug-in paths are
// merged into it, and ids are given out only after the last plug-in has registered.
void PluginManager::loadPluginFiles(std::vector<std::string> const& paths)
{
    if (m_pFrame)
        m_pMainMenu->copyFromMenu(m_pFrame->getMenuTemplate());
    for (std::string const& path : paths)
        loadPlugin(path);
    finishLoading();
}

bool PluginManager::loadPlugin(std::string const& path)
{
    if (!std::filesystem::path(path).is_absolute()) {
        std::cerr << "plug-in \"" << path << "\" not loaded: only absolute paths are loaded\n";
        return false;
    }
    // RTLD_LOCAL: two plug-ins may export the same names. RTLD_NODELETE:
    // objects a plug-in handed out stay valid whatever happens later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        char const* error = dlerror();
        std::cerr << "plug-in \"" << path << "\" not loaded: " << (error ? error : "unknown error") << '\n';
        return false;
    }
    // Recorded before init runs, so a plug-in whose init throws still counts as loaded and still
    // gets its destroy call. A library without the init export is kept as well.
    m_modules[module] = path;
    PluginLifeProcedure init = findFunction<PluginLifeProcedure>(module, "onInitCustomPlugin");
    if (!init)
        return true;
    CustomPluginInterface rec = makeRecord(module);
    try {
        init(&rec);
    } catch (std::exception const& e) {
        reportFailure("The plug-in " + path + " failed to start", e.what());
    } catch (...) {
        reportFailure("The plug-in " + path + " failed to start", nullptr);
    }
    return true;
}

// Each destroy export gets a fresh record, and one that throws does not keep the others from
// running. The tables are cleared only after the loop, which also drops commands registered during
// it. The libraries stay mapped, so function pointers held elsewhere still point at code.
void PluginManager::unloadPlugins()
{
    for (std::pair<void* const, std::string> const& module : m_modules) {
        PluginLifeProcedure destroy = findFunction<PluginLifeProcedure>(module.first, "onDestroyCustomPlugin");
        if (!destroy)
            continue;
        CustomPluginInterface rec = makeRecord(module.first);
        try {
            destroy(&rec);
        } catch (std::exception const& e) {
            reportFailure("The plug-in " + module.second + " failed to close", e.what());
        } catch (...) {
            reportFailure("The plug-in " + module.second + " failed to close", nullptr);
        }
    }
    m_modules.clear();
    m_commands.clear();
}

// The static operations have no this pointer; they find the manager through host and the plug-in's
// exports through module, so both must be set for every call into a plug-in.
CustomPluginInterface PluginManager::makeRecord(void* module)
{
    CustomPluginInterface rec;
    rec.host = this;
    rec.module = module;
    rec.version = customPluginInterfaceVersion;
    rec.addMenuCommand = &PluginManager::addMenuCommandOp;
    rec.addToolBar = &PluginManager::addToolBarOp;
    rec.addToolBarCommand = &PluginManager::addToolBarCommandOp;
    rec.addContextMenuCommand = &PluginManager::addContextMenuCommandOp;
    rec.addImporter = &PluginManager::addImporterOp;
    rec.addNamedProcedure = &PluginManager::addNamedProcedureOp;
    return rec;
}

// Building the main menu enters its commands in the table, with ids from 22001 up. This happens
// without a frame too, so headless runs can look commands up by id; only the display steps after
// it need the frame.
void PluginManager::finishLoading()
{
    *m_pBuiltMainMenu = m_pMainMenu->build(firstMainMenuCommandId, [this](int id, MenuItem const& item) {
        addCommand(id, item.m_procedure, item.m_helpText, item.m_updateProcedure);
    });
    if (!m_pFrame)
        return;
    m_pFrame->setMenu(*m_pBuiltMainMenu);
    std::vector<ToolBarSetUp> toolBars;
    // Toolbars go to the frame from the highest id to the lowest. Those the frame refused to
    // create in addToolBarOp are left out.
    for (auto it = m_toolBars.rbegin(); it != m_toolBars.rend(); ++it) {
        if (!it->second.m_created)
            continue;
        ToolBarSetUp setUp;
        setUp.m_toolBarId = it->first;
        setUp.m_pHelper = it->second.m_pHelper;
        setUp.m_buttons = it->second.m_buttons;
        // A toolbar registered without a helper is shown.
        setUp.m_visible = !setUp.m_pHelper || setUp.m_pHelper->m_visible;
        toolBars.push_back(setUp);
    }
    m_pFrame->setUpToolBars(toolBars);
}

// A null or empty reason becomes "unknown error", which is what callers rely on when something
// other than a std::exception was thrown.
void PluginManager::reportFailure(std::string const& what, char const* reason)
{
    getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                 what + ": " + (reason && *reason ? reason : "unknown error"));
}

// Sets all three fields, so when a context menu id is used again nothing of its former command
// remains.
void PluginManager::addCommand(int id, PluginProcedure procedure, std::string const& helpText,
                               PluginUpdateProcedure updateProcedure)
{
    PluginCommand& command = m_commands[id];
    command.m_procedure = procedure;
    command.m_helpText = helpText;
    command.m_updateProcedure = updateProcedure;
}

// False means only that the command threw; an unknown id or a command without a function counts as
// done. The plug-in gets the address of this call's own project pointer, so a project it assigns
// there reaches the abort step but not the caller.
bool PluginManager::runCommand(int id, ProjectPtr project)
{
    auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->second.m_procedure)
        return true;
    // A copy, because the procedure may register or drop commands while it runs; the help text is
    // still needed for the failure message afterwards.
    PluginCommand const command = it->second;
    std::string reason;
    try {
        command.m_procedure(&project);
        return true;
    } catch (std::exception const& e) {
        reason = e.what();
    } catch (...) {
    }
    // Left open, the transaction would swallow every later edit.
    if (m_transactionAbort) {
        // An exception from the abort itself is only logged, so that the user still gets the
        // message about the command that failed.
        try {
            m_transactionAbort(project);
        } catch (std::exception const& e) {
            std::cerr << "aborting the open transaction failed: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "aborting the open transaction failed\n";
        }
    }
    reportFailure(commandTitle(id, command.m_helpText) + " failed", reason.c_str());
    return false;
}

void PluginManager::updateCommand(CommandUI& ui, ProjectPtr project)
{
    auto it = m_commands.find(ui.getId());
    if (it == m_commands.end())
        return;
    // An entry whose export the module lacks would do nothing: it shows
    // disabled, whatever its update export says.
    if (!it->second.m_procedure) {
        ui.enable(false);
        return;
    }
    // Without an update export the item keeps the state it has.
    if (!it->second.m_updateProcedure)
        return;
    // Runs at every idle update: a failure is logged, not shown.
    try {
        it->second.m_updateProcedure(&project, &ui);
    } catch (std::exception const& e) {
        std::cerr << "update of command " << ui.getId() << " failed: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "update of command " << ui.getId() << " failed\n";
    }
}

std::string PluginManager::getHelpText(int id) const
{
    auto it = m_commands.find(id);
    return it == m_commands.end() ? std::string() : it->second.m_helpText;
}

std::vector<BuiltMenuItem> PluginManager::buildContextMenu(ComponentList const& selected)
{
    // The filter works on a copy of the graph, so entries ruled out for this selection are there
    // again for the next one.
    MenuGraph menu(*m_pContextMenu);
    menu.filterForSelection(selected);
    // Ids of an earlier opening stay in the table and are overwritten now.
    return menu.build(firstContextMenuCommandId, [this](int id, MenuItem const& item) {
        // Context entries get no update export, since their filter has already decided whether
        // they are offered.
        addCommand(id, item.m_procedure, item.m_helpText, nullptr);
    });
}

// The index is the position in registration order, as getImportFilters returns it, not the row in
// the sorted list. Unlike runCommand this catches nothing: a bad index throws out_of_range, and
// what the importer throws goes on to the caller.
int PluginManager::runImporter(int index, ProjectPtr project, boost::shared_ptr<ExchangeCustomData> data)
{
    if (index < 0 || index >= int(m_importers.size()) || !m_importers[index].m_procedure)
        throw std::out_of_range("no importer " + std::to_string(index));
    return m_importers[index].m_procedure(&project, &data);
}

void PluginManager::showImportOptions(int index)
{
    if (index < 0 || index >= int(m_importers.size()) || !m_importers[index].m_optionsProcedure)
        return;
    try {
        m_importers[index].m_optionsProcedure();
    } catch (std::exception const& e) {
        reportFailure("The import options failed", e.what());
    } catch (...) {
        reportFailure("The import options failed", nullptr);
    }
}

// Runs in the caller's thread, one module after another, so a slow export holds up the dialog. A
// plug-in that throws is reported and the rest are still told.
void PluginManager::announceImportDialog()
{
    for (std::pair<void* const, std::string> const& module : m_modules) {
        auto coming = findFunction<PluginImportComingProcedure>(module.first, "onImportDialogOpening");
        if (!coming)
            continue;
        try {
            coming();
        } catch (std::exception const& e) {
            reportFailure("The plug-in " + module.second + " failed to make ready for an import", e.what());
        } catch (...) {
            reportFailure("The plug-in " + module.second + " failed to make ready for an import", nullptr);
        }
    }
}

// Appends to both vectors without clearing them; entries at the same position belong together. If
// STEP was registered first and IGES second, the filters come out as IGES, STEP and the indices as
// 1, 0. Equal texts keep their registration order, as the index is compared next.
void PluginManager::getImportFilters(std::vector<int>& indices, std::vector<std::string>& filters) const
{
    std::vector<std::pair<std::string, int>> sorted;
    for (std::size_t i = 0; i < m_importers.size(); ++i)
        sorted.emplace_back(m_importers[i].m_filter, int(i));
    std::sort(sorted.begin(), sorted.end());
    for (std::pair<std::string, int> const& entry : sorted) {
        filters.push_back(entry.first);
        indices.push_back(entry.second);
    }
}

ToolBarEntry const* PluginManager::findToolBar(int toolBarId) const
{
    auto it = m_toolBars.find(toolBarId);
    return it == m_toolBars.end() ? nullptr : &it->second;
}

std::string PluginManager::getToolTip(int commandId) const
{
    auto it = m_toolTips.find(commandId);
    return it == m_toolTips.end() ? std::string() : it->second;
}

std::string PluginManager::getIcon(int commandId) const
{
    auto it = m_icons.find(commandId);
    return it == m_icons.end() ? std::string() : it->second;
}

// Host operations: 0 on success, 1 on failure; nothing is added on failure.

namespace {

// The module's picture of the command bound to procName, empty for none.
std::string commandIcon(void* module, char const* procName)
{
    // The export is optional, and a null answer means no picture. The text is copied into a string
    // at once.
    PluginIconProcedure icon = findFunction<PluginIconProcedure>(module, "getCommandIcon");
    char const* text = icon ? icon(procName) : nullptr;
    return text ? text : "";
}

// The item a menu path names in menu, bound to the plug-in's export; null
// for a bad record or path. A missing export leaves an inert item; a second
// registration rebinds.
MenuItem* bindMenuItem(CustomPluginInterface* rec, MenuGraph* menu, char const* procName, char const* menuPath,
                       char const* helpText)
{
    if (!rec || !rec->host || !menu || !procName || !menuPath)
        return nullptr;
    std::vector<MenuPathStep> path;
    // The path is parsed before the graph is touched, so a malformed one adds nothing and turns
    // into a failure result instead of an exception inside the plug-in's call.
    try {
        path = parseMenuPath(menuPath);
    } catch (std::invalid_argument const&) {
        return nullptr;
    }
    MenuItem& item = menu->getItem(menu->mergePath(path));
    item.m_procedure = findFunction<PluginProcedure>(rec->module, procName);
    item.m_helpText = helpText ? helpText : "";
    item.m_icon = commandIcon(rec->module, procName);
    return &item;
}

}  // namespace

int PluginManager::addMenuCommandOp(CustomPluginInterface* rec, char const* procName, char const* menuPath,
                                    char const* helpText, char const* updateProcName)
{
    // The arguments are evaluated before bindMenuItem can check the record, so rec and host have
    // to be tested here as well.
    MenuItem* item = bindMenuItem(rec, rec && rec->host ? rec->host->m_pMainMenu.get() : nullptr, procName,
                                  menuPath, helpText);
    if (!item)
        return 1;
    // A name the module does not export gives a null function; updateCommand then leaves the
    // item's state alone.
    if (updateProcName)
        item->m_updateProcedure = findFunction<PluginUpdateProcedure>(rec->module, updateProcName);
    return 0;
}

int PluginManager::addToolBarOp(CustomPluginInterface* rec, boost::shared_ptr<RegisterToolBarHelper> helper,
                                int* toolBarId)
{
    if (!rec || !rec->host || !toolBarId)
        return 1;
    PluginManager& host = *rec->host;
    // Any id that is not positive asks for a free one, and so does having no helper.
    int id = helper ? helper->m_toolBarId : 0;
    // An id already taken is replaced, not refused, so the plug-in must go on with the value
    // stored in toolBarId. If the counter stands at 5 and 5 is in use, the toolbar gets 6 and the
    // counter moves to 7.
    if (id <= 0 || host.m_toolBars.count(id)) {
        // The counter steps over ids that toolbars asked for.
        while (host.m_toolBars.count(host.m_nextToolBarId))
            ++host.m_nextToolBarId;
        id = host.m_nextToolBarId++;
    }
    ToolBarEntry& entry = host.m_toolBars[id];
    entry.m_pHelper = helper;
    *toolBarId = id;
    // After a refusal the entry stays, marked as not created: its id is not given out again, and
    // finishLoading passes it over.
    if (host.m_pFrame && !host.m_pFrame->createToolBar(id, helper)) {
        entry.m_created = false;
        return 1;
    }
    return 0;
}

int PluginManager::addToolBarCommandOp(CustomPluginInterface* rec, int toolBarId, char const* procName,
                                       char const* toolTip, char const* helpText, char const* updateProcName)
{
    if (!rec || !rec->host || !procName || !helpText)
        return 1;
    PluginManager& host = *rec->host;
    auto toolBar = host.m_toolBars.find(toolBarId);
    if (toolBar == host.m_toolBars.end())
        return 1;
    // A missing export still takes its button, so that the buttons keep
    // their images; the update shows it disabled.
    PluginProcedure procedure = findFunction<PluginProcedure>(rec->module, procName);
    // The size of the whole table serves as the counter. Each new command makes the table grow, so
    // the next id is higher: with 3 commands present the id is 24004, then 24005. Removing single
    // entries from the table would break this.
    int id = firstToolBarCommandId + int(host.m_commands.size());
    host.addCommand(id, procedure, helpText,
                    updateProcName ? findFunction<PluginUpdateProcedure>(rec->module, updateProcName) : nullptr);
    toolBar->second.m_buttons.push_back(id);
    if (toolTip)
        host.m_toolTips[id] = toolTip;
    std::string icon = commandIcon(rec->module, procName);
    if (!icon.empty())
        host.m_icons[id] = icon;
    // 1 tells the plug-in that the export is missing; the button and its command are registered
    // all the same.
    return procedure ? 0 : 1;
}

int PluginManager::addContextMenuCommandOp(CustomPluginInterface* rec, char const* procName, char const* menuPath,
                                           char const* helpText, char const* filterProcName)
{
    MenuItem* item = bindMenuItem(rec, rec && rec->host ? rec->host->m_pContextMenu.get() : nullptr, procName,
                                  menuPath, helpText);
    if (!item)
        return 1;
    // The filter export is called later, when a context menu is built for a selection, not here.
    if (filterProcName)
        item->m_filterProcedure = findFunction<PluginFilterProcedure>(rec->module, filterProcName);
    return 0;
}

// optionsProcName must not be null, but the export it names may be missing: showImportOptions then
// does nothing for this importer. The importer export itself is required.
int PluginManager::addImporterOp(CustomPluginInterface* rec, char const* procName, char const* optionsProcName,
                                 int flags, char const* filterText)
{
    if (!rec || !rec->host || !procName || !optionsProcName || !filterText)
        return 1;
    PluginImporter importer;
    importer.m_procedure = findFunction<PluginImporterProcedure>(rec->module, procName);
    if (!importer.m_procedure)
        return 1;
    importer.m_optionsProcedure = findFunction<PluginOptionsProcedure>(rec->module, optionsProcName);
    importer.m_filter = filterText;
    importer.m_flags = flags;
    // Appending keeps the indices of earlier importers valid.
    rec->host->m_importers.push_back(importer);
    return 0;
}

int PluginManager::addNamedProcedureOp(CustomPluginInterface* rec, char const* procName, char const* text)
{
    if (!rec || !rec->host || !procName || !text)
        return 1;
    // Reuses the importer record, with m_filter holding the text. The separate list keeps these
    // procedures out of the import filters and the importer indices.
    PluginImporter named;
    named.m_procedure = findFunction<PluginImporterProcedure>(rec->module, procName);
    if (!named.m_procedure)
        return 1;
    named.m_filter = text;
    rec->host->m_namedProcedures.push_back(named);
    return 0;
}

}  // namespace plugin
