/*
 * Prepares a 2-D roughing job from an operation's parameters and boundary chains, runs it through
 * the engine and stores the toolpath or reports why there is none. regenerate() is the centre: it
 * gathers holes, parameters and boundaries, submits the job, waits in the progress dialog and then
 * fetches the results. An operation may take its boundaries from a previous one, so accept() marks
 * it for regeneration when that one is deleted or out of date. The functions in namespace
 * operations supply defaults, pre-drilled holes and the messages shown to the user.
 */
#include "Plugins/Operations/Corvane2xOperation.h"

#include "Common/Util/OperationChecks.h"
#include "Common/Util/XmlArchiveInput.h"
#include "Component/AxesComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Exchange/CorvaneEngines.h"
#include "Exchange/EngineResultMessages.h"
#include "Plugins/Operations/BoundaryCurves.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/OperationServices.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

using component::ComponentId;

// An id of -1 stands for no previous operation throughout, and setting 0 uses the operation's own
// chains.
Corvane2xOperation::Corvane2xOperation() : previousOperationId(-1), stockSetting(0) {}

Corvane2xOperation::~Corvane2xOperation() = default;

// preTouch() comes before the member changes, here as in setPreviousOperationId() and accept();
// keep that order in new setters.
void Corvane2xOperation::setStockSetting(int setting)
{
    preTouch();
    stockSetting = setting;
}

void Corvane2xOperation::setPreviousOperationId(ComponentId id)
{
    preTouch();
    previousOperationId = id;
}

// Reporting the previous operation as a parent declares the dependency that accept() acts on.
void Corvane2xOperation::getParents(std::set<ComponentId>* parents) const
{
    CorvaneOperation::getParents(parents);
    if (previousOperationId != -1)
        parents->insert(previousOperationId);
}

// Type 4 is the one under which getBoundaryChains() looks up the chain ids with getGeomIds(4).
void Corvane2xOperation::getGoverningGeomTypes(std::vector<int>* types)
{
    CorvaneOperation::getGoverningGeomTypes(types);
    types->push_back(4);
}

// The limit is applied after the base class has synchronized, so it works on the resulting values.
// With a tool diameter of 0.5, a stock of -0.2 is raised to -0.125.
void Corvane2xOperation::synchronizeParameters(util::Parameterized const& previous, double factor)
{
    CorvaneOperation::synchronizeParameters(previous, factor);
    util::Parameterized& p = getParamsForWrite();
    double const D = p.getParam<double>("Tool Diameter");
    if (p.getParam<double>("XY Stock to Leave") < -0.25 * D)
        p.setParam("XY Stock to Leave", -0.25 * D);
}

// Returns 2 at once if the base class does. Otherwise the result is 1 when the link to the
// previous operation made this one stale, and the base result when it did not. On deletion the
// link is cleared, so the operation no longer points at an id that is gone.
int Corvane2xOperation::accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds,
                               int k)
{
    int const v = CorvaneOperation::accept(modifiedIds, deletedIds, k);
    if (v == 2)
        return 2;
    bool changed = false;
    if (deletedIds.count(previousOperationId)) {
        preTouch();
        previousOperationId = -1;
        changed = true;
    }
    // A change to the previous operation matters only if that operation itself needs regeneration.
    // If this operation is among the modified ones too and is already up to date, it is left
    // alone.
    if (previousOperationId != -1 && modifiedIds.count(previousOperationId) &&
        (!modifiedIds.count(getId()) || needsRegen())) {
        boost::shared_ptr<component::Project> project = getProject();
        boost::shared_ptr<component::OperationComponent> previous =
            project ? boost::dynamic_pointer_cast<component::OperationComponent>(
                          project->getComponent(previousOperationId))
                    : boost::shared_ptr<component::OperationComponent>();
        if (previous && previous->needsRegen())
            changed = true;
    }
    if (!changed)
        return v;
    preTouch();
    setNeedsRegen(true);
    clearGNodes();
    return 1;
}

