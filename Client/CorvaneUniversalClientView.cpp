// Framebuffer objects for the thumbnail come from the GL library itself
// (Mesa exports them); set before any GL header.
#define GL_GLEXT_PROTOTYPES 1

#include "Client/CorvaneUniversalClientView.h"

#include "Client/CorvaneUniversalClientDoc.h"
#include "Client/Editor.h"
#include "Client/EditorCursors.h"
#include "Client/Overlay.h"
#include "Client/ThumbnailScene.h"
#include "Common/Util/OptionKeys.h"
#include "Component/Graphics/Drawer.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/ViewerComponent.h"
#include "GL/BitmapFont.h"
#include "GL/GLDrawer.h"
#include "GL/GLFunctions.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <wx/dcclient.h>
#include <wx/thread.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// An integer of the "Options" set, fallback when missing or not an int.
int readIntOption(std::string const& key, int fallback)
{
    // The set is read afresh on each call, so the background colours follow a changed option at
    // the next draw.
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    util::Parameterized options;
    if (!settings || !settings->readParams(util::optionKeys::Options, options))
        return fallback;
    auto it = options.getParams().find(key);
    if (it == options.getParams().end())
        return fallback;
    // The pointer form of boost::get returns null for a value of another type instead of throwing,
    // so a wrongly typed option ends in the fallback.
    if (int const* value = boost::get<int>(&it->second))
        return *value;
    return fallback;
}

// COLORREF (0x00BBGGRR) into GL's components.
void glColorRef(int colour)
{
    // Red is the lowest byte: 0xC4ACAC gives red 172, green 172 and blue 196.
    glColor3ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF));
}

const int defaultBackgroundTop = 0x653333;
const int defaultBackgroundBottom = 0xC4ACAC;

// "Antialiasing" and "Use OpenGl Hardware" count only when the window is
// made: the options page says a change takes a restart.
wxGLAttributes canvasAttributes()
{
    // A free function because it runs while the wxGLCanvas base is being built, before any member
    // of the view exists. With no options stored it asks for no antialiasing and for hardware
    // drawing.
    int const samples = glx::glCanvasSamples(readIntOption(util::optionKeys::Antialiasing, 0),
                                             readIntOption(util::optionKeys::UseOpenGlHardware, 1) != 0);
    wxGLAttributes attributes;
    glx::glInitFormat(attributes, samples);
    return attributes;
}

}  // namespace

// Builds the view in dependency order: canvas and pixel format, GL context, drawing backend and
// fonts, event handlers, overlay. The view joins the document and starts its timer at the end, so
// a tick finds all of these in place. The GL state itself is set up by the first tick, not here.
CCorvaneUniversalClientView::CCorvaneUniversalClientView(wxWindow* parent, CCorvaneUniversalClientDoc& document)
    : wxGLCanvas(parent, canvasAttributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_document(document), m_timer(this, renderTimerId)
{
    // A legacy context: display lists, immediate mode and selection
    // rendering are what the drawing uses.
    wxGLContextAttrs contextAttributes;
    contextAttributes.PlatformDefaults().CompatibilityProfile().EndList();
    m_pContext = new wxGLContext(this, nullptr, &contextAttributes);
    // A driver may refuse the requested attributes; the second attempt takes the toolkit's default
    // context.
    if (!m_pContext->IsOK()) {
        delete m_pContext;
        m_pContext = new wxGLContext(this);
    }
    // The drawing library draws every viewer's drawer from now on.
    static std::once_flag drawingInstalled;
    // The backend serves the whole process, so the first view installs it and later views skip
    // this.
    std::call_once(drawingInstalled, [] { graphics::installGLDrawer(); });
    glx::glSetUseHardware(readIntOption(util::optionKeys::UseOpenGlHardware, 1) != 0);
    // The provider keeps a bare pointer to this view, so the destructor has to replace it before
    // the fonts go.
    graphics::setFontProvider([this](std::string const& name) { return getFont(name); });
    // Tells the toolkit that the paint handler is responsible for the whole window, so it does not
    // fill the background first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CCorvaneUniversalClientView::OnPaint, this);
    Bind(wxEVT_SIZE, &CCorvaneUniversalClientView::OnSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CCorvaneUniversalClientView::OnEraseBkgnd, this);
    Bind(wxEVT_TIMER, &CCorvaneUniversalClientView::OnTimer, this, renderTimerId);
    for (wxEventTypeTag<wxMouseEvent> const& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                             wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL})
        Bind(type, &CCorvaneUniversalClientView::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &CCorvaneUniversalClientView::OnKey, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CCorvaneUniversalClientView::OnCaptureLost, this);
    Bind(wxEVT_CONTEXT_MENU, &CCorvaneUniversalClientView::OnContextMenuEvent, this);
    m_pOverlay = boost::make_shared<overlay::Overlay>();
    // CallAfter runs the command from the event loop, after the control that posted it has
    // returned from its own handler.
    m_pOverlay->setCommandPoster([this](int id) { CallAfter([this, id] { onCanvasControl(id); }); });
    m_pOverlay->setToolTipSetter([this](std::string const& text) {
        if (text.empty())
            UnsetToolTip();
        else
            SetToolTip(wxString::FromUTF8(text.c_str()));
    });
    m_document.addView(this);
    m_timer.Start(m_renderPeriod);
    m_render.setDirty();
}

