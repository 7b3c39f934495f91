/*
 * Draws or picks a project through OpenGL, behind the backend interface of Drawer. A frame first
 * brings the display data up to date from the changed and removed ids and measures the bounding
 * box if it is empty. It then sorts the components into lists and sends each list through one
 * visitor with a drawing mode. A pick ends in occlusion queries or in the GL selection buffer, and
 * both leave pairs of id and float in the drawer's selected list. State that outlives a frame sits
 * in the Drawer, so the backend has no fields; the font provider is a separate global under its
 * own mutex.
 */
#include "GL/GLDrawer.h"

#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNames.h"
#include "Component/Component.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/Layers.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "GL/BitmapFont.h"
#include "GL/BoundingBoxVisitor.h"
#include "GL/DrawStats.h"
#include "GL/DrawingVisitor.h"
#include "GL/GLFunctions.h"
#include "GL/ParamOr.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace graphics {

const char* const displayStatisticsVariable = "CORVANE_DISPLAY_STATISTICS";

namespace {

// Serves both as the number of query objects created and as the largest batch, so each component
// of a batch has a query of its own.
const std::size_t queryCount = 4096;
const std::size_t selectBufferSize = 200000;

std::mutex g_fontMutex;
FontProvider& fontProvider()
{
    static FontProvider provider;
    return provider;
}

int intOf(util::Parameterized const& params, std::string const& name, int fallback)
{
    return paramOr<int>(params, name, fallback);
}

bool isTranslucent(component::Component const& c)
{
    return intOf(c.getParams(), util::paramNames::Translucent, 0) != 0;
}

// COLORREF: red in the low byte.
void colorref(int c) { ::glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF)); }

// Stores 32 bits of an unsigned value in the float member of a hit.
float bitsAsFloat(unsigned value)
{
    float f;
    // Copies the bit pattern instead of converting the number: a count of 1 becomes the smallest
    // denormal float, not 1.0. A reader has to copy the bits back to get the count.
    std::memcpy(&f, &value, sizeof f);
    return f;
}

// Writes each text as one line in window coordinates, with its own projection and model matrices.
// Attributes and both matrices are put back after each line, so printing leaves the view's set-up
// as it was.
class DrawerStatsPrinter : public DrawStats::DrawStatsPrinter {
public:
    explicit DrawerStatsPrinter(boost::shared_ptr<CBitmapFont> font) : m_font(std::move(font)) {}
    void print(const char* text) override
    {
        GLint vp[4];
        ::glGetIntegerv(GL_VIEWPORT, vp);
        ::glPushAttrib(0xFFFFF);
        ::glDisable(GL_LIGHTING);
        ::glDisable(GL_DEPTH_TEST);
        ::glMatrixMode(GL_MODELVIEW);
        ::glPushMatrix();
        ::glLoadIdentity();
        ::glMatrixMode(GL_PROJECTION);
        ::glPushMatrix();
        ::glLoadIdentity();
        ::glOrtho(vp[0], vp[2], vp[1], vp[3], 0, 1);
        ::glColor4f(1, 0, 0, 0.75f);
        if (m_font)
            m_font->drawText(16, float(m_y), 0, text);
        // Moves on even without a font, and an empty text leaves a blank line. The offsets run 16,
        // 32, 48, and as y grows upwards, later lines stand above earlier ones.
        m_y += 16;
        ::glPopMatrix();
        ::glMatrixMode(GL_MODELVIEW);
        ::glPopMatrix();
        ::glPopAttrib();
    }

private:
    boost::shared_ptr<CBitmapFont> m_font;
    int m_y = 16;
};

