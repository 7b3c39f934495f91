/*
 * Loads saved 2x, 3x and 5x job files into a project and runs them. A loader reads the XML record,
 * adds a group, an operation and the record's geometry as components, submits the record to the
 * engine, and stores the toolpath in the operation or reports why there is none. All three run
 * inside loadInTransaction, which turns exceptions into one message and undoes or closes the
 * transaction. The record is read before the first component is added, so an unreadable file
 * leaves nothing behind. The menu-level functions at the end only ask for a path and pass it on.
 */
#include "Plugins/Operations/JobFiles.h"

#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/CorvaneEngines.h"
#include "Exchange/EngineResultMessages.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/DxfWriter.h"
#include "Plugins/Operations/OperationServices.h"
#include "Platform/Resources/ProgressDialogs.h"

#include "Common/Util/XmlArchiveInput.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/make_shared.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace operations {

using component::ComponentId;

namespace {

// The group's list that takes the boundary chains; addBoundaryMeshes fills lists 1, 2 and 3 of the
// same group.
int const boundaryChainsType = 4;
int const materialColor = 0xFFFF;

// Shared by the three record types. The name "input" has to stay the same as in writeInput, as it
// is the element both sides use for the record.
template <class Input>
void readInput(std::istream& in, Input& input)
{
    util::XmlArchiveInput archive(in);
    archive.read("input", input);
}

template <class Input>
void writeInput(std::ostream& out, Input const& input)
{
    // Boost writes the closing root tag when the archive is destroyed, so the stream holds
    // complete XML only after this function has returned.
    boost::archive::xml_oarchive archive(out);
    archive << boost::serialization::make_nvp("input", input);
}

// A real number of the record's parameters (an integer is taken as one).
double numberParam(util::Parameterized const& params, char const* name)
{
    // The pointer form of boost::get gives null for another type instead of throwing, so a value
    // that is neither double nor int ends in the same error as a missing one.
    auto it = params.getParams().find(name);
    if (it != params.getParams().end()) {
        if (double const* d = boost::get<double>(&it->second))
            return *d;
        if (int const* i = boost::get<int>(&it->second))
            return *i;
    }
    throw std::runtime_error(std::string("the job has no number \"") + name + "\"");
}

// Every loaded record's curve lies in the XY plane.
ComponentId addCurveComponent(boost::shared_ptr<component::Project> const& project,
                              boost::shared_ptr<geom::ParametricCurve<2>> const& curve, bool material)
{
    // The variable may share its name with the namespace: before "::" the lookup considers only
    // namespaces, types and templates.
    boost::shared_ptr<component::CurveComponent> component = boost::make_shared<component::CurveComponent>();
    component->getCurveForWrite() = geom::createPlaneCurve3d(curve);
    if (material)
        component->getParamsForWrite().setParam("Color", materialColor);
    return project->addComponent(component);
}

// The job's geometry goes into a new group that becomes the active one, as
// the operation added after it then joins it. A load that is undone or
// aborted must not leave the active group pointing at a removed group.
class ActiveGroupGuard {
public:
    explicit ActiveGroupGuard(boost::shared_ptr<component::Project> const& project)
        : m_project(project), m_previous(project->getActiveGeomGroupId())
    {
    }
    // After a successful load the new group exists and stays active; the earlier id is put back
    // only when the active one no longer resolves to a component.
    ~ActiveGroupGuard()
    {
        if (!m_project->getComponent(m_project->getActiveGeomGroupId()))
            m_project->setActiveGeomGroupId(m_previous);
    }
    // A copy would run the same check a second time, at the end of its own scope.
    ActiveGroupGuard(ActiveGroupGuard const&) = delete;
    ActiveGroupGuard& operator=(ActiveGroupGuard const&) = delete;

private:
    // Shared ownership keeps the project alive until the destructor has used it.
    boost::shared_ptr<component::Project> m_project;
    ComponentId m_previous;
};

boost::shared_ptr<component::GeomGroupComponent> addActiveGroup(boost::shared_ptr<component::Project> const& project)
{
    boost::shared_ptr<component::GeomGroupComponent> group = boost::make_shared<component::GeomGroupComponent>();
    project->setActiveGeomGroupId(project->addComponent(group));
    return group;
}

// Adds the mesh as a component and enters its id in the group's list for geomType. A null param
// means that no parameter is set, and value is then ignored.
ComponentId addMesh(boost::shared_ptr<component::Project> const& project,
                    boost::shared_ptr<component::GeomGroupComponent> const& group, exchange::JobMeshPtr const& mesh,
                    int geomType, char const* param, int value)
{
    boost::shared_ptr<component::TriMeshComponent> component = boost::make_shared<component::TriMeshComponent>();
    component->getMeshForWrite() = mesh;
    if (param)
        component->getParamsForWrite().setParam(param, value);
    ComponentId const id = project->addComponent(component);
    group->getGeomIdsForWrite(geomType).push_back(id);
    return id;
}

// Runs the job behind the progress dialog; the toolpath's record count, 0
// or an engine result code, with the job's id.
int runJob(std::function<int()> const& submit, exchange::ToolpathRecords* records, int* jobId)
{
    // The order matters: the dialog needs the id of the submitted job, and the records are fetched
    // once the dialog has returned. The id is then read back from the progress data, and the
    // caller also uses it to ask for the failure text.
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    progress->setJobId(submit());
    CorvaneResources::displayProgressDialog(progress);
    *jobId = progress->getJobId();
    return exchange::getToolpathRecords(*jobId, *records, false);
}

void storeToolpath(boost::shared_ptr<component::Project> const& project, component::OperationComponent& operation,
                   boost::shared_ptr<exchange::ToolpathRecords> const& records, char const* transaction)
{
    // Only the change of the records is in this transaction, which nests inside the one of
    // loadInTransaction. Building the model node, selecting and redrawing follow once it is
    // closed, when the operation already has its new records.
    project->beginTransaction(transaction);
    operation.updateToolpathRecords(records);
    project->endTransaction(true);
    operation.buildModelGNode();
    component::selectComponent(project, operation.getId());
    redrawActiveEditor();
}

std::string jobFileFailure(std::string const& path)
{
    return "Cannot load the job file \"" + path + "\"";
}

// Nothing is caught here: an exception from opening or parsing the file travels up to
// loadInTransaction, which puts it into the message.
template <class Input>
Input readInputFile(std::string const& path)
{
    std::ifstream in = util::openInputFile(path);
    Input input;
    readInput(in, input);
    return input;
}

// A job file's part, material and check meshes as components of its group.
void addBoundaryMeshes(boost::shared_ptr<component::Project> const& project,
                       boost::shared_ptr<component::GeomGroupComponent> const& group, exchange::JobMeshPtr const& part,
                       exchange::JobMeshPtr const& material, exchange::JobMeshPtr const& check)
{
    // Null meshes are skipped and leave their list as it is. Part, material and check go to lists
    // 1, 2 and 3, the numbers under which the group keeps them.
    if (part)
        addMesh(project, group, part, 1, nullptr, 0);
    if (material)
        addMesh(project, group, material, 2, "Translucent", 1);
    if (check)
        addMesh(project, group, check, 3, "Color", 0xFF0000);
}

}  // namespace

