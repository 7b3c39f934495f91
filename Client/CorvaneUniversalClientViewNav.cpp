// The view's navigation commands and its hand-over of mouse and keys to
// the active editor.
#include "Client/CorvaneUniversalClientDoc.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/ViewManipEditor.h"
#include "Client/ViewNavigation.h"
#include "Component/AxesComponent.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <algorithm>
#include <functional>

namespace {

// Gives null both when there is no manager and when the manager has no active editor, so callers
// need a single test.
boost::shared_ptr<editor::Editor> activeEditor()
{
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    return manager ? manager->getActiveEditor() : boost::shared_ptr<editor::Editor>();
}

// Looks at the active editor alone: a mode lying beneath another editor on the stack counts as
// inactive. Casting a null pointer gives null, so having no editor reads as false.
template <class Mode>
bool isActive()
{
    return boost::dynamic_pointer_cast<Mode>(activeEditor()) != nullptr;
}

// Turns the mode off when it is active; otherwise it replaces any other
// navigation mode.
template <class Mode>
void toggleMode(std::function<boost::shared_ptr<Mode>()> const& make)
{
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    if (!manager)
        return;
    // The command that turned the mode on also turns it off: popping it brings back the editor
    // beneath.
    if (boost::dynamic_pointer_cast<Mode>(manager->getActiveEditor())) {
        manager->popEditor();
        return;
    }
    // The new mode is made before the old one is popped, so a constructor that throws leaves the
    // editor stack as it was.
    boost::shared_ptr<Mode> mode = make();
    // An active ViewManipEditor gives up its place instead of being covered. Going from one such
    // mode to another and then leaving it thus returns to the working editor, not to the earlier
    // mode. Other kinds of editor stay on the stack below.
    if (boost::dynamic_pointer_cast<ViewManipEditor>(manager->getActiveEditor()))
        manager->popEditor();
    manager->pushEditor(mode);
}

// Tells which buttons and modifier keys are held, not which button caused the event. OnMouse takes
// that from the event type.
unsigned mouseFlags(wxMouseEvent const& event)
{
    unsigned flags = 0;
    if (event.LeftIsDown())
        flags |= editor::mouseLButton;
    if (event.RightIsDown())
        flags |= editor::mouseRButton;
    if (event.MiddleIsDown())
        flags |= editor::mouseMButton;
    if (event.ShiftDown())
        flags |= editor::mouseShift;
    if (event.ControlDown())
        flags |= editor::mouseControl;
    if (event.AltDown())
        flags |= editor::mouseAlt;
    return flags;
}

}  // namespace

// ------------------------------------------------------------ commands

void CCorvaneUniversalClientView::OnViewZoomAll()
{
    boost::shared_ptr<component::Project> project = m_document.getProject();
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!project || !drawer)
        return;
    {
        // The context is needed from measuring the scene to fitting it. The inner block gives it
        // back before the repaint is requested.
        GLContextLock lock(*this);
        // The box must be brought up to date first, since fit() scales the model to whatever box
        // the drawer holds.
        drawer->computeBoundingBox(project);
        wxSize size = GetClientSize();
        client::view::fit(drawer->getModelMatrix(), drawer->getBoundingBox(), size.x, size.y);
    }
    invalidate();
}

