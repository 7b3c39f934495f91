#include "Component/ExtraProjectSerializationData.h"

#include <map>
#include <utility>

namespace component {

namespace {
// One load, save or profile read at a time, on the UI thread: no lock.
std::map<std::pair<ComponentId, int>, boost::shared_ptr<void>>& table()
{
    static std::map<std::pair<ComponentId, int>, boost::shared_ptr<void>> instance;
    return instance;
}
}  // namespace

boost::shared_ptr<void>& getExtraProjectSerializationData(ComponentId id, int key)
{
    return table()[std::make_pair(id, key)];
}

std::size_t getExtraProjectSerializationDataSize() { return table().size(); }

ExtraProjectSerializationDataScope::ExtraProjectSerializationDataScope() { table().clear(); }

ExtraProjectSerializationDataScope::~ExtraProjectSerializationDataScope() { table().clear(); }

}  // namespace component
