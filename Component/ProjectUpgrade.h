// Brings a project read from an older file up to the current model, step
// by step from the class version of the project that was read. The document
// runs it right after a load, inside the scope of the extra load data.
#pragma once

#include <boost/shared_ptr.hpp>

namespace component {

class Project;

// The operations plug-in and its export that tidy the group tree of
// projects older than version 5.
extern const char* const operationsModuleName;        // "Corvane3x.dll"
extern const char* const combineGeomGroupsExport;     // "maybeCombineGeomGroupsForVersion5"

// Runs the steps that getLoadedProjectVersion() calls for; a project of the
// current version is left alone. Opens no transaction and fires nothing.
void upgradeProjectToCurrentVersion(boost::shared_ptr<Project> const& project);

}  // namespace component