void CCorvaneUniversalClientView::getStandardViewAxes(geom::PointNd<3>& origin, geom::VecNd<3>& xAxis,
                                                      geom::VecNd<3>& yAxis, geom::VecNd<3>& zAxis,
                                                      geom::Transform& transform)
{
    // The world axes and a default transform are filled in first, so that each early return below
    // leaves a complete frame for the caller.
    origin = geom::PointNd<3>(0, 0, 0);
    xAxis = geom::VecNd<3>(1, 0, 0);
    yAxis = geom::VecNd<3>(0, 1, 0);
    zAxis = geom::VecNd<3>(0, 0, 1);
    transform = geom::Transform();
    boost::shared_ptr<component::Project> const& project = m_document.getProject();
    // Without a project there is no coordinate system to look up, and with m_useWorldCS set the
    // world frame is the wanted answer.
    if (m_useWorldCS || !project)
        return;
    // The active axes are reached in two steps: the project names its project component, and that
    // one names the axes. A missing component or one of another type ends the search with the
    // world frame.
    boost::shared_ptr<component::ProjectComponent> pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
        project->getComponent(project->getProjectComponentId()));
    if (!pc)
        return;
    boost::shared_ptr<component::AxesComponent> axes =
        boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(pc->getActiveAxesId()));
    if (!axes)
        return;
    transform = axes->getTransform();
    // The origin is where the transform takes the point zero: axes merely shifted by (10, 0, 5)
    // have their origin at (10, 0, 5).
    origin = transform.transformPoint(geom::PointNd<3>(0, 0, 0));
    xAxis = axes->getAxis(0);
    yAxis = axes->getAxis(1);
    zAxis = axes->getAxis(2);
}

void CCorvaneUniversalClientView::drawTheView(geom::PointNd<3> eye, geom::PointNd<3> centre, geom::VecNd<3> up)
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!drawer)
        return;
    {
        GLContextLock lock(*this);
        // Sets the direction of view by overwriting the model matrix. Size and position are
        // settled afterwards by OnViewZoomAll.
        client::view::fromTransform(client::view::lookAt(eye, centre, up), drawer->getModelMatrix());
    }
    // OnViewZoomAll returns early without a project, so the turned view asks for its own repaint
    // here.
    invalidate();
    // Called outside the block above because it takes the context lock itself.
    OnViewZoomAll();
}

void CCorvaneUniversalClientView::selectStandardView(int view)
{
    geom::PointNd<3> origin, eye, centre;
    geom::VecNd<3> x, y, z, up;
    geom::Transform frame;
    // A standard view is relative to the active axes when there are some: the frame goes into
    // standardView(), which turns it into eye, centre and up for drawTheView.
    getStandardViewAxes(origin, x, y, z, frame);
    client::view::standardView(view, origin, x, y, z, frame, eye, centre, up);
    drawTheView(eye, centre, up);
}

void CCorvaneUniversalClientView::OnViewZoom()
{
    boost::shared_ptr<component::Project> project = m_document.getProject();
    // The lambda runs only when the mode is being turned on. It holds the project by value, so the
    // pointer stays good until the editor is made.
    toggleMode<ZoomEditor>([project] { return boost::make_shared<ZoomEditor>(project); });
}

void CCorvaneUniversalClientView::OnViewRotate()
{
    toggleMode<RotateEditor>([] { return boost::make_shared<RotateEditor>(); });
}

void CCorvaneUniversalClientView::OnViewPan()
{
    toggleMode<PanEditor>([] { return boost::make_shared<PanEditor>(); });
}

bool CCorvaneUniversalClientView::isZoomModeActive() const { return isActive<ZoomEditor>(); }
bool CCorvaneUniversalClientView::isRotateModeActive() const { return isActive<RotateEditor>(); }
bool CCorvaneUniversalClientView::isPanModeActive() const { return isActive<PanEditor>(); }

// ------------------------------------------------- editors' navigation

boost::shared_ptr<ArcBall_t> CCorvaneUniversalClientView::makeArcBall(wxPoint press) const
{
    // The ball is sized to the window as it is at the press. The same ball serves the whole drag,
    // so rotateModel measures later points against this size.
    wxSize size = GetClientSize();
    boost::shared_ptr<ArcBall_t> arcBall = boost::make_shared<ArcBall_t>(float(size.x), float(size.y));
    float const point[2] = {float(press.x), float(press.y)};
    // Stores the press as clickVector, the fixed end from which computeDragRotation measures the
    // drag.
    arcBall->mapToSphere(point, arcBall->clickVector);
    return arcBall;
}

