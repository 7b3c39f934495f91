// The worker thread of a verification run: it serves the command queue
// (always the smallest pending code), applies the operations' records
// through the cutters on the run's simulation, keeps the module-wide cursor
// and reports to the user interface only through the host hooks (queued
// status texts, message boxes on the UI thread). It never touches GL or a
// window.
#pragma once

#include "Plugins/KRVerify/MWVerifyState.h"

#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"

#include <functional>
#include <memory>

namespace krverify {

// A record visitor that turns toolpath records into moves of the current
// operation's tool on the run's simulation. The worker keeps one per mode,
// sets its transform, position and axis at each operation start and places
// the tool; apply does the rest.
class RecordCutter {
public:
    virtual ~RecordCutter();
    virtual void apply(exchange::ToolpathRecord const& record) = 0;

    // axis := v; worldAxis := transform x v - transform x 0.
    void setToolAxis(geom::VecNd<3> const& v);
    // The world point of a record point.
    geom::PointNd<3> worldPoint(geom::PointNd<3> const& p) const { return transform.transformPoint(p); }

    // Tool position in record coordinates (end of the last move applied).
    geom::PointNd<3> position;
    // The last cut target in world coordinates.
    geom::PointNd<3> target;
    geom::VecNd<3> axis{0, 0, 1};
    geom::VecNd<3> worldAxis{0, 0, 1};
    // Record to world coordinates.
    geom::Transform transform;
    // The last feed rate applied.
    double feed = 0;
};

// --- Provided by the cutters (VerifyCutters.cpp) ------------------------
// The cutter of play and step runs (exact, with step back) and the one of
// fast-forward runs.
std::unique_ptr<RecordCutter> makeVisicutCutter();
std::unique_ptr<RecordCutter> makeSamplecutCutter();

// --- Replaceable parts of the worker (tests; the drawing side) ----------
struct VerifyWorkerHooks {
    // Builds the run's simulation anew (buildSimulationScene).
    std::function<void(MWVerifyState& state, int mode, double toolTolerance, double cutTolerance)> buildScene;
    std::function<std::unique_ptr<RecordCutter>()> makeVisicut;
    std::function<std::unique_ptr<RecordCutter>()> makeSamplecut;
    // Draws the current picture (the stock, or the comparison when the
    // state's compare is set); nothing when empty. False when the picture
    // is the one drawn last.
    std::function<bool(MWVerifyState& state)> renderFrame;
    // Asks the host's active editor to redraw (on the UI thread).
    std::function<void()> redraw;
    // Turns a window point into a world ray; false when there is no view.
    std::function<bool(PickPoint const& point, simkit::V3* origin, simkit::V3* direction)> projectPoint;
    // The process clock in milliseconds.
    std::function<long long()> clockMs;
    // Called when the worker finds the queue empty, before it waits (a
    // test host ends its run from here).
    std::function<void()> idle;
    // Starts the worker of a run that a start command set up
    // (startVerifyWorker; a test host runs the worker itself).
    std::function<boost::shared_ptr<std::thread>()> startWorker;
};
VerifyWorkerHooks& verifyWorkerHooks();
// Only the clock; no scene, no cutters.
void resetVerifyWorkerHooks();
// The plug-in's scene and cutters into the parts; defined by the
// module's entry, so that a test host links the core without them.
void installKernelWorkerHooks();

// The tolerances the worker rebuilds the scene with ("Options",
// per-unit keys; 0.1 metric, 0.005 inch by default).
void readVerifyTolerances(double* toolTolerance, double* cutTolerance);

// A new thread running runVerifyWorker; the caller keeps it in the state's
// workerThread.
boost::shared_ptr<std::thread> startVerifyWorker();
// The thread body; 0.
int runVerifyWorker();
// Posts Stop when a worker runs and waits for it to end (not from the
// worker itself).
void stopVerifyRun();

}  // namespace krverify