class GLDrawerBackend : public DrawerBackend {
public:
    void computeBoundingBox(Drawer& drawer, boost::shared_ptr<component::Project> const& project) override;
    void drawProject(Drawer& drawer, boost::shared_ptr<component::Project> const& project, bool full) override;
    void deleteLists(std::vector<int> const& lists) override
    {
        // Only positive ids name a list. A negative one would turn into a huge unsigned name in
        // the cast.
        for (int id : lists)
            if (id > 0)
                ::glDeleteLists(GLuint(id), 1);
    }
    void deleteQueries(std::vector<unsigned>& queries) override
    {
        if (!queries.empty())
            glx::glDeleteQueriesARB(int(queries.size()), queries.data());
    }
    void openPickWindow(Drawer&, double x, double y, double width, double height) override
    {
        // Queries count the samples that pass, so cutting the output to the window is enough; x =
        // 100 with width 5 gives a left edge of int(97.5) = 97. Selection mode works on the clip
        // volume instead, so there the projection itself is narrowed to the window.
        if (glx::glIsOcclusionSupported()) {
            ::glScissor(int(x - width / 2), int(y - height / 2), int(width), int(height));
            ::glEnable(GL_SCISSOR_TEST);
        } else {
            GLint viewport[4];
            ::glGetIntegerv(GL_VIEWPORT, viewport);
            ::gluPickMatrix(x, y, width, height, viewport);
        }
    }
    void closePickWindow(Drawer&) override { ::glDisable(GL_SCISSOR_TEST); }

private:
    void rebuild(Drawer& drawer, boost::shared_ptr<component::Project> const& project);
    void drawComponents(Drawer& drawer, std::vector<DisplayData*> const& list, DrawingVisitor& visitor,
                        DrawingMode mode);
    void drawComponent(DrawingVisitor& visitor, DrawingMode mode);
    void pickWithQueries(Drawer& drawer, std::vector<DisplayData*> const& list, DrawingVisitor& visitor,
                         DrawingMode mode);
    void pickWithSelectBuffer(Drawer& drawer, std::vector<DisplayData*> const& list, DrawingVisitor& visitor,
                              DrawingMode mode);
};

// Returns the component's node for this viewer and has it built on first demand. The result is
// still empty if building yields nothing, so callers must test it.
boost::shared_ptr<GNode> nodeFor(component::Component& c, component::ComponentId viewerId)
{
    boost::shared_ptr<GNode> node = c.getGNode(viewerId);
    if (!node) {
        c.buildGNode(viewerId);
        node = c.getGNode(viewerId);
    }
    return node;
}

// Brings the display data map in line with the project in one of two ways: a full refill when
// everything is dirty, or an update of just the removed and dirty ids. An entry gets its
// component, node and translucency together.
void GLDrawerBackend::rebuild(Drawer& drawer, boost::shared_ptr<component::Project> const& project)
{
    std::map<component::ComponentId, DisplayData>& data = drawer.getDisplayDataMap();
    std::vector<component::ComponentId> dirty, removed;
    // Taken before the branch, so ids still pending when a full refill is due are taken along with
    // it and not handled separately.
    drawer.takeDirtyIds(&dirty, &removed);
    if (drawer.clearAllDirty()) {
        data.clear();
        std::vector<component::ComponentId>& layers = drawer.getVisibleLayerIds();
        layers.clear();
        if (!project)
            return;
        component::getLayerComponentIds(project, true, &layers);
        // The binary search below needs the ids in order.
        std::sort(layers.begin(), layers.end());
        // Remembers the last layer found visible, so a run of components on one layer costs a
        // single search. A negative layer id skips the test, and its component is kept.
        component::ComponentId lastVisibleLayer = -1;
        for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
            if (!it->second)
                continue;
            component::ComponentId layer = it->second->getLayerId();
            if (layer >= 0 && layer != lastVisibleLayer) {
                if (!std::binary_search(layers.begin(), layers.end(), layer))
                    continue;
                lastVisibleLayer = layer;
            }
            boost::shared_ptr<GNode> node = nodeFor(*it->second, drawer.getViewerId());
            if (!node)
                continue;
            DisplayData& d = data[it->first];
            d.setComponent(it->second);
            d.setModelGNode(node);
            d.setTranslucent(isTranslucent(*it->second));
        }
        // The empty box makes drawProject measure the new contents.
        drawer.getBoundingBox().clear();
        return;
    }
    for (component::ComponentId id : removed)
        data.erase(id);
    if (!project)
        return;
    for (component::ComponentId id : dirty) {
        boost::shared_ptr<component::Component> c = project->getComponent(id);
        if (!c)
            continue;
        DisplayData& d = data[id];
        // The lists belong to the node being replaced, so they go before the new node is set.
        d.freeLists();
        boost::shared_ptr<GNode> node = nodeFor(*c, drawer.getViewerId());
        if (!node) {
            // Nothing to show any more: an old node must not be drawn again.
            data.erase(id);
            continue;
        }
        d.setComponent(c);
        d.setModelGNode(node);
        d.setTranslucent(isTranslucent(*c));
    }
}

