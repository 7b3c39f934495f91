// The plug-in's commands behind its exports: the entry's registrations, the
// create commands, the update functions and the command-line job.
#pragma once

#include "Client/PluginInterface.h"
#include "Component/ComponentId.h"

#include "Component/Component.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace operations {

// Registers the toolbar, the menu entries and toolbar buttons, and, with
// the environment switches, the rotary 5-axis entry and the "Debug" menu.
int registerPluginCommands(plugin::CustomPluginInterface* rec);

// The geometry group a new operation goes to: the active one; with none
// active (the tree's selection is not one group, as after an import or a
// load), the project's only group below the root, or the root when it has
// none. -1 when several groups leave the choice to the user, or without a
// project.
component::ComponentId creationGroup(plugin::ProjectPtr const& project);
// The create commands are enabled while the project has a geometry group:
// one that creationGroup cannot choose is asked for when the command runs.
void updateCreateCommand(plugin::ProjectPtr const& project, plugin::CommandUI* ui);

// A new 2-axis operation inside a transaction that its property sheet
// ends; rest: the rest-material variant. Without boundary chains it offers
// to choose them first and goes on with the ones chosen.
int createCorvane2x(plugin::ProjectPtr const& project, bool rest);
// A new 3-axis operation likewise; rest: the rest-material variant, which
// starts with the pick of the previous operation.
int createCorvane3x(plugin::ProjectPtr const& project, bool rest);
// A new 5-axis operation likewise; rotary: the rotary variant about the Z
// axis of its coordinate system.
int createCorvane5x(plugin::ProjectPtr const& project, bool rotary);
// Lets the user choose boundary chains within the project's open
// transaction; done gets them when the choice ends (none after Esc). False
// when no choice could start (done is then never called). The program
// installs the core plug-in's chain selection; null removes it.
typedef std::function<void(std::vector<component::ComponentId> const&)> ChainsChosen;
typedef std::function<bool(plugin::ProjectPtr const&, ChainsChosen const& done)> BoundaryChainChooser;
void setBoundaryChainChooser(BoundaryChainChooser const& chooser);

// With a running display: the property sheets, the picks in the view, the
// stored templates and the view's redraw become what the operations use.
void installProgramHooks();

// The 2-axis operation of a command-line job: parameters from
// request["params_xml"], geometry request["geom_dxf"] for the engine. 0 when
// it ran to its end; in a batch run (request["batch"] not empty and not
// "0") 1 when it made no toolpath; -2 when an error ended it (transaction
// aborted, error reported).
int createCorvane2xFromFiles(plugin::ProjectPtr const& project, std::map<std::string, std::string>& request);
// The same for a 3-axis operation: the STL files request["part_stl"],
// ["stock_stl"] and ["check_stl"] (each may be empty) become mesh
// components beside it and go to the engine by path.
int createCorvane3xFromFiles(plugin::ProjectPtr const& project, std::map<std::string, std::string>& request);

}  // namespace operations
