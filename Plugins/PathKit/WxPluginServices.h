// The windowed side of the PathKit module: its dialogs and choosers shown
// on the program's wx window. Header free of wx so the module's exports
// need not include it.
#pragma once

#include "Plugins/PathKit/PathKitPlugin.h"

#include <boost/function.hpp>

#include <string>

namespace pathkit {

// When a wx GUI application runs, fills the hooks of services that are
// still empty: the post command's questions and "Post Process" dialog, the
// colour chooser, the active document's path and the stock and sweep
// dialogs. Without one (batch runs,
// the command line, tests) nothing changes and false is returned.
// definitionsFolder names the folder whose definitions the dialog offers.
bool installWxPluginServices(PluginServices& services, boost::function<std::string()> definitionsFolder);

}  // namespace pathkit
