// The one header a plug-in is built against: the record handed to
// onInitCustomPlugin and onDestroyCustomPlugin, the signatures of every
// export the host calls, and the small interfaces that stand in for
// toolkit types in those signatures. Changing anything here changes the
// binary contract with every plug-in.
//
// Plug-ins link libCorvaneUniversal. Exports are extern "C" (unmangled,
// found with dlsym) but take C++ types: the program and all plug-ins are
// built together by one compiler. An export must not let an exception
// escape; the host catches what does.
#pragma once

#include "Client/KrxRunnable.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Marks a plug-in export: unmangled and visible whatever the module's
// default visibility.
#define CORVANE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace component {
class Project;
class Component;
}  // namespace component

class wxWindow;

namespace boost {
namespace signals2 {
class connection;
}
}  // namespace boost

namespace plugin {

class PluginManager;
class DynamicToolBar;
class ToolBarStateArchive;
struct CustomPluginInterface;
struct ExchangeCustomData;

// The state of one command as an update export sets it. The GUI backs it by
// the menu item or toolbar button; headless callers by a plain record.
class CORVANE_HOST_API CommandUI {
public:
    virtual ~CommandUI();
    virtual int getId() const = 0;
    virtual void enable(bool on = true) = 0;
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void setCheck(int state = 1) = 0;
    virtual void setText(std::string const& text) = 0;
};

typedef boost::shared_ptr<component::Project> ProjectPtr;
typedef std::vector<boost::shared_ptr<component::Component>> ComponentList;

// Command: the result is ignored (0 by convention for success).
typedef int (*PluginProcedure)(ProjectPtr* project);
typedef int (*PluginUpdateProcedure)(ProjectPtr* project, CommandUI* ui);
// Context entries: true offers the entry for the selected components.
typedef bool (*PluginFilterProcedure)(ComponentList const* selected);
typedef int (*PluginImporterProcedure)(ProjectPtr* project, boost::shared_ptr<ExchangeCustomData>* data);
typedef int (*PluginOptionsProcedure)();
// onInitCustomPlugin and onDestroyCustomPlugin; the result is ignored.
typedef int (*PluginLifeProcedure)(CustomPluginInterface* rec);
// The optional export "getCommandIcon": the picture of the command bound to
// the export procName, as SVG text (24 x 24 view box) or as the name of a
// standard picture of the desktop's theme ("wxART_DELETE"); null when the
// command has none. The text must stay valid while the module is loaded.
typedef char const* (*PluginIconProcedure)(char const* procName);
// The optional export "onImportDialogOpening": the Open or Merge dialog is
// about to ask for a file to import, so that an importer can make ready
// ahead (it must return at once); the result is ignored.
typedef int (*PluginImportComingProcedure)();

// A toolbar's own saved state around the window layout the host keeps:
// text values by key, kept per toolbar under the workspace. A helper's
// serializeBegin and serializeEnd get one that is storing (when the
// program closes) or loading (once the toolbars exist at start-up).
class CORVANE_HOST_API ToolBarStateArchive {
public:
    virtual ~ToolBarStateArchive();
    virtual bool isLoading() const = 0;
    // Storing only: keeps the value under the key.
    virtual void setValue(std::string const& key, std::string const& value) = 0;
    // False, *value untouched, when nothing was kept under the key.
    virtual bool getValue(std::string const& key, std::string* value) const = 0;
};

// What a plug-in asks of the toolbar made for it. Plug-ins may derive from
// it to customise the toolbar once its buttons exist and to keep state of
// their own around the toolbar's saved state.
class CORVANE_HOST_API RegisterToolBarHelper {
public:
    virtual ~RegisterToolBarHelper();
    // Called once after the toolbar got its buttons (never for a toolbar
    // without buttons).
    virtual void customize(DynamicToolBar* toolBar);
    virtual void serializeBegin(DynamicToolBar* toolBar, ToolBarStateArchive& ar);
    virtual void serializeEnd(DynamicToolBar* toolBar, ToolBarStateArchive& ar);

    int m_bitmapId = 0;
    int m_disabledBitmapId = 0;
    // The toolbar id asked for; not positive means any.
    int m_toolBarId = -1;
    // False creates the toolbar hidden.
    bool m_visible = true;
};

// A page a plug-in adds to the left panel (addPageToLeftPanel). The panel
// keeps the shared pointer as long as it lives and makes the page's window
// once, on the UI thread: at once when the panel exists, else when it is
// created. The panel owns the window and destroys it with itself.
class CORVANE_HOST_API LeftPanelPage {
public:
    virtual ~LeftPanelPage();
    // The tab's text.
    virtual std::string getTitle() const = 0;
    // Makes the page's window as a child of parent (the panel's notebook).
    virtual wxWindow* createWindow(wxWindow* parent) = 0;
    // Called when the page becomes the panel's active page.
    virtual void onSetActive();

