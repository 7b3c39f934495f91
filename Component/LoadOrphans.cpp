#include "Component/LoadOrphans.h"

#include "Component/Component.h"
#include "Component/Project.h"

#include <set>
#include <vector>

namespace component {

namespace {

struct Orphans {
    int depth = 0;
    std::set<Component*> components;
    std::set<Project*> projects;
};

thread_local Orphans t_orphans;

template <class T>
void collect(std::set<T*>& made)
{
    std::vector<T*> candidates(made.begin(), made.end());
    for (T* object : candidates) {
        // Deleting one object may delete others (a project its components).
        if (!made.count(object))
            continue;
        made.erase(object);
        if (object->weak_from_this().expired())
            delete object;
    }
}

}  // namespace

LoadOrphanScope::LoadOrphanScope() { ++t_orphans.depth; }

LoadOrphanScope::~LoadOrphanScope()
{
    if (--t_orphans.depth > 0)
        return;
    // A project owns its components: projects go first.
    collect(t_orphans.projects);
    collect(t_orphans.components);
}

void noteObjectMade(Component* component)
{
    if (t_orphans.depth > 0)
        t_orphans.components.insert(component);
}

void noteObjectGone(Component* component)
{
    if (!t_orphans.components.empty())
        t_orphans.components.erase(component);
}

void noteObjectMade(Project* project)
{
    if (t_orphans.depth > 0)
        t_orphans.projects.insert(project);
}

void noteObjectGone(Project* project)
{
    if (!t_orphans.projects.empty())
        t_orphans.projects.erase(project);
}

}  // namespace component