void Corvane2xOperation::edit()
{
    editInPropertySheet(operations::texts::editCorvane2x, &operations::setDefault2xParameters);
}

void Corvane2xOperation::getBoundaryChains(exchange::Corvane2dBoundaries* out) const
{
    // Follow the rest chain to the first operation with chains of its own;
    // each link uses its own axes and tolerance. A chain that loops gives
    // nothing.
    std::set<ComponentId> visited;
    // op is a raw pointer and starts at this, so keep holds the shared ownership of each later
    // operation while the loop reads from it.
    boost::shared_ptr<Corvane2xOperation const> keep;
    Corvane2xOperation const* op = this;
    while (op) {
        boost::shared_ptr<component::Project> project = op->getProject();
        // insert() reports false for an id seen before, so operations A and B that refer to each
        // other end the walk on the second visit to A, with out untouched.
        if (!project || !visited.insert(op->getId()).second)
            return;
        // 0.002 is the starting value in case the parameter is not set. Half the cut tolerance
        // goes to tessellation, so a setting of 0.01 gives 0.005.
        double tolerance = 0.002;
        op->getParams().getParam("Cut Tolerance", &tolerance);
        tolerance *= 0.5;
        geom::Transform M;
        if (op->getAxesId() != -1) {
            if (boost::shared_ptr<component::AxesComponent> axes =
                    boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(op->getAxesId())))
                M = axes->getTransform();
        }
        if (op->stockSetting == 0 && !op->getGeomIds(4).empty()) {
            operations::buildBoundaryCurvesFromChains(project, op->getGeomIds(4), M, tolerance, out);
            return;
        }
        // Setting 0 without chains ends here with nothing appended, as does setting 1 without a
        // previous operation.
        if (op->stockSetting != 1 || op->previousOperationId == -1)
            return;
        // A previous operation of another kind makes the cast null, and the loop ends without
        // boundaries.
        keep = boost::dynamic_pointer_cast<Corvane2xOperation const>(project->getComponent(op->previousOperationId));
        op = keep.get();
    }
}

// Returns the engine's result: a positive value means a toolpath was stored, while zero or a
// negative value has been reported to the user.
int Corvane2xOperation::regenerate()
{
    boost::shared_ptr<component::Project> project = getProject();
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();

    exchange::Corvane2dInput input;
    operations::preDrilledHolesForJob(*this, &input.preDrilledHoles);
    input.parameters = getParams();
    getBoundaryChains(&input.boundaries);

    util::Parameterized& params = input.parameters;
    // The depth is derived anew for each job, so a stored "Total Depth" has no effect: top 0 and
    // bottom -1 give 1.
    params.setParam("Total Depth", params.getParam<double>("Top Material Z") - params.getParam<double>("Bottom Material Z"));
    params.removeParam("Minimum Pocket Radius");
    operations::setConcurrentThreads(params);
    // The job needs to know which tool and stock the previous operation worked with. Unlike
    // getBoundaryChains(), this accepts an OperationComponent of another kind; a value that is not
    // found goes in as 0.
    if (stockSetting == 1 && previousOperationId != -1 && project) {
        if (boost::shared_ptr<component::OperationComponent> previous =
                boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(previousOperationId))) {
            auto copyValue = [&](char const* from, char const* to) {
                double value = 0.0;
                previous->getParams().getParam(from, &value);
                params.setParam(to, value);
            };
            copyValue("Tool Diameter", "Previous Tool Diameter");
            copyValue("XY Stock to Leave", "Previous XY Stock to Leave");
            copyValue("Smoothing Radius", "Previous Smoothing Radius");
        }
    }

    boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
    boost::shared_ptr<exchange::CorvaneDrillHoles> holes = boost::make_shared<exchange::CorvaneDrillHoles>();
    boost::shared_ptr<exchange::CorvaneHelixes> helixes = boost::make_shared<exchange::CorvaneHelixes>();

    // The job id has to be in progress before the dialog opens, and the results are asked for
    // after the dialog returns, under the id read back from progress.
    progress->setJobId(exchange::submitCorvane2dJob(input));
    CorvaneResources::displayProgressDialog(progress);
    int const jobId = progress->getJobId();
    int const r = exchange::getToolpathRecords(jobId, *records, false);
    exchange::getPreDrilledHoles(jobId, *holes, *helixes, false);

    if (r > 0) {
        storeRegenerationResult(records, holes, operations::texts::regenerateCorvane2x);
        operations::reportHelixesWithoutPreDrilledPoints(helixes);
    } else {
        operations::reportFailedRegeneration(*this, r, exchange::jobFailureMessage(jobId));
    }
    return r;
}

