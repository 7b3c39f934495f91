/*
 * Draws the simulation picture in the host's view and supplies the worker with its frame and
 * picking functions. Each render call posts a request for a new frame, then draws the latest
 * finished one: background, stock, fixture and tool, then the toolpath overlay, and swaps the
 * buffers. Brick meshes are kept as display lists, which may be touched only with the view's GL
 * context current. The camera of each picture is stored under a mutex, so that picking can use it
 * from another thread. installVerifyRendering must run first to connect all this.
 */
#include "Plugins/KRVerify/VerifyRender.h"

#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyOverlay.h"
#include "Plugins/KRVerify/VerifyToolbars.h"
#include "Plugins/KRVerify/VerifyWorker.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/ViewNavigation.h"
#include "Common/Util/OptionKeys.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Project.h"
#include "GL/ToolpathRecordRenderer.h"

#include <boost/make_shared.hpp>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

namespace krverify {

namespace {

// The colour is packed as 0x00BBGGRR, so red is the lowest byte.
void colourOf(unsigned bgr)
{
    ::glColor3ub(GLubyte(bgr & 0xFF), GLubyte((bgr >> 8) & 0xFF), GLubyte((bgr >> 16) & 0xFF));
}

// Positions and normals take three floats per vertex and colours three bytes. All three arrays
// must cover the same vertices, since the count comes from the positions alone.
void drawTriangles(FrameMesh const& mesh)
{
    if (mesh.positions.empty())
        return;
    ::glEnableClientState(GL_VERTEX_ARRAY);
    ::glEnableClientState(GL_NORMAL_ARRAY);
    ::glEnableClientState(GL_COLOR_ARRAY);
    ::glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
    ::glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
    ::glColorPointer(3, GL_UNSIGNED_BYTE, 0, mesh.colours.data());
    ::glDrawArrays(GL_TRIANGLES, 0, GLsizei(mesh.positions.size() / 3));
    ::glDisableClientState(GL_COLOR_ARRAY);
    ::glDisableClientState(GL_NORMAL_ARRAY);
    ::glDisableClientState(GL_VERTEX_ARRAY);
}

// Each segment is two points, six floats. No colour is sent: the edges take the current one, so
// the same list serves black edges and wire colour.
void drawEdges(FrameMesh const& mesh)
{
    if (mesh.edges.empty())
        return;
    ::glEnableClientState(GL_VERTEX_ARRAY);
    ::glVertexPointer(3, GL_FLOAT, 0, mesh.edges.data());
    ::glDrawArrays(GL_LINES, 0, GLsizei(mesh.edges.size() / 3));
    ::glDisableClientState(GL_VERTEX_ARRAY);
}

// The bricks' faces and edges as display lists of the view's context, by
// the brick's serial: a brick the worker did not remesh is not sent again.
// Lists of bricks no frame holds any more go after the frame.
struct BrickLists {
    struct Lists {
        // Zero means not compiled yet; glGenLists never returns it for a valid list.
        GLuint faces = 0, edges = 0;
        // Set when a frame draws the brick and cleared by dropUnusedLists once that frame is done.
        bool used = false;
    };
    std::map<std::uint64_t, Lists> bySerial;
};

// The table has no lock of its own; it relies on being used only where the GL context is current.
BrickLists& brickLists()
{
    static BrickLists lists;
    return lists;
}

// GL reads the vertex arrays while the list is compiled, so the list holds its own copy and the
// mesh may be freed later. Compile-and-execute also puts the mesh into the picture in progress. A
// return of 0 leaves the caller's entry empty, so the next frame tries again.
GLuint compiled(std::function<void()> const& draw)
{
    GLuint id = ::glGenLists(1);
    if (id == 0) {
        // No list to keep: draw it as it is.
        draw();
        return 0;
    }
    ::glNewList(id, GL_COMPILE_AND_EXECUTE);
    draw();
    ::glEndList();
    return id;
}

void callOrCompile(GLuint& list, std::function<void()> const& draw)
{
    if (list != 0)
        ::glCallList(list);
    else
        list = compiled(draw);
}

// Deletes the lists of bricks the finished frame didn't draw and resets the mark on the rest. It
// must run once per frame, after the last brick; an earlier call would delete lists still to be
// drawn.
void dropUnusedLists()
{
    BrickLists& b = brickLists();
    for (auto it = b.bySerial.begin(); it != b.bySerial.end();) {
        if (!it->second.used) {
            if (it->second.faces)
                ::glDeleteLists(it->second.faces, 1);
            if (it->second.edges)
                ::glDeleteLists(it->second.edges, 1);
            // erase returns the following entry, which keeps the loop valid while the map shrinks.
            it = b.bySerial.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

// A mesh in the display style: shaded (4), shaded with its edges (5),
// its edges alone (3 and below). With a serial its lists are kept.
void drawStyled(FrameMesh const& mesh, int style, unsigned wireColour, std::uint64_t serial = 0)
{
    BrickLists::Lists* lists = nullptr;
    if (serial != 0) {
        // Creates an empty entry for a new serial. The pointer stays good because std::map doesn't
        // move its elements on insertion.
        lists = &brickLists().bySerial[serial];
        lists->used = true;
    }
    // Faces and edges have separate lists, each compiled when a style first needs it; going from
    // style 4 to 5 compiles only the edges.
    auto faces = [&] {
        if (lists)
            callOrCompile(lists->faces, [&] { drawTriangles(mesh); });
        else
            drawTriangles(mesh);
    };
    auto edges = [&] {
        if (lists)
            callOrCompile(lists->edges, [&] { drawEdges(mesh); });
        else
            drawEdges(mesh);
    };
    if (style >= 4) {
        // The depth test is GL_LESS, which rejects an edge at the same depth as its face. The
        // offset pushes the faces slightly back so that the edges win.
        if (style == 5) {
            // The edges are drawn over the faces they lie on.
            ::glEnable(GL_POLYGON_OFFSET_FILL);
            ::glPolygonOffset(1.0f, 1.0f);
        }
        ::glEnable(GL_LIGHTING);
        faces();
        ::glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (style == 5 || style < 4) {
        ::glDisable(GL_LIGHTING);
        // With lighting off the current colour shows directly. It has to be set here, because
        // drawing with a colour array leaves the current colour undefined.
        if (style == 5)
            ::glColor3ub(0, 0, 0);
        else
            colourOf(wireColour);
        edges();
        ::glEnable(GL_LIGHTING);
    }
}

// A body of revolution about the pose's axis, in bands of 36 steps round.
void drawRevolved(FrameRevolved const& body, simkit::Pose const& pose)
{
    simkit::V3 const w = simkit::normalized(pose.axis);
    // The helper axis must not be nearly parallel to w, or the cross product would collapse. X
    // serves unless w leans close to it; then Y is taken. For w = (0, 0, 1) this gives u = (0, -1,
    // 0) and v = (1, 0, 0).
    simkit::V3 const other = std::fabs(w.x) < 0.9 ? simkit::V3(1, 0, 0) : simkit::V3(0, 1, 0);
    simkit::V3 const u = simkit::normalized(simkit::cross(other, w));
    simkit::V3 const v = simkit::cross(w, u);
    int const steps = 36;
    colourOf(body.colour);
    // Each pair of neighbouring outline points makes one band. Writing k + 1 on the left avoids
    // unsigned wrap-around for an empty outline.
    for (std::size_t k = 0; k + 1 < body.outline.size(); ++k) {
        double const r0 = body.outline[k].first, h0 = body.outline[k].second;
        double const r1 = body.outline[k + 1].first, h1 = body.outline[k + 1].second;
        // Both points lie on the axis, so the band has no surface.
        if (r0 == 0 && r1 == 0)
            continue;
        // The outline's normal in its (radius, height) plane.
        double nr = h1 - h0, nh = -(r1 - r0);
        // Repeated points give length 0 and are skipped before the division; the negated test also
        // catches NaN.
        double const len = std::hypot(nr, nh);
        if (!(len > 0))
            continue;
        // A cylinder side from (5, 0) to (5, 20) gets the normal (1, 0), straight out from the
        // axis. A bottom disc from (0, 0) to (5, 0) gets (0, -1), away from the body.
        nr /= len, nh /= len;
        // Outlines run from the tip up and out: the outward side is to the
        // right of the way, so flip when it points to the axis.
        if (nr < 0 || (nr == 0 && nh < 0 && h0 > 0 && r1 < r0))
            nr = -nr, nh = -nh;
        ::glBegin(GL_QUAD_STRIP);
        // Runs to 36 inclusive: the 37th pair of points repeats the first and closes the ring of
        // 10 degree steps.
        for (int s = 0; s <= steps; ++s) {
            double const a = 2 * M_PI * s / steps;
            simkit::V3 const radial = std::cos(a) * u + std::sin(a) * v;
            simkit::V3 const n = nr * radial + nh * w;
            ::glNormal3d(n.x, n.y, n.z);
            // Outline heights are measured from the tip along the axis.
            simkit::V3 const p0 = pose.tip + r0 * radial + h0 * w;
            simkit::V3 const p1 = pose.tip + r1 * radial + h1 * w;
            ::glVertex3d(p0.x, p0.y, p0.z);
            ::glVertex3d(p1.x, p1.y, p1.z);
        }
        ::glEnd();
    }
}

// The camera of the latest picture: the worker's pick turns window points
// into rays with it, without asking the window from its thread.
struct Camera {
    std::mutex lock;
    // False until the first picture; no pick can be answered before that.
    bool known = false;
    double model[16];
    // In picture pixels, not in the toolkit's client points.
    int width = 0, height = 0;
    // Pixels per client point.
    double scale = 1;
};

Camera& camera()
{
    static Camera c;
    return c;
}

// Matrix, size and scale change together under the lock, so a pick never mixes two pictures. The
// matrix is copied because the pointer belongs to the drawer.
void noteCamera(double const* model, int width, int height, double scale)
{
    Camera& c = camera();
    std::lock_guard<std::mutex> guard(c.lock);
    std::copy(model, model + 16, c.model);
    c.width = width;
    c.height = height;
    c.scale = scale;
    c.known = true;
}

// True while a mouse button is held in the active editor. render uses it to swap the comparison
// mesh for plain shading during a drag.
bool userManipulatesView()
{
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    boost::shared_ptr<editor::Editor> active = manager ? manager->getActiveEditor() : nullptr;
    if (!active)
        return false;
    editor::EditorState const& s = active->getEditorState();
    return s.m_lButtonDown != 0 || s.m_mButtonDown != 0 || s.m_rButtonDown != 0;
}

}  // namespace

// With both matrices set to identity, the corners at -1 and 1 fill the viewport whatever the
// camera. Depth test and depth writes are off, so everything drawn later covers the background.
// The matrices and the saved attributes are put back.
void drawVerifyBackground(unsigned top, unsigned bottom)
{
    ::glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
    ::glDisable(GL_LIGHTING);
    ::glDisable(GL_DEPTH_TEST);
    ::glDepthMask(GL_FALSE);
    ::glMatrixMode(GL_PROJECTION);
    ::glPushMatrix();
    ::glLoadIdentity();
    ::glMatrixMode(GL_MODELVIEW);
    ::glPushMatrix();
    ::glLoadIdentity();
    ::glBegin(GL_QUADS);
    colourOf(bottom);
    ::glVertex3d(1.0, -1.0, 0.0);
    ::glVertex3d(-1.0, -1.0, 0.0);
    colourOf(top);
    ::glVertex3d(-1.0, 1.0, 0.0);
    ::glVertex3d(1.0, 1.0, 0.0);
    ::glEnd();
    ::glPopMatrix();
    ::glMatrixMode(GL_PROJECTION);
    ::glPopMatrix();
    ::glMatrixMode(GL_MODELVIEW);
    ::glPopAttrib();
}

// Expects the projection to be set and the view's context to be current. The matrix in view is
// loaded in place of the current modelview, which is restored at the end.
void drawVerifyFrame(VerifyFrame const& frame, double const* view, bool plain)
{
    ::glPushAttrib(GL_ALL_ATTRIB_BITS);
    ::glMatrixMode(GL_MODELVIEW);
    ::glPushMatrix();
    ::glLoadMatrixd(view);
    ::glEnable(GL_DEPTH_TEST);
    ::glDepthFunc(GL_LESS);
    ::glDepthMask(GL_TRUE);
    ::glEnable(GL_LIGHTING);
    ::glEnable(GL_COLOR_MATERIAL);
    ::glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    ::glEnable(GL_NORMALIZE);
    ::glDisable(GL_CULL_FACE);
    ::glShadeModel(GL_SMOOTH);

    // Style 6 is the comparison picture; plain replaces it with shaded bricks for this frame only.
    int const style = frame.style == 6 && plain ? 4 : frame.style;
    if (!frame.stockHidden) {
        // A frame without a comparison mesh falls through to the bricks, which drawStyled then
        // shades as for any style from 4 up.
        if (style == 6 && frame.comparison) {
            drawTriangles(*frame.comparison);
        } else {
            for (auto const& brick : frame.bricks)
                if (brick)
                    drawStyled(brick->mesh, style, 0xFFFFFF, brick->serial);
        }
    }
    // The fixture has no serial, so it's sent in full each frame. Style 6 applies to the stock
    // alone.
    if (frame.fixture)
        drawStyled(*frame.fixture, style == 6 ? 4 : style, 0xFFFFFF);
    if (frame.hasTool) {
        ::glEnable(GL_LIGHTING);
        // The bands' normals point outward as given, whatever their
        // winding.
        ::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        for (FrameRevolved const& body : frame.tool)
            drawRevolved(body, frame.toolPose);
    }
    ::glPopMatrix();
    ::glPopAttrib();
    // Bricks that were hidden or replaced by the comparison mesh count as unused here; their lists
    // are compiled again when they next appear.
    dropUnusedLists();
}

// Clears all marks first, so the sweep deletes every list. The context the lists were made in must
// be current.
void releaseVerifyDrawing()
{
    for (auto& entry : brickLists().bySerial)
        entry.second.used = false;
    dropUnusedLists();
}

// --------------------------------------------------------------- overlay

void drawToolpathOverlay()
{
    // In compare mode 1 the whole overlay is left out, the host's system components included.
    boost::shared_ptr<MWVerifyState> state = peekMWVerifyState();
    if (state && state->compare == 1)
        return;
    boost::shared_ptr<exchange::ToolpathRecords const> records = getCurrentRecords();
    // Null records give an empty range, so the block below is skipped and only the system
    // components are drawn.
    OverlayRange const range = overlayRange(records.get(), cursor);
    if (records && range.end > range.first) {
        graphics::ToolpathRecordRenderer renderer(range.start, operationStartPoint[2], -0.01, 0.0001, 0,
                                                  std::make_pair(0, -1), nullptr, nullptr);
        // Options are read for each picture, so a changed colour or visibility shows in the next
        // one. The -1 marker for hidden moves is passed on as the red value.
        util::Parameterized options;
        readOptions(options);
        OverlayColours const c = overlayColours(options);
        renderer.setColors({c.rapid[0], c.rapid[1], c.rapid[2]}, {c.feed[0], c.feed[1], c.feed[2]}, {0, 1, 1},
                           {0, 0, 1}, 1.0);
        // The records are in the operation's coordinates; the matrix is
        // stored by rows, GL takes columns.
        double m[16];
        // For example, the x translation at row 0, column 3 goes to m[12], where GL expects it.
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                m[col * 4 + r] = operationTransform(r, col);
        ::glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
        ::glDisable(GL_LIGHTING);
        ::glMatrixMode(GL_MODELVIEW);
        ::glPushMatrix();
        ::glMultMatrixd(m);
        for (int i = range.first; i < range.end; ++i)
            renderer.drawRecord(records->Records[std::size_t(i)]);
        ::glPopMatrix();
        ::glPopAttrib();
    }

    // The host's system components (coordinate systems) with the camera
    // of this picture: K x D = P x M keeps the drawer's own matrix D.
    CCorvaneUniversalClientView* view = editor::Editor::getView();
    boost::shared_ptr<graphics::Drawer> drawer = view ? view->getDrawer() : nullptr;
    boost::shared_ptr<component::Project> project = editor::Editor::getProject();
    if (!drawer || !project)
        return;
    ::glPushAttrib(GL_ALL_ATTRIB_BITS);
    ::glDisable(GL_CULL_FACE);
    ::glDisableClientState(GL_VERTEX_ARRAY);
    // Both matrices are read from GL, so the caller must have loaded this picture's camera before
    // the overlay is drawn.
    double p[16], mv[16], inverse[16];
    ::glGetDoublev(GL_PROJECTION_MATRIX, p);
    ::glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    double const* d = drawer->getModelMatrix();
    // Without an inverse the picture's own projection stands in: the
    // drawer's camera is this picture's in the host view.
    bool const inverted = invertMatrix4(d, inverse);
    // The modelview stack serves as a calculator. glMultMatrixd multiplies on the right, so the
    // calls give K = P x M x inverse(D). When M equals D, K is just P.
    double k[16];
    ::glMatrixMode(GL_MODELVIEW);
    ::glPushMatrix();
    ::glLoadIdentity();
    ::glMultMatrixd(p);
    if (inverted) {
        ::glMultMatrixd(mv);
        ::glMultMatrixd(inverse);
    }
    ::glGetDoublev(GL_MODELVIEW_MATRIX, k);
    ::glPopMatrix();
    ::glMatrixMode(GL_PROJECTION);
    ::glPushMatrix();
    ::glLoadMatrixd(k);
    ::glMatrixMode(GL_MODELVIEW);
    ::glPushMatrix();
    ::glLoadMatrixd(d);
    // The drawer finds its own D as the modelview, while the K loaded as projection makes the
    // result land where P x M would put it.
    drawer->drawProjectSystemComponents(project);
    ::glMatrixMode(GL_MODELVIEW);
    ::glPopMatrix();
    ::glMatrixMode(GL_PROJECTION);
    ::glPopMatrix();
    ::glMatrixMode(GL_MODELVIEW);
    ::glPopAttrib();
}

// --------------------------------------------------------------- the view

int VerifyRenderCallBack::render()
{
    // Posted before the early returns, so the worker is asked for a frame even when nothing can be
    // drawn now. The picture below doesn't wait for the answer.
    postVerifyCommand(RenderFrame);
    CCorvaneUniversalClientView* view = editor::Editor::getView();
    if (!view)
        return 0;
    // The shared pointer keeps this frame alive while it's drawn, even if a newer one is published
    // meanwhile.
    boost::shared_ptr<VerifyFrame const> frame = latestVerifyFrame();
    boost::shared_ptr<graphics::Drawer> drawer = view->getDrawer();
    GLContextLock lock(*view);
    if (!lock.isCurrent())
        return 0;
    // The client size is in toolkit units; the viewport and the saved camera need pixels.
    wxSize const size = view->GetClientSize() * view->GetContentScaleFactor();
    ::glViewport(0, 0, std::max(size.x, 1), std::max(size.y, 1));
    ::glMatrixMode(GL_PROJECTION);
    ::glLoadIdentity();
    // The height always spans -1 to 1 and only the width follows the window, which keeps the
    // proportions.
    double const a = client::projectionHalfWidth(size.x, size.y);
    ::glOrtho(-a, a, -1.0, 1.0, -1000.0, 1000.0);
    ::glMatrixMode(GL_MODELVIEW);
    ::glLoadIdentity();
    ::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    boost::shared_ptr<MWVerifyState> state = peekMWVerifyState();
    // The frame's own colours come first, then the state's, then fixed ones: 6632243 is RGB (51,
    // 51, 101), and 12889260 below is (172, 172, 196).
    unsigned top = frame ? frame->backgroundTop : state ? state->backgroundTop : 6632243;
    unsigned bottom = frame ? frame->backgroundBottom : state ? state->backgroundBottom : 12889260;
    drawVerifyBackground(top, bottom);
    double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double const* model = drawer ? drawer->getModelMatrix() : identity;
    // Stored even when there's no frame yet. The size may be zero here; projectWindowPoint refuses
    // such a camera.
    noteCamera(model, size.x, size.y, view->GetContentScaleFactor());
    if (frame)
        drawVerifyFrame(*frame, model, userManipulatesView());
    ::glMatrixMode(GL_MODELVIEW);
    ::glPushMatrix();
    ::glLoadMatrixd(model);
    // The overlay multiplies the operation's transform onto the current modelview, so the model
    // matrix is loaded again after drawVerifyFrame restored the old one.
    drawToolpathOverlay();
    ::glMatrixMode(GL_MODELVIEW);
    ::glPopMatrix();
    // Must happen while the context lock is still held.
    view->SwapBuffers();
    return 0;
}

namespace {

// True when the view has a new picture to draw.
bool renderFrame(bool compare)
{
    boost::shared_ptr<MWVerifyState> state = peekMWVerifyState();
    // Without a simulation there is nothing to take a frame from, so the last published one stays
    // in use.
    if (!state || !state->simulation)
        return false;
    return prepareVerifyFrame(*state, compare, verifyDisplayStyle(state->mode != 0));
}

}  // namespace

// Unprojects the point at window depths 0 and 1 and returns the ray between them. The direction
// isn't normalised: its length is the distance between the two depths. Use the outputs only when
// the result is true.
bool projectWindowPoint(PickPoint const& point, simkit::V3* origin, simkit::V3* direction)
{
    Camera& c = camera();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.known || c.width <= 0 || c.height <= 0)
        return false;
    // Client points are the toolkit's; the picture's pixels are scaled.
    double const x = point.x * c.scale, y = point.y * c.scale;
    geom::PointNd<3> const near = client::view::unproject(c.model, x, y, 0.0, c.width, c.height);
    geom::PointNd<3> const far = client::view::unproject(c.model, x, y, 1.0, c.width, c.height);
    *origin = simkit::V3(near[0], near[1], near[2]);
    *direction = simkit::V3(far[0] - near[0], far[1] - near[1], far[2] - near[2]);
    return simkit::norm(*direction) > 0;
}

// Prepares a frame without comparison whatever the state says. Whether a new picture resulted is
// not reported; the result is 0 either way.
int renderMwViewport()
{
    renderFrame(false);
    return 0;
}

int renderMwViewportCompare()
{
    renderFrame(true);
    return 0;
}

void installVerifyRendering()
{
    // The hook may be called off the UI thread, so the view is touched only in queued work.
    // restoreViewRendering undoes this by removing the callback and setting the period back from
    // 20 to 2.
    sceneRenderHook() = [](MWVerifyState&) {
        // One callback for the view however often the scene is rebuilt.
        onUiThread([] {
            if (CCorvaneUniversalClientView* view = editor::Editor::getView()) {
                view->setRenderCallback(boost::make_shared<VerifyRenderCallBack>());
                view->setRenderFrequency(20);
                view->invalidate();
            }
        });
    };
    verifyWorkerHooks().projectPoint = &projectWindowPoint;
    // Here the comparison follows the state at the time of the call, unlike the two viewport
    // functions, which fix it.
    verifyWorkerHooks().renderFrame = [](MWVerifyState& state) {
        return renderFrame(state.compare != 0);
    };
}

}  // namespace krverify