// The clicked point is ignored. What is stored in the drawer is read back by rotateModel, so this
// has to run before a drag starts turning the model.
void CCorvaneUniversalClientView::setSelPoint(wxPoint)
{
    // The drag turns about the middle of the scene.
    boost::shared_ptr<component::Project> project = m_document.getProject();
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!project || !drawer)
        return;
    GLContextLock lock(*this);
    drawer->computeBoundingBox(project);
    geom::BoundingBox<geom::PointNd<3>> const& box = drawer->getBoundingBox();
    geom::PointNd<3> centre;
    // Takes the midpoint on each axis: a box from -2 to 6 in x has its centre at x = 2.
    for (int i = 0; i < 3; ++i)
        centre.coord[i] = 0.5 * (box.min.coord[i] + box.max.coord[i]);
    drawer->setSelPoint(centre);
}

// Turns a client position into a model point through the current matrix. Despite the name it does
// not return the centre that setSelPoint stored in the drawer.
geom::PointNd<3> CCorvaneUniversalClientView::getSelPoint(wxPoint point) const
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!drawer)
        return geom::PointNd<3>(0, 0, 0);
    wxSize size = GetClientSize();
    // A click has no depth of its own, so 0.5, the middle of the window depth range of 0 to 1, is
    // used.
    return client::view::unproject(drawer->getModelMatrix(), point.x, point.y, 0.5, size.x, size.y);
}

// Changes the matrix without asking for a repaint, as do scaleModel, panModel and rotateModel.
// Whoever calls them has to invalidate the view.
void CCorvaneUniversalClientView::zoomAbout(wxPoint point, double factor)
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!drawer)
        return;
    GLContextLock lock(*this);
    wxSize size = GetClientSize();
    // Uses the bounding box as last computed; it is not measured again here.
    client::view::zoomAbout(drawer->getModelMatrix(), drawer->getBoundingBox(), point.x, point.y, factor, size.x,
                            size.y);
}

void CCorvaneUniversalClientView::scaleModel(double factor)
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!drawer)
        return;
    GLContextLock lock(*this);
    client::view::scaleModel(drawer->getModelMatrix(), factor);
}

void CCorvaneUniversalClientView::panModel(int dx, int dy)
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!drawer)
        return;
    GLContextLock lock(*this);
    wxSize size = GetClientSize();
    client::view::pan(drawer->getModelMatrix(), dx, dy, size.x, size.y);
}

// start is the model matrix as it was when the drag began. Turning from it on each move, instead
// of from the last result, keeps rounding errors from adding up.
void CCorvaneUniversalClientView::rotateModel(double const start[16], boost::shared_ptr<ArcBall_t> const& arcBall,
                                              wxPoint point)
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!drawer || !arcBall)
        return;
    GLContextLock lock(*this);
    float const p[2] = {float(point.x), float(point.y)};
    float q[4];
    // Gives the whole rotation from the press to this point as four numbers in q, not the step
    // since the last move.
    arcBall->computeDragRotation(p, q);
    client::view::rotate(drawer->getModelMatrix(), start, q, drawer->getSelPoint());
}

bool CCorvaneUniversalClientView::zoomToRectangle(wxPoint press, wxPoint release)
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!drawer)
        return false;
    // Both corners are unprojected before the zoom, since getSelPoint reads the very matrix that
    // zoomToRectangle is about to change.
    geom::PointNd<3> worldPress = getSelPoint(press);
    geom::PointNd<3> worldRelease = getSelPoint(release);
    bool zoomed;
    {
        GLContextLock lock(*this);
        wxSize size = GetClientSize();
        zoomed = client::view::zoomToRectangle(drawer->getModelMatrix(), press.x, press.y, release.x, release.y,
                                               worldPress, worldRelease, size.x, size.y);
    }
    // Repaints even when no zoom took place, and does so after the context lock is gone.
    invalidate();
    return zoomed;
}