namespace operations {

// Several values steer code here: with "Detect Optimal Pre-Drill Points" at 1,
// preDrilledHolesForJob() supplies no holes, and a "Tool Diameter" of 0.5 puts the lower limit of
// "XY Stock to Leave" at -0.125.
void setSharedRoughingDefaults(util::Parameterized& p)
{
    p.setParam("Tool Number", 1);
    p.setParam("Length Offset", 1);
    p.setParam("Work Offset", std::string("54"));
    p.setParam("Tool Num Flutes", 4);
    p.setParam("Coolant", 1);
    p.setParam("Tool Diameter", 0.5);
    p.setParam("Tool Corner Radius", 0.0);
    p.setParam("Tool Length of Cut", 1.25);
    p.setParam("Tool Overall Length", 1.5);
    p.setParam("Spindle Speed", 10000);
    p.setParam("Feedrate", 100.0);
    p.setParam("High Feedrate", 500.0);
    p.setParam("Ramp Feedrate", 50.0);
    p.setParam("Toolpath CCW", 1);
    p.setParam("Rapid Plane Z", 1.0);
    p.setParam("Top Material Z", 0.0);
    p.setParam("Plunge Clearance", 0.1);
    p.setParam("Reposition Clearance", 0.01);
    p.setParam("Cavity Milling Only", 0);
    p.setParam("Holder Clearance", 0.0);
    p.setParam("Shank Clearance", 0.0);
    p.setParam("Holder Dxf Path", std::string());
    p.setParam("Stepover", 0.15);
    p.setParam("Depth of Cut", 0.0);
    p.setParam("Ramp Angle", 3.0);
    p.setParam("XY Stock to Leave", 0.01);
    p.setParam("Z Stock to Leave", 0.01);
    p.setParam("Cut Tolerance", 0.01);
    p.setParam("Smoothing Radius", 0.225);
    p.setParam("Side-mill Stepover", 0.15);
    p.setParam("Slot Depth of Cut", 0.25);
    p.setParam("Slot Feedrate", 50.0);
    p.setParam("Plunge Type", 0);
    p.setParam("Drill Diameter", 0.0);
    p.setParam("Drill Angle", 140.0);
    p.setParam("Drill Point Range", 500.0);
    p.setParam("Detect Optimal Pre-Drill Points", 1);
    p.setParam("Ramp Spindle Speed", 10000);
    p.setParam("Dwell After Plunge", 0.0);
    p.setParam("Depth First", 1);
    p.setParam("Adjust Feed Rate for Helix Plunge Type", 1);
    p.setParam("Adjust Feed Rate for Ramp Plunge Type", 1);
    p.setParam("Use Freeway Linking", 1);
    p.setParam("XY Rapid Feed Rate", 1000.0);
    p.setParam("Z Rapid Feed Rate", 1000.0);
    p.setParam("Contour Ramping", 1);
    p.setParam("Minimum Feed Rate", 0.0);
    p.setParam("Zag Feed Rate Percent", 0.0);
    p.setParam("Racetrack Feed Rate", 0.0);
    // regenerate() removes this one from the parameters of a 2-D job.
    p.setParam("Minimum Pocket Radius", 0.225);
    p.setParam("Linearization Tolerance", 0.0);
    p.setParam("Maximum segment length", 0.0);
    p.setParam("Side Mill Slot Mill Ratio", 1.0);
    p.setParam("Repositioning Radius", 0.1);
    p.setParam("Repositioning Angle", 6.0);
    p.setParam("Repositioning Tessellation Angle", 8.0);
    p.setParam("Minimum Repositioning Radius", 0.001);
}

void setDefault2xParameters(util::Parameterized& p)
{
    setSharedRoughingDefaults(p);
    p.setParam("Bottom Material Z", 0.0);
    // Just an initial value; regenerate() overwrites it in the job with top minus bottom.
    p.setParam("Total Depth", 0.0);
    p.setParam("Chaining Tolerance", 0.001);
    p.setParam("Process Regions Separately", 1);
    p.setParam("Use Loop Ids", 1);
}

// The heading counts all helixes, but the list shows those with a reason. Three helixes of which
// one has a reason give a heading with 3 and one line below; if none has a reason, no message
// appears.
void reportHelixesWithoutPreDrilledPoints(boost::shared_ptr<exchange::CorvaneHelixes> const& helixes)
{
    if (isRegressionRunActive() || !helixes || helixes->Helixes.empty())
        return;
    std::string text = formatText(texts::helixesWithoutPreDrill, int(helixes->Helixes.size()));
    bool anyReason = false;
    for (exchange::CorvaneHelix const& helix : helixes->Helixes) {
        if (helix.reason == 0)
            continue;
        char coordinates[128];
        std::snprintf(coordinates, sizeof coordinates, "  - (%.4lf,%.4lf) - ", helix.x, helix.y);
        text += coordinates + exchange::engineResultMessage(helix.reason) + "\n";
        anyReason = true;
    }
    if (anyReason)
        showResourceMessage(MessageKind::Information, text);
}

// When detection is on, holes is left as it came. Otherwise the environment variable takes
// precedence over the holes stored in the operation, even if the user then chooses no file.
void preDrilledHolesForJob(CorvaneOperation const& op, exchange::CorvaneDrillHoles* holes)
{
    int detect = 0;
    op.getParams().getParam("Detect Optimal Pre-Drill Points", &detect);
    if (detect != 0)
        return;
    if (isEnvironmentVariableDefined("CORVANE_LOAD_PREDRILLED_HOLES")) {
        askAndLoadPreDrilledHoles(holes);
    } else if (boost::shared_ptr<exchange::CorvaneDrillHoles const> given = op.getPreDrilledHoles()) {
        *holes = *given;
        // Resets the depth in the job's list; the operation's holes are reached through a pointer
        // to const and keep theirs.
        for (exchange::CorvaneDrillHole& hole : holes->Holes)
            hole.usableDepth = 0.0;
    }
}

// Cancelling the file choice leaves holes as it was, whereas a failed read empties it.
void askAndLoadPreDrilledHoles(exchange::CorvaneDrillHoles* holes)
{
    std::string path;
    if (!askXmlFile(&path))
        return;
    try {
        loadPreDrilledHolesFromXML(path, holes);
    } catch (std::exception const& e) {
        // The job goes on without the file's holes; the user learns why.
        holes->Holes.clear();
        showResourceMessage(MessageKind::Error,
                            "Cannot read the pre-drilled holes file \"" + path + "\": " + e.what());
    }
}

// Expects the count first and then that many "drillHole" entries. Failures leave as exceptions,
// which askAndLoadPreDrilledHoles() turns into a message; a count of 0 is valid and empties the
// list.
void loadPreDrilledHolesFromXML(std::string const& path, exchange::CorvaneDrillHoles* holes)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("the file cannot be opened");
    util::XmlArchiveInput input(in);
    boost::archive::xml_iarchive& archive = input.archive();
    int count = 0;
    archive >> boost::serialization::make_nvp("number_of_holes", count);
    if (count < 0)
        throw std::runtime_error("negative number of holes");
    // Entries collect in a local list, so an exception halfway through leaves the caller's holes
    // unchanged.
    exchange::CorvaneDrillHoles loaded;
    for (int i = 0; i < count; ++i) {
        exchange::CorvaneDrillHole hole;
        archive >> boost::serialization::make_nvp("drillHole", hole);
        loaded.Holes.push_back(hole);
    }
    // Only a file read to its end replaces the holes.
    holes->Holes.swap(loaded.Holes);
}