// Tears down in the reverse sense: first no more ticks, then no more pointers to this view in the
// document, the editor and the font provider, then the GL resources, and the context last.
CCorvaneUniversalClientView::~CCorvaneUniversalClientView()
{
    m_timer.Stop();
    m_document.removeView(this);
    // Another view may have become the editors' view meanwhile; that one is left alone.
    if (editor::Editor::getView() == this)
        editor::Editor::setView(nullptr);
    editor::forgetEditorCursor(this);
    graphics::setFontProvider(graphics::FontProvider());
    {
        // The fonts' display lists and the overlay's pixel buffer belong
        // to the context.
        GLContextLock lock(*this);
        // Cleared here because the map's own destructor would run after the context has been
        // deleted.
        m_fonts.clear();
        if (lock.isCurrent())
            m_pOverlay->releaseGL();
    }
    m_pOverlay.reset();
    delete m_pContext;
}

// ----------------------------------------------------------------- lock

GLContextLock::GLContextLock(CCorvaneUniversalClientView& view) : m_view(view)
{
    // Locked on every path, since the destructor unlocks without a test. The context stays not
    // current off the UI thread, for a window that is not on screen, or when SetCurrent fails, so
    // callers must check isCurrent() before any GL call.
    m_view.m_glMutex.lock();
    // A context is made current only where it can draw: on the UI thread,
    // in a window that is on screen.
    if (wxThread::IsMain() && m_view.m_pContext && m_view.IsShownOnScreen())
        m_current = m_view.SetCurrent(*m_view.m_pContext);
}

// Gives back the mutex but does not release the context, which stays current on the UI thread.
GLContextLock::~GLContextLock() { m_view.m_glMutex.unlock(); }

// ---------------------------------------------------------- render hooks

void CCorvaneUniversalClientView::setRenderFrequency(int milliseconds)
{
    // A period of zero or less is ignored and the timer keeps its present one.
    if (milliseconds <= 0)
        return;
    if (!wxThread::IsMain()) {
        // Timers belong to the UI thread.
        CallAfter([this, milliseconds] { setRenderFrequency(milliseconds); });
        // The change is still queued at this point: getRenderFrequency() reports the old period
        // until the UI thread has run the call.
        return;
    }
    m_renderPeriod = milliseconds;
    // Starting a running timer restarts it with the new period.
    m_timer.Start(milliseconds);
}

void CCorvaneUniversalClientView::setRenderCallback(boost::shared_ptr<KRXRenderCallBack> callback)
{
    m_render.setRenderCallback(std::move(callback));
}

boost::shared_ptr<KRXRenderCallBack> CCorvaneUniversalClientView::getRenderCallback() const
{
    return m_render.getRenderCallback();
}

void CCorvaneUniversalClientView::pushRenderSignal(boost::shared_ptr<KRXRenderCallBack> signal)
{
    m_render.pushRenderSignal(std::move(signal));
}

void CCorvaneUniversalClientView::popRenderSignal() { m_render.popRenderSignal(); }

void CCorvaneUniversalClientView::invalidate()
{
    // Marked directly as well as through the paint event, so the next tick draws even if the
    // toolkit delivers that event late. Refresh is a window call, so other threads pass it to the
    // UI thread.
    m_render.setDirty();
    if (wxThread::IsMain())
        Refresh(false);
    else
        CallAfter([this] { Refresh(false); });
}

// ------------------------------------------------------------- messages

