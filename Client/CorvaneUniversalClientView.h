// The 3-D view: the right-hand pane of the main window, showing the
// document's project through the viewer's drawer in OpenGL. Painting never
// draws: it marks the view dirty, and a timer (2 ms by default) renders a
// dirty view at its next tick. Plug-ins draw into it through render
// signals, take it over with a render callback, and use its GL context only
// inside a GLContextLock.
//
// Only the UI thread renders. Any thread may mark the view dirty or change
// the callback and the timer period; GL work of another thread is handed
// to the UI thread (runOnUIThread).
#pragma once

#include "Client/DocumentHost.h"
#include "Client/HostApi.h"
#include "Client/RenderCallBack.h"
#include "Component/ComponentId.h"
#include "GeomImpl/ArcBall.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"

#include <boost/shared_ptr.hpp>

#include <wx/glcanvas.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CBitmapFont;
class CCorvaneUniversalClientDoc;

namespace graphics {
class Drawer;
}
namespace component {
class ComponentFilter;
}
namespace overlay {
class Overlay;
class OverlayControl;
}

class CORVANE_HOST_API CCorvaneUniversalClientView : public wxGLCanvas, public client::DocumentView {
public:
    static const int renderTimerId = 1224;
    static const int defaultRenderPeriod = 2;
    // The snap-type word without a drawer: body and curve selection.
    static const int defaultSnapType = 6;

    CCorvaneUniversalClientView(wxWindow* parent, CCorvaneUniversalClientDoc& document);
    ~CCorvaneUniversalClientView() override;

    CCorvaneUniversalClientDoc& GetDocument() const { return m_document; }

    // (Re)starts the render timer with that period; from any thread.
    void setRenderFrequency(int milliseconds);
    int getRenderFrequency() const { return m_renderPeriod; }
    // Replaces the render callback; an empty pointer removes it.
    void setRenderCallback(boost::shared_ptr<KRXRenderCallBack> callback);
    boost::shared_ptr<KRXRenderCallBack> getRenderCallback() const;
    // UI thread: signals run inside the own render.
    void pushRenderSignal(boost::shared_ptr<KRXRenderCallBack> signal);
    void popRenderSignal();

    bool isViewDirty() const { return m_render.isDirty(); }
    bool isOverlayDirty() const { return m_render.isOverlayDirty(); }
    // Marks the scene, or only the overlay controls, for the next tick.
    void setViewDirty() { m_render.setDirty(); }
    void setOverlayDirty() { m_render.setOverlayDirty(); }
    // Asks for a repaint, which marks the view dirty; from any thread.
    void invalidate();
    // One tick of the render loop; true when it drew or ran the callback.
    bool renderTick();

    void setViewerId(component::ComponentId viewerId) override { m_viewerId = viewerId; }
    component::ComponentId getViewerId() const { return m_viewerId; }
    void setUseWorldCS(bool use) { m_useWorldCS = use; }
    bool getUseWorldCS() const { return m_useWorldCS; }

    // The drawer of the project's viewer this view shows; empty without a
    // project or viewer.
    boost::shared_ptr<graphics::Drawer> getDrawer() const;
    // Stored in the drawer (nothing without one); the frame then rebuilds
    // its selection-mode button.
    void setSnapType(int snapType);
    int getSnapType() const;
    // Called after setSnapType; the frame installs it.
    void setSnapTypeChanged(std::function<void()> changed) { m_snapTypeChanged = std::move(changed); }
    // Called after an update with hint 1.
    void setProjectReloaded(std::function<void()> reloaded) { m_projectReloaded = std::move(reloaded); }

    boost::shared_ptr<CBitmapFont> getFont(std::string const& name) const;

    // Overlay controls, in attachment order; drawn by the overlay over
    // the scene and offered the mouse and keys before the active editor.
    void attachControl(boost::shared_ptr<overlay::OverlayControl> control);
    std::vector<boost::shared_ptr<overlay::OverlayControl>> const& getControls() const;
    boost::shared_ptr<overlay::Overlay> const& getOverlay() const { return m_pOverlay; }
    // The first control with that id; the view draws again.
    void setControlVisible(int id, bool visible);
    // A command 31000 to 32000 that a control posted: the first control
    // that owns it runs it; then the overlay is drawn again.
    void onCanvasControl(int id);

    // Picking. Which components lie under a client point (a 10 x 10 pixel
    // window) or inside a client rectangle, as the drawer's pre-highlight
    // candidates: the list goes to the drawer, and the view is redrawn,
    // only when it changed. Returns the number of candidates; 0 without a
    // project or a current GL context. The filter may be null.
    // *windowPoint, when given, receives the point in GL window
    // coordinates (y up, depth 0).
    int getComponentIdsAtPosition(wxPoint point, component::ComponentFilter const* filter,
                                  geom::PointNd<3>* windowPoint = nullptr);
    int getComponentIdsInWindow(wxPoint corner1, wxPoint corner2, component::ComponentFilter const* filter);
    // A client point (the toolkit's logical pixels) in the pixels of the GL
    // viewport and the overlay, y still downward: twice it at a content
    // scale of 2.
    wxPoint toViewport(wxPoint client) const;
    // A world point in GL window coordinates (x, y up, depth 0 to 1).
    void fromWorldToScreen(geom::PointNd<3> const& world, geom::PointNd<3>* window) const;