// These overloads are the way in for other files, since the templates above are local to this one.
// A new record type needs its own pair here.
void readInputXML(std::istream& in, exchange::Corvane2dInput& input) { readInput(in, input); }
void readInputXML(std::istream& in, exchange::Corvane3dInput& input) { readInput(in, input); }
void readInputXML(std::istream& in, exchange::Corvane5xInput& input) { readInput(in, input); }
void writeInputXML(std::ostream& out, exchange::Corvane2dInput const& input) { writeInput(out, input); }
void writeInputXML(std::ostream& out, exchange::Corvane3dInput const& input) { writeInput(out, input); }
void writeInputXML(std::ostream& out, exchange::Corvane5xInput const& input) { writeInput(out, input); }

// Makes one chain per loop id and then spreads the curves over the chains. Part and material loops
// are numbered apart, so the same id in both lists gives two chains.
void addBoundaryChains(boost::shared_ptr<component::Project> const& project,
                       boost::shared_ptr<component::GeomGroupComponent> const& group,
                       exchange::Corvane2dBoundaries const& boundaries)
{
    // Gives -1 when the parameter is absent or not an integer, the same range as the negative ids
    // that join no chain.
    auto loopId = [](geom::ParametricCurve<2> const& curve) {
        int id = -1;
        auto it = curve.getParams().find("Loop Id");
        if (it != curve.getParams().end())
            if (int const* value = boost::get<int>(&it->second))
                id = *value;
        return id;
    };
    // Ids come from the file: numbered densely, so that a huge id makes no
    // run of empty chains and a negative one addresses none.
    auto chainNumbers = [&](std::vector<exchange::Curve2Ptr> const& curves) {
        // The set merges the curves of one loop into a single id and sorts the ids, so the
        // numbering does not depend on the order of the curves.
        std::set<int> ids;
        for (exchange::Curve2Ptr const& curve : curves)
            if (curve && loopId(*curve) >= 0)
                ids.insert(loopId(*curve));
        std::map<int, std::size_t> numbers;
        // The size is taken before the insertion, so ids {0, 7, 1000000} become 0, 1 and 2.
        for (int id : ids)
            numbers.emplace(id, numbers.size());
        return numbers;
    };
    std::map<int, std::size_t> const partChains = chainNumbers(boundaries.partBoundaries);
    std::map<int, std::size_t> const materialChains = chainNumbers(boundaries.materialBoundaries);

    std::vector<boost::shared_ptr<component::CurveChainComponent>> chains;
    // Part chains come first and material chains after them, in the vector as in the group's list.
    // Part ids {0, 7} and material id {3} make three chains, and material loop 3 is chains[2 + 0].
    for (std::size_t i = 0; i < partChains.size() + materialChains.size(); ++i) {
        boost::shared_ptr<component::CurveChainComponent> chain = boost::make_shared<component::CurveChainComponent>();
        chain->setClosed(true);
        group->getGeomIdsForWrite(boundaryChainsType).push_back(project->addComponent(chain));
        chains.push_back(chain);
    }
    auto addCurves = [&](std::vector<exchange::Curve2Ptr> const& curves, std::map<int, std::size_t> const& numbers,
                         std::size_t first, bool material) {
        for (exchange::Curve2Ptr const& curve : curves) {
            if (!curve)
                continue;
            // The component is added before the loop id is looked up, so a curve without a usable
            // id still appears in the project, just in no chain.
            ComponentId const id = addCurveComponent(project, curve, material);
            auto number = numbers.find(loopId(*curve));
            if (number == numbers.end())
                continue;
            component::CurveChainComponent& chain = *chains[first + number->second];
            // Ids and flags are parallel lists: each curve adds one entry to both, and an entry in
            // only one would shift the flags of the curves after it.
            chain.getCurveIdsForWrite().push_back(id);
            chain.getFlagsForWrite().push_back(material ? 2 : 0);
        }
    };
    // The third argument is the index of the list's first chain; for the material it must equal
    // the number of part chains made above.
    addCurves(boundaries.partBoundaries, partChains, 0, false);
    addCurves(boundaries.materialBoundaries, materialChains, partChains.size(), true);
}

