/*
 * Turns left-button drags into zooming, rotating or panning of the current view. Each editor shows
 * its prompt when it becomes active, records the press in m_editorState, and on later mouse events
 * hands the points to the view, which does the geometry. Rotation is computed from the state at
 * the press, panning from the previous mouse position, and zooming only at the release. The
 * handlers check for a missing view before using it, and Esc pops the editor.
 */
#include "Client/ViewManipEditor.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/ProjectAnnotations.h"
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

// The argument is ignored, so the prompt also comes back when the editor is reactivated.
void ZoomEditor::OnSetActive(bool)
{
    editor::StatusPrompt::set(
        "Click and drag a rectangle to zoom to that rectangle, or hit ESC to exit zoom mode", true, false,
        modePromptColour);
}

void ZoomEditor::OnKillActive(bool)
{
    // Leaving or covering the mode in the middle of a drag must not leave the rectangle in the
    // drawing.
    m_band.remove();
    redraw();
}

void ZoomEditor::OnLButtonDown(unsigned, wxPoint point)
{
    m_editorState.m_lButtonDown = 1;
    m_editorState.m_lButtonDownPoint = point;
    if (CCorvaneUniversalClientView* view = getView()) {
        m_band.show(m_pProject, *view, point);
        redraw();
    }
}

void ZoomEditor::OnMouseMove(unsigned, wxPoint point)
{
    CCorvaneUniversalClientView* view = getView();
    // The shown band serves as the sign of a drag; moves without a press end here.
    if (!m_band.isShown() || !view)
        return;
    m_band.update(*view, point);
    redraw();
}

void ZoomEditor::OnLButtonUp(unsigned, wxPoint point)
{
    // A release without a press in this mode, such as one whose press went elsewhere, has no valid
    // first corner and must not zoom.
    bool pressed = m_editorState.m_lButtonDown != 0;
    m_editorState.m_lButtonDown = 0;
    CCorvaneUniversalClientView* view = getView();
    if (pressed && view)
        view->zoomToRectangle(m_editorState.m_lButtonDownPoint, point);
    // Removed whether or not a zoom took place, since the drag is over either way.
    m_band.remove();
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
    // The matrix at the press is copied so that it stays fixed while the view turns; OnMouseMove
    // passes it with every step.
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
    // Each move gives the start matrix, the arc ball made at the press and the current point, so
    // the steps do not build on one another and rounding errors do not add up.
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
    // The reference point moves along because panModel takes the distance since the last event. A
    // drag from x = 100 to 110 and then 115 pans by 10 and 5; without this line it would pan by 10
    // and 15.
    m_editorState.m_lButtonDownPoint = point;
    redraw();
}