    // The right button's menu at a client point: the selection it acts on
    // (the component under the cursor replaces the selection unless it is
    // selected already), then the plug-ins' context entries for it. No
    // menu when nothing is selected. Returns the selection offered.
    std::vector<component::ComponentId> prepareContextSelection(wxPoint point);
    void OnContextMenu(wxPoint clientPoint);

    // client::DocumentView.
    void clearGraphics() override;
    void updateView(int hint) override;
    // Renders the project offscreen, square, with the project component,
    // the active coordinate system and the operations hidden and nothing
    // selected; the selection and display flags are put back afterwards.
    bool renderThumbnail(int size, std::vector<unsigned char>* rgb) override;

    // The top view, fitted to the project (a file imported as a new
    // project opens so).
    void setInitialTransformation() override;

    // Navigation. Each changes the drawer's model matrix and draws at the
    // next tick; without a drawer nothing changes.
    // Fits the project's bounding box, keeping the viewing direction.
    void OnViewZoomAll();
    // The frame of the standard views: the world, or the active
    // coordinate system unless the view is relative to the world.
    void getStandardViewAxes(geom::PointNd<3>& origin, geom::VecNd<3>& xAxis, geom::VecNd<3>& yAxis,
                             geom::VecNd<3>& zAxis, geom::Transform& transform);
    // Looks from eye at centre with up, then fits.
    void drawTheView(geom::PointNd<3> eye, geom::PointNd<3> centre, geom::VecNd<3> up);
    void OnSelectView1() { selectStandardView(1); }
    void OnSelectView2() { selectStandardView(2); }
    void OnSelectView3() { selectStandardView(3); }
    void OnSelectView4() { selectStandardView(4); }
    void OnSelectView5() { selectStandardView(5); }
    void OnSelectView6() { selectStandardView(6); }
    void OnSelectView7() { selectStandardView(7); }
    // Toggle the zoom-rectangle, rotate and pan modes; one at a time.
    void OnViewZoom();
    void OnViewRotate();
    void OnViewPan();
    bool isZoomModeActive() const;
    bool isRotateModeActive() const;
    bool isPanModeActive() const;

    // What the editors navigate with. Points are client points, y downward.
    // The arc-ball of a drag over the current client area, with the press
    // recorded.
    boost::shared_ptr<ArcBall_t> makeArcBall(wxPoint press) const;
    // The rotation centre of the next drag: the centre of the drawer's
    // bounding box (the point is not used).
    void setSelPoint(wxPoint point);
    // The world point under a client point at window depth 0.5.
    geom::PointNd<3> getSelPoint(wxPoint point) const;
    void zoomAbout(wxPoint point, double factor);
    void scaleModel(double factor);
    void panModel(int dx, int dy);
    // The model matrix start rotated by the arc-ball's drag to point about
    // the drawer's selection point.
    void rotateModel(double const start[16], boost::shared_ptr<ArcBall_t> const& arcBall, wxPoint point);
    // Zooms to the window rectangle from press to release; false when it
    // has no width or no height.
    bool zoomToRectangle(wxPoint press, wxPoint release);

    // Esc, Tab and Enter for the active editor; false leaves the key to
    // the window.
    bool OnClearSelection();
    bool OnCycleSelection();
    bool OnAcceptSelection();

private:
    friend class GLContextLock;

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBkgnd(wxEraseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnContextMenuEvent(wxContextMenuEvent& event);
    // Offers the event to the overlay controls; true when one took it.
    bool offerToControls(wxEvent const& event);
    // Draws the project in pick mode into a window about (x, y), GL window
    // coordinates; the hits are then the drawer's. Lock held.
    void drawPick(double x, double y, double width, double height, bool depth);
    // Runs the pick under the GL lock (0 without a project, drawer or
    // current context) and hands its list to the drawer.
    int pickCandidates(std::function<std::vector<component::ComponentId>(int viewportHeight)> const& pick);
    // The new candidate list, as picking hands it to the drawer.
    int setCandidates(std::vector<component::ComponentId> const& list);

    void selectStandardView(int view);

    // Needs the context current.
    void initGL(int width, int height, bool offscreen);
    void setupFonts();
    void renderScene(bool withOverlay);
    void drawBackground();

    CCorvaneUniversalClientDoc& m_document;
    wxGLContext* m_pContext = nullptr;
    bool m_glReady = false;
    bool m_glSetUp = false;
    int m_glWidth = -1;
    int m_glHeight = -1;
    std::map<std::string, boost::shared_ptr<CBitmapFont>> m_fonts;
    client::ViewRenderState m_render;
    // Not recursive: an operation holding it never calls one that takes it.
    std::mutex m_glMutex;
    wxTimer m_timer;
    int m_renderPeriod = defaultRenderPeriod;
    component::ComponentId m_viewerId = -1;
    bool m_useWorldCS = true;
    boost::shared_ptr<overlay::Overlay> m_pOverlay;
    std::function<void()> m_snapTypeChanged;
    std::function<void()> m_projectReloaded;
};

// Locks the view's GL mutex and makes its context current for the scope.
// On the UI thread only: on any other thread it takes the lock but leaves
// no context current (isCurrent() false), since only the UI thread
// renders.
class CORVANE_HOST_API GLContextLock {
public:
    explicit GLContextLock(CCorvaneUniversalClientView& view);
    ~GLContextLock();
    GLContextLock(GLContextLock const&) = delete;
    GLContextLock& operator=(GLContextLock const&) = delete;
    bool isCurrent() const { return m_current; }

private:
    CCorvaneUniversalClientView& m_view;
    bool m_current = false;
};
