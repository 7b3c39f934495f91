/*
 * Keeps an operation's parameters, template values, dependence on earlier operations and stored
 * results consistent with the project. editInPropertySheet prepares the parameters for the sheet;
 * synchronizeParameters makes them agree, with the override flags deciding which values are
 * derived anew and deriveSlotSettings working out the slot. For a rest operation,
 * acceptAsRestOperation asks previousOperationIds and checkPrevOperations whether the stock may
 * have changed, while takeRemainingStock hands the ids from restMaterialOperationIds to the
 * verification plug-in. A successful job's results go in through storeRegenerationResult.
 */
#include "Plugins/Operations/CorvaneOperation.h"

#include "Common/Util/Assert.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationFunctions.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/UnitSystem.h"
#include "Exchange/PluginRequests.h"
#include "Plugins/Operations/OperationServices.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

CorvaneOperation::CorvaneOperation()
    : sideMillOnly(0),
      overrideSideMillStepover(0),
      overrideSlotDepth(0),
      overrideSlotFeedrate(0),
      overrideRampSpindleSpeed(0)
{
}

CorvaneOperation::~CorvaneOperation() = default;

void CorvaneOperation::edit()
{
    // A verification running on the old toolpath must not outlive the edit;
    // without the verification plug-in the call answers -2, which is fine.
    boost::shared_ptr<component::Project> project = getProject();
    callPluginFunction1("KRVerify.dll", "verifyStop", &project);
}

void CorvaneOperation::editInPropertySheet(char const* transactionName, void (*setDefaults)(util::Parameterized&))
{
    boost::shared_ptr<component::Project> project = getProject();
    if (!project)
        return;
    project->beginTransaction(transactionName);
    // The qualified name skips virtual dispatch: a plain edit() would land in the derived kind's
    // edit, which calls this method again.
    CorvaneOperation::edit();
    util::Parameterized params;
    // Defaults go in first and the operation's own parameters are merged over them. In the other
    // order the defaults would replace the settings the user already made.
    setDefaults(params);
    params.mergeParams(getParams());
    getParamsForWrite() = params;
    if (!operations::openPropertySheet(shared_from_this(), false, false)) {
        operations::showResourceMessage(operations::MessageKind::Error, operations::texts::editorNotAvailable);
        project->abortTransaction();
    }
}

int CorvaneOperation::getStockSetting() const
{
    return 0;
}

void CorvaneOperation::setStockSetting(int)
{
}

namespace operations {

// Splits the depth A into equal passes and picks the feed so that D * depth * feed comes to k,
// half of the main cut's s * A * F. A value above 0 on entry fixes the other one, and a feed
// computed from k is held between F / 10 and F. With D 10, S 4, A 6 and F 1000, k is 12000.
void deriveSlotSettings(double D, double S, double A, double F, double* slotDepth, double* slotFeed)
{
    double& sd = *slotDepth;
    double& sf = *slotFeed;
    if (sd > 0 && sf > 0)
        return;
    if (D < 1e-8 || S < 1e-8 || A < 1e-8) {
        if (!(sd > 0))
            sd = A;
        if (!(sf > 0))
            sf = F;
        return;
    }
    double const s = std::min(S, D);
    double const k = 0.5 * s * A * F;
    if (sd > 0) {
        // The slot depth stays as given; only the feed uses the even pass depth d. In the example
        // a depth of 2.5 gives n = 3, d = 2 and sf = 12000 / 20 = 600. The small addend keeps an
        // exact divisor from costing an extra pass: a depth of 3 gives n = 2, not 3.
        int const n = int(A / (sd + 0.00001)) + 1;
        double const d = A / n;
        sf = std::max(std::min(F, k / (D * d)), F / 10);
    } else if (sf > 0) {
        // A feed above F counts as F here, though sf keeps the given value. In the example a feed
        // of 800 gives d0 = 12000 / 8000 = 1.5, so n = 4 and sd = 1.5.
        double const f = std::min(sf, F);
        double const d0 = std::min(A, k / (D * f));
        int const n = int(A / (d0 + 0.00001)) + 1;
        sd = std::max(A / n, A / 10);
    } else {
        // With nothing given, the pass count is the number of stepovers that fit into the tool
        // diameter, but at least 2. In the example m = 2, so sd = 3 and sf = 12000 / 30 = 400.
        int const m = int(D / (s + 0.00001));
        int const n = m > 2 ? m : 2;
        sd = A / n;
        sf = std::max(std::min(F, k / (D * sd)), F / 10);
    }
}

}  // namespace operations

