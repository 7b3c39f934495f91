/*
 * Reads and changes the Selected bit in the display flags of a project's components. Queries walk
 * the component map through collectSelected(); changes go through apply(), which writes the flags
 * back with the other bits kept. Observers are signalled at most once per call, after the bits are
 * written, so they see the finished state. The set, clear and toggle calls report the ids they
 * were given, while the calls that first unselect everything report just the ids whose state
 * differs.
 */
#include "Component/Selection.h"

#include "Component/Component.h"
#include "Component/ComponentFilter.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"

#include <algorithm>
#include <iterator>

namespace component {

namespace {

bool isSelected(Component const& c) { return (c.getDisplayFlags() & graphics::Selected) != 0; }

enum class Change { Set, Clear, Toggle };

void apply(Component& c, Change change)
{
    int flags = c.getDisplayFlags();
    switch (change) {
    case Change::Set: flags |= graphics::Selected; break;
    case Change::Clear: flags &= ~graphics::Selected; break;
    case Change::Toggle: flags ^= graphics::Selected; break;
    }
    c.setDisplayFlags(flags);
}

void changeOne(boost::shared_ptr<Project> const& project, ComponentId id, Change change)
{
    boost::shared_ptr<Component> c = project->getComponent(id);
    if (!c)
        return;
    apply(*c, change);
    project->getProjectSelectionSignal()(std::vector<ComponentId>(1, id));
}

// Ids without a component are skipped but stay in the reported list, so observers must cope with
// them. A repeated id is applied each time: toggling {3, 3} leaves 3 as it was and still reports
// both entries.
void changeMany(boost::shared_ptr<Project> const& project, std::vector<ComponentId> const& ids, Change change)
{
    if (ids.empty())
        return;
    for (ComponentId id : ids)
        if (boost::shared_ptr<Component> c = project->getComponent(id))
            apply(*c, change);
    project->getProjectSelectionSignal()(ids);
}

// The keep test runs before the flag is looked at and is not given a null pointer. Matches are
// appended as shared pointers; the id overloads convert them afterwards.
template <class Out, class Keep>
void collectSelected(boost::shared_ptr<Project> const& project, Keep const& keep, Out* out)
{
    for (Project::ComponentMap::const_iterator it = project->getComponentBegin(); it != project->getComponentEnd();
         ++it) {
        if (it->second && keep(it->second) && isSelected(*it->second))
            out->push_back(it->second);
    }
}

}  // namespace

void getSelectedComponents(boost::shared_ptr<Project> const& project, std::vector<boost::shared_ptr<Component>>* out)
{
    collectSelected(project, [](boost::shared_ptr<Component> const&) { return true; }, out);
}

void getSelectedComponents(boost::shared_ptr<Project> const& project, ComponentFilter const& filter,
                           std::vector<boost::shared_ptr<Component>>* out)
{
    collectSelected(project, [&filter](boost::shared_ptr<Component> const& c) { return filter.matches(c); }, out);
}

// Collects into a local vector first, since collectSelected() pushes shared pointers, then appends
// the ids to out, keeping what it already held.
void getSelectedComponents(boost::shared_ptr<Project> const& project, std::vector<ComponentId>* out)
{
    std::vector<boost::shared_ptr<Component>> selected;
    getSelectedComponents(project, &selected);
    for (boost::shared_ptr<Component> const& c : selected)
        out->push_back(c->getId());
}

void getSelectedComponents(boost::shared_ptr<Project> const& project, ComponentFilter const& filter,
                           std::vector<ComponentId>* out)
{
    std::vector<boost::shared_ptr<Component>> selected;
    getSelectedComponents(project, filter, &selected);
    for (boost::shared_ptr<Component> const& c : selected)
        out->push_back(c->getId());
}

void selectComponent(boost::shared_ptr<Project> const& project, ComponentId id) { changeOne(project, id, Change::Set); }
void unselectComponent(boost::shared_ptr<Project> const& project, ComponentId id)
{
    changeOne(project, id, Change::Clear);
}
void toggleComponentSelection(boost::shared_ptr<Project> const& project, ComponentId id)
{
    changeOne(project, id, Change::Toggle);
}

void selectComponents(boost::shared_ptr<Project> const& project, std::vector<ComponentId> const& ids)
{
    changeMany(project, ids, Change::Set);
}
void unselectComponents(boost::shared_ptr<Project> const& project, std::vector<ComponentId> const& ids)
{
    changeMany(project, ids, Change::Clear);
}
void toggleComponentsSelection(boost::shared_ptr<Project> const& project, std::vector<ComponentId> const& ids)
{
    changeMany(project, ids, Change::Toggle);
}
void selectComponents(boost::shared_ptr<Project> const& project, std::set<ComponentId> const& ids)
{
    changeMany(project, std::vector<ComponentId>(ids.begin(), ids.end()), Change::Set);
}
void unselectComponents(boost::shared_ptr<Project> const& project, std::set<ComponentId> const& ids)
{
    changeMany(project, std::vector<ComponentId>(ids.begin(), ids.end()), Change::Clear);
}
// The set is copied into a vector for changeMany(), so the ids are reported ascending and without
// repeats, and no toggle can undo itself.
void toggleComponentsSelection(boost::shared_ptr<Project> const& project, std::set<ComponentId> const& ids)
{
    changeMany(project, std::vector<ComponentId>(ids.begin(), ids.end()), Change::Toggle);
}

// Ids are gathered during the walk and signalled after it, so an observer that adds or removes
// components does not disturb the iterator. With nothing selected there is no signal.
void unselectAllComponents(boost::shared_ptr<Project> const& project)
{
    std::vector<ComponentId> changed;
    for (Project::ComponentMap::const_iterator it = project->getComponentBegin(); it != project->getComponentEnd();
         ++it) {
        if (it->second && isSelected(*it->second)) {
            apply(*it->second, Change::Clear);
            changed.push_back(it->first);
        }
    }
    if (!changed.empty())
        project->getProjectSelectionSignal()(changed);
}

// Clears everything, then sets the listed ids, and compares the two sets to find what changed.
// With {2, 5} selected and {5, 7, 7} listed, before is {2, 5}, after is {5, 7} if 7 can be
// selected, and 2 and 7 are reported. An empty list just clears the selection.
void unselectAllAndSelectComponents(boost::shared_ptr<Project> const& project, std::vector<ComponentId> const& ids)
{
    std::set<ComponentId> before;
    for (Project::ComponentMap::const_iterator it = project->getComponentBegin(); it != project->getComponentEnd();
         ++it) {
        if (it->second && isSelected(*it->second)) {
            apply(*it->second, Change::Clear);
            before.insert(it->first);
        }
    }
    std::set<ComponentId> after;
    for (ComponentId id : ids) {
        boost::shared_ptr<Component> c = project->getComponent(id);
        if (!c)
            continue;
        apply(*c, Change::Set);
        // Without a model node a component cannot be selected.
        if (isSelected(*c))
            after.insert(id);
    }
    // Reported: the ids whose state differs, not those selected before and
    // again (a listed id repeated counts once).
    std::vector<ComponentId> changed;
    // Needs both ranges sorted, and free of repeats to give one entry per changed id; the two sets
    // provide that, and the result comes out ascending.
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::back_inserter(changed));
    if (!changed.empty())
        project->getProjectSelectionSignal()(changed);
}

void unselectAllAndSelectComponents(boost::shared_ptr<Project> const& project, std::set<ComponentId> const& ids)
{
    unselectAllAndSelectComponents(project, std::vector<ComponentId>(ids.begin(), ids.end()));
}

// An id that names no component still clears the rest of the selection.
void unselectAllAndSelectComponent(boost::shared_ptr<Project> const& project, ComponentId id)
{
    unselectAllAndSelectComponents(project, std::vector<ComponentId>(1, id));
}

}  // namespace component
