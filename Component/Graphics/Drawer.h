// The drawing state of one viewer. The model library holds the data (what
// the project file keeps and what the modification signal marks dirty);
// the GL library installs a DrawerBackend that does the drawing, so this
// class does not change when drawing is added.
#pragma once

#include "Common/Util/Params.h"
#include "Component/ComponentId.h"
#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/Point.h"

#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace component {
class Component;
class Project;
}  // namespace component

namespace graphics {

class GNode;
class Drawer;

enum RenderMode { RenderDraw = 10, RenderPick = 11 };

// How one component is drawn.
enum DrawingMode {
    DrawNormal = 0,
    DrawSelected = 1,
    DrawPreHighlighted = 2,
    DrawPick = 3,
    DrawStencilMask = 4,
    DrawOutline = 5
};

// Bits of the snap-type word: 1 faces, 2 bodies, 4 curves.
typedef int SnapType;

// One drawn component: its node tree and the display lists compiled for it.
class DisplayData {
public:
    DisplayData() = default;
    // The lists have one owner: moves hand them over, copies are refused.
    DisplayData(DisplayData const&) = delete;
    DisplayData& operator=(DisplayData const&) = delete;
    DisplayData(DisplayData&& other) noexcept;
    DisplayData& operator=(DisplayData&& other) noexcept;
    // Frees the lists, so it may only go while a GL context is current
    // (without a backend there are no lists).
    virtual ~DisplayData();

    boost::shared_ptr<component::Component> const& getComponent() const { return m_component; }
    void setComponent(boost::shared_ptr<component::Component> const& c) { m_component = c; }
    boost::shared_ptr<GNode> const& getModelGNode() const { return m_modelGNode; }
    void setModelGNode(boost::shared_ptr<GNode> const& n) { m_modelGNode = n; }
    bool getTranslucent() const { return m_translucent; }
    void setTranslucent(bool t) { m_translucent = t; }
    std::vector<int>* getLists() { return &m_lists; }
    // The node tree forgets its list names and the lists are deleted; never
    // throws.
    void freeLists();

private:
    boost::shared_ptr<component::Component> m_component;
    std::vector<int> m_lists;
    boost::shared_ptr<GNode> m_modelGNode;
    bool m_translucent = false;
};

// What the GL library plugs in. Without one, drawing does nothing.
class DrawerBackend {
public:
    virtual ~DrawerBackend() = default;
    virtual void computeBoundingBox(Drawer& drawer, boost::shared_ptr<component::Project> const& project) = 0;
    virtual void drawProject(Drawer& drawer, boost::shared_ptr<component::Project> const& project, bool full) = 0;
    // Deletes the named display lists.
    virtual void deleteLists(std::vector<int> const& lists) = 0;
    virtual void deleteQueries(std::vector<unsigned>& queries) = 0;
    // Restricts the next pick draw to a window around (x, y), window
    // coordinates with y up; closePickWindow lifts the restriction.
    virtual void openPickWindow(Drawer& drawer, double x, double y, double width, double height) = 0;
    virtual void closePickWindow(Drawer& drawer) = 0;
};

void setDrawerBackend(boost::shared_ptr<DrawerBackend> backend);
boost::shared_ptr<DrawerBackend> getDrawerBackend();

// Process-wide: toolpath drawing leaves rapid moves out while non-zero.
int getHideRapidMoves();
void setHideRapidMoves(int value);

// The shell of a triangle-mesh component; -1 for any other id.
component::ComponentId getOwningShellId(boost::shared_ptr<component::Project> const& project,
                                        component::ComponentId id);

class Drawer {
public:
    // The project archive constructs drawers with -1 and then reads the
    // persisted fields.
    explicit Drawer(component::ComponentId viewerId = -1);
    Drawer(Drawer const&) = delete;
    Drawer& operator=(Drawer const&) = delete;
    virtual ~Drawer();

    virtual void computeBoundingBox(boost::shared_ptr<component::Project> const& project);
    virtual void drawProject(boost::shared_ptr<component::Project> const& project);
    virtual void drawProjectSystemComponents(boost::shared_ptr<component::Project> const& project);

    // Marks the modified, then the added ids for rebuilding and the deleted
    // ones for removal; duplicates are kept.
    void setComponentsDirty(std::vector<component::ComponentId> const& added,
                            std::vector<component::ComponentId> const& deleted,
                            std::vector<component::ComponentId> const& modified);
    // Both may be called from any thread (a worker that changes the
    // project); the frame takes the lists under the same lock.
    void setAllDirty() { m_allDirty = true; }
    bool isAllDirty() const { return m_allDirty; }
    // Hands the pending dirty and removed ids to the caller and empties them.
    void takeDirtyIds(std::vector<component::ComponentId>* dirty, std::vector<component::ComponentId>* removed);
    // Forgets every display data, selection and pre-highlight state.
    void clearGraphics();

