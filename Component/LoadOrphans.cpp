/*
 * Keeps per-thread sets of the components and projects constructed while a scope is open.
 * Constructors add to them and destructors remove; nested scopes only count depth, and the
 * outermost one deletes what is left without an owner.
 */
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
    // Destructors erase from the set during this loop, so it walks a copy and looks each pointer
    // up again before using it.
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

template <class T>
void noteMade(std::set<T*>& made, T* object)
{
    if (t_orphans.depth > 0)
        made.insert(object);
}

template <class T>
void noteGone(std::set<T*>& made, T* object)
{
    // Depth is not tested here: it is already 0 while collect deletes, yet these erasures must
    // still happen.
    if (!made.empty())
        made.erase(object);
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

void noteObjectMade(Component* component) { noteMade(t_orphans.components, component); }
void noteObjectGone(Component* component) { noteGone(t_orphans.components, component); }
void noteObjectMade(Project* project) { noteMade(t_orphans.projects, project); }
void noteObjectGone(Project* project) { noteGone(t_orphans.projects, project); }

}  // namespace component
