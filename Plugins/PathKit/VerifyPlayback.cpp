/*
 * Plays a list of operations as a stock cut, driven by timer ticks or single steps. The state
 * shared with the operations plug-in is one StockVerifyData: this code fills in tool, feed, flags
 * and step count, calls the plug-in, then reads the collision flag from it and the end record from
 * the toolpath node. open must come first, as it links a group node into the project's scene and
 * finds the toolpath nodes; close takes the group out again and shows the toolpaths in full. In
 * between, updateDisplay turns the state into slider, text, highlight and tool position, and
 * advanceOperation moves on to the next operation.
 */
#include "Plugins/PathKit/VerifyPlayback.h"

#include "Component/AxesComponent.h"
#include "Component/ComponentFilter.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Component/ViewerComponent.h"
#include "GeomImpl/Transform.h"
#include "Plugins/PathKit/RecordQueries.h"
#include "Plugins/PathKit/ToolBody.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace pathkit {

namespace {

char const* const differentSystemsText =
    "Verification does not currently support operations with different coordinate systems. Please verify "
    "individually.";
char const* const toolAxisText = "Verification for this type of operation is not yet supported.";
char const* const collisionText = "COLLISION! ";
char const* const endOfOperationText = " ** END OF OPERATION **";
// A tool-axis record this early marks a toolpath the height-grid stock cannot follow.
const int toolAxisLookAhead = 20;

boost::shared_ptr<component::OperationComponent> operationOf(boost::shared_ptr<component::Project> const& project,
                                                             component::ComponentId id)
{
    return project ? boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(id)) : nullptr;
}

// Null when there is no project component or its model node is no GNodeVec; open and close then
// leave the project's scene alone.
boost::shared_ptr<graphics::GNodeVec> projectNode(boost::shared_ptr<component::Project> const& project)
{
    boost::shared_ptr<component::ProjectComponent> pc = component::getProjectComponent(project);
    return pc ? boost::dynamic_pointer_cast<graphics::GNodeVec>(pc->getModelGNode()) : nullptr;
}

// A missing node or one without records counts as empty, so sums and end tests need no checks of
// their own.
int countOf(boost::shared_ptr<graphics::GToolpath> const& node)
{
    return node && node->m_records ? static_cast<int>(node->m_records->Records.size()) : 0;
}

double paramOr0(util::Parameterized const& params, char const* name)
{
    double value = 0;
    params.getParam(name, &value);
    return value;
}

}  // namespace

std::vector<component::ComponentId> collectVerifyOperations(boost::shared_ptr<component::Project> const& project)
{
    std::vector<component::ComponentId> ids;
    if (!project)
        return ids;
    component::getSelectedComponents(project, component::ComponentTypeFilter<component::OperationComponent>(), &ids);
    // With operations selected, exactly those are verified. Otherwise the first operation the pass
    // meets stands in, and it is also made the selection, so this function can change the
    // project's selection.
    if (!ids.empty())
        return ids;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
        if (boost::dynamic_pointer_cast<component::OperationComponent>(it->second)) {
            ids.push_back(it->first);
            component::unselectAllAndSelectComponent(project, it->first);
            break;
        }
    return ids;
}

std::string verifyRefusal(boost::shared_ptr<component::Project> const& project,
                          std::vector<component::ComponentId> const& ids)
{
    // A set counts distinct systems, and an axes id of -1 does not count as one. Operations with
    // axes 3, -1 and 3 give one system and pass; 3 and 5 give two and are refused.
    std::set<component::ComponentId> systems;
    for (component::ComponentId id : ids)
        if (auto op = operationOf(project, id))
            if (op->getAxesId() != -1)
                systems.insert(op->getAxesId());
    if (systems.size() >= 2)
        return differentSystemsText;
    for (component::ComponentId id : ids) {
        auto op = operationOf(project, id);
        boost::shared_ptr<exchange::ToolpathRecords const> records = op ? op->getToolpathRecords() : nullptr;
        if (!records)
            continue;
        // Short toolpaths are checked to their end: 12 records give n = 12, 500 records give n =
        // 20. A tool-axis record at index 20 or later does not cause a refusal.
        std::size_t const n = std::min<std::size_t>(records->Records.size(), toolAxisLookAhead);
        for (std::size_t k = 0; k < n; ++k)
            if (records->Records[k].which() == exchange::kToolAxis)
                return toolAxisText;
    }
    return std::string();
}

