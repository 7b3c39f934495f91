/*
 * Picks the operation to play back, moves the playback position through its toolpath and restores
 * the normal drawing afterwards. The position is not held in the playback object but in the
 * toolpath node's first and end record, which the stepping, ticking and slider calls change
 * directly. Those calls use the control values stored by the last updateDisplay, so a caller
 * follows them with updateDisplay to bring the highlight, the tool and the text in line. When the
 * bar is done, restoreAfterBackplot rebuilds the operation's nodes instead of undoing these
 * changes one by one.
 */
#include "Plugins/PathKit/BackplotPlayback.h"

#include "Common/Util/ParamNames.h"
#include "Component/ComponentFilter.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Component/ViewerComponent.h"
#include "GeomImpl/Transform.h"
#include "Plugins/PathKit/RecordQueries.h"
#include "Plugins/PathKit/ToolBody.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace pathkit {

bool findBackplotTarget(boost::shared_ptr<component::Project> const& project, BackplotTarget* target)
{
    if (!project)
        return false;
    std::vector<component::ComponentId> selected;
    component::getSelectedComponents(project, component::ComponentTypeFilter<component::OperationComponent>(),
                                     &selected);
    // -1 stands for "none found yet"; if it survives the search, the project holds no operation.
    component::ComponentId operationId = -1;
    if (selected.empty()) {
        for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
            if (boost::dynamic_pointer_cast<component::OperationComponent>(it->second)) {
                operationId = it->first;
                break;
            }
        if (operationId == -1)
            return false;
        component::unselectAllAndSelectComponent(project, operationId);
    } else {
        operationId = selected.front();
        if (selected.size() > 1)
            component::unselectAllAndSelectComponent(project, operationId);
    }

    // From here on a false return leaves *target unwritten, but the selection may already have
    // been changed above.
    boost::shared_ptr<component::ProjectComponent> projectComponent = component::getProjectComponent(project);
    if (!projectComponent || projectComponent->getViewerIds().empty())
        return false;
    component::ComponentId const viewerId = projectComponent->getViewerIds().front();

    boost::shared_ptr<component::Component> operation = project->getComponent(operationId);
    boost::shared_ptr<graphics::GNodeVec> node =
        boost::dynamic_pointer_cast<graphics::GNodeVec>(operation->getGNode(viewerId));
    if (!node || node->m_children.empty())
        return false;
    boost::shared_ptr<graphics::GToolpath> toolpath =
        boost::dynamic_pointer_cast<graphics::GToolpath>(node->m_children.front());
    // BackplotPlayback uses its toolpath node without testing it, so an operation lacking one is
    // refused here.
    if (!toolpath || !toolpath->m_records || toolpath->m_records->Records.empty())
        return false;
    boost::shared_ptr<component::ViewerComponent> viewer =
        boost::dynamic_pointer_cast<component::ViewerComponent>(project->getComponent(viewerId));
    if (!viewer)
        return false;

    target->drawer = viewer->getDrawer();
    target->operationNode = node;
    target->operationId = operationId;
    target->viewerId = viewerId;
    return true;
}

void restoreAfterBackplot(boost::shared_ptr<component::Project> const& project, BackplotTarget const& target)
{
    boost::shared_ptr<component::OperationComponent> operation =
        project ? boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(target.operationId))
                : nullptr;
    if (!operation)
        return;
    // Read before the nodes are cleared and rebuilt, so that the Selected bit can be put back
    // afterwards.
    int const flags = operation->getDisplayFlags();
    operation->clearGNodes();
    operation->buildModelGNode();
    if (flags & graphics::Selected)
        operation->setDisplayFlags(operation->getDisplayFlags() | graphics::Selected);
    // Opaque again. An absent "Translucent" already reads as 0; writing
    // only what differs keeps a plain close from touching the project.
    util::Parameterized const& params = operation->getParams();
    int translucent = 0;
    // A parameter that is present but cannot be read as an int counts as not opaque and is
    // overwritten with 0.
    bool const opaque = !params.hasParam(util::paramNames::Translucent) ||
                        (params.getParam(util::paramNames::Translucent, &translucent) && translucent == 0);
    if (!opaque)
        operation->getParamsForWrite().setParam(util::paramNames::Translucent, 0);
    if (params.hasParam(util::paramNames::TranslucentValue))
        operation->getParamsForWrite().removeParam(util::paramNames::TranslucentValue);
    if (target.drawer)
        target.drawer->setComponentsDirty({}, {}, {target.operationId});
}

BackplotPlayback::BackplotPlayback(boost::shared_ptr<graphics::GToolpath> toolpath,
                                   boost::shared_ptr<graphics::GNodeVec> tool)
    : m_toolpath(std::move(toolpath)), m_tool(std::move(tool))
{
}

int BackplotPlayback::recordCount() const
{
    // Without records the count is 0, which makes the clamps in the stepping calls hold the
    // position at 0.
    return m_toolpath->m_records ? int(m_toolpath->m_records->Records.size()) : 0;
}

boost::shared_ptr<exchange::ToolpathRecords> const& BackplotPlayback::records() const
{
    return m_toolpath->m_records;
}

int BackplotPlayback::first() const { return m_toolpath->m_firstRecord; }
int BackplotPlayback::end() const { return m_toolpath->m_endRecord; }

