// Shared set-up of the project tests: a project with a recorder on its
// modification signal.
#pragma once

#include "Component/Project.h"
#include "Component/tests/TestComponent.h"

#include <boost/make_shared.hpp>

#include <vector>

namespace component {
namespace test {

// Identifiers count up from 0 in each new fixture, so tests can name components by the order of
// their add calls.
struct ProjectFixture {
    ProjectFixture() : project(boost::make_shared<Project>())
    {
        // The observer captures this, so a fixture must not be copied or moved: the signals would
        // still go to the old object's events.
        project->addProjectModificationObserver([this](ProjectModificationData const& d) { events.push_back(d); });
    }

    boost::shared_ptr<TestComponent> add(std::string payload = std::string(), std::vector<int> parents = {})
    {
        boost::shared_ptr<TestComponent> c = boost::make_shared<TestComponent>(std::move(payload));
        // Set before the component joins the project, so its dependencies are in place from the
        // start.
        c->m_parents = std::move(parents);
        project->addComponent(c);
        return c;
    }

    // Null for an unknown identifier and for a component that is not a TestComponent.
    boost::shared_ptr<TestComponent> get(ComponentId id) const
    {
        return boost::dynamic_pointer_cast<TestComponent>(project->getComponent(id));
    }

    std::string undoName() const
    {
        std::string name = "<none>";
        project->getUndoName(&name);
        return name;
    }

    boost::shared_ptr<Project> project;
    std::vector<ProjectModificationData> events;
};

inline std::vector<ComponentId> ids(std::initializer_list<int> values)
{
    return std::vector<ComponentId>(values.begin(), values.end());
}

}  // namespace test
}  // namespace component
