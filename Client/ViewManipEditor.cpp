#include "Client/ViewManipEditor.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNames.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <algorithm>

namespace {

// Light yellow behind the prompt of a navigation mode.
const unsigned modePromptColour = 0xFFFF;

// The "Options" colour of the zoom and selection windows as 0xRRGGBB.
int bandColour()
{
    int colour = 128;
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    util::Parameterized options;
    if (settings && settings->readParams(util::optionKeys::Options, options)) {
        auto it = options.getParams().find(util::optionKeys::ZoomSelectionWindowColor);
        if (it != options.getParams().end())
            if (int const* value = boost::get<int>(&it->second))
                colour = *value;
    }
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

boost::shared_ptr<graphics::GNodeVec> projectGroup(boost::shared_ptr<component::Project> const& project)
{
    if (!project)
        return {};
    boost::shared_ptr<component::Component> pc = project->getComponent(project->getProjectComponentId());
    return pc ? boost::dynamic_pointer_cast<graphics::GNodeVec>(pc->getModelGNode())
              : boost::shared_ptr<graphics::GNodeVec>();
}

}  // namespace

bool ViewManipEditor::OnEscKey()
{
    if (boost::shared_ptr<editor::EditorManager> manager = getManager())
        manager->popEditor();
    return true;
}

// ------------------------------------------------------------------ zoom

ZoomEditor::ZoomEditor(boost::shared_ptr<component::Project> project) : m_pProject(std::move(project)) {}

ZoomEditor::~ZoomEditor() = default;

void ZoomEditor::bandChanged()
{
    // The viewers rebuild the project component's drawing; no undo entry.
    if (!m_pProject)
        return;
    component::ProjectModificationData data;
    data.project = m_pProject;
    data.type = component::ProjectModificationData::External;
    data.modifiedIds.push_back(m_pProject->getProjectComponentId());
    m_pProject->getProjectModificationSignal()(data);
}

void ZoomEditor::removeBand()
{
    if (!m_pBand)
        return;
    if (boost::shared_ptr<graphics::GNodeVec> group = projectGroup(m_pProject)) {
        auto& children = group->m_children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (*it == m_pBand) {
                children.erase(std::next(it).base());
                break;
            }
        }
    }
    m_pBand.reset();
    bandChanged();
}

void ZoomEditor::OnSetActive(bool)
{
    editor::StatusPrompt::set(
        "Click and drag a rectangle to zoom to that rectangle, or hit ESC to exit zoom mode", true, false,
        modePromptColour);
}

void ZoomEditor::OnKillActive(bool)
{
    removeBand();
    redraw();
}

void ZoomEditor::OnLButtonDown(unsigned, wxPoint point)
{
    m_editorState.m_lButtonDown = 1;
    m_editorState.m_lButtonDownPoint = point;
    CCorvaneUniversalClientView* view = getView();
    boost::shared_ptr<graphics::GNodeVec> group = projectGroup(m_pProject);
    if (!view || !group)
        return;
    // A band left by a press without release goes first.
    removeBand();
    m_pBand = boost::make_shared<graphics::GPolyline>();
    m_pBand->m_params.setParam(util::paramNames::DisplayColor, bandColour());
    m_pBand->setFlags(graphics::OnTop | graphics::Annotation | graphics::Thick);
    m_pBand->m_params.setParam(util::paramNames::CurveType, 1);
    for (wxPoint& corner : m_corners)
        corner = point;
    m_pBand->m_points.assign(5, view->getSelPoint(point));
    group->m_children.push_back(m_pBand);
    bandChanged();
    redraw();
}

void ZoomEditor::OnMouseMove(unsigned, wxPoint point)
{
    CCorvaneUniversalClientView* view = getView();
    if (!m_pBand || !view)
        return;
    wxPoint const d = m_editorState.m_lButtonDownPoint;
    m_corners[0] = d;
    m_corners[1] = wxPoint(d.x, point.y);
    m_corners[2] = point;
    m_corners[3] = wxPoint(point.x, d.y);
    for (int i = 0; i < 4; ++i)
        m_pBand->m_points[i] = view->getSelPoint(m_corners[i]);
    m_pBand->m_points[4] = m_pBand->m_points[0];
    // The polyline's display list is rebuilt from the changed points.
    bandChanged();
    redraw();
}

void ZoomEditor::OnLButtonUp(unsigned, wxPoint point)
{
    bool pressed = m_editorState.m_lButtonDown != 0;
    m_editorState.m_lButtonDown = 0;
    CCorvaneUniversalClientView* view = getView();
    if (pressed && view)
        view->zoomToRectangle(m_editorState.m_lButtonDownPoint, point);
    removeBand();
    redraw();
}

// ---------------------------------------------------------------- rotate

RotateEditor::~RotateEditor() = default;

void RotateEditor::OnSetActive(bool)
{
    editor::StatusPrompt::set(
        "Click and drag the left mouse button to rotate the view, or hit ESC to exit rotate mode", true, false,
        modePromptColour);
}

void RotateEditor::OnLButtonDown(unsigned, wxPoint point)
{
    m_editorState.m_lButtonDown = 1;
    m_editorState.m_lButtonDownPoint = point;
    CCorvaneUniversalClientView* view = getView();
    if (!view)
        return;
    boost::shared_ptr<graphics::Drawer> drawer = view->getDrawer();
    if (drawer)
        std::copy(drawer->getModelMatrix(), drawer->getModelMatrix() + 16, m_editorState.m_startModelMatrix);
    m_editorState.m_pArcBall = view->makeArcBall(point);
    redraw();
}

void RotateEditor::OnLButtonUp(unsigned, wxPoint) { m_editorState.m_lButtonDown = 0; }

void RotateEditor::OnMouseMove(unsigned, wxPoint point)
{
    CCorvaneUniversalClientView* view = getView();
    if (!m_editorState.m_lButtonDown || !view)
        return;
    view->rotateModel(m_editorState.m_startModelMatrix, m_editorState.m_pArcBall, point);
    m_editorState.m_lButtonDownPoint = point;
    redraw();
}

// ------------------------------------------------------------------- pan

PanEditor::~PanEditor() = default;

void PanEditor::OnSetActive(bool)
{
    editor::StatusPrompt::set("Click and drag the left mouse button to pan the view, or hit ESC to exit pan mode",
                              true, false, modePromptColour);
}

void PanEditor::OnLButtonDown(unsigned, wxPoint point)
{
    m_editorState.m_lButtonDown = 1;
    m_editorState.m_lButtonDownPoint = point;
}

void PanEditor::OnLButtonUp(unsigned, wxPoint) { m_editorState.m_lButtonDown = 0; }

void PanEditor::OnMouseMove(unsigned, wxPoint point)
{
    CCorvaneUniversalClientView* view = getView();
    if (!m_editorState.m_lButtonDown || !view)
        return;
    view->panModel(point.x - m_editorState.m_lButtonDownPoint.x, point.y - m_editorState.m_lButtonDownPoint.y);
    m_editorState.m_lButtonDownPoint = point;
    redraw();
}