StockVerifyCalls operationsPluginCalls()
{
    auto call = [](char const* name) {
        // Capturing the bare pointer is enough, because the names passed in below are string
        // literals and outlive the returned function.
        return [name](boost::shared_ptr<component::Project> const& project, boost::shared_ptr<void> const& request) {
            // The plug-in call takes addresses of non-const pointers, which the const parameters
            // cannot supply. The local copies do, and they hold project and request alive during
            // the call. The request travels as a void pointer, so the plug-in has to agree on its
            // type.
            boost::shared_ptr<component::Project> p = project;
            boost::shared_ptr<void> r = request;
            return callPluginFunction2("Corvane3x.dll", name, &p, &r);
        };
    };
    return StockVerifyCalls{call("createInitialStockFromOperations"), call("updateStockCacheFromOperation")};
}

VerifyPlayback::VerifyPlayback(boost::shared_ptr<component::Project> project, std::vector<component::ComponentId> ids,
                               StockVerifyCalls calls)
    : m_project(std::move(project)), m_data(boost::make_shared<StockVerifyData>()), m_calls(std::move(calls))
{
    // Sized before the ids are moved away. Nodes and ids are parallel lists from here on, with
    // null for a node not yet found.
    m_data->m_toolpathNodes.resize(ids.size());
    m_data->m_operationIds = std::move(ids);
}

// Zero until open has filled in the nodes.
int VerifyPlayback::totalRecordCount() const
{
    int total = 0;
    for (auto const& node : m_data->m_toolpathNodes)
        total += countOf(node);
    return total;
}

boost::shared_ptr<graphics::GToolpath> VerifyPlayback::currentNode() const
{
    int const i = m_data->m_currentOperation;
    return i >= 0 && i < static_cast<int>(m_data->m_toolpathNodes.size()) ? m_data->m_toolpathNodes[i] : nullptr;
}

void VerifyPlayback::open()
{
    m_data->m_pParentNode = boost::make_shared<graphics::GNodeVec>();
    // Without a project node the group is still made, since stock and tool are attached to it, but
    // it is not part of the project's scene.
    if (boost::shared_ptr<graphics::GNodeVec> parent = projectNode(m_project))
        parent->m_children.push_back(m_data->m_pParentNode);
    if (!m_data->m_operationIds.empty())
        if (auto op = operationOf(m_project, m_data->m_operationIds.front()))
            if (auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(
                    m_project->getComponent(op->getAxesId())))
                m_data->m_pParentNode->m_transform = boost::make_shared<geom::Transform>(axes->getTransform());
    // Both calls below rely on what is set above: prepareOperations loads the tool of the current
    // operation and hangs it under the group, and createInitialStock hands the request to the
    // plug-in.
    m_data->m_currentOperation = 0;
    prepareOperations();
    createInitialStock();
}

// Rewinds all the toolpaths found and loads tool and feed data for the current one. It runs at
// opening, on stop and on each change of operation, so it must bear being repeated.
void VerifyPlayback::prepareOperations()
{
    StockVerifyData& d = *m_data;
    for (std::size_t i = 0; i < d.m_operationIds.size();) {
        auto op = operationOf(m_project, d.m_operationIds[i]);
        // An id that resolves to no operation keeps its place with its node unchanged;
        // advanceOperation passes over null nodes.
        if (!op) {
            ++i;
            continue;
        }
        auto node = boost::dynamic_pointer_cast<graphics::GNodeVec>(op->getModelGNode());
        auto toolpath = node && !node->m_children.empty()
                            ? boost::dynamic_pointer_cast<graphics::GToolpath>(node->m_children.front())
                            : nullptr;
        // Both lists lose the same entry, and i stays put because the next one has moved into its
        // place. With ids 7, 8, 9 and no toolpath node for 8, the lists become 7, 9 and index 1 is
        // looked at again.
        if (!toolpath) {
            d.m_operationIds.erase(d.m_operationIds.begin() + static_cast<long>(i));
            d.m_toolpathNodes.erase(d.m_toolpathNodes.begin() + static_cast<long>(i));
            continue;
        }
        // An empty range: nothing of the toolpath counts as cut yet.
        toolpath->m_firstRecord = 0;
        toolpath->m_endRecord = 0;
        d.m_toolpathNodes[i] = toolpath;
        // Compared after the erasing above, so if the first entry drops out, the next one becomes
        // index 0 and its tool is loaded.
        if (static_cast<int>(i) == d.m_currentOperation) {
            util::Parameterized const& params = op->getParams();
            d.m_toolRadius = paramOr0(params, "Tool Diameter") / 2;
            d.m_cornerRadius = paramOr0(params, "Tool Corner Radius");
            d.m_engineState = 0;
            double const feed = paramOr0(params, "Feedrate");
            d.m_highFeedRate = paramOr0(params, "High Feedrate");
            // A high feed rate that matches the normal one is cleared: 50 and 50.00005 differ by
            // less than 1e-4 and give 0, while 50 and 200 keep 200.
            if (std::fabs(d.m_highFeedRate - feed) < 1e-4)
                d.m_highFeedRate = 0;
            d.m_collision = 0;
            if (toolpath->m_records)
                firstMoveEndPoint(*toolpath->m_records, &d.m_toolPosition);
            // The body needs the tool's size; without it the cut goes on unseen.
            if (d.m_pParentNode && params.hasParam("Tool Diameter") && params.hasParam("Tool Corner Radius"))
                buildToolBody(m_project, d.m_operationIds[i], *d.m_pParentNode, d.m_pToolNode);
        }
        ++i;
    }
}