void CCorvaneUniversalClientView::OnPaint(wxPaintEvent&)
{
    // The paint DC has to exist although nothing is drawn with it: without it some platforms
    // consider the window still unpainted and keep sending paint events.
    wxPaintDC dc(this);
    if (m_document.getProject())
        m_render.setDirty();
}

void CCorvaneUniversalClientView::OnEraseBkgnd(wxEraseEvent&)
{
    // The render covers every pixel; erasing would only flicker.
}

void CCorvaneUniversalClientView::OnSize(wxSizeEvent& event)
{
    // Lets the base class handle the size as well. The new size is not stored here; renderTick
    // compares the client area with the size GL was set up for.
    event.Skip();
    m_render.setDirty();
}

void CCorvaneUniversalClientView::OnTimer(wxTimerEvent&) { renderTick(); }

bool CCorvaneUniversalClientView::renderTick()
{
    // Returns before tick() is reached, so a hidden view keeps its dirty marks and draws once it
    // is shown.
    if (!IsShownOnScreen())
        return false;
    return m_render.tick([this](bool sceneDirty) {
        GLContextLock lock(*this);
        if (!lock.isCurrent())
            return;
        // GL works in physical pixels: a client area of 800 x 600 at a content scale of 2 gives
        // 1600 x 1200.
        wxSize size = GetClientSize() * GetContentScaleFactor();
        bool full = sceneDirty;
        // Also true after renderThumbnail, which clears m_glReady because it has replaced the
        // projection. initGL clears the buffers, so the scene must then be drawn in full.
        if (!m_glReady || size.x != m_glWidth || size.y != m_glHeight) {
            initGL(size.x, size.y, false);
            full = true;
        }
        if (size.x != m_pOverlay->getWidth() || size.y != m_pOverlay->getHeight()) {
            // A copy of another size is never put back.
            m_pOverlay->setContentScale(GetContentScaleFactor());
            m_pOverlay->resize(size.x, size.y);
            full = true;
        }
        // The project is drawn when the scene is dirty, when GL or the overlay was set up anew, or
        // when there is no copy to restore. In the remaining case restoreScene saves drawing it.
        if (full || !m_pOverlay->hasCopy()) {
            m_render.renderSignal();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            renderScene(true);
            // Must come before the swap, after which the contents of the back buffer are
            // undefined.
            m_pOverlay->grabScene();
        } else {
            // Only a control changed: the scene comes from the copy.
            m_pOverlay->restoreScene();
        }
        SwapBuffers();
    });
}

// ------------------------------------------------------------------- GL

