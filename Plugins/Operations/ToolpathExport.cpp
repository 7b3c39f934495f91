/*
 * Writes the operations of a project to one file each, as job input or as drawn toolpath. Both
 * exporters run through exportEach, which calls a writer for each operation from
 * operationsToExport and gathers paths and error texts; an empty path means there was nothing to
 * write. For DXF, toolpathToCurves carries the current point from record to record, because a
 * record holds just where its move ends, and arcCurve rebuilds centre and angles from the two
 * ends, the radius and the direction.
 */
#include "Plugins/Operations/ToolpathExport.h"

#include "Common/Util/FileReplace.h"
#include "Common/Util/MathConstants.h"
#include "Common/Util/UserFolders.h"
#include "Component/ComponentFilter.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/Transform.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/JobFiles.h"
#include "Plugins/Operations/OperationServices.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <filesystem>
#include <functional>

namespace operations {

namespace {

// The arc of a record from current point c, flat at the height of its end.
boost::shared_ptr<geom::ParametricCurve<3>> arcCurve(geom::PointNd<3> const& c, geom::PointNd<3> const& e,
                                                     double radius, bool clockwise)
{
    // Compared in XY alone: without a chord there is no direction in which to look for the centre,
    // so the arc gives no curve even when its height changes.
    if (c[0] == e[0] && c[1] == e[1])
        return nullptr;
    geom::PointNd<2> const centre = exchange::arcCenter(c, e, radius, clockwise);
    double const a0 = std::atan2(c[1] - centre[1], c[0] - centre[0]);
    double a1 = std::atan2(e[1] - centre[1], e[0] - centre[0]);
    if (std::fabs(a1 - a0) <= 1e-8)
        return nullptr;
    // atan2 returns angles from -pi to pi, so an arc across that seam needs a full turn added to
    // run the right way. Counter-clockwise from 2.356 to -2.356, a1 becomes 3.927 and the sweep
    // 1.571, a quarter turn, instead of -4.712 the other way round.
    if (clockwise && a0 < a1)
        a1 -= 2.0 * util::pi;
    else if (!clockwise && a0 > a1)
        a1 += 2.0 * util::pi;
    // Two nearly equal points on either side of the seam differ by almost a full turn before the
    // correction and by almost nothing after it, so the test is made again.
    if (std::fabs(a1 - a0) <= 1e-8)
        return nullptr;
    // A radius shorter than half the chord puts the centre on the chord: the
    // arc then runs through both ends with the radius they give.
    double const r = std::hypot(c[0] - centre[0], c[1] - centre[1]);
    geom::Transform placement;
    placement.setIdentity();
    placement.setTranslation(geom::VecNd<3>(0.0, 0.0, e[2]));
    return geom::createPlaneCurve3d(boost::make_shared<geom::Arc2Impl>(centre, r, a0, a1), placement);
}

// Each operation in turn; a failure is collected and the others go on.
std::vector<std::string> exportEach(plugin::ProjectPtr const& project,
                                    std::function<std::string(component::OperationComponent const&)> const& write)
{
    std::vector<std::string> written;
    std::string failures;
    for (boost::shared_ptr<component::OperationComponent> const& operation : operationsToExport(project)) {
        try {
            std::string const path = write(*operation);
            if (!path.empty())
                written.push_back(path);
        } catch (std::exception const& e) {
            failures += (failures.empty() ? "" : "\n\n") + std::string(e.what());
        }
    }
    // One message holds the collected failures, parted by blank lines, and comes after the loop so
    // that it does not interrupt the remaining operations.
    if (!failures.empty())
        showResourceMessage(MessageKind::Error, failures);
    return written;
}

}  // namespace

void toolpathToCurves(geom::PointNd<3> const& start, RecordIterator first, RecordIterator last, Curve3dList* out)
{
    geom::PointNd<3> current = start;
    for (RecordIterator it = first; it != last; ++it) {
        geom::PointNd<3> end;
        // Records without an end point leave the current point alone, so the next move still
        // starts where the last one ended.
        if (!exchange::recordEndPoint(*it, &end))
            continue;
        switch (it->which()) {
        case exchange::kRapidMove:
        case exchange::kLinearMove:
            out->push_back(geom::createLine<3>(current, end));
            break;
        // The template argument is the direction: Arc<1> clockwise, Arc<0> counter-clockwise. It
        // must match the case label, since boost::get on a reference throws for another type.
        case exchange::kArcCW:
            if (auto arc = arcCurve(current, end, boost::get<exchange::Arc<1>>(*it).radius, true))
                out->push_back(arc);
            break;
        case exchange::kArcCCW:
            if (auto arc = arcCurve(current, end, boost::get<exchange::Arc<0>>(*it).radius, false))
                out->push_back(arc);
            break;
        }
        // Moves on even when arcCurve gave nothing; otherwise the next curve would start at an
        // outdated point.
        current = end;
    }
}

std::vector<boost::shared_ptr<component::OperationComponent>> operationsToExport(plugin::ProjectPtr const& project)
{
    std::vector<boost::shared_ptr<component::OperationComponent>> operations;
    if (!project)
        return operations;
    boost::shared_ptr<component::ProjectComponent> projectComponent = component::getProjectComponent(project);
    if (!projectComponent)
        return operations;
    std::vector<component::ComponentId> ids;
    component::getDescendantOperationIds(boost::dynamic_pointer_cast<component::GeomGroupComponent>(
                                             project->getComponent(projectComponent->getRootGeomGroupId())),
                                         true, &ids);
    for (component::ComponentId id : ids)
        if (auto operation = boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(id)))
            operations.push_back(operation);
    return operations;
}