// Moves on only when the current toolpath is cut to its end; an empty toolpath meets this at once
// with 0 of 0. The stock is not created anew, unlike in stop, so the next operation goes on with
// the same stock. False also when no later operation has a node.
bool VerifyPlayback::advanceOperation()
{
    boost::shared_ptr<graphics::GToolpath> node = currentNode();
    if (!node || node->m_endRecord != countOf(node))
        return false;
    for (int i = m_data->m_currentOperation + 1; i < static_cast<int>(m_data->m_toolpathNodes.size()); ++i)
        if (m_data->m_toolpathNodes[i]) {
            m_data->m_currentOperation = i;
            prepareOperations();
            return true;
        }
    return false;
}

void VerifyPlayback::createInitialStock()
{
    // Made once and then reused, so a later stop does not hang a second stock node under the
    // group.
    if (!m_data->m_pStockNode) {
        m_data->m_pStockNode = boost::make_shared<graphics::GGridMesh>();
        // Shaded whatever the view's display mode.
        m_data->m_pStockNode->m_flags |= graphics::Annotation;
        if (m_data->m_pParentNode)
            m_data->m_pParentNode->m_children.push_back(m_data->m_pStockNode);
    }
    if (m_calls.createInitial)
        m_calls.createInitial(m_project, m_data);
}

// The step count is a request: callers read m_endRecord from the node afterwards instead of adding
// the steps themselves.
void VerifyPlayback::cut(int steps)
{
    m_data->m_stepCount = steps;
    if (m_calls.update)
        m_calls.update(m_project, m_data);
}

void VerifyPlayback::applyLimit()
{
    boost::shared_ptr<graphics::GToolpath> node = currentNode();
    // Keeps the last maxMoves records in view. With 200 allowed, an end of 250 gives a first
    // record of 50; an end of 120 gives -80, raised to 0.
    if (node && m_controls.limitMoves)
        node->m_firstRecord = std::max(node->m_endRecord - m_controls.maxMoves, 0);
}

bool VerifyPlayback::tick(VerifyControls const& controls, VerifyDisplay* shown)
{
    if (!m_playing)
        return false;
    m_controls = controls;
    // The flags have to be in the request before the cut, since the plug-in receives them with it.
    setStopFlags(controls);
    if (currentNode())
        cut(m_speed < 50 ? 1 : m_speed);
    if (m_data->m_collision != 0 && m_data->m_stopOnCollision != 0)
        m_playing = false;
    applyLimit();
    *shown = updateDisplay(controls);
    // The call stands on the left so that it runs whatever the flag says; the flag only decides
    // whether playing ends there.
    if (advanceOperation() && m_data->m_stopAtOperationEnd != 0)
        m_playing = false;
    return true;
}

void VerifyPlayback::stepForward(VerifyControls const& controls, VerifyDisplay* shown)
{
    m_playing = false;
    m_controls = controls;
    setStopFlags(controls);
    if (boost::shared_ptr<graphics::GToolpath> node = currentNode()) {
        // One record on, but not past the end: from 4 of 10 the target is 5, from 10 of 10 it
        // stays 10. The call below may move the target further, and the cut takes the difference,
        // so a target of 7 asks for 3 steps.
        int target = std::min(std::max(node->m_endRecord, 0) + 1, countOf(node));
        if (node->m_records)
            skipFeedRatesForward(*node->m_records, &target);
        cut(target - std::max(node->m_endRecord, 0));
        applyLimit();
    }
    *shown = updateDisplay(controls);
    advanceOperation();
}

// Goes back to the first operation and asks for the initial stock again. prepareOperations also
// clears the collision flag.
void VerifyPlayback::stop()
{
    m_playing = false;
    m_data->m_currentOperation = 0;
    prepareOperations();
    createInitialStock();
}

void VerifyPlayback::setSpeed(int speed)
{
    m_speed = std::min(std::max(speed, 1), 100);
}