// Runs one frame or one pick. The steps depend on their order: data is rebuilt before the box is
// measured, the background is drawn while the projection is still the identity, and the caller's
// projection comes back before the components are drawn.
void GLDrawerBackend::drawProject(Drawer& drawer, boost::shared_ptr<component::Project> const& project, bool full)
{
    const bool pick = drawer.getRenderMode() == RenderPick;
    if (pick)
        drawer.getSelectedForWrite().clear();

    util::Parameterized& options = drawer.getOptions();
    // Starts from an empty set each time, so an option missing from the settings falls back to the
    // default given where it is read.
    options = util::Parameterized();
    if (boost::shared_ptr<ProfileSettings> settings = getProfileSettings())
        settings->readParams(util::optionKeys::Options, options);
    drawer.setPrehighlightShading(intOf(options, util::optionKeys::PrehighlightShading, 1) != 0);

    ::glPushAttrib(0xFFFFF);
    DrawStats::start(pick);

    boost::shared_ptr<component::ProjectComponent> projectComponent =
        project ? component::getProjectComponent(project) : boost::shared_ptr<component::ProjectComponent>();
    const component::ComponentId projectComponentId = projectComponent ? projectComponent->getId() : component::ComponentId(-1);
    const component::ComponentId activeAxesId = projectComponent ? projectComponent->getActiveAxesId() : component::ComponentId(-1);
    DrawingVisitor visitor(&drawer, &drawer.getVisibleIds());
    // A frame without changes skips this and reuses the map and the nodes. The test has to come
    // before rebuild, which takes the pending ids.
    if (drawer.isAllDirty() || !drawer.getRemovedIds().empty() || !drawer.getDirtyIds().empty()) {
        drawer.getBoundingBox().clear();
        drawer.getVisibleIdsForWrite().clear();
        if (projectComponent)
            drawer.getVisibleIdsForWrite().insert(activeAxesId);
        rebuild(drawer, project);
    }
    if (drawer.getBoundingBox().isEmpty())
        drawer.computeBoundingBox(project);

    ::glMatrixMode(GL_PROJECTION);
    ::glPushMatrix();
    ::glLoadIdentity();
    // A partial frame keeps the colour and depth already there, so the system components are drawn
    // over them.
    if (full)
        ::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ::glMatrixMode(GL_MODELVIEW);
    ::glEnable(GL_POLYGON_OFFSET_FILL);
    ::glPolygonOffset(1, 1);
    ::glPointSize(1);

    if (!pick) {
        const int feed = intOf(options, util::optionKeys::ToolpathFeedColor, 48896);
        const int rapid = intOf(options, util::optionKeys::ToolpathRapidColor, 13049);
        drawer.setToolpathColors(feed, rapid);
        // Projection and model matrix are both the identity here, so a square from -1 to 1 fills
        // the viewport. It writes no depth, so whatever is drawn later covers it.
        if (full) {
            const GLfloat white[4] = {1, 1, 1, 1};
            ::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
            ::glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
            // Unlit, so the gradient shows the option colours as they are.
            ::glDisable(GL_LIGHTING);
            ::glDepthMask(GL_FALSE);
            ::glDisable(GL_DEPTH_TEST);
            ::glPushMatrix();
            ::glLoadIdentity();
            ::glBegin(GL_QUADS);
            // The default 12889260 splits into red 172, green 172 and blue 196; GL blends from it
            // to the top colour across the height of the quad.
            colorref(intOf(options, util::optionKeys::BackgroundBottomColor, 12889260));
            ::glVertex3d(1, -1, 0);
            ::glVertex3d(-1, -1, 0);
            // The default 6632243 splits into red 51, green 51 and blue 101.
            colorref(intOf(options, util::optionKeys::BackgroundTopColor, 6632243));
            ::glVertex3d(-1, 1, 0);
            ::glVertex3d(1, 1, 0);
            ::glEnd();
            ::glPopMatrix();
            ::glPopAttrib();
        }
        // This is GL's own default ambient light. It replaces the full white set for the
        // background, which would wash out the shading of the components.
        const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
        ::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    }

    ::glMatrixMode(GL_PROJECTION);
    ::glPopMatrix();
    ::glMatrixMode(GL_MODELVIEW);
    ::glPushMatrix();
    ::glLoadMatrixd(drawer.getModelMatrix());

    std::set<component::ComponentId> preHighlighted;
    drawer.getPreHighlightedId(project, &preHighlighted);
    std::map<component::ComponentId, DisplayData>& data = drawer.getDisplayDataMap();
    // Drops ids that have no entry or no node to draw. The erase call returns the next position,
    // so the loop steps forward just once either way.
    for (auto it = preHighlighted.begin(); it != preHighlighted.end();) {
        auto d = data.find(*it);
        if (d == data.end() || !d->second.getModelGNode())
            it = preHighlighted.erase(it);
        else
            ++it;
    }

    // Without a project component both ids are -1; the first test keeps an entry with that id from
    // being taken for a system one.
    auto isSystem = [&](component::ComponentId id) {
        return projectComponent && (id == projectComponentId || id == activeAxesId);
    };
    // System components are left out of the list, so a pick cannot hit them.
    if (pick) {
        std::vector<DisplayData*> list;
        for (auto& entry : data)
            if (entry.second.getModelGNode() && !isSystem(entry.first))
                list.push_back(&entry.second);
        drawComponents(drawer, list, visitor, DrawPick);
    } else {
        // Each entry lands in one list at most. The system test comes first, then pre-highlighted,
        // then selected, so a selected component under the cursor is drawn as pre-highlighted.
        std::vector<DisplayData*> system, selectedOpaque, selectedTranslucent, normalOpaque, normalTranslucent,
            preOpaque, preTranslucent;
        for (auto& entry : data) {
            DisplayData& d = entry.second;
            if (isSystem(entry.first)) {
                system.push_back(&d);
                continue;
            }
            if (!d.getModelGNode())
                continue;
            if (preHighlighted.count(entry.first))
                (d.getTranslucent() ? preTranslucent : preOpaque).push_back(&d);
            else if (d.getModelGNode()->m_flags & Selected)
                (d.getTranslucent() ? selectedTranslucent : selectedOpaque).push_back(&d);
            else
                (d.getTranslucent() ? normalTranslucent : normalOpaque).push_back(&d);
        }
        // Within the normal and selected passes, opaque components come before translucent ones,
        // because blending needs the colours behind already in place. Pre-highlighted ones follow
        // on top. Both lists then write their stencil masks before either draws an outline, so
        // each outline pass finds the marks of all of them.
        if (full) {
            drawComponents(drawer, selectedOpaque, visitor, DrawSelected);
            drawComponents(drawer, normalOpaque, visitor, DrawNormal);
            drawComponents(drawer, selectedTranslucent, visitor, DrawSelected);
            drawComponents(drawer, normalTranslucent, visitor, DrawNormal);
            drawComponents(drawer, preOpaque, visitor, DrawPreHighlighted);
            drawComponents(drawer, preTranslucent, visitor, DrawPreHighlighted);
            ::glStencilMask(255);
            ::glClearStencil(0);
            ::glClear(GL_STENCIL_BUFFER_BIT);
            drawComponents(drawer, preOpaque, visitor, DrawStencilMask);
            drawComponents(drawer, preTranslucent, visitor, DrawStencilMask);
            drawComponents(drawer, preOpaque, visitor, DrawOutline);
            drawComponents(drawer, preTranslucent, visitor, DrawOutline);
        }
        // The one pass that a partial frame has as well.
        drawComponents(drawer, system, visitor, DrawNormal);
    }

    ::glMatrixMode(GL_MODELVIEW);
    ::glPopMatrix();
    DrawStats::end();
    ::glPopAttrib();

    // Comes after the end of the measurement, so the printed text does not count in the figures it
    // shows. The variable is looked up on each call and only has to exist; its value does not
    // matter.
    if (std::getenv(displayStatisticsVariable)) {
        DrawerStatsPrinter printer(getFont("Arial"));
        DrawStats::rendering().print("Rendering:", printer);
        printer.print("");
        DrawStats::selection().print("Selection:", printer);
        printer.print("");
        char line[64];
        std::snprintf(line, sizeof line, "OpenGl Hardware: %s", glx::glGetUseHardware() ? "ON" : "OFF");
        printer.print(line);
    }
}