bool canExportOperations(plugin::ProjectPtr const& project)
{
    if (!project)
        return false;
    std::vector<boost::shared_ptr<component::Component>> selected;
    // Asks the selection for operations directly and does not walk the group tree as
    // operationsToExport does, so the two can differ when just a group is selected.
    component::getSelectedComponents(project, component::ComponentTypeFilter<component::OperationComponent>(),
                                     &selected);
    return !selected.empty();
}

std::string exportFileName(std::string const& folder, int id, char const* extension)
{
    // Id 12 and extension "xml" give op12.xml. Within a folder the name depends on id and
    // extension alone, so a second export goes to the same file.
    return (std::filesystem::path(folder) / ("op" + std::to_string(id) + "." + extension)).string();
}

std::vector<std::string> exportOperationsToXML(plugin::ProjectPtr const& project, std::string const& folder)
{
    return exportEach(project, [&](component::OperationComponent const& operation) -> std::string {
        std::string const path = exportFileName(folder, operation.getId(), "xml");
        if (auto op2x = dynamic_cast<Corvane2xOperation const*>(&operation)) {
            exchange::Corvane2dInput input;
            input.parameters = op2x->getParams();
            op2x->getBoundaryChains(&input.boundaries);
            // Parameters and boundaries are gathered before writeFileReplacing is called, so an
            // exception from the getters leaves an earlier file of that name untouched.
            util::writeFileReplacing(path, [&](std::ostream& out) { writeInputXML(out, input); });
        } else if (auto op3x = dynamic_cast<Corvane3xOperation const*>(&operation)) {
            exchange::Corvane3dInput input;
            input.parameters = op3x->getParams();
            op3x->getBoundaries(&input.boundaries, nullptr);
            util::writeFileReplacing(path, [&](std::ostream& out) { writeInputXML(out, input); });
        } else if (auto op5x = dynamic_cast<Corvane5xOperation const*>(&operation)) {
            // What regeneration hands the job; a floor is never written.
            exchange::Corvane5xInput input;
            input.parameters = op5x->getParams();
            op5x->getBoundaries(&input.boundaries,
                                Corvane5xOperation::AllBoundaries & ~Corvane5xOperation::FloorBoundary);
            util::writeFileReplacing(path, [&](std::ostream& out) { writeInputXML(out, input); });
        } else {
            // An operation of another class, such as one imported from a toolpath file, has no job
            // input; this is not reported as a failure.
            return std::string();
        }
        return path;
    });
}

std::vector<std::string> exportOperationsToDXF(plugin::ProjectPtr const& project, std::string const& folder)
{
    return exportEach(project, [&](component::OperationComponent const& operation) -> std::string {
        boost::shared_ptr<exchange::ToolpathRecords const> records = operation.getToolpathRecords();
        if (!records)
            return std::string();
        std::deque<exchange::ToolpathRecord> const& list = records->Records;
        // The first move's start is unknown: the path starts at its end.
        RecordIterator first = list.begin();
        geom::PointNd<3> start;
        while (first != list.end() && !exchange::recordEndPoint(*first, &start))
            ++first;
        // std::next may only be applied while first is not the end, hence the order of the tests.
        // No file is made when no record has an end point, or when the first that has one is the
        // last record.
        if (first == list.end() || std::next(first) == list.end())
            return std::string();
        Curve3dList curves;
        toolpathToCurves(start, first, list.end(), &curves);
        std::string const path = exportFileName(folder, operation.getId(), "dxf");
        writeCurvesDXF(curves, path);
        return path;
    });
}

int exportToXML(plugin::ProjectPtr const& project)
{
    // The folder is only asked for when there is something to write.
    if (!operationsToExport(project).empty())
        exportOperationsToXML(project, util::getUserDocumentsFolder());
    // The result is 0 whether or not files were written; exportEach has already shown the failures
    // it collected.
    return 0;
}

int exportToDXF(plugin::ProjectPtr const& project)
{
    if (!operationsToExport(project).empty())
        exportOperationsToDXF(project, util::getUserDocumentsFolder());
    return 0;
}

}  // namespace operations