// m_controls still holds the box as it was before the click, hence the reversed test: a limit that
// was on is being switched off, so the toolpath is shown from its start again.
void VerifyPlayback::moveLimitClicked()
{
    boost::shared_ptr<graphics::GToolpath> node = currentNode();
    if (!node)
        return;
    if (m_controls.limitMoves)
        node->m_firstRecord = 0;
    else
        node->m_firstRecord = std::max(node->m_endRecord - m_controls.maxMoves, 0);
}

void VerifyPlayback::setStopFlags(VerifyControls const& controls)
{
    m_data->m_stopOnCollision = controls.stopOnCollision ? 1 : 0;
    m_data->m_stopAtOperationEnd = controls.stopAtEndOfOperations ? 1 : 0;
}

VerifyDisplay VerifyPlayback::updateDisplay(VerifyControls const& controls)
{
    m_controls = controls;
    setStopFlags(controls);
    VerifyDisplay display;
    display.sliderRange = totalRecordCount();
    boost::shared_ptr<graphics::GToolpath> node = currentNode();
    if (node) {
        // The slider spans all operations. With counts 10 and 20, the second operation current and
        // 5 of its records cut, the position is 10 + 5 = 15 of 30.
        for (int i = 0; i < m_data->m_currentOperation; ++i)
            display.sliderPosition += countOf(m_data->m_toolpathNodes[i]);
        int const end = node->m_endRecord;
        display.sliderPosition += std::max(end, 0);
        int const current = end - 1;
        // The highlight counts from the first record shown, not from the start: an end of 250 and
        // a first record of 50 give 249 - 50 = 199. Before the first cut there is nothing to
        // highlight, and -1 says so.
        node->m_highlightedRecord = current >= 0 ? current - node->m_firstRecord : -1;
        // The tool stands along +Z of the group: the stock grid is cut from above.
        geom::PointNd<3> position(0, 0, 0);
        geom::VecNd<3> axis(0, 0, 1);
        if (node->m_records) {
            Toolpath const& records = *node->m_records;
            // If no position is found for the current record, the tool is placed at the end of the
            // first move.
            if (!findToolPosition(records, current, &position, &axis))
                firstMoveEndPoint(records, &position);
            display.description = describeRecord(records, current);
        }
        if (m_data->m_pToolNode)
            m_data->m_pToolNode->m_transform =
                boost::make_shared<geom::Transform>(toolFrameTransform(position, geom::VecNd<3>(0, 0, 1)));
        if (m_data->m_collision != 0)
            display.description = collisionText + display.description;
        if (end == countOf(node))
            display.description += endOfOperationText;
    }
    markDirty();
    return display;
}

void VerifyPlayback::markDirty() const
{
    // The view keeps display lists of the operations' toolpaths: the
    // changed ranges must reach them.
    boost::shared_ptr<component::ProjectComponent> pc = component::getProjectComponent(m_project);
    if (!pc || pc->getViewerIds().empty())
        return;
    auto viewer = boost::dynamic_pointer_cast<component::ViewerComponent>(
        m_project->getComponent(pc->getViewerIds().front()));
    if (!viewer || !viewer->getDrawer())
        return;
    // Passes the ids of the whole list, not just the current one, because prepareOperations
    // changes the ranges of all of them.
    viewer->getDrawer()->setComponentsDirty({}, {}, m_data->m_operationIds);
}

void VerifyPlayback::close()
{
    m_playing = false;
    if (boost::shared_ptr<graphics::GNodeVec> parent = projectNode(m_project)) {
        auto& children = parent->m_children;
        // Searched from the back, where open appended the group. The base of the following reverse
        // iterator is the forward iterator to the same element, which erase needs; the break
        // leaves before the invalidated iterator is used again.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it == m_data->m_pParentNode) {
                children.erase(std::next(it).base());
                break;
            }
    }
    m_data->m_pParentNode.reset();
    for (auto const& node : m_data->m_toolpathNodes)
        if (node) {
            // Undoes the playback's ranges, so the toolpaths show in full again with nothing
            // highlighted.
            node->m_firstRecord = 0;
            node->m_endRecord = countOf(node);
            node->m_highlightedRecord = -1;
        }
    // Sent last, so listeners find the group gone and the ranges restored.
    if (boost::shared_ptr<component::ProjectComponent> pc = component::getProjectComponent(m_project)) {
        component::ProjectModificationData change;
        change.project = m_project;
        change.type = component::ProjectModificationData::External;
        change.modifiedIds = {pc->getId()};
        m_project->getProjectModificationSignal()(change);
    }
}

}  // namespace pathkit