void GLDrawerBackend::drawComponent(DrawingVisitor& visitor, DrawingMode mode)
{
    // The visitor is shared by all components of the frame, so the flag of the one before has to
    // be cleared, even if this one returns early.
    visitor.setOwnTranslucency(false);
    DisplayData* d = visitor.getCurrentData();
    if (!d || !d->getModelGNode())
        return;
    int alpha = 255;
    // A translucent component gets half strength, 128, unless it brings a value of its own.
    // Picking stays at 255, since there only coverage or depth counts.
    if (mode != DrawPick && d->getTranslucent()) {
        alpha = 128;
        int own = 0;
        if (d->getComponent()) {
            try {
                if (d->getComponent()->getParams().getParam<int>(util::paramNames::TranslucentValue, &own)) {
                    // Keeps the low byte only: 300 gives 44 and -1 gives 255.
                    alpha = own & 0xFF;
                    visitor.setOwnTranslucency(true);
                }
            } catch (...) {
                // A parameter that cannot be read as an int must not stop the frame, so the
                // default strength is used.
                alpha = 128;
            }
        }
    }
    visitor.setAlpha(std::uint8_t(alpha));
    visitor.setUseLists(true);
    visitor.setMode(mode);
    visitor.setModelSelected((d->getModelGNode()->m_flags & Selected) != 0);
    d->getModelGNode()->Accept(visitor);
}

