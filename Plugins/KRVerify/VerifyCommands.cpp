/*
 * Turns toolbar presses into entries on the worker's command queue, and decides from the active
 * flag and the mode of the run which presses count. The first Play, Fast Forward or Step Forward
 * goes through startRun, which sets up the shared MWVerifyState, queues the opening commands and
 * only then starts the worker. Later presses toggle the motion or post a command directly, and a
 * motion press that does not fit the run's mode is dropped with result 0. The update functions
 * work from the same shared flag and state, so they need no answer from the worker.
 */
#include "Plugins/KRVerify/VerifyCommands.h"

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/VerifyEditors.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifySetup.h"
#include "Plugins/KRVerify/VerifyToolbars.h"
#include "Plugins/KRVerify/VerifyWorker.h"

#include "Client/Editor.h"
#include "Component/ComponentFilter.h"
#include "Component/OperationComponent.h"

#include <boost/make_shared.hpp>

#include <set>
#include <string>

namespace krverify {

namespace {

// The render periods of a run that plays and of one that fast-forwards.
const int kPlayRenderPeriod = 20;
const int kFastForwardRenderPeriod = 50;

boost::shared_ptr<component::Project> projectOf(plugin::ProjectPtr* project)
{
    // A null handle becomes an empty project pointer, so the set-up gets to decide what a start
    // without a project means.
    return project ? *project : boost::shared_ptr<component::Project>();
}

void pushEditor(boost::shared_ptr<editor::Editor> e)
{
    // Without an editor manager the new editor is simply dropped and the command goes on.
    if (boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance())
        manager->pushEditor(std::move(e));
}

// A run of the chosen operations: `motion` is Play, FastForward or
// StepForward.
int startRun(plugin::ProjectPtr* project, int motion)
{
    double toolTolerance = 0, cutTolerance = 0;
    readVerifyTolerances(&toolTolerance, &cutTolerance);
    // A run begun by Step Forward is a play run too, so Play, Step Back and Rewind all work on it
    // afterwards.
    int const mode = motion == FastForward ? kModeFastForward : kModePlay;
    int const result = setUpVerification(projectOf(project), mode, toolTolerance, cutTolerance);
    // A failed set-up leaves before the toolbar images, the queue or the active flag are touched,
    // so the next press starts afresh.
    if (result != 0)
        return result;
    if (motion == Play) {
        // The two flags are the idle states of the Play and the Fast Forward image: the first goes
        // false while Play runs, the second while Fast Forward runs, and both are true when paused
        // or stopped.
        postPlayStopImage(false, true);
        setViewRenderPeriod(kPlayRenderPeriod);
    } else if (motion == FastForward) {
        setViewRenderPeriod(kFastForwardRenderPeriod);
    }
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    // With no operations to run there is no worker and verificationActive stays false, yet the
    // result is 0 because nothing failed.
    if (state->operationIds.empty())
        return 0;
    if (motion == FastForward)
        postPlayStopImage(true, false);
    // A Stop of the run before that nobody took any more must not end
    // this one.
    clearVerifyCommands();
    // Both commands are queued before the worker starts, begin first, so the worker finds the
    // run's opening and its motion waiting in that order. Clearing the queue any later would throw
    // them away.
    postVerifyCommand(motion == FastForward ? BeginFastForwardRun : BeginRun);
    postVerifyCommand(motion);
    state->workerThread = verifyWorkerHooks().startWorker ? verifyWorkerHooks().startWorker() : nullptr;
    pushEditor(boost::make_shared<MWSelectionEditor>());
    clearStatusTextNow();
    // From here on the commands treat a press as belonging to this run instead of starting another
    // one.
    verificationActive = true;
    disableApplicationCommands({verifyToolBarId(), displayModeToolBarId()}, {});
    return 0;
}

// Play and Fast Forward during their own run: pause when the motion is
// pending, else go on.
void toggleMotion(int motion)
{
    // A motion command that is still active means the run is moving, so the same button now pauses
    // it; otherwise the motion is posted again and the run goes on from where it stood.
    if (isVerifyCommandActive(motion)) {
        postPlayStopImage(true, true);
        postVerifyCommand(Pause);
        return;
    }
    if (motion == FastForward)
        postPlayStopImage(true, false);
    else
        postPlayStopImage(false, true);
    clearStatusText();
    postVerifyCommand(motion);
}

// The cursor counts into the current operation's records: with 10 records a cursor of 9 still has
// one left and a cursor of 10 has none. No record list counts as none left.
bool hasRecordsLeft()
{
    boost::shared_ptr<exchange::ToolpathRecords const> records = getCurrentRecords();
    return records && cursor < static_cast<int>(records->Records.size());
}

}  // namespace

void toggleVerifyMotion()
{
    toggleMotion(getMWVerifyState()->mode == kModeFastForward ? FastForward : Play);
}

int verifyPlay(plugin::ProjectPtr* project)
{
    if (!verificationActive)
        return startRun(project, Play);
    // During a fast forward the press is ignored, since the mode is fixed when the run starts.
    if (getMWVerifyState()->mode != kModeFastForward)
        toggleMotion(Play);
    return 0;
}

int verifyFastForward(plugin::ProjectPtr* project)
{
    if (!verificationActive)
        return startRun(project, FastForward);
    if (getMWVerifyState()->mode == kModeFastForward)
        toggleMotion(FastForward);
    return 0;
}

int verifyStepForward(plugin::ProjectPtr* project)
{
    if (!verificationActive)
        return startRun(project, StepForward);
    // Stepping leaves both images idle, because a single step is not a running motion. In a
    // fast-forward run the press does nothing.
    if (getMWVerifyState()->mode == kModePlay) {
        postPlayStopImage(true, true);
        postVerifyCommand(StepForward);
    }
    return 0;
}

int verifyStepBack(plugin::ProjectPtr*)
{
    // Unlike Step Forward this never starts a run: without one there is nothing to go back to.
    if (verificationActive && getMWVerifyState()->mode == kModePlay) {
        postPlayStopImage(true, true);
        postVerifyCommand(StepBack);
    }
    return 0;
}

int verifyRewind(plugin::ProjectPtr*)
{
    if (!verificationActive)
        return 0;
    int const mode = getMWVerifyState()->mode;
    if (mode == kModePlay || mode == kModeFastForward) {
        postVerifyCommand(Rewind);
        postPlayStopImage(true, true);
    }
    return 0;
}

int verifyStop(plugin::ProjectPtr*)
{
    if (!verificationActive)
        return 0;
    getMWVerifyState();
    postVerifyCommand(Stop);
    postPlayStopImage(true, true);
    clearStatusText();
    // The Stop is only queued, while the verification editors are taken down at once on this
    // thread, without waiting for the worker.
    popVerifyEditors();
    return 0;
}

int verifyExport(plugin::ProjectPtr*)
{
    if (!verificationActive)
        return 0;
    getMWVerifyState();
    // The dialog is the UI thread's; the worker gets the path.
    std::string const path = chooseStockExportPath();
    // An empty path means that no file was chosen, and then nothing is posted.
    if (!path.empty())
        postVerifyCommand(ExportStock, boost::make_shared<std::string>(path));
    return 0;
}

int verifyCompare(plugin::ProjectPtr*)
{
    if (!verificationActive)
        return 0;
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    state->compare = state->compare == 0 ? 1 : 0;
    // A paused run draws only on request.
    postVerifyCommand(RenderFrame);
    return 0;
}

int verifyDeletePiece(plugin::ProjectPtr*)
{
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    if (manager && boost::dynamic_pointer_cast<editor::SelectFragmentEditor>(manager->getActiveEditor())) {
        manager->popEditor();
        return 0;
    }
    postPlayStopImage(true, true);
    // Pause is posted only while a motion is active, so a run that already stands still gets no
    // needless command.
    if (isVerifyCommandActive(Play) || isVerifyCommandActive(FastForward))
        postVerifyCommand(Pause);
    pushEditor(boost::make_shared<editor::SelectFragmentEditor>());
    return 0;
}

int updateVerifyPlay(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    // Without a run the button stays enabled, because a press then starts one. The test on
    // verificationActive comes first, so the state and the cursor are looked at only during a run.
    ui->enable(!verificationActive || (getMWVerifyState()->mode != kModeFastForward && hasRecordsLeft()));
    return 0;
}

int updateVerifyFastForward(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    ui->enable(!verificationActive || (getMWVerifyState()->mode == kModeFastForward && hasRecordsLeft()));
    return 0;
}

int updateVerifyStepBack(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    // The cursor must be above 1, so the button is off before the first record and just after it.
    ui->enable(verificationActive && getMWVerifyState()->mode != kModeFastForward && cursor > 1);
    return 0;
}

int updateVerifyRewind(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    ui->enable(verificationActive && cursor > 1);
    return 0;
}

int updateVerifyStop(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    ui->enable(verificationActive);
    return 0;
}

int updateVerifyCompare(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    bool const active = verificationActive;
    bool solids = false, comparing = false;
    if (active) {
        boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
        // Comparing needs something to compare with: one face in either the target or the fixture
        // solid is enough.
        solids = !state->targetSolid.faces.empty() || !state->fixtureSolid.faces.empty();
        comparing = state->compare == 1;
    }
    ui->enable(active && solids);
    ui->setCheck(active && comparing ? 1 : 0);
    return 0;
}

int updateVerifyDeletePiece(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    ui->enable(verificationActive && getMWVerifyState()->mode != kModeFastForward);
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    bool const on = manager && boost::dynamic_pointer_cast<editor::SelectFragmentEditor>(manager->getActiveEditor());
    ui->setCheck(on ? 1 : 0);
    return 0;
}

int updateVerifySpeed(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    ui->enable(true);
    return 0;
}

int updateVerifyDisplayMode(plugin::ProjectPtr*, plugin::CommandUI* ui)
{
    ui->enable(!verificationActive || getMWVerifyState()->mode != kModeFastForward);
    return 0;
}

bool verifyPlayFilter(plugin::ComponentList const* selected)
{
    // An empty selection has to be refused here, since the loop below would find no mismatch and
    // accept it.
    if (!selected || selected->empty())
        return false;
    component::ComponentTypeFilter<component::OperationComponent> operations;
    for (boost::shared_ptr<component::Component> const& c : *selected)
        if (!operations.matches(c))
            return false;
    return true;
}

}  // namespace krverify