namespace {

double roundToMicro(double v)
{
    return std::floor(v * 1000000.0 + 0.5) / 1000000.0;
}

}  // namespace

void CorvaneOperation::synchronizeParameters(util::Parameterized const& /*previous*/, double factor)
{
    util::Parameterized& p = getParamsForWrite();

    double const tmin = component::isMetricUnits() ? 0.001 : 0.0001;
    p.setParam("Cut Tolerance", std::max(p.getParam<double>("Cut Tolerance"), tmin));

    double const D = p.getParam<double>("Tool Diameter");
    double S = p.getParam<double>("Stepover");
    if (S > D) {
        S = D;
        p.setParam("Stepover", S);
    }
    double A = std::fabs(p.getParam<double>("Depth of Cut"));
    p.setParam("Depth of Cut", A);
    double R = p.getParam<double>("Smoothing Radius");
    double P = p.getParam<double>("Minimum Pocket Radius");

    // Scaling comes before the side-mill, radius and slot rules below because they work from the
    // scaled values. Feedrates are not scaled.
    if (std::fabs(factor - 1.0) > 1e-5) {
        S *= factor;
        A *= factor;
        R *= factor;
        P *= factor;
        p.setParam("Stepover", S);
        p.setParam("Depth of Cut", A);
        p.setParam("Smoothing Radius", R);
        p.setParam("Minimum Pocket Radius", P);
    }

    double const F = p.getParam<double>("Feedrate");
    if (F > p.getParam<double>("High Feedrate"))
        p.setParam("High Feedrate", F);
    if (p.getParam<double>("Ramp Feedrate") > F)
        p.setParam("Ramp Feedrate", F);

    if (overrideSideMillStepover == 0)
        p.setParam("Side-mill Stepover", S);
    else if (p.getParam<double>("Side-mill Stepover") > S)
        p.setParam("Side-mill Stepover", S);

    // Zero is how deriveSlotSettings recognises a value it may work out, so the result of an
    // earlier run is cleared here. Left in place, it would pass for a value set by hand and stop
    // following the tool, stepover, depth and feed.
    if (overrideSlotDepth == 0)
        p.setParam("Slot Depth of Cut", 0.0);
    if (overrideSlotFeedrate == 0)
        p.setParam("Slot Feedrate", 0.0);

    if (overrideRampSpindleSpeed == 0 || p.getParam<int>("Ramp Spindle Speed") < 0)
        p.setParam("Ramp Spindle Speed", p.getParam<int>("Spindle Speed"));

    if (p.getParam<double>("Dwell After Plunge") < 0)
        p.setParam("Dwell After Plunge", 0.0);

    // Both radii end up between 5 and 45 percent of the tool diameter: 0.5 to 4.5 for a diameter
    // of 10.
    R = std::max(std::min(R, 0.45 * D), D / 20);
    p.setParam("Smoothing Radius", R);
    P = std::max(std::min(P, 0.45 * D), D / 20);
    p.setParam("Minimum Pocket Radius", P);

    if (sideMillOnly == 0) {
        double sd = p.getParam<double>("Slot Depth of Cut");
        double sf = p.getParam<double>("Slot Feedrate");
        operations::deriveSlotSettings(D, S, A, F, &sd, &sf);
        p.setParam("Slot Depth of Cut", roundToMicro(sd));
        p.setParam("Slot Feedrate", roundToMicro(sf));
    }

    double const Q = p.getParam<double>("Repositioning Radius");
    if (Q < 0) {
        p.setParam("Repositioning Radius", 0.0);
    } else {
        double plungeClearance = 0.0;
        p.getParam("Plunge Clearance", &plungeClearance);
        if (Q > plungeClearance)
            p.setParam("Repositioning Radius", plungeClearance);
        double const room = p.getParam<double>("Rapid Plane Z") - p.getParam<double>("Top Material Z");
        if (Q > 0 && Q > room)
            p.setParam("Repositioning Radius", room);
    }

    double const angle = p.getParam<double>("Repositioning Angle");
    if (angle < 0)
        p.setParam("Repositioning Angle", 0.0);
    else if (angle > 90)
        p.setParam("Repositioning Angle", 90.0);

    double const tessellation = p.getParam<double>("Repositioning Tessellation Angle");
    if (tessellation < 0.01)
        p.setParam("Repositioning Tessellation Angle", 0.01);
    else if (tessellation > 30)
        p.setParam("Repositioning Tessellation Angle", 30.0);
}

