#include "Client/HostServices.h"

#include "Client/RunnableQueue.h"

ProjectPtrChangedSignal::~ProjectPtrChangedSignal() = default;

extern "C" void runOnUIThread(boost::shared_ptr<KrxRunnable> runnable)
{
    getUiThreadQueue().queueRunnable(runnable);
}

extern "C" ProjectPtrChangedSignal* getProjectPtrChangedSignal()
{
    // Made on first use, from any thread; lives to the end of the process.
    static ProjectPtrChangedSignal signal;
    return &signal;
}

extern "C" void addProjectPtrChangedObserver(ProjectPtrChangedSlot slot, boost::signals2::connection* connection)
{
    boost::signals2::connection made = getProjectPtrChangedSignal()->connect(slot);
    if (connection)
        *connection = made;
}

void fireProjectPtrChanged(boost::shared_ptr<component::Project> const& project)
{
    (*getProjectPtrChangedSignal())(project);
}