// Saves the outline as a DXF file in the cache folder and returns its path. An empty string means
// there was nothing to save or nowhere to put it; a refused profile or a failed write throws
// instead, so callers have to handle both.
std::string writeHolderProfileDXF(std::vector<geom::PointNd<2>> const& profile)
{
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    if (profile.size() < 2 || !settings || settings->getCacheFolder().empty())
        return std::string();
    // Checked before the folder and the file are made, so a refused profile leaves nothing on
    // disk. The text is the reason and becomes the exception's message.
    std::string const fault = exchange::refusedHolderProfile(profile);
    if (!fault.empty())
        throw std::runtime_error(fault);
    exchange::Corvane2dBoundaries lines;
    // Each point is joined to the one before it: three points give two lines, and an open outline
    // stays open.
    for (std::size_t i = 1; i < profile.size(); ++i)
        lines.partBoundaries.push_back(geom::createLine<2>(profile[i - 1], profile[i]));

    std::filesystem::create_directories(settings->getCacheFolder());
    // A name of its own: another job's holder is never overwritten.
    std::string name = (std::filesystem::path(settings->getCacheFolder()) / "holder-XXXXXX.dxf").string();
    // The 4 is the length of ".dxf", which lies behind the six X characters that mkstemps replaces
    // in place; change the suffix and the number together. The call also creates the file, which
    // reserves the name, and the descriptor is not needed because the writer opens the file by its
    // path.
    int const fd = ::mkstemps(&name[0], 4);
    if (fd < 0)
        throw std::runtime_error("cannot create a holder file in \"" + settings->getCacheFolder() + "\"");
    ::close(fd);
    try {
        writeBoundariesDXF(lines, false, name);
    } catch (...) {
        // The reserved file already exists, so a failed write must remove it before the exception
        // goes on.
        std::filesystem::remove(name);
        throw;
    }
    return name;
}