// --------------------------------------------------------------- input

bool CCorvaneUniversalClientView::OnClearSelection()
{
    boost::shared_ptr<editor::Editor> editor = activeEditor();
    // False means that no editor took the key, and OnKey then lets the event travel on.
    // OnCycleSelection and OnAcceptSelection answer the same way.
    return editor && editor->OnEscKey();
}

bool CCorvaneUniversalClientView::OnCycleSelection()
{
    boost::shared_ptr<editor::Editor> editor = activeEditor();
    return editor && editor->OnTabKey();
}

bool CCorvaneUniversalClientView::OnAcceptSelection()
{
    boost::shared_ptr<editor::Editor> editor = activeEditor();
    return editor && editor->OnEnterKey();
}

void CCorvaneUniversalClientView::OnMouse(wxMouseEvent& event)
{
    // What an overlay control takes reaches neither the editor nor the
    // window.
    if (offerToControls(event))
        return;
    // Default handling follows whatever the editor did.
    event.Skip();
    // The local shared pointer keeps the editor alive through the call, even when its handler pops
    // it from the stack.
    boost::shared_ptr<editor::Editor> editor = activeEditor();
    if (!editor)
        return;
    unsigned flags = mouseFlags(event);
    wxPoint point = event.GetPosition();
    wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN)
        editor->OnLButtonDown(flags, point);
    else if (type == wxEVT_LEFT_UP)
        editor->OnLButtonUp(flags, point);
    else if (type == wxEVT_LEFT_DCLICK)
        editor->OnLButtonDblClk(flags, point);
    else if (type == wxEVT_MIDDLE_DOWN)
        editor->OnMButtonDown(flags, point);
    else if (type == wxEVT_MIDDLE_UP)
        editor->OnMButtonUp(flags, point);
    else if (type == wxEVT_RIGHT_DOWN)
        editor->OnRButtonDown(flags, point);
    else if (type == wxEVT_RIGHT_UP)
        editor->OnRButtonUp(flags, point);
    else if (type == wxEVT_MOTION)
        editor->OnMouseMove(flags, point);
    else if (type == wxEVT_MOUSEWHEEL) {
        int delta = event.GetWheelRotation();
        // The rotation is squeezed into a short instead of wrapping: 40000 becomes 32767, not a
        // negative turn. The wheel handler gets screen coordinates, whereas the other handlers get
        // client coordinates.
        editor->OnMouseWheel(flags, short(std::max(-32768, std::min(32767, delta))), ClientToScreen(point));
        // The wheel is always handled here.
        event.Skip(false);
    }
}

// wxWidgets requires a window that captures the mouse to handle this event and asserts otherwise.
void CCorvaneUniversalClientView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Another window took the mouse mid-drag: the release will not come.
    if (boost::shared_ptr<editor::Editor> editor = activeEditor()) {
        editor::EditorState& state = editor->getEditorState();
        // Clearing the three buttons ends the drag in the editor's eyes; otherwise the next move
        // would still look like part of it.
        state.m_lButtonDown = state.m_rButtonDown = state.m_mButtonDown = 0;
    }
}

void CCorvaneUniversalClientView::OnKey(wxKeyEvent& event)
{
    // A key taken by a control stops here without Skip, so neither the editor nor the default
    // handling sees it.
    if (offerToControls(event))
        return;
    int key = event.GetKeyCode();
    bool handled = false;
    if (key == WXK_ESCAPE)
        handled = OnClearSelection();
    else if (key == WXK_TAB)
        handled = OnCycleSelection();
    else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
        handled = OnAcceptSelection();
    else if (boost::shared_ptr<editor::Editor> editor = activeEditor())
        editor->OnKeyDown(unsigned(key), 1u, 0);
    // Only Escape, Tab and Enter can be used up, and only when the editor accepts them. Other keys
    // are passed on even after OnKeyDown, so that default key handling still works.
    event.Skip(!handled);
}
