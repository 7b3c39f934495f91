// Import of finished toolpaths as a new operation, without the engine: from
// an XML archive of toolpath records, or from CL data (lines "GOTO/",
// "CIRCLE/", "TLDATA/", "RAPID"). The operation is named "Imported
// Operation" and needs no regeneration.
#pragma once

#include "Client/PluginInterface.h"
#include "Exchange/ToolpathRecords.h"

#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <string>

namespace operations {

// The archive's one top-level element; errors as readInputXML's.
void readToolpathRecordsXML(std::istream& in, exchange::ToolpathRecords& records);

// Sets records to a new list holding the moves of the CL data. The first
// GOTO is a rapid move, the later ones feed moves, or arcs right after a
// CIRCLE (centre, axis, radius; the arc turns about the axis by the right-
// hand rule, and one of more than half a turn becomes two records). Record
// lines with too few numbers, or with a blank before or after their last
// number, are skipped, as is every other line. When moves were read,
// diameter and cornerRadius become those of the last TLDATA (0 without
// one); otherwise they are left alone.
void parseCLSF(std::istream& in, double& diameter, double& cornerRadius,
               boost::shared_ptr<exchange::ToolpathRecords>& records);

// The load commands with the file already chosen: one undo step adding the
// operation. A file that cannot be read, or CL data without moves, leaves
// the project as it was and is reported.
void loadToolpathXMLFile(plugin::ProjectPtr const& project, std::string const& path);
void loadToolpathCLSFFile(plugin::ProjectPtr const& project, std::string const& path);

// The commands: ask for the file (the job files' dialog), load, redraw.
int loadToolpathXML(plugin::ProjectPtr const& project);
int loadToolpathCLSF(plugin::ProjectPtr const& project);

}  // namespace operations
