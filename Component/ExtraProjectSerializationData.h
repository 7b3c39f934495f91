// A process-wide table through which the reader of one component leaves an
// object for a later step of the same project load (older operations hand
// their geometry on to the upgrade this way). Empty outside a scope.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

namespace component {

// Key of the geometry group an older operation's reader leaves for the
// upgrade, under the operation's identifier.
const int extraDataGeomGroupKey = 5;

// The slot for (id, key); an empty slot is made when there is none.
boost::shared_ptr<void>& getExtraProjectSerializationData(ComponentId id, int key);

// Number of filled or empty slots, for tests.
std::size_t getExtraProjectSerializationDataSize();

// Empties the table when it starts and when it ends, so nothing of one load
// leaks into the next.
class ExtraProjectSerializationDataScope {
public:
    ExtraProjectSerializationDataScope();
    ~ExtraProjectSerializationDataScope();
    ExtraProjectSerializationDataScope(ExtraProjectSerializationDataScope const&) = delete;
    ExtraProjectSerializationDataScope& operator=(ExtraProjectSerializationDataScope const&) { return *this; }
};

}  // namespace component
