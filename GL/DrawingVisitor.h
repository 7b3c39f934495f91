// Draws scene-graph nodes with OpenGL 1.x for one frame of a drawer. Static
// geometry (polylines, meshes) is compiled into display lists that belong to
// the display data of the component being drawn; grids, toolpaths, text,
// bitmaps and tables are drawn directly every frame. The drawer sets the
// per-component state (display data, alpha, mode, list use, selection)
// before it lets the component's model node accept the visitor.
#pragma once

#include "Component/ComponentId.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"

#include <cstdint>
#include <set>

namespace graphics {

class GBitmap;

class DrawingVisitor : public Loki::BaseVisitor,
                       public Loki::Visitor<GNodeVec, void, true>,
                       public Loki::Visitor<GPolyline, void, true>,
                       public Loki::Visitor<GMesh, void, true>,
                       public Loki::Visitor<GGridMesh, void, true>,
                       public Loki::Visitor<GToolpath, void, true>,
                       public Loki::Visitor<GText, void, true>,
                       public Loki::Visitor<GBitmap, void, true>,
                       public Loki::Visitor<GTable, void, true> {
public:
    DrawingVisitor(Drawer* drawer, std::set<component::ComponentId> const* visibleIds);

    void Visit(GNodeVec const& node) override;
    void Visit(GPolyline const& node) override;
    void Visit(GMesh const& node) override;
    void Visit(GGridMesh const& node) override;
    void Visit(GToolpath const& node) override;
    void Visit(GText const& node) override;
    void Visit(GBitmap const& node) override;
    void Visit(GTable const& node) override;

    void setCurrentData(DisplayData* data) { m_currentData = data; }
    DisplayData* getCurrentData() const { return m_currentData; }
    void setAlpha(std::uint8_t alpha) { m_alpha = alpha; }
    void setMode(DrawingMode mode) { m_mode = mode; }
    void setUseLists(bool use) { m_useLists = use; }
    void setModelSelected(bool selected) { m_modelSelected = selected; }
    void setOwnTranslucency(bool own) { m_ownTranslucency = own; }

private:
    // Sets the mesh colour; true when it is translucent.
    bool setMeshColor(GNode const& node) const;
    void beginFaceOffsets(bool translucent) const;
    void endFaceOffsets(bool translucent) const;
    // Calls the node's list, compiling it first; draws directly without lists.
    template <class Draw>
    void callList(int& listId, Draw draw);
    void drawMeshFaces(GMesh const& node);
    void drawMeshEdges(GMesh const& node);

    Drawer* m_drawer;
    std::set<component::ComponentId> const* m_visibleIds;
    DisplayData* m_currentData = nullptr;
    std::uint8_t m_alpha = 255;
    DrawingMode m_mode = DrawNormal;
    bool m_useLists = true;
    bool m_modelSelected = false;
    bool m_ownTranslucency = false;
};

// Faces per display list of a mesh.
const int meshChunkFaces = 0x20000;

}  // namespace graphics