void GLDrawerBackend::drawComponents(Drawer& drawer, std::vector<DisplayData*> const& list,
                                     DrawingVisitor& visitor, DrawingMode mode)
{
    // The render mode of the drawer picks the path. The mode argument is only passed on to the
    // visitor.
    if (drawer.getRenderMode() == RenderPick) {
        if (glx::glIsOcclusionSupported())
            pickWithQueries(drawer, list, visitor, mode);
        else
            pickWithSelectBuffer(drawer, list, visitor, mode);
        return;
    }
    for (DisplayData* d : list) {
        visitor.setCurrentData(d);
        drawComponent(visitor, mode);
    }
}

// Draws each component inside its own occlusion query and reports those with at least one sample
// in the window. When depth is wanted and several were hit, each hit is drawn again alone and its
// sample count is replaced by its nearest depth.
void GLDrawerBackend::pickWithQueries(Drawer& drawer, std::vector<DisplayData*> const& list,
                                      DrawingVisitor& visitor, DrawingMode mode)
{
    std::vector<unsigned>& queries = drawer.getQueries();
    // Created on the first pick and then kept in the drawer for later ones.
    if (queries.empty()) {
        queries.assign(queryCount, 0);
        glx::glGenQueriesARB(int(queryCount), queries.data());
    }
    std::vector<std::pair<component::ComponentId, float>>& selected = drawer.getSelectedForWrite();
    std::vector<DisplayData*> hits;
    // Every fragment in the window counts, whatever lies in front of it.
    ::glDepthFunc(GL_ALWAYS);
    // Works in batches of the query count: 5000 components take one round of 4096 and one of 904.
    // Results are read only after a whole batch is issued, since reading one waits for the GPU to
    // finish it.
    for (std::size_t first = 0; first < list.size(); first += queryCount) {
        const std::size_t count = std::min(queryCount, list.size() - first);
        for (std::size_t i = 0; i < count; ++i) {
            glx::glBeginQueryARB(GL_SAMPLES_PASSED_ARB, queries[i]);
            visitor.setCurrentData(list[first + i]);
            drawComponent(visitor, mode);
            glx::glEndQueryARB(GL_SAMPLES_PASSED_ARB);
        }
        ::glFlush();
        for (std::size_t i = 0; i < count; ++i) {
            unsigned samples = 0;
            glx::glGetQueryObjectuivARB(queries[i], GL_QUERY_RESULT_ARB, &samples);
            if (samples == 0)
                continue;
            selected.emplace_back(list[first + i]->getComponent() ? list[first + i]->getComponent()->getId() : component::ComponentId(-1),
                                  bitsAsFloat(samples));
            // Grows in step with the selected list, which drawProject emptied before the pick, so
            // hits[i] and selected[i] are the same component.
            if (drawer.getPickDepth())
                hits.push_back(list[first + i]);
        }
    }
    ::glDepthFunc(GL_LESS);

    // Fewer than two hits leave nothing to order by depth, so a single hit keeps its sample count.
    if (!drawer.getPickDepth() || selected.size() < 2)
        return;
    GLint box[4];
    ::glGetIntegerv(GL_SCISSOR_BOX, box);
    // A negative scissor size would become a huge unsigned one, hence the lower bound of 0.
    std::vector<float> depths(std::size_t(std::max(box[2], 0)) * std::size_t(std::max(box[3], 0)));
    for (std::size_t i = 0; i < hits.size(); ++i) {
        ::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        visitor.setCurrentData(hits[i]);
        drawComponent(visitor, mode);
        ::glFlush();
        // With no pixels there is no smallest element to read, so the sample count stays.
        if (depths.empty())
            continue;
        ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
        ::glReadPixels(box[0], box[1], box[2], box[3], GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        // Depth was cleared just before, so the values come from this component alone, and the
        // smallest is its point nearest to the viewer.
        selected[i].second = *std::min_element(depths.begin(), depths.end());
    }
}

// Lets GL record which names fall into the pick volume, then reads the records back. If they do
// not fit in the buffer, GL returns a negative count and the loop below reports no hits.
void GLDrawerBackend::pickWithSelectBuffer(Drawer& drawer, std::vector<DisplayData*> const& list,
                                           DrawingVisitor& visitor, DrawingMode mode)
{
    std::vector<GLuint> buffer(selectBufferSize);
    ::glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    ::glRenderMode(GL_SELECT);
    ::glInitNames();
    for (DisplayData* d : list) {
        ::glPushName(d->getComponent() ? GLuint(d->getComponent()->getId()) : 0);
        visitor.setCurrentData(d);
        drawComponent(visitor, mode);
        ::glPopName();
    }
    const GLint hits = ::glRenderMode(GL_RENDER);
    std::vector<std::pair<component::ComponentId, float>>& selected = drawer.getSelectedForWrite();
    std::size_t at = 0;
    // A record is the number of names, the minimum depth, the maximum depth and then the names.
    // For 1, min, 0x80000000, 17 the component is 17 with depth 0.5, and the next record starts 4
    // values further on.
    for (GLint h = 0; h < hits && at + 3 <= buffer.size(); ++h) {
        const GLuint names = buffer[at];
        const GLuint maxDepth = buffer[at + 2];
        // Name 0 was pushed for an entry without a component, so it is not reported.
        if (names > 0 && at + 3 < buffer.size() && buffer[at + 3] != 0)
            // The buffer holds depths as unsigned fractions of 2^32.
            selected.emplace_back(component::ComponentId(buffer[at + 3]), float(double(maxDepth) / 4294967296.0));
        at += 3 + names;
    }
}

// Measures the whole project through the bounding box visitor, going over the components
// themselves and not the display data map, so layers play no part here.
void GLDrawerBackend::computeBoundingBox(Drawer& drawer, boost::shared_ptr<component::Project> const& project)
{
    geom::BoundingBox<geom::PointNd<3>>& box = drawer.getBoundingBox();
    box.clear();
    BoundingBoxVisitor visitor(&box);
    if (project) {
        for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
            if (!it->second)
                continue;
            boost::shared_ptr<GNode> node = it->second->getGNode(drawer.getViewerId());
            if (!node) {
                it->second->buildModelGNode();
                node = it->second->getModelGNode();
            }
            if (node)
                node->Accept(visitor);
        }
    }
    // A maximum below the minimum means that nothing has grown the box. A cube from -5 to 5 then
    // stands in, so the view has an extent to work with.
    if (box.max[0] < box.min[0]) {
        box.grow(geom::PointNd<3>(-5, -5, -5));
        box.grow(geom::PointNd<3>(5, 5, 5));
    }
}

}  // namespace

void installGLDrawer() { setDrawerBackend(boost::make_shared<GLDrawerBackend>()); }

void setFontProvider(FontProvider provider)
{
    std::lock_guard<std::mutex> lock(g_fontMutex);
    fontProvider() = std::move(provider);
}

boost::shared_ptr<CBitmapFont> getFont(std::string const& name)
{
    FontProvider provider;
    {
        std::lock_guard<std::mutex> lock(g_fontMutex);
        // Copied under the lock and called outside it, so a provider may call back into getFont or
        // setFontProvider without blocking itself.
        provider = fontProvider();
    }
    return provider ? provider(name) : boost::shared_ptr<CBitmapFont>();
}

}  // namespace graphics
