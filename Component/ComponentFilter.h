// Predicates over components for picking and selection.
#pragma once

#include "Component/Component.h"

#include <boost/pointer_cast.hpp>

namespace component {

// Deliberately without a virtual destructor: filters live on the stack or
// in shared pointers of their own type.
class ComponentFilter {
public:
    ComponentFilter() = default;
    ComponentFilter(ComponentFilter const&) = default;
    ComponentFilter& operator=(ComponentFilter const&) = default;
    ~ComponentFilter() = default;

    // True when the component may be picked or selected.
    virtual bool matches(boost::shared_ptr<Component> const& component) const = 0;
};

template <class T>
class ComponentTypeFilter : public ComponentFilter {
public:
    bool matches(boost::shared_ptr<Component> const& component) const override
    {
        return dynamic_cast<T const*>(component.get()) != nullptr;
    }
};

template <class T1, class T2>
class ComponentTypeFilter2 : public ComponentFilter {
public:
    bool matches(boost::shared_ptr<Component> const& component) const override
    {
        return dynamic_cast<T1 const*>(component.get()) != nullptr ||
               dynamic_cast<T2 const*>(component.get()) != nullptr;
    }
};

}  // namespace component