// Runs load inside a named transaction and returns nothing: a std::exception ends in an error
// message that starts with failure, so callers cannot tell from here whether the load worked.
void loadInTransaction(plugin::ProjectPtr const& project, char const* transaction, std::string const& failure,
                       std::function<void()> const& load)
{
    if (!project)
        return;
    // Declared outside the try block so that its destructor runs after the catch block has undone
    // the load; only then does it show whether the new group survived.
    ActiveGroupGuard activeGroup(project);
    // The level tells our transaction from a caller's. Started at 0, it is 1 during load and 2
    // within storeToolpath; a caller's own transaction shifts all of these up by one.
    int const levelBefore = project->getTransactionLevel();
    project->beginTransaction(transaction);
    try {
        load();
        // Compared rather than assumed, so that a level which load has already closed is not
        // closed twice at the caller's expense.
        if (project->getTransactionLevel() > levelBefore)
            project->endTransaction(true);
        return;
    } catch (std::exception const& e) {
        // Inside a caller's transaction only our level is closed: an abort
        // would drop the caller's work too.
        if (project->getTransactionLevel() > levelBefore) {
            if (levelBefore == 0)
                project->abortTransaction();
            else
                project->endTransaction(true);
        }
        showResourceMessage(MessageKind::Error, failure + ": " + util::archiveFailureText(e));
    }
}

void loadCorvane2xJobFile(plugin::ProjectPtr const& project, std::string const& path)
{
    loadInTransaction(project, "Load 2x XML", jobFileFailure(path), [&] {
        exchange::Corvane2dInput input = readInputFile<exchange::Corvane2dInput>(path);
        // With a top of 10 and a depth of 4 the bottom is 6. It is set before the parameters are
        // assigned to the operation, so the engine and the operation get the same value. A missing
        // number throws here, before any component exists.
        input.parameters.setParam("Bottom Material Z", numberParam(input.parameters, "Top Material Z") -
                                                           numberParam(input.parameters, "Depth of Cut"));
        // The group has to be active before the operation is added, because the operation joins
        // whichever group is active at that moment.
        boost::shared_ptr<component::GeomGroupComponent> group = addActiveGroup(project);
        boost::shared_ptr<Corvane2xOperation> operation = boost::make_shared<Corvane2xOperation>();
        project->addComponent(operation);
        operation->getParamsForWrite() = input.parameters;
        addBoundaryChains(project, group, input.boundaries);

        boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
        int jobId = 0;
        int const r = runJob([&] { return exchange::submitCorvane2dJob(input); }, records.get(), &jobId);
        // A job without a toolpath is reported, not thrown, so the transaction is still committed
        // and the operation stays with its geometry.
        if (r > 0)
            storeToolpath(project, *operation, records, texts::regenerateCorvane2x);
        else
            reportFailedRegeneration(*operation, r, exchange::jobFailureMessage(jobId));
    });
}

void loadCorvane3xJobFile(plugin::ProjectPtr const& project, std::string const& path)
{
    loadInTransaction(project, "Load 3x XML", jobFileFailure(path), [&] {
        exchange::Corvane3dInput input = readInputFile<exchange::Corvane3dInput>(path);
        // A reference into input, so input must outlive its uses; only input.parameters is changed
        // further down, not the boundaries.
        exchange::Corvane3dBoundaries const& b = input.boundaries;
        boost::shared_ptr<component::GeomGroupComponent> group = addActiveGroup(project);
        boost::shared_ptr<Corvane3xOperation> operation = boost::make_shared<Corvane3xOperation>();
        project->addComponent(operation);
        operation->getParamsForWrite() = input.parameters;

        addBoundaryMeshes(project, group, b.pPartMesh, b.pMaterialMesh, b.pCheckMesh);
        if (b.stockCache) {
            boost::shared_ptr<exchange::StockGridMesh> mesh;
            // Both tests are needed: the result must be positive and the pointer set before the
            // mesh is copied.
            if (exchange::getStockMesh(b.stockCache, mesh) > 0 && mesh) {
                auto stock = boost::make_shared<component::TriGridMeshComponent>();
                // A copy of its own: the engine may change its mesh later.
                stock->getMeshForWrite() = boost::make_shared<exchange::StockGridMesh>(*mesh);
                stock->getParamsForWrite().setParam("Color", 0x8080);
                project->addComponent(stock);
            }
        }
        addBoundaryChains(project, group, b.containmentBoundaries);
        // Unlike the containment curves, these get no chain: they are separate coloured curves in
        // the project.
        for (exchange::Curve2Ptr const& curve : b.materialBoundaries)
            if (curve)
                addCurveComponent(project, curve, true);

        // This block has to stay ahead of runJob, because it may still change the parameters that
        // are submitted. Fewer than two points make no line, so such a profile is passed over.
        if (input.holderProfile.size() >= 2) {
            // The job runs with the record's holder whatever happens here;
            // the file only lets later regenerations find it.
            try {
                std::string const holderPath = writeHolderProfileDXF(input.holderProfile);
                if (!holderPath.empty()) {
                    operation->getParamsForWrite().setParam("Holder Dxf Path", holderPath);
                    int mode = 0;
                    input.parameters.getParam("Collision Avoidance Mode", &mode);
                    // Mode 0 becomes 1 once a holder file exists; another mode is kept. It is set
                    // twice because the operation received its parameters earlier, while the
                    // engine is given input.
                    if (mode == 0) {
                        input.parameters.setParam("Collision Avoidance Mode", 1);
                        operation->getParamsForWrite().setParam("Collision Avoidance Mode", 1);
                    }
                }
            } catch (std::exception const& e) {
                // Caught here and not in loadInTransaction, where the same exception would end the
                // whole load over a file the job can do without.
                showResourceMessage(MessageKind::Warning,
                                    std::string("The job's holder profile could not be kept: ") + e.what());
            }
        }

        boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
        int jobId = 0;
        int const r = runJob([&] { return exchange::submitCorvane3dJob(input); }, records.get(), &jobId);
        if (r > 0) {
            storeToolpath(project, *operation, records, texts::regenerateCorvane3x);
        } else if (r == 0) {
            // Zero records is only a warning and negative results are errors; the engine's reason
            // is added after a colon when there is one.
            std::string const why = exchange::jobFailureMessage(jobId);
            showResourceMessage(MessageKind::Warning,
                                std::string(texts::noToolpathGenerated) + (why.empty() ? "" : ": " + why));
        } else {
            // The operation stays, without a toolpath.
            showResourceMessage(MessageKind::Error, engineFailureText(r, exchange::jobFailureMessage(jobId)));
        }
    });
}

