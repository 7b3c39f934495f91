// The texts of the properties window for one component, free of any
// toolkit: its kind and a description in the active coordinate system.
// Numbers are written with "C" conventions.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace component {
class Project;
}

namespace krxcore {

struct PropertiesText {
    std::string coordinateSystem;  // empty for the world
    std::string kind;              // "Curve", "Triangular Mesh", "Operation"; empty for others
    std::string text;
};

// Kind and text stay empty for a component that is gone or of a kind the
// window does not describe.
PropertiesText describeComponent(boost::shared_ptr<component::Project> const& project, component::ComponentId id);

}  // namespace krxcore
