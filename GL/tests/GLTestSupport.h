// Offscreen drawing for the GL tests: an OSMesa context with depth and
// stencil, the view's GL state, pixels read back, frames written as PPM
// (CORVANE_GL_TEST_FRAMES names a folder to keep them), and a component
// that shows a node made by the test.
#pragma once

#include "Component/Component.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/NewDocument.h"
#include "Component/Project.h"
#include "GL/GLDrawer.h"
#include "GL/GLFunctions.h"

#include <boost/make_shared.hpp>

#include <GL/osmesa.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace gltest {

// Red, green, blue, each 0 to 255; held as int so that values streamed into a failure message
// print as numbers, not characters.
typedef std::array<int, 3> RGB;

// Shows whatever node the test gives it.
class NodeComponent : public component::Component {
public:
    // The node is shared with the test, not cloned. One node given to two components would carry
    // the id of whichever was built last, so a test that shows it again should pass a clone.
    explicit NodeComponent(boost::shared_ptr<graphics::GNode> node) : m_node(std::move(node)) {}
    void buildModelGNode() override
    {
        // The id comes from addComponent, so it is not known in the constructor and is put on the
        // node when the node is built.
        m_node->m_id = getId();
        setModelGNode(m_node);
    }
    // The argument is ignored: whichever id is passed, the component shows the same node.
    void buildGNode(component::ComponentId) override { buildModelGNode(); }

private:
    boost::shared_ptr<graphics::GNode> m_node;
};

// Owns the context and the memory it draws into. Tests read pixels straight from that memory, so
// drawing has to be finished before they look.
class OffscreenGL {
public:
    // On failure the constructor returns early and ok() stays false, which the fixtures assert in
    // SetUp. The order matters: the context must be current and the lookup function installed
    // before glSetup, which resolves its entry points through that function.
    OffscreenGL(int width, int height, bool occlusion = true) : m_width(width), m_height(height)
    {
        // 24 depth bits, 8 stencil bits, no accumulation buffer, and no lists shared with another
        // context.
        m_context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
        m_buffer.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        if (!m_context || !OSMesaMakeCurrent(m_context, m_buffer.data(), GL_UNSIGNED_BYTE, width, height))
            return;
        glx::setProcAddressFunction(occlusion ? &lookUp : &lookUpWithoutQueries);
        glx::glSetup();
        initState();
        graphics::installGLDrawer();
        m_ok = true;
    }
    // The context is null when creation failed. The lookup function is withdrawn here too,
    // including one that a test installed in place of the constructor's.
    ~OffscreenGL()
    {
        if (m_context) {
            ::glFinish();
            OSMesaDestroyContext(m_context);
        }
        glx::setProcAddressFunction(nullptr);
    }
    bool ok() const { return m_ok; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // The view's projection: x spans ±aspect, y ±1.
    void setProjection() const
    {
        ::glViewport(0, 0, m_width, m_height);
        ::glMatrixMode(GL_PROJECTION);
        ::glLoadIdentity();
        // A 240 x 160 window gives 1.5, so both axes have 80 pixels to the unit. With the depth
        // range -1000 to 1000, z = 0 lies at depth 0.5 and a greater z is nearer.
        const double a = double(m_width) / m_height;
        ::glOrtho(-a, a, -1, 1, -1000, 1000);
        ::glMatrixMode(GL_MODELVIEW);
    }

    void frame(graphics::Drawer& drawer, boost::shared_ptr<component::Project> const& project) const
    {
        // Set again for each frame, since picking and the window-coordinate helpers change the
        // projection.
        setProjection();
        drawer.drawProject(project);
        ::glFinish();
    }

    // Window coordinates, y up.
    RGB pixel(int x, int y) const
    {
        // OSMesa stores the bottom row first by default, so y needs no flipping. In a window 240
        // wide, pixel (5, 1) starts at byte (240 + 5) * 4 = 980. There is no range check: x and y
        // must lie inside the window.
        std::size_t i = (std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 4;
        return RGB{m_buffer[i], m_buffer[i + 1], m_buffer[i + 2]};
    }

    int countPixels(RGB const& color, int tolerance = 8) const
    {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                n += near(pixel(x, y), color, tolerance) ? 1 : 0;
        return n;
    }

    // Compares channel by channel, bounds included: with tolerance 8, (255, 0, 0) matches (247, 8,
    // 0) but not (246, 0, 0).
    static bool near(RGB const& a, RGB const& b, int tolerance = 8)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > tolerance)
                return false;
        return true;
    }

