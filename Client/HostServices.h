// The host's side of the exports declared in Client/PluginInterface.h: the
// project-pointer-changed signal and what the window exports need of the
// main window. The frame installs itself as the HostWindow; without one
// (batch runs, tests) the window exports do nothing.
#pragma once

#include "Client/PluginInterface.h"

#include <boost/signals2/signal.hpp>

#include <set>
#include <string>
#include <vector>

class CORVANE_HOST_API ProjectPtrChangedSignal
    : public boost::signals2::signal<void(boost::shared_ptr<component::Project> const&)> {
public:
    ~ProjectPtrChangedSignal() override;
};

// Fires the signal; for the application and the document.
void fireProjectPtrChanged(boost::shared_ptr<component::Project> const& project);

namespace client {

// The coordinate-system box of the view toolbar; gated like a command.
const int coordinateSystemBoxId = 32841;

// The main window as the host exports see it. Everything runs on the UI
// thread.
class CORVANE_HOST_API HostWindow {
public:
    virtual ~HostWindow();

    // Greys or enables every top-level menu.
    virtual void enableMenuBar(bool enable) = 0;
    // Command ids of the main toolbar's buttons, separators left out.
    virtual std::vector<int> getMainToolBarCommands() const = 0;
    // The plug-in host whose toolbar table the gating walks.
    virtual plugin::PluginManager const& getPluginHost() const = 0;
    // The whole left panel, or only the first page added to it.
    virtual void enableLeftPanel(bool enable, bool firstPageOnly) = 0;
    // The units pane of the status bar.
    virtual void showUnits(std::string const& text) = 0;
    virtual void addLeftPanelPage(boost::shared_ptr<plugin::LeftPanelPage> const& page) = 0;
    virtual void activateLeftPanelPage(int index) = 0;
    virtual plugin::DynamicToolBar* findCustomToolBar(int toolBarId) = 0;
    // The disabled set changed: controls that show it refresh.
    virtual void commandStatesChanged() {}

    // Commands disabled while an editor runs; the frame's update handler
    // disables what it governs of them. Changed only by the exports.
    std::set<int> m_disabledCommands;
};

// Null when there is no main window.
void setHostWindow(HostWindow* window);
HostWindow* getHostWindow();

// "MM" or "Inch", as the units pane shows the profile's unit system.
std::string getUnitsPaneText(bool metric);

}  // namespace client