void CCorvaneUniversalClientView::initGL(int width, int height, bool offscreen)
{
    // Two flags with different lives: m_glSetUp covers what is needed once per context, while
    // m_glReady is cleared whenever the state below has to be set again.
    if (!m_glSetUp) {
        // Extensions of this context, once.
        glx::glSetup();
        m_glSetUp = true;
    }
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Model matrices that scale would also change the length of the normals and with it the
    // brightness; GL brings them back to unit length.
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    // Lit geometry takes its ambient and diffuse material from the current glColor, so drawing
    // code needs no separate material calls for them.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);

    GLfloat const modelAmbient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    // Back faces are lit with reversed normals, so the inner side of an open surface is not left
    // dark.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    GLfloat const ambient[] = {0.1f, 0.1f, 0.1f, 1.0f};
    GLfloat const diffuse[] = {0.95f, 0.95f, 0.95f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, diffuse);
    // A directional light from the viewer's side, turned -10 degrees about
    // x and then 20 degrees about y.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotated(20.0, 0.0, 1.0, 0.0);
    glRotated(-10.0, 1.0, 0.0, 0.0);
    // The fourth component 0 makes this a direction, not a place. GL transforms it by the matrix
    // current at the glLightfv call, so the rotations must be set by then; they turn (0, 0, 1)
    // into about (0.34, 0.17, 0.93), above and to the right of the viewer.
    GLfloat const direction[] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glPopMatrix();

    glViewport(0, 0, std::max(width, 1), std::max(height, 1));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (offscreen) {
        int longer = std::max(width, height);
        int shorter = std::min(width, height);
        // The same half width serves both axes because the image is square: a window of 800 x 400
        // gives -2 to 2 in x and in y. With a shorter side of 0 the longer one is used, which
        // avoids a division by zero.
        double d = shorter == 0 ? double(longer) : double(longer) / double(shorter);
        glOrtho(-d, d, -d, d, -1000.0, 1000.0);
    } else {
        // The height always spans -1 to 1; the shape of the window changes the visible width
        // alone.
        double a = client::projectionHalfWidth(width, height);
        glOrtho(-a, a, -1.0, 1.0, -1000.0, 1000.0);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setupFonts();
    // An offscreen set-up does not count as the window's, so its size is not recorded.
    if (!offscreen) {
        m_glReady = true;
        m_glWidth = width;
        m_glHeight = height;
    }
}

void CCorvaneUniversalClientView::setupFonts()
{
    // The lists belong to the context, not to the window size, so repeated set-ups keep the fonts
    // they have.
    if (!m_fonts.empty())
        return;
    // A font whose lists could not be made is not kept; the next set-up
    // tries again.
    boost::shared_ptr<CBitmapFont> font = boost::make_shared<CBitmapFont>("Arial");
    if (font->getBase() != 0)
        m_fonts["Arial"] = font;
}

boost::shared_ptr<CBitmapFont> CCorvaneUniversalClientView::getFont(std::string const& name) const
{
    // A name that is not in the map gives an empty pointer, so callers have to test the result.
    auto it = m_fonts.find(name);
    return it == m_fonts.end() ? boost::shared_ptr<CBitmapFont>() : it->second;
}

void CCorvaneUniversalClientView::drawBackground()
{
    // The vertical gradient of the options, drawn over the whole window.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // With no depth written, the background cannot hide anything drawn after it.
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // With both matrices at identity the corners at -1 and 1 are the corners of the viewport,
    // whatever the window's shape. glPushAttrib does not save matrices, hence their own push and
    // pop.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    // One colour for the two lower corners, another for the two upper ones; smooth shading from
    // initGL blends between them.
    glColorRef(readIntOption(util::optionKeys::BackgroundBottomColor, defaultBackgroundBottom));
    glVertex3d(1.0, -1.0, 0.0);
    glVertex3d(-1.0, -1.0, 0.0);
    glColorRef(readIntOption(util::optionKeys::BackgroundTopColor, defaultBackgroundTop));
    glVertex3d(-1.0, 1.0, 0.0);
    glVertex3d(1.0, 1.0, 0.0);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void CCorvaneUniversalClientView::renderScene(bool /*withOverlay*/)
{
    // A copy of the pointer, so the project stays alive while it is being drawn.
    boost::shared_ptr<component::Project> project = m_document.getProject();
    if (!project)
        return;
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    // The drawer paints the background itself; a project without a viewer
    // shows the background alone.
    if (drawer && graphics::getDrawerBackend())
        drawer->drawProject(project);
    else
        drawBackground();
}

// -------------------------------------------------------------- drawer

boost::shared_ptr<graphics::Drawer> CCorvaneUniversalClientView::getDrawer() const
{
    boost::shared_ptr<component::Project> const& project = m_document.getProject();
    if (!project)
        return {};
    // Looked up on each call instead of being cached. An identifier that names no component, or
    // one that is not a viewer, leads to an empty drawer.
    boost::shared_ptr<component::ViewerComponent> viewer =
        boost::dynamic_pointer_cast<component::ViewerComponent>(project->getComponent(m_viewerId));
    return viewer ? viewer->getDrawer() : boost::shared_ptr<graphics::Drawer>();
}

void CCorvaneUniversalClientView::setSnapType(int snapType)
{
    if (boost::shared_ptr<graphics::Drawer> drawer = getDrawer())
        drawer->setSnapType(snapType);
    // Called even when there was no drawer to store the value in; getSnapType then still returns
    // the default.
    if (m_snapTypeChanged)
        m_snapTypeChanged();
}

int CCorvaneUniversalClientView::getSnapType() const
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    return drawer ? drawer->getSnapType() : defaultSnapType;
}

void CCorvaneUniversalClientView::attachControl(boost::shared_ptr<overlay::OverlayControl> control)
{
    if (!control || !m_pOverlay)
        return;
    m_pOverlay->getControls().push_back(control);
    // renderTick resizes the overlay when its size differs from the window's, so a control
    // attached in between has to be laid out here.
    control->layout(m_pOverlay.get());
    m_render.setDirty();
}

std::vector<boost::shared_ptr<overlay::OverlayControl>> const& CCorvaneUniversalClientView::getControls() const
{
    return m_pOverlay->getControls();
}

void CCorvaneUniversalClientView::setControlVisible(int id, bool visible)
{
    if (!m_pOverlay)
        return;
    for (auto const& control : m_pOverlay->getControls()) {
        if (control->getId() == id) {
            // hidden() is called on the change from visible to hidden, so hiding a control twice
            // notifies it once.
            bool const wasVisible = control->isVisible();
            control->setVisible(visible);
            if (wasVisible && !visible)
                control->hidden(m_pOverlay.get());
            break;
        }
    }
    m_render.setDirty();
}

void CCorvaneUniversalClientView::onCanvasControl(int id)
{
    if (!m_pOverlay)
        return;
    try {
        for (auto const& control : m_pOverlay->getControls())
            if (control->handleCommand(m_pOverlay.get(), id, m_document.getProject()))
                break;
        // Marks the overlay and not the scene, so the next tick can work from the copied scene.
        // This is reached also when no control handled the command, but not after an exception.
        m_render.setOverlayDirty();
    } catch (...) {
        // A control's failure must not take the view down.
    }
}

// ------------------------------------------------------ document hooks

void CCorvaneUniversalClientView::clearGraphics()
{
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!drawer)
        return;
    // The mutex matters even when the context cannot be made current: a tick draws under the same
    // lock, so it cannot overlap with the clearing.
    GLContextLock lock(*this);
    // Display lists can only be freed with their context current; without
    // it they are forgotten and the drawer starts afresh.
    drawer->clearGraphics();
}

