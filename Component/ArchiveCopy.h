// Copy of a component through an in-memory binary archive: the whole class
// hierarchy under its export key, no project link and no nodes.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace component {

class Component;

// *byteCount (when given) receives the archived size, header included.
boost::shared_ptr<Component> archiveCopy(Component const& component, std::int64_t* byteCount);

}  // namespace component
