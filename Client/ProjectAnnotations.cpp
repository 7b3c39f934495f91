/*
 * Adds temporary drawings to the project component's group node and takes them out again. Each
 * change edits the group's child list or a node in it directly and then sends an External
 * modification signal, so that the viewers rebuild the drawing. SelectionBand uses this for a
 * drag: show creates the polyline, update moves its points with the cursor, and remove detaches
 * it.
 */
#include "Client/ProjectAnnotations.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNames.h"
#include "Component/Graphics/GNode.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <iterator>

namespace client {

boost::shared_ptr<graphics::GNodeVec> projectGroup(boost::shared_ptr<component::Project> const& project)
{
    if (!project)
        return {};
    boost::shared_ptr<component::Component> pc = project->getComponent(project->getProjectComponentId());
    return pc ? boost::dynamic_pointer_cast<graphics::GNodeVec>(pc->getModelGNode())
              : boost::shared_ptr<graphics::GNodeVec>();
}

void projectDrawingChanged(boost::shared_ptr<component::Project> const& project)
{
    if (!project)
        return;
    component::ProjectModificationData data;
    data.project = project;
    data.type = component::ProjectModificationData::External;
    data.modifiedIds.push_back(project->getProjectComponentId());
    project->getProjectModificationSignal()(data);
}

bool addToProjectGroup(boost::shared_ptr<component::Project> const& project,
                       boost::shared_ptr<graphics::GNode> const& node)
{
    boost::shared_ptr<graphics::GNodeVec> group = projectGroup(project);
    if (!group || !node)
        return false;
    group->m_children.push_back(node);
    projectDrawingChanged(project);
    return true;
}

void removeFromProjectGroup(boost::shared_ptr<component::Project> const& project,
                            boost::shared_ptr<graphics::GNode> const& node)
{
    boost::shared_ptr<graphics::GNodeVec> group = projectGroup(project);
    if (!group || !node)
        return;
    auto& children = group->m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (*it == node) {
            // base() points one past the element a reverse iterator shows, so next(it).base() is
            // the element itself. Removing A from [A, B, A] erases index 2. The erase invalidates
            // the iterator, hence the break.
            children.erase(std::next(it).base());
            break;
        }
    }
    projectDrawingChanged(project);
}

int selectionWindowColour()
{
    // The default 128 is 0x000080 as a COLORREF, that is red 0x80, and comes back as 0x800000.
    int colour = 128;
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    util::Parameterized options;
    if (settings && settings->readParams(util::optionKeys::Options, options)) {
        auto it = options.getParams().find(util::optionKeys::ZoomSelectionWindowColor);
        if (it != options.getParams().end())
            if (int const* value = boost::get<int>(&it->second))
                colour = *value;
    }
    // The option is a COLORREF (0x00BBGGRR).
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

bool SelectionBand::show(boost::shared_ptr<component::Project> const& project, CCorvaneUniversalClientView& view,
                         wxPoint press)
{
    // A band left by a press without release goes first.
    remove();
    if (!projectGroup(project))
        return false;
    m_pProject = project;
    m_pRectangle = boost::make_shared<graphics::GPolyline>();
    m_pRectangle->m_params.setParam(util::paramNames::DisplayColor, selectionWindowColour());
    m_pRectangle->setFlags(graphics::OnTop | graphics::Annotation | graphics::Thick);
    m_pRectangle->m_params.setParam(util::paramNames::CurveType, 1);
    for (wxPoint& corner : m_corners)
        corner = press;
    // Five points close the rectangle: four corners and the first one again. update writes indexes
    // 0 to 4 and relies on this size.
    m_pRectangle->m_points.assign(5, view.getSelPoint(press));
    addToProjectGroup(project, m_pRectangle);
    return true;
}

void SelectionBand::update(CCorvaneUniversalClientView& view, wxPoint point)
{
    if (!m_pRectangle)
        return;
    // Corner 0 stays at the press point for the whole drag. A press at (10, 20) and a cursor at
    // (50, 80) give (10, 20), (10, 80), (50, 80), (50, 20).
    wxPoint const d = m_corners[0];
    m_corners[1] = wxPoint(d.x, point.y);
    m_corners[2] = point;
    m_corners[3] = wxPoint(point.x, d.y);
    for (int i = 0; i < 4; ++i)
        m_pRectangle->m_points[std::size_t(i)] = view.getSelPoint(m_corners[i]);
    m_pRectangle->m_points[4] = m_pRectangle->m_points[0];
    // The polyline's display list is rebuilt from the changed points.
    projectDrawingChanged(m_pProject);
}

// Does nothing when no band is shown, so calling it twice is harmless. The owner has to call it at
// the end of a drag, or the polyline stays in the project's group until the next show.
void SelectionBand::remove()
{
    if (!m_pRectangle)
        return;
    removeFromProjectGroup(m_pProject, m_pRectangle);
    m_pRectangle.reset();
    m_pProject.reset();
}

}  // namespace client
