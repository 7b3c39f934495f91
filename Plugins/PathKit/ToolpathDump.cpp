/*
 * Turns the current selection into a text report on disk. dumpToolpathInfo drives the rest: it
 * collects the operation ids, opens the file if there are some, lets writeToolpathDump fill the
 * stream and calls the open callback after the stream has closed without error. The writer takes a
 * plain list of ids and an ostream, so it depends on neither the selection nor the file, and looks
 * each id up in the project again.
 */
#include "Plugins/PathKit/ToolpathDump.h"

#include "Common/Util/ParamNames.h"
#include "Component/ComponentFilter.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Plugins/PathKit/RecordQueries.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <locale>
#include <ostream>

namespace pathkit {

// A const at namespace scope would be private to this source; the extern declaration in the header
// is what lets other sources link to it.
char const* const toolpathDumpFileName = "dumpToolpathInfo.txt";

namespace {

// Null when the id names a component of another type, so callers test the result. The project
// itself is not tested here and must not be null.
boost::shared_ptr<component::OperationComponent> operationOf(boost::shared_ptr<component::Project> const& project,
                                                             component::ComponentId id)
{
    return boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(id));
}

bool isSelected(component::Component const& c) { return (c.getDisplayFlags() & graphics::Selected) != 0; }

void writeTime(std::ostream& out, char const* label, double seconds)
{
    out << label << formatCycleTime(seconds) << " (" << seconds << " seconds)\n";
}

}  // namespace

// Selection is read from the display flags. Example: the pass meets setup 3, which lists 9 and 7,
// then operations 5, 7 and 9, all selected. The setup contributes 9, 7, then 5 is added, and the
// later 7 and 9 are dropped as already taken: 9, 7, 5.
std::vector<component::ComponentId> toolpathDumpOperations(boost::shared_ptr<component::Project> const& project)
{
    std::vector<component::ComponentId> ids;
    if (!project)
        return ids;
    // The linear search keeps the order of first arrival, which a sorted set would lose.
    auto take = [&ids](component::ComponentId id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
        if (boost::shared_ptr<component::OperationSetupComponent> setup =
                boost::dynamic_pointer_cast<component::OperationSetupComponent>(it->second)) {
            // The setup's own selection does not count; its operations are taken one by one, and
            // those not selected are left out.
            for (component::ComponentId id : setup->getOpIds())
                if (boost::shared_ptr<component::OperationComponent> op = operationOf(project, id))
                    if (isSelected(*op))
                        take(id);
        } else if (boost::dynamic_pointer_cast<component::OperationComponent>(it->second) && isSelected(*it->second)) {
            take(it->first);
        }
    }
    return ids;
}

bool canDumpToolpathInfo(boost::shared_ptr<component::Project> const& project)
{
    if (!project)
        return false;
    std::vector<component::ComponentId> selected;
    component::getSelectedComponents(project, component::ComponentTypeFilter<component::OperationComponent>(),
                                     &selected);
    return !selected.empty();
}

// Works on whatever stream it is given and leaves number formatting to the caller's locale. The
// project must not be null unless the list is empty.
void writeToolpathDump(boost::shared_ptr<component::Project> const& project,
                       std::vector<component::ComponentId> const& operationIds, std::ostream& out)
{
    out << "Dumping toolpath information for " << operationIds.size() << " toolpaths\n";
    for (component::ComponentId id : operationIds) {
        boost::shared_ptr<component::OperationComponent> op = operationOf(project, id);
        if (!op)
            continue;
        util::Parameterized const& params = op->getParams();
        std::string name;
        params.getParam(util::paramNames::Name, &name);
        out << "\n";
        out << "Operation #" << int(id) << " Name: " << name << "\n";

        // An operation without records dumps as an empty toolpath.
        Toolpath const empty;
        boost::shared_ptr<exchange::ToolpathRecords const> records = op->getToolpathRecords();
        // Both records and empty live until the end of this loop pass, so the reference stays
        // valid whichever of the two it names.
        Toolpath const& toolpath = records ? *records : empty;
        CycleTimeRates const rates = dumpCycleTimeRates(params);
        CycleTimes const t = computeCycleTimes(toolpath, rates.feedRate, rates.highFeedRate, rates.rapid);
        // The total is summed here from the three parts: 30 s rapid, 120 s feed and 10 s high feed
        // give 160 s.
        writeTime(out, "Total cycle time: ", t.feedTime + t.rapidTime + t.highFeedTime);
        writeTime(out, "Rapid cycle time: ", t.rapidTime);
        writeTime(out, "Feed cycle time: ", t.feedTime);
        writeTime(out, "High Feed cycle time: ", t.highFeedTime);
        out << "Total path length: " << t.rapidLength + t.feedLength + t.highFeedLength << "\n";
        out << "Rapid path length: " << t.rapidLength << "\n";
        out << "Feed path length: " << t.feedLength << "\n";
        out << "High Feed path length: " << t.highFeedLength << "\n";
        op->dumpPreDrilledHoles(out);
        out << "\n";
        int const n = int(toolpath.Records.size());
        out << "Number of records: " << n << "\n";
        for (int k = 0; k < n; ++k)
            out << describeRecord(toolpath, k) << "\n";
    }
}

std::string dumpToolpathInfo(boost::shared_ptr<component::Project> const& project, std::string const& folder,
                             std::function<void(std::string const&)> const& open,
                             std::function<void(std::string const&)> const& error)
{
    std::vector<component::ComponentId> const ids = toolpathDumpOperations(project);
    // Leaving before the stream is opened keeps an earlier dump intact, since opening truncates
    // the file.
    if (ids.empty())
        return std::string();
    std::string const path = (std::filesystem::path(folder) / toolpathDumpFileName).string();
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) {
        if (error)
            error("Cannot write the toolpath information to " + path + ".");
        return std::string();
    }
    // A new stream takes the global locale, which could print 1234.5 as 1.234,5. Setting the
    // classic one before the first write keeps the numbers the same on every machine.
    out.imbue(std::locale::classic());
    writeToolpathDump(project, ids, out);
    out.close();
    // Output is buffered, so a full disk may show only when close flushes; the state is therefore
    // tested after closing. It also means open is handed a complete file.
    if (!out) {
        if (error)
            error("Cannot write the toolpath information to " + path + ".");
        return std::string();
    }
    if (open)
        open(path);
    return path;
}

}  // namespace pathkit
