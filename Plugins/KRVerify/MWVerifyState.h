// The verification plug-in's one simulation state, the worker's command
// queue and the module-wide values the worker writes and the commands, the
// overlay and the regression run read.
//
// The state is reached only through getMWVerifyState(), which makes it (and
// starts the simulation kernel) when there is none. The worker owns it while
// a run is active; the UI thread fills it in the set-up before the worker
// starts and reads only the few values named below while it runs.
#pragma once

#include "Component/ComponentId.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriMesh.h"
#include "Platform/SimKit/Simulation.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace component {
class Project;
}

namespace krverify {

// Codes of the worker queue; the smallest pending code is served first, so
// Stop (0) always goes before anything else.
enum VerifyWorkerCommand {
    Stop = 0,
    Pick = 1,
    ExportStock = 2,
    BeginRun = 3,
    BeginFastForwardRun = 4,
    NextOperation = 5,
    RenderFrame = 6,
    Pause = 7,
    Rewind = 8,
    StepBack = 9,
    StepForward = 10,
    Play = 11,
    FastForward = 12,
    WriteRemainingStock = 13,
};

// Payload of Pick: a window point (client coordinates, y down).
struct PickPoint {
    int x = 0;
    int y = 0;
};

// An error the run cannot go on from. Thrown by whoever meets one while it
// works for the run (set-up, scene, cutters, worker); caught where the run
// armed its recovery (the set-up and the worker), which then ends the run
// with endVerificationAfterFatalError().
class FatalVerifyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Interaction code of a tool move: only collide, or cut.
const int kInteractionCollideOnly = 4;
const int kInteractionCut = 1;

// Cutting modes: below 2 the step-by-step cutter, 2 or more the fast one.
const int kModePlay = 0;
const int kModeFastForward = 2;

struct MWVerifyState {
    MWVerifyState();
    ~MWVerifyState();
    MWVerifyState(MWVerifyState const&) = delete;
    MWVerifyState& operator=(MWVerifyState const&) = delete;

    // Empties the run: the simulation, the bodies, tools and looks, the
    // counters, the operation list and the project.
    void reset();

    // Installs the run's simulation (replacing one), with the collision and
    // gouge reports of the diagnostics wired to it. The scene build uses it.
    void installSimulation(std::unique_ptr<simkit::Simulation> simulation);

    // True when the simulation kernel started with this state: without it
    // the plug-in registers no toolbars and no run can be set up.
    bool kernelStarted = false;

    // --- Filled by the set-up, kept for the whole run ------------------
    // The simulation of the run (the scene); rebuilt from the bodies below
    // on rewind and loop. Null before the first scene build.
    std::unique_ptr<simkit::Simulation> simulation;
    // Grows with every simulation installed: the drawing remeshes all of
    // the stock for a new one.
    std::uint64_t simulationGeneration = 0;
    // Per operation started in the current simulation, in order: the
    // recordNumber at its start and its index. A face's cut number falls
    // after its operation's start, so the drawing colours it by that
    // operation's cut colour.
    std::vector<std::pair<int, int>> operationStarts;
    // Cell size of the dexel lattice the scene builds the simulation at.
    double cellSize = 0;
    // The stock, fixture and target as the operations give them, as closed
    // triangle meshes; fixture and target may be empty.
    topo::mesh::TriMesh3 stockSolid, fixtureSolid, targetSolid;
    // The stock as set up on the lattice (repaired, drilled holes cut): each
    // scene build starts from a copy, without reading the mesh again.
    std::shared_ptr<simkit::TriDexel const> stockModel;
    // Per operation, indexed like operationIds: the tool with its holder
    // outline (empty outline: no holder), and the colour of its cuts.
    std::vector<simkit::ToolSpec> tools;
    std::vector<unsigned> toolMaterials;
    // Per operation: the simulation's tool index once the scene is built.
    std::vector<int> toolPrims;
    // Colours (0x00BBGGRR) of the bodies and of the collision highlight.
    unsigned toolMaterial = 0, holderMaterial = 0, collisionMaterial = 0, stockMaterial = 0, fixtureMaterial = 0;
    // The six band limits of the comparison, increasing, and the colours of
    // the seven bands.
    std::vector<double> comparisonTolerances;
    std::vector<unsigned> comparisonMaterials;
    // The background's two colours, read anew at each scene build.
    unsigned backgroundTop = 6632243, backgroundBottom = 12889260;

