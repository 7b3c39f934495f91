/*
 * Checks that regenerating operations still gives the toolpaths the project holds. The comparing
 * run copies the groups listed in the root group, regenerates only the operations of the copies,
 * and sets each beside its source record by record, so the source toolpaths serve as the
 * reference. The remaking run regenerates the project's own operations in place and compares
 * nothing. Both hold a regression scope from their first statement to their last, and make their
 * changes between one beginTransaction and its endTransaction.
 */
#include "Plugins/Operations/RegressionRuns.h"

#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Operations/OperationServices.h"

#include <boost/archive/xml_oarchive.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace operations {

using component::ComponentId;

namespace {

// Keeps the run counted while an export runs, whatever way it leaves.
struct RegressionScope {
    RegressionScope() { beginRegressionRun(); }
    ~RegressionScope() { endRegressionRun(); }
};

double distance(geom::PointNd<3> const& a, geom::PointNd<3> const& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Visits one record and tells whether the held one differs beyond tolerance. The held record must
// be of the same kind as the visited one: boost::get throws bad_get otherwise, so callers compare
// which() first. It is held by reference and must outlive the visitor.
struct RecordDiffers : boost::static_visitor<bool> {
    exchange::ToolpathRecord const& other;
    explicit RecordDiffers(exchange::ToolpathRecord const& o) : other(o) {}

    template <class R>
    R const& same() const { return boost::get<R>(other); }

    bool operator()(exchange::RapidMove const& r) const { return distance(r.endPt, same<exchange::RapidMove>().endPt) > 1e-4; }
    bool operator()(exchange::LinearMove const& r) const { return distance(r.endPt, same<exchange::LinearMove>().endPt) > 1e-4; }
    template <int Dir>
    bool operator()(exchange::Arc<Dir> const& r) const
    {
        exchange::Arc<Dir> const& o = same<exchange::Arc<Dir>>();
        // The radius tolerance grows with the radius but never drops below 1e-4: an arc of radius
        // 50 may differ by 0.005, one of radius 0.5 by 0.0001.
        return distance(r.endPt, o.endPt) > 1e-4 || std::fabs(r.radius - o.radius) > 1e-4 * std::max(1.0, r.radius);
    }
    bool operator()(exchange::FeedRate const& r) const { return std::fabs(r.feedrate - same<exchange::FeedRate>().feedrate) > 1e-3; }
    bool operator()(exchange::SpindleSpeed const& r) const { return r.speed != same<exchange::SpindleSpeed>().speed; }
    // Overload resolution prefers the exact and the arc overloads above, so only the record kinds
    // they leave out arrive here.
    template <class R>
    bool operator()(R const&) const { return false; }  // custom and tool-axis records: the kind only
};

void writeRecord(std::ostream& out, exchange::ToolpathRecord const& record)
{
    // The archive writes its closing tag when it is destroyed, so it must go out of scope before
    // anything else is written to the stream. One archive per record makes each a complete XML
    // document within the report.
    boost::archive::xml_oarchive archive(out);
    archive << boost::serialization::make_nvp("record", record);
}

std::size_t recordCount(boost::shared_ptr<component::OperationComponent> const& op)
{
    boost::shared_ptr<exchange::ToolpathRecords const> records = op->getToolpathRecords();
    return records ? records->Records.size() : 0;
}

// The project's root group; null without a project component.
boost::shared_ptr<component::GeomGroupComponent> rootGroupOf(plugin::ProjectPtr const& project)
{
    boost::shared_ptr<component::ProjectComponent> projectComponent =
        project ? component::getProjectComponent(project) : nullptr;
    if (!projectComponent)
        return nullptr;
    // The cast also gives null when the root id names something other than a geometry group.
    return boost::dynamic_pointer_cast<component::GeomGroupComponent>(
        project->getComponent(projectComponent->getRootGeomGroupId()));
}

}  // namespace

// Stops at the first differing record, since one inserted move would shift all that follow. Only
// when the common part matches do the counts decide: 10 records against 12 with the first 10 alike
// gives true, with no record written.
bool compareOperationRecords(ComponentId sourceId, exchange::ToolpathRecords const& source, ComponentId copyId,
                             exchange::ToolpathRecords const& copy, std::ostream& report)
{
    report << "Comparing ops " << sourceId << " and " << copyId << "\n";
    report << "Number of records: " << source.Records.size() << " and " << copy.Records.size() << "\n";
    std::size_t n = std::min(source.Records.size(), copy.Records.size());
    for (std::size_t i = 0; i < n; ++i) {
        exchange::ToolpathRecord const& a = source.Records[i];
        exchange::ToolpathRecord const& b = copy.Records[i];
        // The kind test must come first: it short-circuits the visitor, which may only see two
        // records of one kind.
        if (a.which() != b.which() || boost::apply_visitor(RecordDiffers(b), a)) {
            report << "Record #" << i << " differs:\n";
            writeRecord(report, a);
            writeRecord(report, b);
            return true;
        }
    }
    return source.Records.size() != copy.Records.size();
}

int runRegressionRegen(plugin::ProjectPtr const& project, std::string const& folder)
{
    RegressionScope scope;
    std::string const reportPath = (std::filesystem::path(folder) / "dump.txt").string();
    // Truncating drops the report of an earlier run, so the file holds the results of this run
    // alone.
    std::ofstream report(reportPath, std::ios::trunc);
    // A run that compares nothing must not pass for one that found no change.
    auto checkedNothing = [&](std::string const& why) {
        std::string const text = "The regression run compared no operation: " + why;
        report << text << "\n";
        report.flush();
        // The message appears even when the report could not be opened; writing to the failed
        // stream above then does nothing.
        showResourceMessage(MessageKind::Error, text);
        return 1;
    };
    if (!report)
        return checkedNothing("the report \"" + reportPath + "\" cannot be written");
    boost::shared_ptr<component::GeomGroupComponent> root = rootGroupOf(project);
    if (!root)
        return checkedNothing("the project has no geometry groups");
    // Opened only after the early returns, and no return follows until endTransaction, so the
    // transaction cannot be left open by one of them.
    project->beginTransaction("Run regression tests");
    bool differs = false;
    std::size_t compared = 0;
    // A copy of the id list, so the loop is unaffected if the root's own list changes while groups
    // are being copied.
    std::vector<ComponentId> children = root->getGeomIds(6);
    for (ComponentId childId : children) {
        boost::shared_ptr<component::GeomGroupComponent> group =
            boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(childId));
        if (!group)
            continue;
        boost::shared_ptr<component::Component> copied;
        group->deepCopy(project, copied);
        boost::shared_ptr<component::GeomGroupComponent> copy =
            boost::dynamic_pointer_cast<component::GeomGroupComponent>(copied);
        if (!copy)
            continue;
        std::string name;
        group->getParams().getParam("Name", &name);
        // A group named "Pocket" gets a copy named "Pocket - REGRESSION", which tells the two
        // apart in the project.
        copy->getParamsForWrite().setParam("Name", name + " - REGRESSION");
        std::vector<ComponentId> sourceOps, copyOps;
        component::getDescendantOperationIds(group, false, &sourceOps);
        component::getDescendantOperationIds(copy, false, &copyOps);
        // Operations are paired by position, which relies on both lists coming in the same order.
        // Those beyond the end of the shorter list have no partner and are left out.
        for (std::size_t j = 0; j < copyOps.size() && j < sourceOps.size(); ++j) {
            auto source = boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(sourceOps[j]));
            auto op = boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(copyOps[j]));
            if (!source || !op)
                continue;
            // Only the copy is regenerated; the source must keep its records, as they are what the
            // copy is measured against.
            int r = op->regenerate();
            // Stands in for a null record pointer, so an operation without a toolpath compares as
            // one with zero records.
            exchange::ToolpathRecords none;
            boost::shared_ptr<exchange::ToolpathRecords const> a = source->getToolpathRecords();
            boost::shared_ptr<exchange::ToolpathRecords const> b = op->getToolpathRecords();
            bool pairDiffers = compareOperationRecords(sourceOps[j], a ? *a : none, copyOps[j], b ? *b : none, report);
            // A copy whose regeneration failed still holds the source's
            // records: the engine's failure is a difference.
            if (r < 0 || (r == 0 && recordCount(source) > 0)) {
                report << "Regeneration failed: " << r << "\n";
                pairDiffers = true;
            }
            differs = differs || pairDiffers;
            ++compared;
        }
    }
    project->endTransaction(true);
    if (compared == 0)
        return checkedNothing("the project holds no operation in a geometry group");
    // Flushing pushes buffered text out, so that a write error shows in the stream state tested
    // next. An incomplete report gives 1 even when no pair differed.
    report.flush();
    if (!report) {
        showResourceMessage(MessageKind::Error, "The regression report \"" + reportPath + "\" could not be written whole");
        return 1;
    }
    return differs ? 1 : 0;
}

// Without a project or its project component it returns before any transaction is opened. A
// missing root group leaves the transaction empty, and the result is still 0.
int runRegressionRemake(plugin::ProjectPtr const& project)
{
    RegressionScope scope;
    if (!project || !component::getProjectComponent(project))
        return 0;
    project->beginTransaction("Remake regression tests");
    if (boost::shared_ptr<component::GeomGroupComponent> root = rootGroupOf(project)) {
        // The ids are gathered before the first regeneration, so the loop does not walk a list
        // that regeneration might alter.
        std::vector<ComponentId> ops;
        component::getDescendantOperationIds(root, false, &ops);
        for (ComponentId id : ops)
            if (auto op = boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(id)))
                op->regenerate();
    }
    project->endTransaction(true);
    return 0;
}

}  // namespace operations
