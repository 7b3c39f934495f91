/*
 * Keeps what the verification's threads share: the run's flags, the single MWVerifyState, the
 * queue of commands for the worker and the current toolpath records. State, queue and records each
 * have a mutex of their own, and the accessors hand out shared pointers, so a holder keeps its
 * object alive after another thread has replaced or dropped it. Commands are posted by code, taken
 * by the worker and marked finished with doneWithVerifyCommand. A fatal error takes all this down
 * in a fixed order, ending with the state itself.
 */
#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/VerifyFrame.h"

#include "Plugins/KRVerify/VerifyDiagnostics.h"
#include "Plugins/KRVerify/VerifyEditors.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyToolbars.h"

#include "Client/MessageSink.h"

namespace krverify {

geom::Transform operationTransform;
double operationStartPoint[3] = {0, 0, 0};
std::atomic<int> cursor{0};
std::atomic<bool> verificationActive{false};

std::atomic<bool> regressionMode{false};
std::atomic<bool> regressionFinished{false};
std::atomic<int> regressionOperationId{-1};
std::atomic<int> regressionRecordNumber{0};
exchange::ToolpathRecord regressionRecord;

std::atomic<bool> collisionDetected{false};
double collisionPosition[3] = {0, 0, 0};
std::atomic<bool> gougeDetected{false};
std::vector<std::array<double, 3>> gougePoints;
// Lowered again whenever getMWVerifyState makes a new state.
std::atomic<bool> fatalErrorHandled{false};

namespace {

std::mutex& holderLock()
{
    static std::mutex m;
    return m;
}

boost::shared_ptr<MWVerifyState>& holder()
{
    static boost::shared_ptr<MWVerifyState> s;
    return s;
}

// The map holds one entry per code and is taken from its lowest code up. Posting 5, 3 and 5 again
// leaves two entries: 3 comes out first, then 5 with its later payload.
struct CommandQueue {
    std::mutex lock;
    std::condition_variable wake;
    std::map<int, boost::shared_ptr<void>> pending;
    // The command the worker has taken and not finished: Play and Fast
    // Forward re-post themselves while running, so between the take and the
    // re-post the motion is in hand, not pending.
    int inHand = -1;
};

CommandQueue& queue()
{
    static CommandQueue q;
    return q;
}

std::mutex& recordsLock()
{
    static std::mutex m;
    return m;
}

boost::shared_ptr<exchange::ToolpathRecords const>& records()
{
    static boost::shared_ptr<exchange::ToolpathRecords const> r;
    return r;
}

}  // namespace

MWVerifyState::MWVerifyState()
{
    // A start that fails leaves the state without a kernel: the plug-in then
    // offers no verification commands.
    kernelStarted = (startSimulationKernel() & kKernelStartFailed) == 0;
}

// The worker's thread object ends the thread as it goes (see
// startVerifyWorker).
MWVerifyState::~MWVerifyState() = default;

// Empties the state for another run but keeps the object: kernelStarted and simulationGeneration
// stay as they are.
void MWVerifyState::reset()
{
    simulation.reset();
    stockSolid = topo::mesh::TriMesh3();
    stockModel.reset();
    fixtureSolid = topo::mesh::TriMesh3();
    targetSolid = topo::mesh::TriMesh3();
    tools.clear();
    toolMaterials.clear();
    toolPrims.clear();
    toolMaterial = holderMaterial = collisionMaterial = stockMaterial = fixtureMaterial = 0;
    comparisonTolerances.clear();
    comparisonMaterials.clear();
    totalRecordCount = 0;
    recordNumber = 0;
    toolOffset = 0;
    operationIds.clear();
    project.reset();
}

void MWVerifyState::installSimulation(std::unique_ptr<simkit::Simulation> s)
{
    // Counted across states: a new state's first simulation is no old one's.
    static std::atomic<std::uint64_t> generations{0};
    simulation = std::move(s);
    // The number changes on each install, even of a null simulation. After installs 1 and 2 in one
    // state, the first in the next state gets 3.
    simulationGeneration = ++generations;
    operationStarts.clear();
    if (simulation) {
        simulation->setCollisionCallback(&onKernelCollision);
        simulation->setGougeCallback(&onKernelGouge);
    }
}

boost::shared_ptr<MWVerifyState> getMWVerifyState()
{
    std::lock_guard<std::mutex> guard(holderLock());
    if (!holder()) {
        // Built with holderLock held, so two threads asking at once get the same state. The
        // constructor must therefore not call back into these accessors: the mutex is not
        // recursive.
        holder().reset(new MWVerifyState());
        fatalErrorHandled = false;
    }
    return holder();
}

void dropMWVerifyState()
{
    // Destroying the state ends the worker's thread. Were the lock still held, a worker waiting
    // for it in peekMWVerifyState could never finish.
    boost::shared_ptr<MWVerifyState> last;
    {
        std::lock_guard<std::mutex> guard(holderLock());
        last.swap(holder());
    }
    // Destroyed here, outside the lock, when this was the last owner.
}

// Null when there is no state; unlike getMWVerifyState it never creates one and so never starts
// the kernel.
boost::shared_ptr<MWVerifyState> peekMWVerifyState()
{
    std::lock_guard<std::mutex> guard(holderLock());
    return holder();
}

void postVerifyCommand(int code, boost::shared_ptr<void> payload)
{
    {
        std::lock_guard<std::mutex> guard(queue().lock);
        queue().pending[code] = std::move(payload);
    }
    queue().wake.notify_one();
}

// Removes a waiting command only; one the worker has already taken runs on and may post itself
// again.
void cancelVerifyCommand(int code)
{
    std::lock_guard<std::mutex> guard(queue().lock);
    queue().pending.erase(code);
}

bool isVerifyCommandPending(int code)
{
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().pending.count(code) != 0;
}

bool isVerifyCommandActive(int code)
{
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().inHand == code || queue().pending.count(code) != 0;
}

// Belongs after any re-post: called before it, isVerifyCommandActive would briefly report a
// running Play as ended.
void doneWithVerifyCommand()
{
    std::lock_guard<std::mutex> guard(queue().lock);
    queue().inHand = -1;
}

void clearVerifyCommands()
{
    std::lock_guard<std::mutex> guard(queue().lock);
    queue().pending.clear();
    queue().inHand = -1;
}

std::pair<int, boost::shared_ptr<void>> takeVerifyCommand()
{
    std::unique_lock<std::mutex> guard(queue().lock);
    // Waits without a time limit. The predicate covers both a spurious wake-up and a command
    // posted before the wait began.
    queue().wake.wait(guard, [] { return !queue().pending.empty(); });
    auto first = queue().pending.begin();
    std::pair<int, boost::shared_ptr<void>> taken(first->first, std::move(first->second));
    queue().pending.erase(first);
    // Set under the same lock as the erase, so no other thread can see the command neither pending
    // nor in hand.
    queue().inHand = taken.first;
    return taken;
}

// A snapshot in ascending order of code; the queue may have changed by the time the caller reads
// it.
std::vector<int> pendingVerifyCommands()
{
    std::lock_guard<std::mutex> guard(queue().lock);
    std::vector<int> codes;
    for (auto const& entry : queue().pending)
        codes.push_back(entry.first);
    return codes;
}

boost::shared_ptr<exchange::ToolpathRecords const> getCurrentRecords()
{
    std::lock_guard<std::mutex> guard(recordsLock());
    return records();
}

void setCurrentRecords(boost::shared_ptr<exchange::ToolpathRecords const> r)
{
    std::lock_guard<std::mutex> guard(recordsLock());
    records() = std::move(r);
}

void endVerificationAfterFatalError()
{
    verificationActive = false;
    postPlayStopImage(true, true);
    enableApplicationCommands();
    restoreViewRendering();
    // Peeking avoids starting a new kernel just to clear it. The pointer's scope ends with the if,
    // so it does not keep the state alive past the drop below.
    if (boost::shared_ptr<MWVerifyState> state = peekMWVerifyState())
        state->reset();
    clearVerifyFrames();
    clearVerifyCommands();
    dropMWVerifyState();
    // The view is the user's again.
    onUiThread([] { popVerifyEditors(); });
    showVerifyMessage(applicationCaption, verifyString(kStringFatalError));
}

int showStockNotDefined()
{
    // The set-up runs on the UI thread: the box is shown at once.
    getMessageSink().showMessage(MessageSink::Error, verifyString(kStringCorvane),
                                 verifyString(kStringStockNotDefined));
    // The same value the plug-in's exports return for a failure.
    return 1;
}

}  // namespace krverify
