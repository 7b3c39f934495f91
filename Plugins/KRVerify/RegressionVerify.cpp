/*
 * Copies and regenerates the project's geometry groups, verifies in fast forward on the worker
 * thread, and turns the outcome into a return code and, after a stop, a dump file. The calling
 * thread sets the module-wide flags, runs the set-up, queues the commands, starts the worker and
 * then polls until it reports the end or goes inactive. The results live in module-wide values,
 * not in the state, so they can still be read once the state has been dropped.
 */
#include "Plugins/KRVerify/RegressionVerify.h"

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyDiagnostics.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifySetup.h"
#include "Plugins/KRVerify/VerifyWorker.h"

#include "Client/MessageSink.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <boost/archive/xml_oarchive.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

namespace krverify {

namespace {

// Copies every geometry group of the project and regenerates the copies'
// operations, in one transaction.
void copyAndRegenerate(boost::shared_ptr<component::Project> const& project)
{
    // Both lookups come before the transaction opens, so these early returns leave none open.
    boost::shared_ptr<component::ProjectComponent> projectComponent = component::getProjectComponent(project);
    if (!projectComponent)
        return;
    auto root = boost::dynamic_pointer_cast<component::GeomGroupComponent>(
        project->getComponent(projectComponent->getRootGeomGroupId()));
    if (!root)
        return;
    project->beginTransaction("Run regression tests");
    // The list of groups is taken before the first copy is made, so the loop does not go on to
    // copy its own copies.
    std::vector<component::ComponentId> const groups = root->getGeomIds(6);
    for (component::ComponentId id : groups) {
        auto group = boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(id));
        if (!group)
            continue;
        boost::shared_ptr<component::Component> copied;
        group->deepCopy(project, copied);
        auto copy = boost::dynamic_pointer_cast<component::GeomGroupComponent>(copied);
        if (!copy)
            continue;
        std::string name;
        group->getParams().getParam("Name", &name);
        copy->getParamsForWrite().setParam("Name", name + " - REGRESSION");
        std::vector<component::ComponentId> sourceOps, copyOps;
        component::getDescendantOperationIds(group, false, &sourceOps);
        component::getDescendantOperationIds(copy, false, &copyOps);
        // Only the copies' operations are regenerated; the sources' list just bounds the loop,
        // which ends at the shorter of the two.
        for (std::size_t j = 0; j < copyOps.size() && j < sourceOps.size(); ++j)
            if (auto op = boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(copyOps[j])))
                op->regenerate();
    }
    project->endTransaction(true);
}

}  // namespace

// A collision takes precedence over gouges: with both present only the collision's place is
// written. Position (1, 2, 3) gives "Stop on Collision at (1,2,3)". Without a collision each gouge
// point is listed, and an empty list leaves the bare "Stop on Gouge".
void writeRegressionDump(std::ostream& out, bool collision, double const position[3],
                         std::vector<std::array<double, 3>> const& gouges, int operationId, int recordNumber,
                         exchange::ToolpathRecord const& record)
{
    if (collision) {
        out << "Stop on Collision at (" << position[0] << "," << position[1] << "," << position[2] << ")\n";
    } else if (!gouges.empty()) {
        out << "Stop on Gouge at ";
        for (std::array<double, 3> const& p : gouges)
            out << "(" << p[0] << "," << p[1] << "," << p[2] << ")";
        out << "\n";
    } else {
        out << "Stop on Gouge\n";
    }
    out << "Operation Id: " << operationId << " Record Number: " << recordNumber << "\n";
    // The archive writes its closing tags in its destructor, so it has to go out of scope, as it
    // does on return, before the caller closes the stream.
    boost::archive::xml_oarchive archive(out);
    archive << boost::serialization::make_nvp("record", record);
}

int runRegressionVerify(boost::shared_ptr<component::Project> const& project, std::string const& folder,
                        int variant)
{
    if (!project)
        return 1;
    getMWVerifyState()->operationIds.clear();
    copyAndRegenerate(project);

    // These are set ahead of the set-up because the scene build reads regressionGougeCheck, and
    // ahead of the worker so that results of an earlier run are not taken for this one's.
    regressionMode = true;
    collisionDetected = false;
    gougeDetected = false;
    regressionRecordNumber = 0;
    regressionOperationId = 0;
    regressionFinished = false;
    regressionGougeCheck = variant != 0;

    double toolTolerance = 0, cutTolerance = 0;
    readVerifyTolerances(&toolTolerance, &cutTolerance);
    // A run without stock has checked nothing: that is no pass ("Stock not
    // defined" was shown).
    if (setUpVerification(project, kModeFastForward, toolTolerance, cutTolerance) != 0)
        return 1;
    // Peeks instead of calling getMWVerifyState(), which would make a fresh state where a fatal
    // error had just dropped the old one.
    boost::shared_ptr<MWVerifyState> state = peekMWVerifyState();
    if (!state || !state->simulation)
        return 1;  // the set-up ended through a fatal error
    // The check is meant to catch collisions whatever the user's own
    // options say.
    state->stopOnCollision = 1;
    state->checkCollisionsAtHighSpeed = 1;
    // Must be true before the wait loop tests it, or the loop would end at once. Setting it after
    // the worker's start could also overwrite the false of a run that had already failed.
    verificationActive = true;
    // Both commands are queued before the worker exists. The smallest code is served first, so
    // BeginFastForwardRun (4) comes before FastForward (12).
    postVerifyCommand(BeginFastForwardRun);
    postVerifyCommand(FastForward);
    state->workerThread = startVerifyWorker();

    // The worker ends a fatal error by itself (verification inactive): the
    // wait must not outlast it.
    while (!regressionFinished && verificationActive)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The loop can also end because the run went inactive; without regressionFinished that counts
    // as a failure.
    bool const failed = !regressionFinished;

    // Stop has code 0 and so overtakes whatever is still queued. The join below waits for the
    // worker, and the thread id test keeps a thread from joining itself.
    postVerifyCommand(Stop);
    if (boost::shared_ptr<MWVerifyState> running = peekMWVerifyState())
        if (running->workerThread && running->workerThread->joinable() &&
            running->workerThread->get_id() != std::this_thread::get_id())
            running->workerThread->join();
    // After a fatal error no worker took the Stop.
    clearVerifyCommands();
    // This local reference would keep the state alive past the drop, so it is released first.
    state.reset();
    dropMWVerifyState();

    bool const stopped = collisionDetected || gougeDetected;
    if (stopped) {
        std::string const path = (std::filesystem::path(folder) / "dump.txt").string();
        std::ofstream out(path, std::ios::trunc);
        writeRegressionDump(out, collisionDetected, collisionPosition, gougePointsSoFar(), regressionOperationId,
                            regressionRecordNumber, regressionRecord);
        // Closing flushes the stream, so a write that fails only then still shows in the test
        // below.
        out.close();
        if (!out)
            showVerifyMessage(applicationCaption, "The regression dump \"" + path + "\" could not be written");
    }
    // A dump that could not be written does not alter the result, which is already 1 after a stop.
    return stopped || failed ? 1 : 0;
}

}  // namespace krverify
