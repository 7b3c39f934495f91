// The view's picking, its overlay controls' share of the input and its
// context menu.
#include "Client/CorvaneUniversalClientApp.h"
#include "Client/CorvaneUniversalClientDoc.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MainFrame.h"
#include "Client/MenuGraph.h"
#include "Client/Overlay.h"
#include "Client/PickCandidates.h"
#include "Client/PluginInterface.h"
#include "Client/PluginManager.h"
#include "Client/ViewNavigation.h"
#include "Component/ComponentFilter.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "GL/GLFunctions.h"

#include <wx/app.h>
#include <wx/menu.h>

#include <GL/gl.h>

#include <algorithm>
#include <set>

#ifndef GL_MULTISAMPLE
// Headers that stop at OpenGL 1.1 lack this constant, which came with a later version.
#define GL_MULTISAMPLE 0x809D
#endif

// -------------------------------------------------------------- picking

void CCorvaneUniversalClientView::drawPick(double x, double y, double width, double height, bool depth)
{
    // The caller must have checked project and drawer and must hold the GL context, as
    // pickCandidates does: the drawer is used below without a test.
    boost::shared_ptr<component::Project> project = m_document.getProject();
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    // The pick works in framebuffer pixels: a client area of 800 by 600 at scale 2 gives a
    // viewport of 1600 by 1200.
    wxSize size = GetClientSize() * GetContentScaleFactor();
    // A pick can come before GL has been set up for painting, so the setup is made up for here.
    if (!m_glSetUp || !m_glReady)
        initGL(size.x, size.y, false);
    // At least one pixel each way, so that an empty window still gives a usable viewport.
    glViewport(0, 0, std::max(size.x, 1), std::max(size.y, 1));
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Opened between glLoadIdentity and glOrtho because OpenGL applies the matrix given last
    // first. What narrows the view to the pick window must come before the projection in the code
    // to act after it.
    drawer->openPickWindow(x, y, width, height, depth);
    double a = client::projectionHalfWidth(size.x, size.y);
    // The height spans -1 to 1 whatever the window's shape; the half width alone follows the size.
    glOrtho(-a, a, -1.0, 1.0, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    // The setting is remembered so that it goes back on only if it was on before the pick.
    GLboolean multisample = glIsEnabled(GL_MULTISAMPLE);
    glDisable(GL_MULTISAMPLE);
    drawer->setRenderMode(graphics::RenderPick);
    // Without a backend nothing is drawn, yet the steps below still run, so the matrix, the render
    // mode and the pick window are put back in order.
    if (graphics::getDrawerBackend())
        drawer->drawProject(project);
    drawer->setRenderMode(graphics::RenderDraw);
    if (multisample)
        glEnable(GL_MULTISAMPLE);
    // The drawing ran in modelview mode. The pop must go to the projection stack, where the push
    // was made.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glFlush();
    // The pick window closes once the drawing has been flushed. The callers read the drawer's
    // getSelected() after this.
    drawer->closePickWindow();
}

int CCorvaneUniversalClientView::setCandidates(std::vector<component::ComponentId> const& list)
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    // An unchanged list draws nothing: hovering one component costs no
    // renders.
    if (drawer && list != drawer->getPreHighlightedIds()) {
        // Order counts in the comparison above, so the same ids ranked differently are a change
        // too. The ids must be in place before the index into them is set.
        drawer->getPreHighlightedIds() = list;
        // The first candidate is highlighted to begin with; -1 stands for none when the list is
        // empty.
        drawer->setPreHighlightedIndex(m_document.getProject(), list.empty() ? -1 : 0);
        invalidate();
    }
    // The count is returned for an unchanged list as well, so callers can tell whether something
    // is under the cursor.
    return int(list.size());
}

// The frame shared by point and window picks: it checks for project and drawer, takes the context,
// runs the given pick and stores what it found.
int CCorvaneUniversalClientView::pickCandidates(
    std::function<std::vector<component::ComponentId>(int viewportHeight)> const& pick)
{
    if (!m_document.getProject() || !getDrawer())
        return 0;
    std::vector<component::ComponentId> list;
    {
        GLContextLock lock(*this);
        // When the context cannot be made current, the earlier candidates stay as they are and the
        // answer is 0.
        if (!lock.isCurrent())
            return 0;
        list = pick((GetClientSize() * GetContentScaleFactor()).y);
    }
    // Stored after the lock is released, since this may request a repaint.
    return setCandidates(list);
}

