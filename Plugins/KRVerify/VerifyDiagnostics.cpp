/*
 * Starts the simulation kernel and turns its collision and gouge reports into a paused run with a
 * message in the status bar. Both callbacks record what happened, raise the stop flag in the
 * shared state, post Pause and then show the event. Collisions count only when the state asks to
 * stop on them, while a gouge is recorded in any case. The start hook and the gouge points each
 * have a lock of their own.
 */
#include "Plugins/KRVerify/VerifyDiagnostics.h"

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyToolbars.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace krverify {

namespace {

std::mutex& hookLock()
{
    static std::mutex m;
    return m;
}

std::function<int()>& startHook()
{
    static std::function<int()> h;
    return h;
}

// Collisions and gouges are reported from inside the worker's cuts; the
// point list may be read by the regression run meanwhile.
std::mutex& gougeLock()
{
    static std::mutex m;
    return m;
}

void showEvent(std::string const& text)
{
    postPlayStopImage(true, true);
    showStatusText(text, 0, kStatusEventColour);
}

}  // namespace

int bodyKind(simkit::Body body)
{
    switch (body) {
    case simkit::Body::Stock:
        return kBodyStock;
    case simkit::Body::Fixture:
        return kBodyFixture;
    case simkit::Body::Target:
        return kBodyTarget;
    case simkit::Body::Tool:
        return kBodyTool;
    case simkit::Body::Shank:
    case simkit::Body::Holder:
        return kBodyHolder;
    }
    // Reached only by a value outside the listed bodies; collisionMessageId has no pair for it
    // unless 0 is one of its kinds.
    return 0;
}

void setKernelStartHook(std::function<int()> hook)
{
    std::lock_guard<std::mutex> guard(hookLock());
    startHook() = std::move(hook);
}

int startSimulationKernel()
{
    std::function<int()> hook;
    {
        std::lock_guard<std::mutex> guard(hookLock());
        // The hook is copied out and called after the lock is released, so a hook that itself sets
        // a new one does not block on the same mutex.
        hook = startHook();
    }
    int result = 0;
    if (hook) {
        result = hook();
    } else {
        char const* fail = std::getenv("CORVANE_SIMKIT_START_FAILURE");
        // Used only when no hook is set: a variable that is present but empty does not make the
        // start fail.
        if (fail && *fail)
            result = kKernelStartFailed;
    }
    if (result != 0)
        showVerifyMessage("LiInitialise error", "Error starting up module SimKit.");
    return result;
}

int collisionMessageId(int a, int b)
{
    // Sorting the pair lets each combination be tested once, whichever body moved. It needs the
    // stock, fixture and target kinds to be numbered below tool and holder; a pair sorted the
    // other way would get the general text.
    if (a > b)
        std::swap(a, b);
    bool highSpeed = false;
    if (boost::shared_ptr<MWVerifyState> state = peekMWVerifyState())
        highSpeed = state->checkCollisionsAtHighSpeed != 0 && state->currentFeedRate > state->feedRate;
    if (a == kBodyStock && b == kBodyTool)
        return highSpeed ? kStringStockToolHighSpeed : kStringStockTool;
    if (a == kBodyStock && b == kBodyHolder)
        return highSpeed ? kStringStockHolderHighSpeed : kStringStockHolder;
    if (a == kBodyFixture && b == kBodyTool)
        return kStringFixtureTool;
    if (a == kBodyFixture && b == kBodyHolder)
        return kStringFixtureHolder;
    if (a == kBodyTarget && b == kBodyTool)
        return kStringTargetTool;
    if (a == kBodyTarget && b == kBodyHolder)
        return kStringTargetHolder;
    return kStringCollision;
}

void onKernelCollision(simkit::Collision const& collision)
{
    boost::shared_ptr<MWVerifyState> state = peekMWVerifyState();
    if (!state || state->stopOnCollision == 0)
        return;
    collisionDetected = true;
    state->stopRequested = true;
    int const message = collisionMessageId(bodyKind(collision.fixed), bodyKind(collision.moving));
    // The contact point is stored before Pause is posted, so it is in place when the worker takes
    // the command.
    collisionPosition[0] = collision.contact.x;
    collisionPosition[1] = collision.contact.y;
    collisionPosition[2] = collision.contact.z;
    postVerifyCommand(Pause);
    showEvent(verifyString(message) + std::to_string(state->recordNumber.load()));
}

std::vector<std::array<double, 3>> gougePointsSoFar()
{
    std::lock_guard<std::mutex> guard(gougeLock());
    // The copy is made while the lock is held, so the caller can walk the list while more gouges
    // come in.
    return gougePoints;
}

void onKernelGouge(simkit::Gouge const& gouge)
{
    gougeDetected = true;
    {
        std::lock_guard<std::mutex> guard(gougeLock());
        gougePoints.push_back({gouge.place.x, gouge.place.y, gouge.place.z});
    }
    // The point is kept even when there is no state; only the stop flag needs one.
    if (boost::shared_ptr<MWVerifyState> state = peekMWVerifyState())
        state->stopRequested = true;
    postVerifyCommand(Pause);
    showEvent(verifyString(kStringGouge));
}

}  // namespace krverify