// Tries the causes from specific to general and returns the first that fits: bad parameters,
// missing boundaries, the cavity setting, and last a general hint about the tool. An operation
// that is neither 2x nor 3x is judged as five-axis.
std::string noToolpathReason(component::OperationComponent const& operation)
{
    util::OperationKind kind = util::OperationKind::FiveAxis;
    if (dynamic_cast<Corvane2xOperation const*>(&operation))
        kind = util::OperationKind::TwoAxis;
    else if (dynamic_cast<Corvane3xOperation const*>(&operation))
        kind = util::OperationKind::ThreeAxis;
    std::string reason = util::emptyJobReason(operation.getParams(), kind);
    if (!reason.empty())
        return reason;
    if (auto const* two = dynamic_cast<Corvane2xOperation const*>(&operation)) {
        exchange::Corvane2dBoundaries boundaries;
        // Repeats the lookup of regenerate(), including the walk to previous operations, so an
        // empty result means the job had no boundaries either.
        two->getBoundaryChains(&boundaries);
        if (boundaries.partBoundaries.empty() && boundaries.materialBoundaries.empty())
            return two->getStockSetting() == 1 ? "The previous operation has no boundaries to follow."
                                               : "The operation has no boundaries.";
    }
    if (auto const* three = dynamic_cast<Corvane3xOperation const*>(&operation))
        if (three->getStockSetting() == 1)
            return "Cavity Only is chosen (Part/Stock Settings): the part may have no cavity the tool can reach.";
    double tool = 0;
    operation.getParams().getParam("Tool Diameter", &tool);
    char text[200];
    std::snprintf(text, sizeof text,
                  "Check that the tool (diameter %g) fits inside the boundaries and that material lies between "
                  "Top and Bottom of Material.",
                  tool);
    return text;
}