void CorvaneOperation::mergeOperationWithCache(std::string const& name)
{
    std::string const key = name + (component::isMetricUnits() ? "_mm" : "_inch");
    boost::shared_ptr<component::Component> stored;
    bool success = false;
    try {
        success = operations::readOperationTemplate(key, stored);
    } catch (...) {
        // A damaged template is treated like a missing one.
        success = false;
    }
    // A template of another kind of component is no template of ours.
    boost::shared_ptr<CorvaneOperation> storedOperation = boost::dynamic_pointer_cast<CorvaneOperation>(stored);
    success = success && storedOperation;
    if (!success) {
        util::AssertionCheck check(success, "Merge failed, update the template " + name,
                                   CORVANE_ASSERTION_TEXT(success), __LINE__);
        if (check.text())
            util::assertionWarning(check.message(), check.text(), check.line());
        return;
    }
    // Values and override flags have to come over together: a side-mill stepover taken without its
    // flag would be reset to the main stepover by the next synchronizeParameters.
    getParamsForWrite().mergeParams(storedOperation->getParams());
    overrideRampSpindleSpeed = storedOperation->overrideRampSpindleSpeed;
    overrideSideMillStepover = storedOperation->overrideSideMillStepover;
    overrideSlotDepth = storedOperation->overrideSlotDepth;
    overrideSlotFeedrate = storedOperation->overrideSlotFeedrate;
    sideMillOnly = storedOperation->sideMillOnly;
}

bool CorvaneOperation::checkPrevOperations()
{
    if (getStockSetting() != 2)
        return false;
    std::vector<component::ComponentId> current;
    component::getPreviousOperationIds(
        boost::static_pointer_cast<component::OperationComponent>(shared_from_this()), &current);
    // Sorting both lists makes this a comparison of membership: 5, 3 before and 3, 5 now count as
    // equal, while an operation added or removed shows as a change.
    std::sort(current.begin(), current.end());

    boost::shared_ptr<component::Project> project = getProject();
    if (!project)
        return false;
    // Declared outside the block because the list is read while the scope shows the earlier state,
    // but compared after the scope has ended.
    std::vector<component::ComponentId> before;
    {
        component::PreTransactionStateScope scope(project);
        boost::shared_ptr<component::OperationComponent> old =
            boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(getId()));
        if (!old)
            return false;
        component::getPreviousOperationIds(old, &before);
    }
    std::sort(before.begin(), before.end());
    return current != before;
}

std::vector<component::ComponentId> CorvaneOperation::previousOperationIds() const
{
    std::vector<component::ComponentId> ids;
    boost::shared_ptr<component::Project> project = getProject();
    if (!project)
        return ids;
    auto self = boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(getId()));
    if (self)
        component::getPreviousOperationIds(self, &ids);
    return ids;
}

