// Shared set-up of the CAD plug-in's tests: the Debian test files, a
// project in a chosen unit system, and the components of a kind in it.
#pragma once

#include "Component/Project.h"
#include "Component/UnitSystem.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shapebridge {
namespace test {

inline std::string occtData(std::string const& name)
{
    return std::string(OCCT_DATA_DIR) + "/" + name;
}

// Every test starts in the unit system it names and leaves metric behind.
struct UnitScope {
    explicit UnitScope(bool metric) { component::setMetricUnits(metric); }
    ~UnitScope() { component::setMetricUnits(true); }
};

template <class T>
std::vector<boost::shared_ptr<T>> componentsOf(component::Project const& project)
{
    std::vector<boost::shared_ptr<T>> found;
    for (auto it = project.getComponentBegin(); it != project.getComponentEnd(); ++it)
        if (boost::shared_ptr<T> c = boost::dynamic_pointer_cast<T>(it->second))
            found.push_back(c);
    return found;
}

}  // namespace test
}  // namespace shapebridge