void CCorvaneUniversalClientView::updateView(int hint)
{
    boost::shared_ptr<component::Project> const& project = m_document.getProject();
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    if (!project || !drawer)
        return;
    // After a reload all viewers of the project are marked, not just the one shown here. The
    // callback runs even if no project component is found, but not when this view has no project
    // or no drawer.
    if (hint == 1) {
        boost::shared_ptr<component::ProjectComponent> pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
            project->getComponent(project->getProjectComponentId()));
        if (pc) {
            for (component::ComponentId id : pc->getViewerIds()) {
                boost::shared_ptr<component::ViewerComponent> viewer =
                    boost::dynamic_pointer_cast<component::ViewerComponent>(project->getComponent(id));
                if (viewer && viewer->getDrawer())
                    viewer->getDrawer()->setAllDirty();
            }
        }
        if (m_projectReloaded)
            m_projectReloaded();
    }
    invalidate();
}

void CCorvaneUniversalClientView::setInitialTransformation() { OnSelectView1(); }

// ------------------------------------------------------------ thumbnail

bool CCorvaneUniversalClientView::renderThumbnail(int size, std::vector<unsigned char>* rgb)
{
    // Only the UI thread renders.
    if (size <= 0 || !rgb || !wxThread::IsMain())
        return false;
    boost::shared_ptr<component::Project> project = m_document.getProject();
    boost::shared_ptr<graphics::Drawer> drawer = getDrawer();
    // Held to the end of the function. initGL and renderScene rely on the caller's lock and must
    // not take it themselves, since the mutex is not recursive.
    GLContextLock lock(*this);
    if (!lock.isCurrent())
        return false;

    // An offscreen framebuffer in the view's own context: display lists
    // and fonts stay valid.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size, size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    // If the driver rejects this combination, drawing is skipped and *rgb stays untouched; the
    // clean-up below still runs and the function returns false.
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    if (complete) {
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        wxSize client = GetClientSize();
        // The window's shape sets the projection, but initGL also sets a viewport of the window's
        // size, so the square one has to follow it. For a window of 800 x 400 and a size of 256,
        // -2 to 2 is mapped to 256 pixels on both axes.
        initGL(client.x, client.y, true);
        glViewport(0, 0, size, size);
        if (drawer)
            drawer->setAllDirty();
        {
            // Lives for the inner block, so the altered selection and display flags last just as
            // long as the drawing. What the drawer had built before does not show them, hence
            // setAllDirty() ahead of it and again at the end.
            client::ThumbnailScene scene(project);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            renderScene(false);
            glFinish();
        }
        // GL's rows already run bottom first, as the file keeps them.
        rgb->assign(std::size_t(size) * std::size_t(size) * 3, 0);
        // GL pads rows to 4 bytes by default: a width of 50 takes 150 bytes but would be written
        // as 152, running past the buffer sized above.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb->data());
    }

    // Back to the window before anything is deleted. The draw and read buffers are state of the
    // bound framebuffer, so GL_BACK can be set again after this call and not before it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &depth);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    // The window's own projection at the next tick.
    m_glReady = false;
    if (drawer)
        drawer->setAllDirty();
    m_render.setDirty();
    return complete;
}
