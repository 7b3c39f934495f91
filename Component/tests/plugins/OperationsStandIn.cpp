// Test stand-in of the operations plug-in: only the export the load upgrade
// calls by name, over the merge the plug-in itself uses.
#include "Plugins/Operations/GeomGroupMerge.h"

#include "Component/Project.h"

#include <vector>

namespace {
int g_combineCalls = 0;
}

// How often the merge was called, for the tests (the module stays loaded).
extern "C" int combineCallCount(void*) { return g_combineCalls; }

extern "C" int maybeCombineGeomGroupsForVersion5(boost::shared_ptr<component::Project> const* project,
                                                 boost::shared_ptr<void> const* request)
{
    ++g_combineCalls;
    std::vector<component::ComponentId>* discarded =
        static_cast<std::vector<component::ComponentId>*>(request->get());
    operations::combineGeomGroupsForVersion5(*project, discarded);
    return 0;
}