std::vector<component::ComponentId> CorvaneOperation::restMaterialOperationIds() const
{
    std::vector<component::ComponentId> ids;
    boost::shared_ptr<component::Project> project = getProject();
    if (!project)
        return ids;
    auto provider = boost::dynamic_pointer_cast<component::GeomGroupComponent>(
        project->getComponent(getIdOfGeomGroupProvider(2)));
    if (!provider)
        return ids;
    component::getDescendantOperationIds(provider, false, &ids);
    // Relies on the ids coming in machining order: with 4, 7, 9, 12 and this operation being 9,
    // the cut leaves 4, 7. When its own id is not in the list, find returns end() and all four
    // stay.
    ids.erase(std::find(ids.begin(), ids.end(), getId()), ids.end());
    return ids;
}

bool CorvaneOperation::takeRemainingStock(boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>>& stock,
                                          double tolerance) const
{
    auto request = boost::make_shared<MWRemainingStockData>();
    request->mesh = stock;
    request->operationIds = restMaterialOperationIds();
    request->tolerance = tolerance;
    if (request->operationIds.empty())
        return true;
    boost::shared_ptr<component::Project> project = getProject();
    // The plug-in gets a type-erased pointer to the same object, so the mesh it stores there is
    // read back through request.
    boost::shared_ptr<void> call = request;
    callPluginFunction2("KRVerify.dll", "getMWRemainingStockData", &project, &call);
    // Has to run before stock is overwritten, because an empty result means a cancelled run only
    // if there were faces to begin with. request->mesh starts as the same object as stock, so a
    // cancel shows only when the plug-in replaces the pointer, not when it clears that mesh.
    bool const cancelled = stock && !stock->faces.empty() && (!request->mesh || request->mesh->faces.empty());
    stock = request->mesh;
    return !cancelled;
}

int CorvaneOperation::acceptAsRestOperation(std::set<component::ComponentId> const& modifiedIds,
                                            std::set<component::ComponentId> const& deletedIds, int k,
                                            int restSetting)
{
    int const v = CorvaneOperation::accept(modifiedIds, deletedIds, k);
    if (v == 2 || getStockSetting() != restSetting)
        return v;
    std::vector<component::ComponentId> previous = previousOperationIds();
    std::sort(previous.begin(), previous.end());
    bool regen = false;
    for (component::ComponentId id : previous)
        regen = regen || deletedIds.count(id) > 0;
    // A deleted predecessor already settles the matter, so modified ones are looked at only
    // without it. They are also passed over when this operation is itself among the modified ones
    // and needs no regeneration.
    if (!regen && (!modifiedIds.count(getId()) || needsRegen())) {
        boost::shared_ptr<component::Project> project = getProject();
        for (component::ComponentId id : previous) {
            if (!modifiedIds.count(id) || !project)
                continue;
            auto op = boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(id));
            regen = regen || (op && op->needsRegen());
        }
    }
    regen = checkPrevOperations() || regen;
    if (!regen)
        return 0;
    // The undo snapshot has to be taken before the flag changes, or undo would bring back the new
    // flag.
    preTouch();
    setNeedsRegen(true);
    clearGNodes();
    return 1;
}

void copyOperationThroughArchive(boost::shared_ptr<CorvaneOperation> const& source,
                                 boost::shared_ptr<CorvaneOperation>* target)
{
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    {
        // The output archive is destroyed at the end of this block, so its output is complete
        // before reading starts.
        boost::archive::binary_oarchive out(stream);
        out << source;
    }
    stream.seekg(0);
    boost::archive::binary_iarchive in(stream);
    in >> *target;
}

void CorvaneOperation::storeRegenerationResult(boost::shared_ptr<exchange::ToolpathRecords> const& records,
                                               boost::shared_ptr<exchange::CorvaneDrillHoles> const& holes,
                                               char const* transactionName)
{
    boost::shared_ptr<component::Project> project = getProject();
    if (project)
        project->beginTransaction(transactionName);
    updateToolpathRecords(records);
    if (holes)
        updatePreDrilledHoles(holes);
    if (project)
        project->endTransaction(true);
    buildModelGNode();
    if (project)
        component::selectComponent(project, getId());
    operations::redrawActiveEditor();
}
