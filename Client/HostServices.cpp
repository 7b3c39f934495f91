/*
 * Carries out the exports that plug-ins call on the host. The window exports look up the installed
 * HostWindow on each call and do nothing, or return null, when there is none. Toolbar gating edits
 * that window's m_disabledCommands set and then calls commandStatesChanged so the controls catch
 * up. Project changes travel separately, through one process-wide signal that observers connect to
 * and fireProjectPtrChanged raises.
 */
#include "Client/HostServices.h"

#include "Client/PluginManager.h"
#include "Client/RunnableQueue.h"
#include "Component/ProfileSettings.h"

ProjectPtrChangedSignal::~ProjectPtrChangedSignal() = default;

namespace client {

namespace {
// Not owned: the window's creator keeps it alive, and its destructor clears this pointer.
HostWindow* g_hostWindow = nullptr;
}

HostWindow::~HostWindow()
{
    // Compared first so that destroying an old window does not unhook a newer one installed in the
    // meantime.
    if (g_hostWindow == this)
        g_hostWindow = nullptr;
}

void setHostWindow(HostWindow* window) { g_hostWindow = window; }

HostWindow* getHostWindow() { return g_hostWindow; }

std::string getUnitsPaneText(bool metric) { return metric ? "MM" : "Inch"; }

}  // namespace client

using client::getHostWindow;

extern "C" void runOnUIThread(boost::shared_ptr<KrxRunnable> runnable)
{
    getUiThreadQueue().queueRunnable(runnable);
}

extern "C" ProjectPtrChangedSignal* getProjectPtrChangedSignal()
{
    // Made on first use, from any thread; lives to the end of the process.
    static ProjectPtrChangedSignal signal;
    return &signal;
}

extern "C" void addProjectPtrChangedObserver(ProjectPtrChangedSlot slot, boost::signals2::connection* connection)
{
    // Destroying a boost connection object does not disconnect the slot, so a caller that passes
    // null stays connected but has no handle to disconnect with.
    boost::signals2::connection made = getProjectPtrChangedSignal()->connect(slot);
    if (connection)
        *connection = made;
}

void fireProjectPtrChanged(boost::shared_ptr<component::Project> const& project)
{
    (*getProjectPtrChangedSignal())(project);
}

extern "C" void disableKRXMenu()
{
    if (client::HostWindow* window = getHostWindow())
        window->enableMenuBar(false);
}

extern "C" void enableKRXMenu()
{
    if (client::HostWindow* window = getHostWindow())
        window->enableMenuBar(true);
}

// Adds to the disabled set without clearing it first. keepToolBars spares whole plug-in toolbars
// and keepCommands single buttons on the remaining ones; neither applies to the main toolbar.
// Gating is by command id, so a button on a kept toolbar is still disabled if another toolbar that
// is not kept has the same id and keepCommands does not list it.
extern "C" void disableKRXToolbars(std::set<int> const* keepToolBars, std::set<int> const* keepCommands,
                                   bool firstPageOnly)
{
    client::HostWindow* window = getHostWindow();
    if (!window)
        return;
    for (int id : window->getMainToolBarCommands())
        if (id != 0)
            window->m_disabledCommands.insert(id);
    window->m_disabledCommands.insert(client::coordinateSystemBoxId);
    for (auto const& toolBar : window->getPluginHost().getToolBars()) {
        if (keepToolBars && keepToolBars->count(toolBar.first))
            continue;
        for (int id : toolBar.second.m_buttons)
            if (id != 0 && !(keepCommands && keepCommands->count(id)))
                window->m_disabledCommands.insert(id);
    }
    window->enableLeftPanel(false, firstPageOnly);
    // Called last, so the controls refresh from the finished set.
    window->commandStatesChanged();
}

extern "C" void enableKRXToolbars(bool firstPageOnly)
{
    client::HostWindow* window = getHostWindow();
    if (!window)
        return;
    // Calls are not counted: one enable undoes any number of disables, including those made by
    // disableCustomToolbar.
    window->m_disabledCommands.clear();
    window->enableLeftPanel(true, firstPageOnly);
    window->commandStatesChanged();
}

namespace {

// Changes the commands of one plug-in toolbar and leaves the left panel alone. An unknown toolbar
// id changes nothing, and an id of 0 is not a command, so it never enters the set.
void gateCustomToolbar(int toolBarId, bool enable)
{
    client::HostWindow* window = getHostWindow();
    if (!window)
        return;
    plugin::ToolBarEntry const* toolBar = window->getPluginHost().findToolBar(toolBarId);
    if (!toolBar)
        return;
    for (int id : toolBar->m_buttons) {
        if (id == 0)
            continue;
        if (enable)
            window->m_disabledCommands.erase(id);
        else
            window->m_disabledCommands.insert(id);
    }
    window->commandStatesChanged();
}

}  // namespace

extern "C" void enableCustomToolbar(int toolBarId) { gateCustomToolbar(toolBarId, true); }

extern "C" void disableCustomToolbar(int toolBarId) { gateCustomToolbar(toolBarId, false); }

extern "C" void updateKRXStatusBar()
{
    client::HostWindow* window = getHostWindow();
    if (!window)
        return;
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    // Without profile settings the pane shows "Inch", because the condition is then false.
    window->showUnits(client::getUnitsPaneText(settings && settings->isMetric()));
}

extern "C" void activatePageOnLeftPanel(int pageIndex)
{
    if (client::HostWindow* window = getHostWindow())
        window->activateLeftPanelPage(pageIndex);
}

extern "C" void addPageToLeftPanel(boost::shared_ptr<plugin::LeftPanelPage> const& page)
{
    client::HostWindow* window = getHostWindow();
    // A null page is dropped here, so the window is never handed one.
    if (window && page)
        window->addLeftPanelPage(page);
}

// Callers must expect null, which is the answer whenever no main window is installed.
extern "C" plugin::DynamicToolBar* getCustomToolBar(int toolBarId)
{
    client::HostWindow* window = getHostWindow();
    return window ? window->findCustomToolBar(toolBarId) : nullptr;
}