    // Kept as <folder>/<name>.ppm when CORVANE_GL_TEST_FRAMES is set.
    void save(std::string const& name) const
    {
        // Saving is an aid for looking at frames, so an unset variable or a file that cannot be
        // opened is passed over without failing the test.
        const char* folder = std::getenv("CORVANE_GL_TEST_FRAMES");
        if (!folder)
            return;
        std::string path = std::string(folder) + "/" + name + ".ppm";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "P6\n%d %d\n255\n", m_width, m_height);
        // PPM stores the top row first, while pixel() counts from the bottom, so the rows are
        // written from the highest y down.
        for (int y = m_height - 1; y >= 0; --y)
            for (int x = 0; x < m_width; ++x) {
                RGB p = pixel(x, y);
                unsigned char rgb[3] = {(unsigned char)p[0], (unsigned char)p[1], (unsigned char)p[2]};
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }

private:
    static glx::ProcAddress lookUp(const char* name) { return OSMesaGetProcAddress(name); }
    // A driver without occlusion queries: picking falls back to GL_SELECT.
    static glx::ProcAddress lookUpWithoutQueries(const char* name)
    {
        // "Quer" is the part shared by "Query" and "Queries", so glGenQueriesARB and
        // glGetQueryObjectuivARB are both reported missing.
        return std::string(name).find("Quer") != std::string::npos ? nullptr : OSMesaGetProcAddress(name);
    }

    // What the view sets up when its context is made.
    static void initState()
    {
        ::glShadeModel(GL_SMOOTH);
        ::glClearColor(0, 0, 0, 0.5f);
        ::glClearDepth(1.0);
        ::glEnable(GL_DEPTH_TEST);
        ::glDepthFunc(GL_LESS);
        ::glEnable(GL_NORMALIZE);
        ::glEnable(GL_LIGHTING);
        ::glEnable(GL_LIGHT0);
        ::glEnable(GL_COLOR_MATERIAL);
        ::glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        // The 0 at the end of the position makes the light directional. GL transforms the position
        // by the modelview matrix current at the call, so the identity has to be loaded before it
        // is set.
        const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1}, lightAmbient[4] = {0.1f, 0.1f, 0.1f, 1},
                      diffuse[4] = {0.95f, 0.95f, 0.95f, 1}, position[4] = {0.337f, 0.174f, 0.925f, 0};
        ::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        ::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        ::glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
        ::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        ::glLightfv(GL_LIGHT0, GL_SPECULAR, diffuse);
        ::glMatrixMode(GL_MODELVIEW);
        ::glLoadIdentity();
        ::glLightfv(GL_LIGHT0, GL_POSITION, position);
    }

    int m_width, m_height;
    OSMesaContext m_context = nullptr;
    // Its address is handed to OSMesaMakeCurrent; resizing it while the context lives would leave
    // the context drawing into released memory.
    std::vector<unsigned char> m_buffer;
    bool m_ok = false;
};

// A new document's project drawn by its viewer's drawer in an offscreen
// context; the drawer goes before the context.
class Scene {
public:
    Scene(int width, int height, bool occlusion = true) : gl(width, height, occlusion) { reset(); }
    virtual ~Scene() { drawer.reset(); }

    // Starts over with a new document in the same context. The viewer's id comes from setting up
    // the project, so the project has to exist before the drawer.
    void reset()
    {
        drawer.reset();
        project = boost::make_shared<component::Project>();
        viewerId = component::initNewDocumentProject(project);
        drawer = boost::make_shared<graphics::Drawer>(viewerId);
        drawer->getModelMatrix()[15] = 1;  // the view's fit sets it; the default leaves it 0
    }

    // Marks the whole drawer dirty, so the next frame is a full rebuild.
    component::ComponentId add(boost::shared_ptr<component::Component> const& c)
    {
        project->beginTransaction("add");
        component::ComponentId id = project->addComponent(c);
        project->endTransaction();
        drawer->setAllDirty();
        return id;
    }
    component::ComponentId addNode(boost::shared_ptr<graphics::GNode> const& node)
    {
        return add(boost::make_shared<NodeComponent>(node));
    }

    // Pixels of the colour in the window rectangle, corners included.
    int countIn(int x0, int y0, int x1, int y1, RGB color, int tolerance = 12) const
    {
        // A rectangle from (10, 10) to (49, 29) thus counts up to 40 * 20 pixels. It must lie
        // inside the window.
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += OffscreenGL::near(gl.pixel(x, y), color, tolerance) ? 1 : 0;
        return n;
    }

    // Declared first, so it is constructed before the drawer and destroyed after it.
    OffscreenGL gl;
    boost::shared_ptr<component::Project> project;
    component::ComponentId viewerId;
    boost::shared_ptr<graphics::Drawer> drawer;
};

}  // namespace gltest
