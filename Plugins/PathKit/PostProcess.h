// Posting operation components: their parameters, records and coordinate
// systems handed to the post engine, and the commands' choice of operations.
#pragma once

#include "Common/Util/Params.h"
#include "Component/ComponentId.h"
#include "GeomImpl/Transform.h"

#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace component {
class OperationComponent;
class Project;
}  // namespace component

namespace pathkit {

typedef std::vector<boost::shared_ptr<component::OperationComponent>> OperationList;

extern char const* const nothingToPost;

// The coordinate system of the project's root group (first member of its
// type-0 list), when that member is a coordinate system.
bool findRootTransform(boost::shared_ptr<component::Project> const& project, geom::Transform* transform);

// inverse(root) x the operation's own coordinate system, the identity when
// either is missing; a root that cannot be inverted is used as it is.
geom::Transform operationTransform(component::OperationComponent const& operation, bool haveRoot,
                                   geom::Transform const& root);

// Writes the NC text of the operations, in order, through the definition
// named by "Start Macro". documentPath is the project file (empty for an
// unsaved project).
void postProcess(util::Parameterized const& postParams, OperationList const& operations, std::ostream& out,
                 std::map<std::string, std::string> const& extraVariables, std::string const& documentPath = "");

// True when an operation has at least one record.
bool hasToolpathRecords(component::OperationComponent const& operation);

// The interactive command's choice: the selected operations below the root
// group (a selected group standing for all below it), else all operations
// below the active group (the root group when the active one is no group).
std::vector<component::ComponentId> collectOperationIdsToPost(boost::shared_ptr<component::Project> const& project);

// Of the ids, the operations with records in list order; *needsRegen tells
// whether any operation, with or without records, needs regeneration.
OperationList operationsToPost(boost::shared_ptr<component::Project> const& project,
                               std::vector<component::ComponentId> const& ids, bool* needsRegen);

// Posts into a temporary file beside path and renames it over path once the
// whole program is written. Raises PostError, with nothing written, for an
// empty list (nothingToPost), for an output that is the post definition or
// the project file, and when the file cannot be written; and whatever the
// post raises.
void postProcessToFile(util::Parameterized const& postParams, OperationList const& operations,
                       std::string const& path, std::string const& documentPath = "");

}  // namespace pathkit
