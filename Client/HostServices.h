// Plain exports of the host that plug-ins call and that touch no window:
// handing work to the UI thread and following the replacement of the
// document's project. Callable from any thread; firing the signal and
// connecting to it are matters of the UI thread.
#pragma once

#include "Client/KrxRunnable.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

namespace component {
class Project;
}

typedef boost::signals2::signal<void(boost::shared_ptr<component::Project> const&)> ProjectPtrChangedSignal;
typedef boost::function<void(boost::shared_ptr<component::Project> const&)> ProjectPtrChangedSlot;

// Queues the runnable on the program's UI-thread queue.
extern "C" void runOnUIThread(boost::shared_ptr<KrxRunnable> runnable);
// The one signal of the process, fired with the new project at start-up, by
// File New and after a project file was read.
extern "C" ProjectPtrChangedSignal* getProjectPtrChangedSignal();
// Connects the slot at the end of the signal's list; stores the connection
// through connection when it is not null.
extern "C" void addProjectPtrChangedObserver(ProjectPtrChangedSlot slot, boost::signals2::connection* connection);

// Fires the signal; for the application and the document.
void fireProjectPtrChanged(boost::shared_ptr<component::Project> const& project);
