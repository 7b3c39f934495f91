// What the core plug-in hands the host at load: one table of importers,
// context entries and menu commands, a second one for the Debug menu that
// only CORVANE_DEBUG brings, then the left-panel pages. Commands of later
// features are added as rows of these tables.
#pragma once

#include "Client/PluginInterface.h"

#include <vector>

namespace krxcore {

struct CommandRegistration {
    enum Kind { Importer, ContextMenu, MainMenu };
    Kind kind;
    char const* procedure;
    // Importer: the file filter; menus: the '|'-separated path.
    char const* text;
    // Importer: empty; menus: the help text.
    char const* help;
    // Importer: the options procedure; context entry: the filter; main
    // menu: the update procedure. Empty for none.
    char const* extra;
};

std::vector<CommandRegistration> const& coreRegistrations();
std::vector<CommandRegistration> const& debugRegistrations();

// CORVANE_DEBUG set to a non-empty value.
bool isDebugEnvironment();

// Runs the registrations through the host's operations in table order; an
// entry the host refuses is left out and the rest go on.
void registerCommands(plugin::CustomPluginInterface* rec, std::vector<CommandRegistration> const& table);

}  // namespace krxcore