void loadCorvane5xJobFile(plugin::ProjectPtr const& project, std::string const& path)
{
    loadInTransaction(project, "Load 5x XML", jobFileFailure(path), [&] {
        exchange::Corvane5xInput input = readInputFile<exchange::Corvane5xInput>(path);
        exchange::Corvane5xBoundaries const& b = input.boundaries;
        boost::shared_ptr<component::GeomGroupComponent> group = addActiveGroup(project);
        boost::shared_ptr<Corvane5xOperation> operation = boost::make_shared<Corvane5xOperation>();
        project->addComponent(operation);
        operation->getParamsForWrite() = input.parameters;
        // Only the meshes become components; the rest reaches the job in the
        // record (a floor is never archived, so the job says it has none).
        addBoundaryMeshes(project, group, b.pPartMesh, b.pMaterialMesh, b.pCheckMesh);

        boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
        // The steps of runJob written out, because this job uses the multi-progress dialog. The
        // order is the same: submit, show the dialog, then fetch the records under the id held by
        // the progress data.
        boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
        progress->setJobId(exchange::submitCorvane5xJob(input));
        CorvaneResources::displayMultiProgressDialog(progress);
        int const jobId = progress->getJobId();
        int const r = exchange::getToolpathRecords(jobId, *records, false);
        // Asked for once ahead of the branches, as both the warning and the error use it.
        std::string const why = exchange::jobFailureMessage(jobId);
        if (r > 0) {
            storeToolpath(project, *operation, records, "Regenerate Corvane 5-axis operation");
            // Cleared only after the toolpath has been stored; on the other branches the flag is
            // left as it was.
            operation->setNeedsRegen(false);
        } else if (r == 0) {
            showResourceMessage(MessageKind::Warning,
                                std::string(texts::noToolpathGenerated) + (why.empty() ? "" : ": " + why));
        } else {
            // The operation stays, without a toolpath.
            showResourceMessage(MessageKind::Error, engineFailureText(r, why));
        }
    });
}

// The path is empty until the user picks a file; without a project the question is not even asked.
// The editor is redrawn in each case, also after a cancelled choice. The result is 0 whatever
// happens, as load failures have already been shown as messages.
int loadChosenFile(plugin::ProjectPtr const& project, std::function<void(std::string const&)> const& load)
{
    std::string path;
    if (project && askXmlFile(&path))
        load(path);
    redrawActiveEditor();
    return 0;
}

int loadCorvane2xXML(plugin::ProjectPtr const& project)
{
    // Capturing the project by reference works because loadChosenFile calls the function before it
    // returns and does not keep it.
    return loadChosenFile(project, [&](std::string const& path) { loadCorvane2xJobFile(project, path); });
}

int loadCorvane3xXML(plugin::ProjectPtr const& project)
{
    return loadChosenFile(project, [&](std::string const& path) { loadCorvane3xJobFile(project, path); });
}

int loadCorvane5xXML(plugin::ProjectPtr const& project)
{
    return loadChosenFile(project, [&](std::string const& path) { loadCorvane5xJobFile(project, path); });
}

}  // namespace operations
