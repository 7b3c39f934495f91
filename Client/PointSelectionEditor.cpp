/*
 * Lets the user pick one 3D point in the view by clicking on geometry. Mouse moves and clicks
 * first refresh the drawer's pre-highlighted components under the cursor, then findSnap tests
 * those candidates against the modes chosen in the main frame's snap box. A move shows the result
 * through the marker, the cursor shape and the status position; a click stores it in m_snapPoint
 * and pops the editor once the pick is complete. Two-line intersections need two clicks, with
 * m_snapId holding the first line in between. The numeric-field editor at the end builds on this
 * and turns the picked point into one coordinate of a field.
 */
#include "Client/PointSelectionEditor.h"

#include "Client/Calculator.h"
#include "Client/CorvaneUniversalClientApp.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/EditorCursors.h"
#include "Client/HMXEdit.h"
#include "Client/MainFrame.h"
#include "Client/MessageSink.h"
#include "Client/PointSnap.h"
#include "Client/ProjectAnnotations.h"
#include "Client/ViewNavigation.h"
#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/ComponentFilter.h"
#include "Component/CurveComponent.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <wx/app.h>
#include <wx/odcombo.h>

#include <algorithm>
#include <cstdint>
#include <set>

namespace editor {

namespace {

using geom::PointNd;

const char* const intersectionFailedText = "Unable to determine an intersection point between these two curves";

// A red cube of 0.016 units that keeps its size on screen.
boost::shared_ptr<graphics::GNodeVec> makeSnapMarker()
{
    // Bits 0, 1 and 2 of a vertex index choose the sign of x, y and z, so vertex 5 (binary 101)
    // lies at (h, -h, h). The face table below depends on this numbering.
    auto mesh = boost::make_shared<graphics::TriMesh3>();
    double const h = 0.008;
    for (int i = 0; i < 8; ++i)
        mesh->vertices.push_back(PointNd<3>(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
    // Two triangles per face, counter-clockwise seen from outside.
    int const quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    auto node = boost::make_shared<graphics::GMesh>();
    for (auto const& q : quads) {
        int const tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (auto const& t : tris) {
            topo::mesh::TriMeshFacet f;
            for (int k = 0; k < 3; ++k)
                f.idx[k] = t[k];
            mesh->faces.push_back(f);
            // The normal follows from the winding. For the first face, vertices 0, 2, 3 give e1 =
            // (0, 2h, 0) and e2 = (2h, 2h, 0), whose cross product points to -z, out of the cube.
            // Reordering a quad would turn its normals inward.
            geom::VecNd<3> e1 = mesh->vertices[std::size_t(t[1])] - mesh->vertices[std::size_t(t[0])];
            geom::VecNd<3> e2 = mesh->vertices[std::size_t(t[2])] - mesh->vertices[std::size_t(t[0])];
            geom::VecNd<3> n = cross(e1, e2);
            double l = n.length();
            // One normal per triangle, pushed in step with the faces, as flat shading wants; a
            // degenerate triangle gets a zero normal instead of a division by zero.
            node->m_normals.push_back(l > 0 ? n * (1.0 / l) : geom::VecNd<3>(0, 0, 0));
        }
    }
    node->m_mesh = mesh;
    node->setFlags(graphics::Thick | graphics::Annotation);
    node->m_params.setParam(util::paramNames::DisplayColor, 0xFF0000);
    node->m_params.setParam(util::paramNames::FlatShaded, 1);
    auto marker = boost::make_shared<graphics::GNodeVec>();
    // Starts hidden; updateUI clears the flag at the first snap and moves the cube through
    // m_transform, so the mesh itself stays centred on the origin.
    marker->setFlags(graphics::Hidden | graphics::Thick | graphics::ConstantSize | graphics::Annotation);
    marker->m_transform = boost::make_shared<geom::Transform>();
    marker->m_children.push_back(node);
    return marker;
}

// Null when the running application is not the client's own class or has no main window yet;
// callers must test the result.
CMainFrame* mainWindow()
{
    auto* app = dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp);
    return app ? app->getMainWindow() : nullptr;
}

void enableSnapModeBox(bool enable)
{
    if (CMainFrame* frame = mainWindow())
        if (frame->getSnapModeBox())
            frame->getSnapModeBox()->Enable(enable);
}

CursorKind cursorFor(int type, bool firstLinePicked)
{
    switch (type) {
    case snap::endpoint: return cursorEndpoint;
    case snap::midpoint: return cursorMidpoint;
    case snap::arcCenter: return cursorArcCenter;
    // Intersection is the one mode with two steps, so the cursor tells which of the two lines the
    // next click will pick.
    case snap::lineIntersection: return firstLinePicked ? cursorSecondLine : cursorFirstLine;
    case snap::vertex: return cursorVertex;
    default: return cursorArrow;
    }
}

}  // namespace

PointSelectionEditor::PointSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::ComponentFilter> filter)
    : m_dialog(dialog), m_snapPoint(0, 0, 0), m_pProject(getProject())
{
    // Without a project group there is no marker, and picking still works; this is why later uses
    // of m_pSnapMarker test it for null. The project is remembered so that the destructor removes
    // the marker from the group it was added to, even if another project is current by then.
    if (client::projectGroup(m_pProject)) {
        m_pSnapMarker = makeSnapMarker();
        client::addToProjectGroup(m_pProject, m_pSnapMarker);
    }
    setComponentFilter(std::move(filter));
}

PointSelectionEditor::~PointSelectionEditor()
{
    if (m_pSnapMarker)
        client::removeFromProjectGroup(m_pProject, m_pSnapMarker);
}

int PointSelectionEditor::getCurrentSnapModes()
{
    CMainFrame* frame = mainWindow();
    wxOwnerDrawnComboBox* box = frame ? frame->getSnapModeBox() : nullptr;
    // With no frame, no box or nothing selected, smart snapping applies.
    if (!box || box->GetSelection() == wxNOT_FOUND)
        return snap::smartSnap;
    // The box's client data is not a pointer to anything: the mode bits themselves are stored in
    // the pointer value.
    return int(reinterpret_cast<std::intptr_t>(box->GetClientData(unsigned(box->GetSelection()))));
}

void PointSelectionEditor::OnSetActive(bool)
{
    if (boost::shared_ptr<component::Project> project = getProject())
        component::unselectAllComponents(project);
    disableCommands(false);
    enableSnapModeBox(true);
    if (CCorvaneUniversalClientView* view = getView())
        view->invalidate();
    showDialog(m_dialog, false);
    activateView();
}

void PointSelectionEditor::OnKillActive(bool covered)
{
    enableCommands(false);
    enableSnapModeBox(false);
    // An editor that is merely covered by another keeps its pre-highlight; the cleanup below is
    // for the real end of the pick.
    if (covered)
        return;
    // The picked curve's light ends with the pick, not at the next move.
    if (CCorvaneUniversalClientView* view = getView()) {
        if (boost::shared_ptr<graphics::Drawer> drawer = view->getDrawer())
            drawer->clearPreHighlightedIds();
        view->invalidate();
    }
}

void PointSelectionEditor::OnClose() { showDialog(m_dialog, true); }

// Returns the index, within the drawer's pre-highlighted ids, of the first candidate that yields a
// snap, or -1. The ids must be fresh, so callers run getComponentIdsAtPosition for the same point
// beforehand.
int PointSelectionEditor::findSnap(wxPoint point, int modes, PointNd<3>* snapPoint, int* type) const
{
    CCorvaneUniversalClientView* view = getView();
    boost::shared_ptr<component::Project> project = getProject();
    boost::shared_ptr<graphics::Drawer> drawer = view ? view->getDrawer() : nullptr;
    if (!drawer || !project)
        return -1;
    std::vector<component::ComponentId> const candidates = drawer->getPreHighlightedIds();
    int const n = int(candidates.size());
    if (n == 0)
        return -1;
    // From the current pre-highlight on, so that Tab chooses the curve.
    std::set<component::ComponentId> current;
    drawer->getPreHighlightedId(project, &current);
    // Stays 0 when nothing is current or the current component is not among the candidates.
    int start = 0;
    if (!current.empty()) {
        auto it = std::find(candidates.begin(), candidates.end(), *current.begin());
        if (it != candidates.end())
            start = int(it - candidates.begin());
    }
    // The measuring tolerance only matters for Point on Curve.
    double const tolerance = (modes & snap::pointOnCurve) ? snap::measuringTolerance() : 1e-4;
    // Snapping measures in the mouse's logical pixels: the projection of a
    // view depends only on its aspect, so the logical size maps the world
    // straight onto them, and the tolerances stay the same at any scale.
    wxSize const size = view->GetClientSize();
    GLContextLock lock(*view);
    double matrix[16];
    std::copy(drawer->getModelMatrix(), drawer->getModelMatrix() + 16, matrix);
    snap::WindowProjection toWindow = [&](PointNd<3> const& p) {
        return client::view::project(matrix, p, size.x, size.y);
    };
    // Wraps round so that each candidate gets one try: with n = 3 and start = 2 the order is 2, 0,
    // 1.
    for (int i = 0; i < n; ++i) {
        int const index = (start + i) % n;
        // An id may no longer resolve to a component, hence the null test. Mouse y counts down
        // from the top while the projection counts up from the bottom, so y is flipped: in a view
        // 600 high, mouse y 100 becomes 500.
        boost::shared_ptr<component::Component> c = project->getComponent(candidates[std::size_t(index)]);
        if (c && snap::snapComponent(*c, point.x, size.y - point.y, modes, toWindow, tolerance, snapPoint, type))
            return index;
    }
    return -1;
}

// Returns true when the click completes the pick, leaving the point in m_snapPoint. False means
// the editor stays active: nothing snapped, a first line was stored, or the two lines gave no
// intersection.
bool PointSelectionEditor::onLButtonDown(unsigned, wxPoint point)
{
    m_editorState.m_lButtonDown = 1;
    m_editorState.m_lButtonDownPoint = point;
    CCorvaneUniversalClientView* view = getView();
    boost::shared_ptr<component::Project> project = getProject();
    if (!view || !project)
        return false;
    // wxWidgets expects a ReleaseMouse for every CaptureMouse, so a capture already held is not
    // taken again.
    if (!view->HasCapture())
        view->CaptureMouse();
    view->SetFocus();
    // Called for its effect on the pre-highlighted ids, which findSnap reads next; the count it
    // returns is not needed here.
    view->getComponentIdsAtPosition(point, m_pComponentFilter.get(), nullptr);
    boost::shared_ptr<graphics::Drawer> drawer = view->getDrawer();
    int const modes = getCurrentSnapModes();
    m_snapType = 0;
    bool taken = false;
    int const index = findSnap(point, modes, &m_snapPoint, &m_snapType);
    if (index >= 0) {
        // The index refers to the list findSnap has just searched, so that list must not be
        // rebuilt before the id is read from it.
        drawer->setPreHighlightedIndex(project, index);
        component::ComponentId const id = drawer->getPreHighlightedIds()[std::size_t(index)];
        if (m_snapType != snap::lineIntersection || m_snapId == -1) {
            // A first line waits for the second.
            m_snapId = id;
            taken = m_snapType != snap::lineIntersection;
        } else {
            m_snapId2 = id;
            // Each curve is reduced to the straight line between its ends at parameters 0 and 1.
            // On success the intersection replaces the point findSnap stored for the second line.
            auto first = boost::dynamic_pointer_cast<component::CurveComponent>(project->getComponent(m_snapId));
            auto second = boost::dynamic_pointer_cast<component::CurveComponent>(project->getComponent(m_snapId2));
            auto ends = [](component::CurveComponent const& c, PointNd<3>& p, PointNd<3>& e) {
                c.getCurve()->evaluate(0.0, p, 0, nullptr);
                c.getCurve()->evaluate(1.0, e, 0, nullptr);
            };
            PointNd<3> p1, e1, p2, e2;
            if (first && second && first->getCurve() && second->getCurve()) {
                ends(*first, p1, e1);
                ends(*second, p2, e2);
                taken = snap::intersectLines(p1, e1, p2, e2, &m_snapPoint);
            }
            if (!taken) {
                // Both lines are forgotten, so the next click counts as a first line again.
                m_snapId = m_snapId2 = -1;
                getMessageSink().showMessage(MessageSink::Error, applicationCaption, intersectionFailedText);
            }
        }
    } else {
        updateStatusPosition(point, &m_snapPoint);
        // With free picking allowed, a click beside all snaps takes the position under the cursor,
        // and -1 records that no component belongs to it. Otherwise the click is ignored and a
        // waiting first line is kept.
        if (modes & snap::noSnap) {
            taken = true;
            m_snapId = -1;
        }
    }
    redraw();
    return taken;
}

void PointSelectionEditor::OnLButtonDown(unsigned flags, wxPoint point)
{
    if (onLButtonDown(flags, point))
        if (boost::shared_ptr<EditorManager> manager = getManager())
            manager->popEditor();
}

// Shows what a click at this point would snap to, without touching m_snapPoint, m_snapType or the
// stored ids.
void PointSelectionEditor::updateUI(wxPoint point)
{
    CCorvaneUniversalClientView* view = getView();
    boost::shared_ptr<component::Project> project = getProject();
    if (!view || !project)
        return;
    view->SetFocus();
    int const n = view->getComponentIdsAtPosition(point, m_pComponentFilter.get(), nullptr);
    boost::shared_ptr<graphics::Drawer> drawer = view->getDrawer();
    PointNd<3> snapPoint;
    int type = 0;
    int index = -1;
    if (n > 0) {
        m_editorState.m_bCursorSet = true;
        index = findSnap(point, getCurrentSnapModes(), &snapPoint, &type);
    }
    if (index >= 0) {
        if (m_pSnapMarker) {
            m_pSnapMarker->m_flags &= ~graphics::Hidden;
            m_pSnapMarker->m_transform->setTranslation(geom::VecNd<3>(snapPoint.coord[0], snapPoint.coord[1], snapPoint.coord[2]));
        }
        drawer->setPreHighlightedIndex(project, index);
        // A stored m_snapId switches the intersection cursor to the second line.
        setEditorCursor(view, cursorFor(type, m_snapId != -1));
        // These three snaps show the exact coordinates of the snapped point; the others show the
        // position under the cursor.
        if (type == snap::endpoint || type == snap::midpoint || type == snap::arcCenter)
            updateStatusPosition(snapPoint);
        else
            updateStatusPosition(point, nullptr);
        // The marker follows the cursor along one curve too.
        redraw();
        return;
    }
    setEditorCursor(view, cursorArrow);
    // Redraws only when the marker was showing, so moves over empty space cost no repaint.
    if (m_pSnapMarker && !(m_pSnapMarker->m_flags & graphics::Hidden)) {
        m_pSnapMarker->m_flags |= graphics::Hidden;
        redraw();
    }
    // Components lie under the cursor but none offers a snap in the current modes, so their
    // highlight is dropped.
    if (n > 0 && drawer)
        drawer->clearPreHighlightedIds();
    else
        m_editorState.m_bCursorSet = false;
    updateStatusPosition(point, nullptr);
}

void PointSelectionEditor::OnMouseMove(unsigned flags, wxPoint point)
{
    EditorState const& s = m_editorState;
    // Moves with left and right held together, or with the middle button, go to the base class and
    // do no snapping.
    if ((s.m_lButtonDown && s.m_rButtonDown) || s.m_mButtonDown)
        Editor::OnMouseMove(flags, point);
    else
        updateUI(point);
}

bool PointSelectionEditor::OnTabKey()
{
    Editor::OnTabKey();
    // Tab can change the current candidate without a mouse move, so the hover display is refreshed
    // for the present mouse position, converted from screen to view coordinates.
    if (CCorvaneUniversalClientView* view = getView())
        updateUI(view->ScreenToClient(wxGetMousePosition()));
    return true;
}

bool PointSelectionEditor::OnEscKey()
{
    // A first line waiting for its partner is dropped before the editor goes.
    m_snapId = -1;
    if (boost::shared_ptr<EditorManager> manager = getManager())
        manager->popEditor();
    return true;
}

// ------------------------------------------------- numeric fields' pick

namespace {

// Writes the picked point's coordinate on one axis, in the active
// coordinate system, into the field that started the pick.
class EndpointSelectionEditor : public PointSelectionEditor {
public:
    EndpointSelectionEditor(mfcutil::CHMXNumEdit& field, wxWindow* window, int axis)
        : PointSelectionEditor(window,
                               boost::make_shared<component::ComponentTypeFilter2<component::CurveComponent,
                                                                                   component::TriMeshComponent>>()),
          m_field(&field), m_axis(axis)
    {
    }
    void OnSetActive(bool reactivated) override
    {
        PointSelectionEditor::OnSetActive(reactivated);
        StatusPrompt::set("Select a point or press ESC to cancel", true, false, 0x00FFFF);
    }
    void OnKillActive(bool covered) override
    {
        PointSelectionEditor::OnKillActive(covered);
        if (covered || !m_field)
            return;
        PointNd<3> p = m_snapPoint;
        if (boost::shared_ptr<component::Project> project = getProject()) {
            auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
                project->getComponent(project->getProjectComponentId()));
            auto axes = pc ? boost::dynamic_pointer_cast<component::AxesComponent>(
                                 project->getComponent(pc->getActiveAxesId()))
                           : boost::shared_ptr<component::AxesComponent>();
            if (axes) {
                // The axes' transform leads from their own system to the world, so its inverse is
                // applied. With axes moved to (10, 0, 0) and not rotated, a pick at (12, 5, 0)
                // becomes (2, 5, 0), and axis 0 yields 2. Without active axes the world coordinate
                // is used.
                geom::Transform inverse = axes->getTransform();
                inverse.invert();
                p = inverse.transformPoint(p);
            }
        }
        m_field->ChangeValue(mfcutil::formatNumber(p.coord[m_axis]));
        // The field's own evaluation on leaving runs.
        m_field->evaluateOnLeaving();
    }

private:
    // Not owned: the field must outlive the pick, since it is written when the editor ends.
    mfcutil::CHMXNumEdit* m_field;
    // Index into the point's coordinates: 0, 1 or 2 for x, y or z.
    int m_axis;
};

}  // namespace

// Registers the callback through which numeric fields start a pick, so it must run before a field
// can offer one. Without an editor manager or a view, a request does nothing.
void installNumEditPointPick()
{
    mfcutil::CHMXNumEdit::setPickStarter([](mfcutil::CHMXNumEdit& field, wxWindow* window, int axis) {
        boost::shared_ptr<EditorManager> manager = EditorManager::getInstance();
        if (manager && Editor::getView())
            manager->pushEditor(boost::make_shared<EndpointSelectionEditor>(field, window, axis));
    });
}

}  // namespace editor