    // --- The run --------------------------------------------------------
    // The latest run's worker (startVerifyWorker); replacing or dropping it
    // waits for a worker that is still ending.
    boost::shared_ptr<std::thread> workerThread;
    // The host's projection matrix at the latest render.
    std::array<double, 16> projectionMatrix{};
    // 0 shows the simulated stock, anything else the comparison. Written by
    // the UI thread while the worker runs.
    std::atomic<int> compare{0};
    // kModePlay or kModeFastForward (compare with 2).
    int mode = 0;
    int loopSimulation = 0, stopOnCollision = 0, checkCollisionsAtHighSpeed = 0, stopOnExceededMrr = 0;
    double volumeBefore = -1.0, moveMrr = 0, moveLength = 0;
    std::vector<double> stepovers, depthsOfCut;
    int stopOnOperationChange = 0;
    // Set by a collision, gouge or removal-rate report; ends a fast batch.
    std::atomic<bool> stopRequested{false};
    std::vector<component::ComponentId> operationIds;
    int currentOperation = -1;
    int totalRecordCount = 0;
    // Records applied so far in the run (the number after "Record #").
    std::atomic<int> recordNumber{0};
    boost::shared_ptr<component::Project> project;
    // The stock handed into and out of a remaining-stock run.
    boost::shared_ptr<topo::mesh::TriMesh3> remainingStockMesh;
    // Extra tool size of remaining-stock runs; 0 otherwise.
    double toolOffset = 0;
    // The current operation's "Feedrate" and the last feed rate applied.
    double feedRate = 0;
    double currentFeedRate = 0;
    // Held while the simulation is drawn (before the view's own lock).
    std::mutex renderLock;
};

// The state holder: makes a state when there is none (starting the kernel)
// and clears fatalErrorHandled then.
boost::shared_ptr<MWVerifyState> getMWVerifyState();
// Empties the holder; the state goes with its last owner.
void dropMWVerifyState();
// The held state or null; makes nothing.
boost::shared_ptr<MWVerifyState> peekMWVerifyState();

// --- The command queue (one per module) ---------------------------------
// Stores the payload under the code (replacing a pending one) and wakes
// the worker.
void postVerifyCommand(int code, boost::shared_ptr<void> payload = boost::shared_ptr<void>());
void cancelVerifyCommand(int code);
bool isVerifyCommandPending(int code);
// Pending, or taken by the worker and not yet done with (a running motion).
bool isVerifyCommandActive(int code);
void clearVerifyCommands();
// The worker's side: waits while the queue is empty, then takes the entry
// with the smallest code; the worker says when it is done with it.
std::pair<int, boost::shared_ptr<void>> takeVerifyCommand();
void doneWithVerifyCommand();
// The pending codes in serving order (tests and diagnostics).
std::vector<int> pendingVerifyCommands();

// --- Module-wide values ---------------------------------------------------
// The current operation's records, its coordinate system and the start of
// its first move, and the worker's place in the records. Written by the
// worker; read by the commands' update functions and the overlay.
boost::shared_ptr<exchange::ToolpathRecords const> getCurrentRecords();
void setCurrentRecords(boost::shared_ptr<exchange::ToolpathRecords const> records);
extern geom::Transform operationTransform;
extern double operationStartPoint[3];
extern std::atomic<int> cursor;
// True from the start of a run's worker until it handles Stop or the run
// ends after a fatal error.
extern std::atomic<bool> verificationActive;

// Regression run: written by the worker's fast forward, read by the run.
extern std::atomic<bool> regressionMode;
extern std::atomic<bool> regressionFinished;
extern std::atomic<int> regressionOperationId;
extern std::atomic<int> regressionRecordNumber;
extern exchange::ToolpathRecord regressionRecord;

// Results of the diagnostics (collisions and gouges); gougePoints only
// grows (read it through gougePointsSoFar while a run may add to it).
extern std::atomic<bool> collisionDetected;
extern double collisionPosition[3];
extern std::atomic<bool> gougeDetected;
extern std::vector<std::array<double, 3>> gougePoints;
// True once the fatal-error end has run for the current state.
extern std::atomic<bool> fatalErrorHandled;

// Ends the run after a fatal error: verification inactive, play images
// back, commands enabled, the view's own rendering back, state reset and
// dropped, queue cleared, "Fatal error in verification" shown.
void endVerificationAfterFatalError();

// "Stock not defined" (caption "Corvane"); the message's result.
int showStockNotDefined();

}  // namespace krverify
