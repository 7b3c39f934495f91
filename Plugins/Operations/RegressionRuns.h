// Regression runs of the command line: regenerate copies of every top-level
// geometry group and report where the new toolpaths differ from the stored
// ones, or regenerate every operation in place.
#pragma once

#include "Client/PluginInterface.h"
#include "Component/ComponentId.h"
#include "Exchange/ToolpathRecords.h"

#include <ostream>
#include <string>

namespace operations {

// Writes the two header lines and, for the first differing record, its
// block; true when the toolpaths differ (a record, or the counts).
bool compareOperationRecords(component::ComponentId sourceId, exchange::ToolpathRecords const& source,
                             component::ComponentId copyId, exchange::ToolpathRecords const& copy,
                             std::ostream& report);

// 1 when any pair differs (a failed regeneration counts), and when no pair
// was compared at all (no operation in a group, a report that cannot be
// written), with a message; else 0. The report goes to folder/dump.txt.
int runRegressionRegen(plugin::ProjectPtr const& project, std::string const& folder);
// Regenerates every operation below the root group; 0.
int runRegressionRemake(plugin::ProjectPtr const& project);

}  // namespace operations
