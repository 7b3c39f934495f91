// Objects that the serialization library made while reading an archive and
// then abandoned: when a record fails half-way, the object it was reading
// into is neither freed nor handed to a shared pointer. A scope around a read
// collects them.
#pragma once

namespace component {

class Component;
class Project;

// While one exists on a thread, the components and projects made on that
// thread are noted. When the outermost one ends (after the archive it guards
// is gone, so that nothing refers to them any more), those still alive that
// no shared pointer owns are deleted. Components and projects are only ever
// made on the heap and owned by shared pointers, so such an object is lost.
class LoadOrphanScope {
public:
    LoadOrphanScope();
    ~LoadOrphanScope();
    LoadOrphanScope(LoadOrphanScope const&) = delete;
    LoadOrphanScope& operator=(LoadOrphanScope const&) = delete;
};

// Called by the constructors and destructors of the two kinds.
void noteObjectMade(Component* component);
void noteObjectGone(Component* component);
void noteObjectMade(Project* project);
void noteObjectGone(Project* project);

}  // namespace component
