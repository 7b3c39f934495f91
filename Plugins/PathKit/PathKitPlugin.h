// What the PathKit module takes from the program's windowed side: the
// dialogs and choosers, the settings store and the document's path. Until
// they are installed the module runs headless (commands that need a window
// say so; posting from the command line works).
#pragma once

#include "Component/ComponentId.h"
#include "Plugins/PathKit/PostCommand.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace plugin {
struct CustomPluginInterface;
}

namespace pathkit {

struct PluginServices {
    boost::shared_ptr<PostCommandUI> postUI;
    boost::shared_ptr<PostSettingsStore> settings;
    // The colour chooser: false when cancelled.
    boost::function<bool(int* red, int* green, int* blue)> chooseColor;
    // Path of the active document's project file, empty when unsaved.
    boost::function<std::string()> documentPath;
    // The modeless stock dialogs, for a setup or (-1) a free body, and the
    // sweep dialog.
    typedef boost::function<void(boost::shared_ptr<component::Project> const&, component::ComponentId)> StockDialog;
    StockDialog showCylinderDialog;
    StockDialog showBoxDialog;
    boost::function<void(boost::shared_ptr<component::Project> const&)> showSweepDialog;
};

PluginServices& getPluginServices();

// The registrations of onInitCustomPlugin, in the host's order; debug adds
// the sweep body and the toolpath dump.
bool registerPathKitCommands(plugin::CustomPluginInterface* rec, bool debug);

}  // namespace pathkit