    component::ComponentId getViewerId() const { return m_viewerId; }
    const double* getModelMatrix() const { return m_modelMatrix; }
    double* getModelMatrix() { return m_modelMatrix; }
    geom::BoundingBox<geom::PointNd<3>> const& getBoundingBox() const { return m_boundingBox; }
    geom::BoundingBox<geom::PointNd<3>>& getBoundingBox() { return m_boundingBox; }
    int getDrawingFlags() const { return m_drawingFlags; }
    int& getDrawingFlags() { return m_drawingFlags; }
    geom::PointNd<3> const& getSelPoint() const { return m_selPoint; }
    void setSelPoint(geom::PointNd<3> const& p) { m_selPoint = p; }
    bool getPrehighlighShading() const { return m_prehighlightShading; }
    int getToolpathFeedColor() const { return m_toolpathFeedColor; }
    int getToolpathRapidColor() const { return m_toolpathRapidColor; }
    RenderMode getRenderMode() const { return m_renderMode; }
    void setRenderMode(RenderMode mode) { m_renderMode = mode; }
    SnapType getSnapType() const { return m_snapType; }
    void setSnapType(SnapType t) { m_snapType = t; }
    bool getDisplayToolpaths() const { return m_displayToolpaths; }
    void setDisplayToolpaths(bool display) { m_displayToolpaths = display; }
    void addVisibleIdSet(component::ComponentId id) { m_visibleIds.insert(id); }
    void removeVisibleIdSet(component::ComponentId id) { m_visibleIds.erase(id); }

    std::vector<component::ComponentId> getDirtyIds() const;
    std::vector<component::ComponentId> getRemovedIds() const;

    // Picking: the view sets render mode 11, opens a pick window, draws the
    // project and reads the hits (component id and a 32-bit value: the
    // sample count, or with pickDepth and two or more hits the nearest
    // depth as a float; see the GL drawer).
    void openPickWindow(double x, double y, double width, double height, bool pickDepth);
    void closePickWindow();
    std::vector<std::pair<component::ComponentId, float>> const& getSelected() const { return m_selected; }

    // Pre-highlight candidates, filled by the editors in their order; with
    // snap bit 0x2 the candidates of one shell count as one.
    std::vector<component::ComponentId>& getPreHighlightedIds() { return m_preHighlightedIds; }
    void clearPreHighlightedIds();
    void setPreHighlightedIndex(boost::shared_ptr<component::Project> const& project, int index);
    void setNextPreHighlightedIndex(boost::shared_ptr<component::Project> const& project);
    int getPreHighlightedIndex() const { return m_preHighlightedIndex; }
    // The current candidate and, grouped, the rest of its shell's run.
    void getPreHighlightedId(boost::shared_ptr<component::Project> const& project,
                             std::set<component::ComponentId>* ids) const;
    std::set<component::ComponentId> const& getVisibleIds() const { return m_visibleIds; }

    // The persisted part: "viewerId", "matrix", "bbox", "drawingFlags".
    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

protected:
    mutable std::mutex m_dirtyMutex;  // guards the two lists below
    std::vector<component::ComponentId> m_dirtyIds;
    std::vector<component::ComponentId> m_removedIds;
    std::atomic<bool> m_allDirty{true};
    bool m_pickDepth = false;
    bool m_prehighlightShading = true;
    bool m_displayToolpaths = true;
    std::map<component::ComponentId, DisplayData> m_displayData;
    std::vector<std::pair<component::ComponentId, float>> m_selected;
    geom::PointNd<3> m_selPoint;
    std::vector<component::ComponentId> m_preHighlightedIds;
    int m_preHighlightedIndex = -1;
    std::set<component::ComponentId> m_visibleIds;
    std::vector<component::ComponentId> m_visibleLayerIds;
    component::ComponentId m_viewerId;
    // OpenGL column order.
    double m_modelMatrix[16];
    geom::BoundingBox<geom::PointNd<3>> m_boundingBox;
    int m_drawingFlags = 2;  // bit 0 edges, bit 1 faces
    std::vector<unsigned> m_queries;  // empty until the first pick
    int m_toolpathFeedColor = 0;
    int m_toolpathRapidColor = 0;
    RenderMode m_renderMode = RenderDraw;
    SnapType m_snapType = 6;
    util::Parameterized m_options;

public:
    // Drawing code of the GL library reaches the per-frame state here.
    std::map<component::ComponentId, DisplayData>& getDisplayDataMap() { return m_displayData; }
    std::vector<std::pair<component::ComponentId, float>>& getSelectedForWrite() { return m_selected; }
    std::vector<component::ComponentId>& getVisibleLayerIds() { return m_visibleLayerIds; }
    std::set<component::ComponentId>& getVisibleIdsForWrite() { return m_visibleIds; }
    std::vector<unsigned>& getQueries() { return m_queries; }
    util::Parameterized& getOptions() { return m_options; }
    bool getPickDepth() const { return m_pickDepth; }
    bool clearAllDirty() { return m_allDirty.exchange(false); }
    void setPrehighlightShading(bool on) { m_prehighlightShading = on; }
    void setToolpathColors(int feed, int rapid) { m_toolpathFeedColor = feed; m_toolpathRapidColor = rapid; }
};

}  // namespace graphics

BOOST_CLASS_VERSION(graphics::Drawer, 0)