void BackplotPlayback::skipForward()
{
    if (m_toolpath->m_records)
        skipFeedRatesForward(*m_toolpath->m_records, &m_toolpath->m_endRecord);
}

void BackplotPlayback::skipBackward()
{
    if (m_toolpath->m_records)
        skipFeedRatesBackward(*m_toolpath->m_records, &m_toolpath->m_endRecord);
}

void BackplotPlayback::applyLimit()
{
    // Keeps the last maxMoves records: with end 350 and a limit of 200 drawing starts at 150, with
    // end 120 it starts at 0. Without the limit the first record stays as it is; moveLimitClicked
    // is what resets it.
    if (m_controls.limitMoves)
        m_toolpath->m_firstRecord = std::max(m_toolpath->m_endRecord - m_controls.maxMoves, 0);
}

void BackplotPlayback::open()
{
    m_toolpath->m_firstRecord = 0;
    m_toolpath->m_endRecord = 0;
}

void BackplotPlayback::stop()
{
    // Pausing as well means that a timer tick arriving later returns false and cannot move the
    // position off 0.
    m_playing = false;
    open();
}

void BackplotPlayback::stepBack()
{
    m_playing = false;
    // Clamped before the skip, so the skip starts from a valid position; the limit comes last
    // because it is measured from the final end.
    m_toolpath->m_endRecord = std::max(m_toolpath->m_endRecord - 1, 0);
    skipBackward();
    applyLimit();
}

void BackplotPlayback::stepForward()
{
    m_playing = false;
    m_toolpath->m_endRecord = std::min(m_toolpath->m_endRecord + 1, recordCount());
    skipForward();
    applyLimit();
}

bool BackplotPlayback::tick()
{
    if (!m_playing)
        return false;
    // Below 50 the speed only shortens the timer period; from 50 on it is also the number of
    // records per tick. Speed 33 gives one record every 24 ms, speed 80 gives 80 records every 10
    // ms.
    int const step = m_speed < 50 ? 1 : m_speed;
    m_toolpath->m_endRecord += step;
    // Landing exactly on the last record does not stop playback; the next tick overshoots, is
    // pulled back and pauses. That tick still returns true, so the caller refreshes the display
    // once more.
    if (m_toolpath->m_endRecord > recordCount()) {
        m_toolpath->m_endRecord = recordCount();
        m_playing = false;
    } else {
        skipForward();
    }
    applyLimit();
    return true;
}

void BackplotPlayback::sliderMoved(int position)
{
    int const end = m_toolpath->m_endRecord;
    // An event that repeats the current position changes nothing, not even the first record.
    if (position == end)
        return;
    // The skip runs on a copy, in the direction of the drag as seen from the old end. Unlike the
    // step calls this does not pause, so playback carries on from the new position.
    int p = std::min(std::max(position, 0), recordCount());
    if (p > end)
        skipFeedRatesForward(*m_toolpath->m_records, &p);
    else
        skipFeedRatesBackward(*m_toolpath->m_records, &p);
    m_toolpath->m_endRecord = p;
    applyLimit();
}

// The lower bound keeps timerPeriod from dividing by zero; the range gives periods from 800 ms
// down to 8 ms.
void BackplotPlayback::setSpeed(int speed) { m_speed = std::min(std::max(speed, 1), 100); }

void BackplotPlayback::moveLimitClicked()
{
    // The stored controls predate the click, so a limit that is on here is just being switched off
    // and the whole start is drawn again.
    if (m_controls.limitMoves)
        m_toolpath->m_firstRecord = 0;
    else
        m_toolpath->m_firstRecord = std::max(m_toolpath->m_endRecord - m_controls.maxMoves, 0);
}

BackplotDisplay BackplotPlayback::updateDisplay(BackplotControls const& controls)
{
    m_controls = controls;
    BackplotDisplay display;
    int const end = m_toolpath->m_endRecord;
    display.sliderPosition = end;
    // End is one past the last record drawn. With end 350 and first 150, current is 349 and the
    // highlight index is 199.
    display.current = end - 1;
    // The highlight counts from the first record drawn: it follows the last
    // record drawn also while the move limit cuts the start off.
    m_toolpath->m_highlightedRecord = display.current >= 0 ? display.current - m_toolpath->m_firstRecord : -1;

    display.toolPosition = geom::PointNd<3>(0, 0, 0);
    display.toolAxis = geom::VecNd<3>(0, 0, 1);
    if (m_toolpath->m_records) {
        Toolpath const& records = *m_toolpath->m_records;
        // When no tool position is found for the current record, the tool is placed at the end
        // point of the first move.
        if (!findToolPosition(records, display.current, &display.toolPosition, &display.toolAxis))
            firstMoveEndPoint(records, &display.toolPosition);
        display.description = describeRecord(records, display.current);
    }
    if (m_tool) {
        m_tool->m_transform = boost::make_shared<geom::Transform>(
            toolFrameTransform(display.toolPosition, display.toolAxis));
        // Only the Hidden bit changes. The transform above is set even for a hidden tool, so it
        // reappears in the right place.
        m_tool->m_flags = controls.showTool ? (m_tool->m_flags & ~graphics::Hidden) : (m_tool->m_flags | graphics::Hidden);
    }
    return display;
}

}  // namespace pathkit