// Combines the table's text for the result with the job's own message. Without a message it gives
// the table text, or for instance "Engine result -5" if the table has none; with one it gives
// "table: message", or the message alone when the table has nothing to add.
std::string engineFailureText(int result, std::string const& why)
{
    // A refused job is no internal error: what the job said is the reason.
    int const internalError = -1007;
    std::string const& table = exchange::engineResultMessage(result);
    if (why.empty())
        return table.empty() ? "Engine result " + std::to_string(result) : table;
    return result == internalError || table.empty() ? why : table + ": " + why;
}

// Zero means the job ran without yielding a toolpath and brings a warning. Negative results are
// errors, and these may also decide whether a newly created operation stays.
void reportFailedRegeneration(component::OperationComponent& operation, int result, std::string const& why)
{
    if (result > 0)
        return;
    if (result == 0) {
        showResourceMessage(MessageKind::Warning,
                            std::string(texts::noToolpathGenerated) +
                                (why.empty() ? ".\n\n" + noToolpathReason(operation) : ": " + why));
        return;
    }
    std::string const reason = engineFailureText(result, why);
    boost::shared_ptr<component::Project> project = operation.getProject();
    // A regression run decides nothing for the user and leaves the run's own
    // transaction alone; the error is still reported.
    bool isNew = false;
    // The operation counts as new if the open transaction added it. An existing operation merely
    // gets the error message, and its transaction is not ended here.
    if (project && project->isTransactionOpen() && !isRegressionRunActive()) {
        std::vector<ComponentId> added, deleted, modified;
        project->getUndoAffectedComponentIds(&added, &deleted, &modified);
        isNew = std::find(added.begin(), added.end(), operation.getId()) != added.end();
    }
    if (!isNew) {
        showResourceMessage(MessageKind::Error, reason);
        return;
    }
    // isNew is true only with a project at hand, so project can be used without another check. Yes
    // closes the transaction and keeps the operation; no aborts it, which drops everything else
    // done in that transaction too.
    if (askResourceQuestion(formatText(texts::keepOperationQuestion, reason)))
        project->endTransaction(true);
    else
        project->abortTransaction();
}

}  // namespace operations
