// Test stand-in of the operations plug-in: only the export the load upgrade
// calls by name, over the merge the plug-in itself uses.
#include "Plugins/Operations/GeomGroupMerge.h"

#include "Component/Project.h"

#include <vector>

extern "C" int maybeCombineGeomGroupsForVersion5(boost::shared_ptr<component::Project> const* project,
                                                 boost::shared_ptr<void> const* request)
{
    std::vector<component::ComponentId>* discarded =
        static_cast<std::vector<component::ComponentId>*>(request->get());
    operations::combineGeomGroupsForVersion5(*project, discarded);
    return 0;
}