    // The window createWindow made; null before. Set by the panel only.
    wxWindow* getWindow() const { return m_pWindow; }
    void setWindow(wxWindow* window) { m_pWindow = window; }

private:
    wxWindow* m_pWindow = nullptr;
};

// Handed to an importer: the chosen file and which importer runs.
struct ExchangeCustomData {
    std::string m_fileName;
    int m_importerIndex = 0;
};

// Host operations. Each returns 0 on success and 1 on failure, and finds the
// exports it is given by name in rec->module.
typedef int (*AddMenuCommandOp)(CustomPluginInterface* rec, char const* procName, char const* menuPath,
                                char const* helpText, char const* updateProcName);
typedef int (*AddToolBarOp)(CustomPluginInterface* rec, boost::shared_ptr<RegisterToolBarHelper> helper,
                            int* toolBarId);
typedef int (*AddToolBarCommandOp)(CustomPluginInterface* rec, int toolBarId, char const* procName,
                                   char const* toolTip, char const* helpText, char const* updateProcName);
typedef int (*AddContextMenuCommandOp)(CustomPluginInterface* rec, char const* procName, char const* menuPath,
                                       char const* helpText, char const* filterProcName);
typedef int (*AddImporterOp)(CustomPluginInterface* rec, char const* procName, char const* optionsProcName,
                             int flags, char const* filterText);
typedef int (*AddNamedProcedureOp)(CustomPluginInterface* rec, char const* procName, char const* text);

// Filled anew for every call; valid only during that call.
struct CustomPluginInterface {
    PluginManager* host;
    void* module;  // the plug-in's own dlopen handle
    std::int64_t version;
    AddMenuCommandOp addMenuCommand;
    AddToolBarOp addToolBar;
    AddToolBarCommandOp addToolBarCommand;
    AddContextMenuCommandOp addContextMenuCommand;
    AddImporterOp addImporter;
    AddNamedProcedureOp addNamedProcedure;
};

const std::int64_t customPluginInterfaceVersion = 1;

// Importer flags: bit 0 is stored for the importer's own use, bit 1 means it
// has an options dialog.
const int importerFlagImport = 1;
const int importerFlagHasOptions = 2;

// Command identifiers the host hands out.
const int firstMainMenuCommandId = 22001;
const int firstContextMenuCommandId = 23101;
const int firstToolBarCommandId = 24001;
const int firstPluginCommandId = 22000;
const int lastPluginCommandId = 25000;

}  // namespace plugin

// Host exports that touch no window, callable from any thread (the signal
// itself is defined in Client/HostServices.h).
class ProjectPtrChangedSignal;
class CCorvaneUniversalClientView;
typedef boost::function<void(boost::shared_ptr<component::Project> const&)> ProjectPtrChangedSlot;

// Queues the runnable for the UI thread.
extern "C" CORVANE_HOST_API void runOnUIThread(boost::shared_ptr<KrxRunnable> runnable);
// The one signal of the process, fired with the new project at start-up, by
// File New and after a project file was read.
extern "C" CORVANE_HOST_API ProjectPtrChangedSignal* getProjectPtrChangedSignal();
// Connects the slot at the end of the signal's list; stores the connection
// through connection when it is not null.
extern "C" CORVANE_HOST_API void addProjectPtrChangedObserver(ProjectPtrChangedSlot slot,
                                                              boost::signals2::connection* connection);

// Host exports that work on the main window. UI thread only: a worker
// reaches them through a runnable given to runOnUIThread. Each does nothing
// while the program has no main window (batch runs, before start-up).
//
// Greys, or enables again, every top-level item of the menu bar.
extern "C" CORVANE_HOST_API void disableKRXMenu();
extern "C" CORVANE_HOST_API void enableKRXMenu();
// Disables the main toolbar's commands (New, Open, Save, Undo, Redo,
// About), the coordinate-system box and every command of every plug-in
// toolbar, except the toolbars in keepToolBars and the commands in
// keepCommands (either may be null). Then disables the left panel, or only
// the first page added to it when firstPageOnly is true. Adds to what an
// earlier call disabled; only enableKRXToolbars and enableCustomToolbar
// take entries away.
extern "C" CORVANE_HOST_API void disableKRXToolbars(std::set<int> const* keepToolBars,
                                                    std::set<int> const* keepCommands, bool firstPageOnly);
// Enables every command disabled above or by disableCustomToolbar (the set
// is emptied, not counted), and the left panel (or its first page).
extern "C" CORVANE_HOST_API void enableKRXToolbars(bool firstPageOnly);
// Enables or disables the commands of one plug-in toolbar; an id that names
// no toolbar does nothing.
extern "C" CORVANE_HOST_API void enableCustomToolbar(int toolBarId);
extern "C" CORVANE_HOST_API void disableCustomToolbar(int toolBarId);
// Shows the profile's unit system in the status bar's units pane: "MM" when
// metric, else "Inch". Plug-ins call it after they changed the "Units"
// option.
extern "C" CORVANE_HOST_API void updateKRXStatusBar();
// Makes the page at that index (in the order pages were added) the active
// page of the left panel and enables the panel; an index out of range only
// enables it.
extern "C" CORVANE_HOST_API void activatePageOnLeftPanel(int pageIndex);
// Adds the page as the left panel's last tab; a null page is ignored.
extern "C" CORVANE_HOST_API void addPageToLeftPanel(boost::shared_ptr<plugin::LeftPanelPage> const& page);
// The 3-D view of the open document, through which plug-ins pick; null
// while no document is open. It selects nothing.
extern "C" CORVANE_HOST_API CCorvaneUniversalClientView* selectComponent();
// The toolbar made for a plug-in by addToolBar, null for an unknown id. It
// lives as long as the main window.
extern "C" CORVANE_HOST_API plugin::DynamicToolBar* getCustomToolBar(int toolBarId);
