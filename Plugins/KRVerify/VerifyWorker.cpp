/*
 * Runs a verification on a worker thread that takes commands from a queue and applies toolpath
 * records to the simulation through one of two cutters. Starting a run leads to NextOperation,
 * which loads an operation's records, transform and tool; Play, FastForward and the step commands
 * then move through those records. Play and FastForward post themselves again, so other commands
 * are served between their portions and cancelling the pending code halts them. Everything except
 * drawing a frame happens under the render lock. Exceptions that a command does not handle end the
 * run in runVerifyWorker. Scene, cutters, drawing and clock come from replaceable hooks.
 */
#include "Plugins/KRVerify/VerifyWorker.h"

#include "Plugins/KRVerify/RecordLine.h"
#include "Plugins/KRVerify/VerifyFrame.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyToolbars.h"

#include "Client/Editor.h"
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/OperationComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Exchange/StlReader.h"

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace krverify {

RecordCutter::~RecordCutter() = default;

// Subtracting the transformed origin removes the translation: with a shift of (10, 0, 0) and v =
// (0, 0, 1), the tip is (10, 0, 1), the origin (10, 0, 0) and the result (0, 0, 1). It uses the
// transform of the moment, so the transform has to be set before the axis. The length is not
// normalised.
void RecordCutter::setToolAxis(geom::VecNd<3> const& v)
{
    axis = v;
    geom::PointNd<3> const tip = transform.transformPoint(geom::PointNd<3>(v[0], v[1], v[2]));
    geom::PointNd<3> const origin = transform.transformPoint(geom::PointNd<3>(0, 0, 0));
    worldAxis = geom::VecNd<3>(tip[0] - origin[0], tip[1] - origin[1], tip[2] - origin[2]);
}

namespace {

VerifyWorkerHooks defaultHooks()
{
    // The scene and the cutters are the plug-in's (installVerifyWorkerHooks);
    // a test host brings its own.
    VerifyWorkerHooks p;
    // A steady clock cannot jump when the system time is changed, so the play delay, a difference
    // of two readings, is unaffected.
    p.clockMs = [] {
        using namespace std::chrono;
        return static_cast<long long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    p.startWorker = &startVerifyWorker;
    p.redraw = [] { onUiThread([] { editor::redrawActiveEditor(); }); };
    return p;
}

bool isMotion(exchange::ToolpathRecord const& r)
{
    // Relies on the order of the variant's alternatives: those up to and including kArcCCW count
    // as moves. A new motion type has to be placed before that limit.
    return r.which() <= exchange::kArcCCW;
}

simkit::V3 toV3(geom::PointNd<3> const& p)
{
    return simkit::V3(p[0], p[1], p[2]);
}

simkit::V3 toV3(geom::VecNd<3> const& v)
{
    return simkit::V3(v[0], v[1], v[2]);
}

// Where the remaining stock is written and read back: the program's cache
// folder (emptied with the cache), else the system's temporary folder.
std::string temporaryFolder()
{
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    // The cache folder counts only when it is set and writable; an empty TMPDIR is treated like a
    // missing one.
    if (settings && !settings->getCacheFolder().empty() && ::access(settings->getCacheFolder().c_str(), W_OK) == 0)
        return settings->getCacheFolder();
    char const* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// The worker's own values of a run.
class Worker {
public:
    explicit Worker(boost::shared_ptr<MWVerifyState> state) : m_state(std::move(state)) {}

    void run();

private:
    bool handle(int code, boost::shared_ptr<void> const& payload);
    // Picks the cutter that nextOperation positions for the run's mode. Play and the step commands
    // use m_visicut directly, and fastForward uses m_samplecut.
    RecordCutter& cutter() { return m_state->mode < kModeFastForward ? *m_visicut : *m_samplecut; }
    // 0 until the first operation with records is loaded, so play and step commands find nothing
    // to apply.
    int recordCount() const { return m_records ? static_cast<int>(m_records->Records.size()) : 0; }
    int operationCount() const { return static_cast<int>(m_state->operationIds.size()); }
    void rebuildScene();
    void placeTool(RecordCutter& c);
    void nextOperation();
    void play();
    void fastForward();
    void stepForward();
    void stepBack();
    std::string describeRecordAt(int i) const;
    static geom::PointNd<3> operationStartPointValue()
    {
        return geom::PointNd<3>(operationStartPoint[0], operationStartPoint[1], operationStartPoint[2]);
    }
    void pick(boost::shared_ptr<void> const& payload);
    void exportStock(boost::shared_ptr<void> const& payload);
    void writeRemainingStock();
    void stop();
    void operationFinished(int command);

    boost::shared_ptr<MWVerifyState> m_state;
    std::unique_ptr<RecordCutter> m_visicut, m_samplecut;
    // Shared ownership keeps the list alive while it is played, even if the operation gets new
    // records meanwhile.
    boost::shared_ptr<exchange::ToolpathRecords const> m_records;
    // Index in m_records of the next record to apply. It restarts at 0 with each loaded operation,
    // while the state's recordNumber counts on through the run.
    int m_nextRecord = 0;
    // Set when the run was started with WriteRemainingStock pending; play then ignores the step
    // delay.
    bool m_batch = false;
    long long m_lastTick = 0;
    // The last frame drew what the run shows; the next change asks anew.
    bool m_frameWanted = false;
    // Cursor value at the last redraw, compared with the current one because the overlay can
    // change while the stock picture does not.
    int m_drawnCursor = -1;
};

void Worker::rebuildScene()
{
    double toolTolerance = 0, cutTolerance = 0;
    readVerifyTolerances(&toolTolerance, &cutTolerance);
    if (verifyWorkerHooks().buildScene)
        verifyWorkerHooks().buildScene(*m_state, m_state->mode, toolTolerance, cutTolerance);
}

void Worker::placeTool(RecordCutter& c)
{
    simkit::Simulation* sim = m_state->simulation.get();
    // Nothing to place without a simulation or while no tool is selected.
    if (!sim || sim->selectedTool() < 0)
        return;
    sim->setPose(toV3(c.worldPoint(c.position)), toV3(c.worldAxis));
}

// Advances to the following operation, or ends or restarts the run after the last. Operations
// without records are passed over by posting NextOperation again rather than by looping, so each
// gets its own turn in the queue.
void Worker::nextOperation()
{
    int const prev = m_state->currentOperation;
    // With three operations the last index is 2, so prev = 2 ends the run. With none, prev = -1
    // meets the limit -1 and the run ends at once.
    if (prev >= operationCount() - 1) {
        if (m_state->loopSimulation != 0) {
            rebuildScene();
            // The posted command adds one, so -1 makes it load operation 0 on the fresh scene.
            m_state->currentOperation = -1;
            postVerifyCommand(NextOperation);
        } else {
            cancelVerifyCommand(Play);
            cancelVerifyCommand(FastForward);
            // Also when the last operations had no records to apply.
            if (regressionMode)
                regressionFinished = true;
        }
        return;
    }
    int const i = prev + 1;
    m_state->currentOperation = i;
    simkit::Simulation* sim = m_state->simulation.get();
    // A missing or negative entry leaves the tool selected before in place.
    if (sim && i < static_cast<int>(m_state->toolPrims.size()) && m_state->toolPrims[i] >= 0)
        sim->selectTool(m_state->toolPrims[i]);

    boost::shared_ptr<component::OperationComponent> op;
    if (m_state->project)
        op = boost::dynamic_pointer_cast<component::OperationComponent>(
            m_state->project->getComponent(m_state->operationIds[i]));
    boost::shared_ptr<exchange::ToolpathRecords const> records = op ? op->getToolpathRecords() : nullptr;
    if (!records || records->Records.empty()) {
        postVerifyCommand(NextOperation);
        return;
    }
    m_records = records;
    // Cleared first so that the previous operation's rate cannot carry over.
    m_state->feedRate = 0;
    op->getParams().getParam<double>(util::paramNames::Feedrate, &m_state->feedRate);
    geom::Transform transform;
    if (auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(
            m_state->project->getComponent(op->getAxesId())))
        transform = axes->getTransform();
    // Pairs the run-wide record count with the operation index: if operation 0 had 120 records,
    // all applied from a count of 0, operation 1 is entered as (120, 1).
    m_state->operationStarts.emplace_back(int(m_state->recordNumber), i);
    setCurrentRecords(records);
    cursor = 0;
    operationTransform = transform;
    m_nextRecord = 0;

    RecordCutter& c = cutter();
    c.transform = transform;
    // The tool begins at the first end point found in the list, so the first such record starts
    // where it ends instead of travelling from the previous operation's last position.
    for (exchange::ToolpathRecord const& r : records->Records) {
        geom::PointNd<3> end;
        if (exchange::recordEndPoint(r, &end)) {
            c.position = end;
            break;
        }
    }
    for (int k = 0; k < 3; ++k)
        operationStartPoint[k] = c.position[k];
    // Comes after the transform is set, which the world axis is computed from, and before
    // placeTool, which reads both position and axis.
    c.setToolAxis(geom::VecNd<3>(0, 0, 1));
    placeTool(c);
}

// The operation's records are all applied: on to the next one, with the
// play images back at the end of the run or when each operation stops.
void Worker::operationFinished(int command)
{
    // Posted after the last operation too: nextOperation is where the run is ended or looped.
    postVerifyCommand(NextOperation);
    if (m_state->currentOperation >= operationCount() - 1) {
        postPlayStopImage(true, true);
        if (command == FastForward)
            regressionFinished = true;
    }
    // The caller posted its own command before coming here, so this cancel removes it.
    // NextOperation stays pending, so the next operation is loaded but waits for a new start.
    if (m_state->stopOnOperationChange != 0) {
        postPlayStopImage(true, true);
        showStatusText(verifyString(kStringStoppedAtOperationEnd), 0, kStatusEventColour);
        cancelVerifyCommand(command);
    }
}

// Applies at most one record per call, and none until the step delay has passed.
void Worker::play()
{
    // Posted before the work so that operationFinished can still cancel it; posted afterwards, it
    // would undo that cancel.
    postVerifyCommand(Play);
    long long const now = verifyWorkerHooks().clockMs();
    // With a delay of 0.05 s, a tick after 40 ms returns and one after 60 ms goes on. The
    // comparison includes equality, so with a delay of 0 a second tick in the same millisecond
    // also waits. m_lastTick moves only when a tick goes on.
    if (!m_batch && (now - m_lastTick) / 1000.0 <= playStepDelay())
        return;
    m_lastTick = now;
    // The last record and the end of the operation fall in separate ticks: with 10 records, the
    // tick that finds m_nextRecord at 10 finishes the operation.
    if (m_nextRecord < recordCount()) {
        m_visicut->apply(m_records->Records[m_nextRecord]);
        ++m_nextRecord;
        ++m_state->recordNumber;
        ++cursor;
        return;
    }
    operationFinished(Play);
}

// Applies records in portions so that a pause or stop is served, and the render lock released,
// between them. An operation of 2500 records takes three calls outside regression mode, ending at
// 1000, 2000 and 2500; the third also finishes the operation.
void Worker::fastForward()
{
    if (regressionMode && m_state->currentOperation >= 0 && m_state->currentOperation < operationCount())
        regressionOperationId = m_state->operationIds[m_state->currentOperation];
    postVerifyCommand(FastForward);
    int const count = recordCount();
    int end = std::min(count, m_nextRecord + (regressionMode ? 10000000 : 1000));
    while (m_nextRecord < end) {
        // Noted before the record is applied, so that the values still name it when apply throws.
        if (regressionMode) {
            regressionRecordNumber = m_nextRecord;
            regressionRecord = m_records->Records[m_nextRecord];
        }
        m_samplecut->apply(m_records->Records[m_nextRecord]);
        // Pulls the end in to just after the current record, so the increment below ends the loop
        // and the cursor matches what was applied.
        if (m_state->stopRequested) {
            end = std::min(count, m_nextRecord + 1);
            regressionFinished = true;
        }
        ++m_nextRecord;
        ++m_state->recordNumber;
    }
    m_state->stopRequested = false;
    cursor = end;
    if (m_nextRecord < count)
        return;
    operationFinished(FastForward);
}

// One step applies everything up to and including the next move: a feed record, an axis record and
// a move are taken together. At the end of the operation it does nothing and does not load the
// next one.
void Worker::stepForward()
{
    cancelVerifyCommand(Play);
    int const count = recordCount();
    if (m_nextRecord >= count)
        return;
    while (m_nextRecord < count) {
        exchange::ToolpathRecord const& r = m_records->Records[m_nextRecord];
        m_visicut->apply(r);
        ++m_nextRecord;
        ++m_state->recordNumber;
        if (isMotion(r))
            break;
    }
    // The cursor stands one beyond the count applied: after three records it is 4.
    cursor = m_nextRecord + 1;
}

// Returns to the state after the previous move. Take a move, two non-motion records and a move,
// all applied: m_nextRecord is 4, the search starts at 2 and stops at 0. Then m_nextRecord becomes
// 1, recordNumber drops by 3 and the cursor becomes 2.
void Worker::stepBack()
{
    cancelVerifyCommand(Play);
    if (cursor <= 1 || !m_records)
        return;
    RecordCutter& c = *m_visicut;
    int const old = m_nextRecord;
    // Index m_nextRecord - 1 is the record being taken back, so the search for an earlier move
    // starts one before it.
    int i = m_nextRecord - 2;
    while (i >= 0 && !isMotion(m_records->Records[i]))
        --i;
    // With no earlier move, i is -1: the position is left as it is, m_nextRecord becomes 0 and no
    // record line is shown.
    if (i >= 0)
        exchange::recordEndPoint(m_records->Records[i], &c.position);
    if (i > 0 && m_records->Records[i - 1].which() == exchange::kToolAxis)
        c.setToolAxis(boost::get<exchange::ToolAxis>(m_records->Records[i - 1]).axis);
    placeTool(c);
    m_nextRecord = i + 1;
    m_state->recordNumber += m_nextRecord - old;
    cursor = m_nextRecord + 1;
    if (m_state->simulation)
        m_state->simulation->stepBack();
    clearStatusText();
    // Record i under the number it was cut with going forward (the count
    // before it): the tally now includes it.
    if (i >= 0)
        showRecordLine(m_state->recordNumber - (m_nextRecord - i), describeRecordAt(i));
}

// Record i as the cutters describe it: from the end of the move before it,
// at the feed set last at or before it.
std::string Worker::describeRecordAt(int i) const
{
    auto const& list = m_records->Records;
    // Used when no earlier record of the operation has an end point.
    geom::PointNd<3> start = operationStartPointValue();
    for (int k = i - 1; k >= 0; --k)
        if (exchange::recordEndPoint(list[k], &start))
            break;
    // Stays 0 when no feed record stands at or before i.
    double feedRate = 0;
    for (int k = i; k >= 0; --k)
        if (list[k].which() == exchange::kFeedRate) {
            feedRate = boost::get<exchange::FeedRate>(list[k]).feedrate;
            break;
        }
    return describeMotionRecord(list[i], start, feedRate, 0);
}

void Worker::pick(boost::shared_ptr<void> const& payload)
{
    // The payload carries no type, so whoever posts Pick has to pass a PickPoint.
    auto* point = static_cast<PickPoint*>(payload.get());
    simkit::Simulation* sim = m_state->simulation.get();
    if (!point || !sim || !verifyWorkerHooks().projectPoint)
        return;
    simkit::V3 origin, direction;
    if (!verifyWorkerHooks().projectPoint(*point, &origin, &direction))
        return;
    simkit::PickHit const hit = sim->pick(origin, direction);
    if (!hit.hit)
        return;
    char text[300];
    // A %lf of a huge value can run to more than 300 characters; snprintf cuts the text to the
    // buffer.
    std::snprintf(text, sizeof text, "Cut number %d location %lf %lf %lf", hit.cut, hit.point.x, hit.point.y,
                  hit.point.z);
    showVerifyMessage(applicationCaption, text);
}

// The path comes with the command: the save dialog ran on the UI thread.
void Worker::exportStock(boost::shared_ptr<void> const& payload)
{
    auto* path = static_cast<std::string*>(payload.get());
    if (!path || path->empty() || !m_state->simulation)
        return;
    // A runtime error while writing becomes a message and the run continues; other exceptions pass
    // on and end it.
    try {
        m_state->simulation->writeStl(*path);
    } catch (std::runtime_error const& e) {
        showVerifyMessage(applicationCaption, e.what());
    }
}

// Turns the remaining stock into a mesh by writing an STL file and reading it back. Stop is posted
// even when there is no simulation or no file could be made, so the run still ends.
void Worker::writeRemainingStock()
{
    if (m_state->simulation) {
        std::string pattern = temporaryFolder() + "/KRXCXXXXXX";
        // mkstemp replaces the six X characters in place and creates the file, so pattern then
        // holds the real name. The descriptor is closed because writeStl takes the name.
        int fd = ::mkstemp(&pattern[0]);
        if (fd >= 0) {
            ::close(fd);
            m_state->simulation->writeStl(pattern);
            std::ifstream in(pattern, std::ios::binary);
            exchange::StlMeshPtr mesh;
            // Binary is tried first. Its failure can leave the stream in an error state in which
            // seekg does nothing, so the flags are cleared before rewinding for the ASCII attempt.
            if (exchange::readBinarySTL(in, mesh) ||
                (in.clear(), in.seekg(0), exchange::readAsciiSTL(in, mesh)))
                m_state->remainingStockMesh = mesh;
        }
    }
    postVerifyCommand(Stop);
}

void Worker::stop()
{
    if (m_state->project)
        enableApplicationCommands();
    restoreViewRendering();
    m_state->reset();
    clearVerifyFrames();
    clearVerifyCommands();
    // Last: a start command may set the next run up as soon as it sees the
    // run inactive; nothing here may touch that run's state or queue.
    verificationActive = false;
}

// Returns false for Stop alone, which ends the loop in run; an unknown code is ignored.
bool Worker::handle(int code, boost::shared_ptr<void> const& payload)
{
    switch (code) {
    case Stop:
        stop();
        return false;
    case Pick:
        pick(payload);
        break;
    case ExportStock:
        exportStock(payload);
        break;
    case BeginRun:
        // NextOperation adds one, so the run begins with operation 0.
        m_state->currentOperation = -1;
        m_state->recordNumber = 0;
        postVerifyCommand(NextOperation);
        break;
    case BeginFastForwardRun:
        m_state->currentOperation = -1;
        postVerifyCommand(NextOperation);
        break;
    case NextOperation:
        nextOperation();
        break;
    case RenderFrame: {
        VerifyWorkerHooks const& parts = verifyWorkerHooks();
        // Without a render hook every frame counts as changed and leads to a redraw.
        bool const changed = !parts.renderFrame || parts.renderFrame(*m_state);
        // The same picture is not drawn again (the overlay follows the
        // cursor): a paused run costs nothing. The next command that may
        // change it asks for the frame (run).
        int const at = cursor;
        // If the hook reports the same picture and the cursor is still 12 as at the last redraw,
        // nothing is drawn and run posts a frame after the next change. If the cursor moved to 13,
        // the redraw happens.
        m_frameWanted = !changed && at == m_drawnCursor;
        if (!m_frameWanted) {
            m_drawnCursor = at;
            if (parts.redraw)
                parts.redraw();
        }
        cancelVerifyCommand(RenderFrame);
        break;
    }
    // Only the pending codes go; the operation and m_nextRecord stay, so a later Play goes on at
    // the same record.
    case Pause:
        cancelVerifyCommand(Play);
        cancelVerifyCommand(FastForward);
        break;
    case Rewind:
        cancelVerifyCommand(Play);
        cancelVerifyCommand(FastForward);
        rebuildScene();
        m_state->currentOperation = -1;
        m_state->recordNumber = 0;
        postVerifyCommand(NextOperation);
        clearStatusText();
        break;
    case StepBack:
        stepBack();
        break;
    case StepForward:
        stepForward();
        break;
    case Play:
        play();
        break;
    case FastForward:
        fastForward();
        break;
    case WriteRemainingStock:
        writeRemainingStock();
        break;
    default:
        break;
    }
    return true;
}

// Serves commands one at a time until Stop is handled or an exception leaves the loop.
void Worker::run()
{
    VerifyWorkerHooks const& parts = verifyWorkerHooks();
    m_visicut = parts.makeVisicut ? parts.makeVisicut() : nullptr;
    m_samplecut = parts.makeSamplecut ? parts.makeSamplecut() : nullptr;
    // Both are required whatever the mode, since the command handlers use them without a null
    // check.
    if (!m_visicut || !m_samplecut)
        throw FatalVerifyError("no cutters");
    // Read before the first command is taken, while the start command's request is still in the
    // queue.
    m_batch = isVerifyCommandPending(WriteRemainingStock);
    // Makes the first play tick wait a full delay from here, unless the run is a batch.
    m_lastTick = parts.clockMs();
    for (;;) {
        // Called before the render lock is taken, so the hook may post commands or use the lock.
        if (parts.idle && pendingVerifyCommands().empty())
            parts.idle();
        std::pair<int, boost::shared_ptr<void>> command = takeVerifyCommand();
        // The fragment editor picks and removes on the UI thread: the
        // simulation changes only under the render lock. A frame takes the
        // lock itself while it reads the simulation.
        std::unique_lock<std::mutex> guard(m_state->renderLock, std::defer_lock);
        if (command.first != RenderFrame)
            guard.lock();
        // Compared after the command to tell a play tick that applied a record from one that only
        // waited.
        int const applied = m_state->recordNumber;
        bool const goOn = handle(command.first, command.second);
        doneWithVerifyCommand();
        if (!goOn)
            return;
        // A play tick that waited out its delay changed nothing.
        if (m_frameWanted && command.first != RenderFrame &&
            (command.first != Play || m_state->recordNumber != applied)) {
            m_frameWanted = false;
            postVerifyCommand(RenderFrame);
        }
    }
}

}  // namespace

VerifyWorkerHooks& verifyWorkerHooks()
{
    // Built on first use. The reference stays valid for the whole program, since a reset assigns
    // new contents to the same object.
    static VerifyWorkerHooks hooks = defaultHooks();
    return hooks;
}

void resetVerifyWorkerHooks()
{
    // The worker reads this object without a lock, so it may be replaced only while no worker
    // runs.
    verifyWorkerHooks() = defaultHooks();
}

void readVerifyTolerances(double* toolTolerance, double* cutTolerance)
{
    util::Parameterized options;
    if (boost::shared_ptr<ProfileSettings> settings = getProfileSettings())
        settings->readParams(util::optionKeys::Options, options);
    int units = 0;
    // Units stay 0 when there are no settings, which gives 0.005; a nonzero value gives 0.1. Both
    // outputs get this default first, and the stored options are then read over it.
    options.getParam<int>(util::optionKeys::Units, &units);
    double const fallback = units != 0 ? 0.1 : 0.005;
    *toolTolerance = fallback;
    *cutTolerance = fallback;
    using util::optionKeys::unitsParameterName;
    options.getParam<double>(unitsParameterName(util::optionKeys::VerificationToolTolerance, units), toolTolerance);
    options.getParam<double>(unitsParameterName(util::optionKeys::VerificationCutTolerance, units), cutTolerance);
}

int runVerifyWorker()
{
    // The recovery point of the run: whatever a command cannot go on from
    // ends the run here, on this thread.
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    // The worker is a temporary inside the try block, so its cutters are gone and the render lock
    // is released before the handler runs.
    try {
        Worker(state).run();
    } catch (std::exception const&) {
        fatalErrorHandled = true;
        endVerificationAfterFatalError();
    }
    return 0;
}

boost::shared_ptr<std::thread> startVerifyWorker()
{
    // Whoever lets go of the thread object last (a new run replacing it,
    // the state going away) waits for a worker that is still ending; the
    // worker itself, holding the last reference, lets its thread go.
    return boost::shared_ptr<std::thread>(new std::thread([] { runVerifyWorker(); }), [](std::thread* t) {
        // Destroying a thread object that is still joinable ends the process, so it is joined or
        // detached first. A thread cannot join itself, hence the detach on the worker's own
        // thread.
        if (t->joinable()) {
            if (t->get_id() == std::this_thread::get_id())
                t->detach();
            else
                t->join();
        }
        delete t;
    });
}

void stopVerifyRun()
{
    boost::shared_ptr<MWVerifyState> state = peekMWVerifyState();
    if (!state || !state->workerThread || !state->workerThread->joinable())
        return;
    // Joining from the worker itself would wait for its own end.
    if (state->workerThread->get_id() == std::this_thread::get_id())
        return;
    postVerifyCommand(Stop);
    // Blocks until the current command and then Stop are done. The caller must not hold the render
    // lock, which the worker needs to handle Stop.
    state->workerThread->join();
}

}  // namespace krverify