// Returns the number of candidates; the ids themselves are left in the drawer's pre-highlighted
// list. The filter may be null. windowPoint is written only when the pick really runs.
int CCorvaneUniversalClientView::getComponentIdsAtPosition(wxPoint point, component::ComponentFilter const* filter,
                                                          geom::PointNd<3>* windowPoint)
{
    wxPoint const at = toViewport(point);
    double const size = client::pointPickSize(GetContentScaleFactor());
    return pickCandidates([&](int height) {
        // wxWidgets counts y from the top and OpenGL from the bottom: y = 100 in a viewport 600
        // high becomes 500.
        if (windowPoint)
            *windowPoint = geom::PointNd<3>(at.x, height - at.y, 0);
        drawPick(at.x, height - at.y, size, size, true);
        boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
        return client::rankPointCandidates(m_document.getProject(), drawer->getSelected(), filter, m_viewerId,
                                           drawer->getSnapType());
    });
}

int CCorvaneUniversalClientView::getComponentIdsInWindow(wxPoint corner1, wxPoint corner2,
                                                        component::ComponentFilter const* filter)
{
    wxPoint const a = toViewport(corner1), b = toViewport(corner2);
    return pickCandidates([&](int height) {
        client::PickWindow w = client::windowPickRectangle(a.x, a.y, b.x, b.y, height);
        // A window pick is drawn without the depth option that the point pick asks for.
        drawPick(w.x, w.y, w.width, w.height, false);
        return client::windowCandidates(m_document.getProject(), getDrawer()->getSelected(), filter, m_viewerId);
    });
}

// Goes from client units to framebuffer pixels. The y axis still points down; turning it over is
// left to the pick code, which knows the viewport height.
wxPoint CCorvaneUniversalClientView::toViewport(wxPoint client) const
{
    client::ViewportPoint p = client::toViewportPixels(client.x, client.y, GetContentScaleFactor());
    return wxPoint(p.x, p.y);
}

void CCorvaneUniversalClientView::fromWorldToScreen(geom::PointNd<3> const& world, geom::PointNd<3>* window) const
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    // Without a drawer the caller's point is left untouched, so it should hold a sensible value
    // beforehand.
    if (!drawer || !window)
        return;
    // The result is in framebuffer pixels, unlike getSelPoint, which takes client units.
    wxSize size = GetClientSize() * GetContentScaleFactor();
    *window = client::view::project(drawer->getModelMatrix(), world, size.x, size.y);
}

// --------------------------------------------------------- overlay input

bool CCorvaneUniversalClientView::offerToControls(wxEvent const& event)
{
    if (!m_pOverlay || m_pOverlay->getControls().empty())
        return false;
    wxEventType const type = event.GetEventType();
    overlay::Message message{overlay::Message::MouseMove, 0, 0};
    if (type == wxEVT_KEY_DOWN)
        message.type = overlay::Message::KeyDown;
    else if (type == wxEVT_MOTION)
        message.type = overlay::Message::MouseMove;
    else if (type == wxEVT_LEFT_DOWN)
        message.type = overlay::Message::LButtonDown;
    else if (type == wxEVT_LEFT_UP)
        message.type = overlay::Message::LButtonUp;
    else if (type == wxEVT_RIGHT_DOWN)
        message.type = overlay::Message::RButtonDown;
    else if (type == wxEVT_RIGHT_UP)
        message.type = overlay::Message::RButtonUp;
    else if (type == wxEVT_MIDDLE_DOWN)
        message.type = overlay::Message::MButtonDown;
    else if (type == wxEVT_MIDDLE_UP)
        message.type = overlay::Message::MButtonUp;
    else
        // Double clicks and the wheel go to the editor alone.
        return false;
    wxPoint point;
    // Key events carry the cursor position too, so a control can tell whether a key was pressed
    // over it.
    if (auto const* mouse = dynamic_cast<wxMouseEvent const*>(&event))
        point = mouse->GetPosition();
    else if (auto const* key = dynamic_cast<wxKeyEvent const*>(&event))
        point = key->GetPosition();
    // The controls are laid out in the overlay's framebuffer pixels.
    point = toViewport(point);
    message.x = point.x;
    message.y = point.y;
    bool redraw = false;
    bool taken = false;
    // The controls are asked in list order and the first to take the message ends the search;
    // those after it do not see it.
    for (auto const& control : m_pOverlay->getControls()) {
        // A control can ask for a redraw without taking the message, which is why the two answers
        // are kept apart.
        if (control->handleMouse(m_pOverlay.get(), message, &redraw)) {
            taken = true;
            break;
        }
    }
    // A button that lost its light when the cursor left the corner is
    // drawn again as well.
    if (redraw)
        m_render.setOverlayDirty();
    return taken;
}

