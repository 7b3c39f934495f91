// The batch check of the whole tool chain: the project's geometry groups
// are copied, the copies' operations regenerated and the result verified
// in fast forward with no window; a stop on a collision or a gouge is
// written to "dump.txt" in the regression folder.
#pragma once

#include "Exchange/ToolpathRecords.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace component {
class Project;
}

namespace krverify {

// variant 0 verifies against the stock only, 1 also checks gouges against
// the target. 1 when the run stopped on a collision or a gouge, or could not
// verify at all (no stock, a fatal error); 0 otherwise.
int runRegressionVerify(boost::shared_ptr<component::Project> const& project, std::string const& folder,
                        int variant);

// The dump of a stop: its place, the operation and record, then the record
// as an XML archive.
void writeRegressionDump(std::ostream& out, bool collision, double const position[3],
                         std::vector<std::array<double, 3>> const& gouges, int operationId, int recordNumber,
                         exchange::ToolpathRecord const& record);

}  // namespace krverify
