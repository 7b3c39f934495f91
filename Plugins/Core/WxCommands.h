// The plug-in's commands that need the screen, behind a toolkit-free
// header. Without a running wx application (batch runs, tests) each one
// does nothing, or what is said below.
#pragma once

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/PluginInterface.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace component {
class Project;
}

namespace krxcore {

bool hasWindows();

// The modeless "Set Corvane Quarix options" sheet; a second call brings
// the open sheet forward.
void showOptionsSheet();
// The modeless properties window that follows the selection.
void showPropertiesWindow(boost::shared_ptr<component::Project> const& project);
// The save dialog of the mesh export; false when cancelled.
bool chooseStlExportPath(std::string* path);
using client::areProgramCommandsEnabled;
using client::setProgramCommandsEnabled;
// Moves the main window to (0, 0) and sizes it 1280 x 720.
void resizeMainWindow();
// The user's documents folder (XDG); the home folder when unknown.
std::string documentsFolder();

// The journal of commands, clicks and keys; see CommandJournal.
void startJournal(std::string const& path);
void stopJournal();

// The layer manager page, made once on an empty project.
boost::shared_ptr<plugin::LeftPanelPage> layerManagerPage();
// Hands the page to the host's left panel, where it is the page of that
// index (pages are numbered in the order they are added).
void registerLayerManagerPage(int panelIndex);
// Lets the user pick the layer of the selected components in the layer
// manager page.
void beginMoveToLayer(boost::shared_ptr<component::Project> const& project);

}  // namespace krxcore