// ---------------------------------------------------------- context menu

std::vector<component::ComponentId> CCorvaneUniversalClientView::prepareContextSelection(wxPoint point)
{
    std::vector<component::ComponentId> selected;
    boost::shared_ptr<component::Project> project = m_document.getProject();
    if (!project)
        return selected;
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    boost::shared_ptr<editor::Editor> active = manager ? manager->getActiveEditor() : boost::shared_ptr<editor::Editor>();
    boost::shared_ptr<component::ComponentFilter> filter =
        active ? active->getComponentFilter() : boost::shared_ptr<component::ComponentFilter>();
    // With an editor that has a filter, the menu covers only the selected components the filter
    // lets through.
    if (filter)
        component::getSelectedComponents(project, *filter, &selected);
    else
        component::getSelectedComponents(project, &selected);

    // Called for its effect on the drawer's pre-highlighted list, which is read below; the count
    // is not needed.
    getComponentIdsAtPosition(point, filter.get());
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!drawer)
        return selected;
    // A copy, so that sorting it leaves the drawer's own ranking alone.
    std::vector<component::ComponentId> candidates = drawer->getPreHighlightedIds();
    std::sort(candidates.begin(), candidates.end());
    // The binary search below needs this order.
    std::sort(selected.begin(), selected.end());
    // One selected candidate is enough to keep the selection: with 3 and 9 selected and 3 and 7
    // under the cursor, the menu acts on 3 and 9. With only 7 there, 7 replaces them. Over empty
    // space the selection stays.
    bool const onSelected = std::any_of(candidates.begin(), candidates.end(), [&](component::ComponentId id) {
        return std::binary_search(selected.begin(), selected.end(), id);
    });
    if (!candidates.empty() && !onSelected) {
        // The menu acts on what the cursor is over.
        std::set<component::ComponentId> under;
        drawer->getPreHighlightedId(project, &under);
        component::unselectAllAndSelectComponents(project, under);
        selected.assign(under.begin(), under.end());
        invalidate();
    }
    return selected;
}

void CCorvaneUniversalClientView::OnContextMenu(wxPoint clientPoint)
{
    // Runs ahead of the checks, so a right click can change the selection even when no menu
    // follows.
    std::vector<component::ComponentId> selected = prepareContextSelection(clientPoint);
    auto* app = dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp);
    boost::shared_ptr<component::Project> project = m_document.getProject();
    if (selected.empty() || !app || !project)
        return;
    plugin::ComponentList components;
    // Ids for which the project has no component are left out.
    for (component::ComponentId id : selected)
        if (boost::shared_ptr<component::Component> c = project->getComponent(id))
            components.push_back(c);
    std::vector<plugin::BuiltMenuItem> items = app->getPluginManager().buildContextMenu(components);
    // PopupMenu returns only when the menu is closed, so the menu can live on the stack.
    wxMenu menu;
    // A disabled entry serves as the heading.
    menu.Append(wxID_ANY, "With selected")->Enable(false);
    menu.AppendSeparator();
    CMainFrame::appendMenuItems(&menu, items);
    // A chosen entry reaches the frame as a plug-in command.
    PopupMenu(&menu, clientPoint);
}

void CCorvaneUniversalClientView::OnContextMenuEvent(wxContextMenuEvent& event)
{
    wxPoint point = event.GetPosition();
    // A menu opened from the keyboard has no position and arrives as wxDefaultPosition. It then
    // opens in the middle of the view, at (400, 300) for a client area of 800 by 600.
    point = point == wxDefaultPosition ? wxPoint(GetClientSize().x / 2, GetClientSize().y / 2) : ScreenToClient(point);
    OnContextMenu(point);
}

// Selects nothing: it hands out the editors' view. C linkage keeps the exported name unmangled, so
// it can be looked up by its plain name.
extern "C" CCorvaneUniversalClientView* selectComponent() { return editor::Editor::getView(); }
