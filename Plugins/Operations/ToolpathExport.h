// Export of the selected operations, one file per operation named after its
// id: the job input of a 2-axis or 3-axis operation as a job file
// (op<id>.xml) and the toolpath as DXF lines and arcs (op<id>.dxf).
#pragma once

#include "Client/PluginInterface.h"
#include "Exchange/ToolpathRecords.h"
#include "Plugins/Operations/DxfWriter.h"

#include <string>
#include <vector>

namespace component {
class OperationComponent;
}

namespace operations {

// One curve per move from start through the records [first, last): a line
// per rapid or feed move, a plane curve holding the arc at the height of its
// end per arc (a helix becomes a flat arc there); other records add nothing.
// An arc whose end is its start in XY, or that sweeps no angle, adds nothing.
typedef std::deque<exchange::ToolpathRecord>::const_iterator RecordIterator;
void toolpathToCurves(geom::PointNd<3> const& start, RecordIterator first, RecordIterator last, Curve3dList* out);

// The operations selected, or below a selected geometry group, in the order
// of the group tree.
std::vector<boost::shared_ptr<component::OperationComponent>> operationsToExport(plugin::ProjectPtr const& project);
// Enables the commands when an operation itself is selected.
bool canExportOperations(plugin::ProjectPtr const& project);

// The file an operation is written to: folder/op<id>.<extension>.
std::string exportFileName(std::string const& folder, int id, char const* extension);

// Write the files into folder, overwriting; the paths written. An operation
// that cannot be written is reported and the others are still written.
// Operations without a job input of their own (no 2-axis or 3-axis
// operation) get no XML file; operations without two moves no DXF file.
std::vector<std::string> exportOperationsToXML(plugin::ProjectPtr const& project, std::string const& folder);
std::vector<std::string> exportOperationsToDXF(plugin::ProjectPtr const& project, std::string const& folder);

// The commands: into the user's documents folder.
int exportToXML(plugin::ProjectPtr const& project);
int exportToDXF(plugin::ProjectPtr const& project);

}  // namespace operations
