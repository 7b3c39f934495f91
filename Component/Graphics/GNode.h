// Scene-graph nodes: small plain structures that describe what the view
// draws of a component. They hold geometry and display properties only;
// drawing, bounding boxes and GL clean-up are visitors of the GL library.
#pragma once

#include "Common/Util/Params.h"
#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>
#include <loki/Visitor.h>

#include <string>
#include <vector>

namespace geom {
class Transform;
}
namespace topo {
namespace mesh {
template <class P> struct TriMeshFacets;
template <class T, class B> class TriGridMesh;
}  // namespace mesh
}  // namespace topo
namespace exchange {
struct ToolpathRecords;
}

namespace graphics {

// Bits of GNode::m_flags.
enum GNodeFlag {
    Selected = 0x1,
    Dashed = 0x2,
    Hidden = 0x4,
    Thick = 0x8,
    ConstantSize = 0x10,
    Annotation = 0x20,
    HalfTransparent = 0x40,
    ScreenAnchored = 0x80,
    VisibleSetOnly = 0x100,
    NotPickable = 0x200,
    OnTop = 0x800,
    // A mesh that keeps its own "Color" while its component is selected
    // (the playback's tool body over its selected toolpath).
    OwnColor = 0x1000
};

// Nodes with any of these bits stay out of a bounding box; toolpaths use the
// second mask, so an annotated toolpath still counts.
const int BoundingBoxExcludeMask = Hidden | ConstantSize | Annotation | ScreenAnchored;
const int ToolpathBoundingBoxExcludeMask = Hidden | ConstantSize | ScreenAnchored;

class GNode : public Loki::BaseVisitable<void, Loki::DefaultCatchAll, true> {
public:
    // The argument is kept for callers that pass one; it has no effect.
    explicit GNode(int = 0) {}
    GNode(GNode const&) = default;
    GNode& operator=(GNode const&) = default;
    virtual ~GNode() = default;

    LOKI_DEFINE_CONST_VISITABLE()
    // A new node of the same kind made by the copy constructor.
    virtual boost::shared_ptr<GNode> clone() const;

    int getFlags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }

    // Pick colour and key of the drawer's visible-id set; components put
    // their own identifier here.
    int m_id = -1;
    int m_flags = 0;
    // Display-list names cached by the drawing visitor; -1 when none.
    int m_lineList = -1;
    int m_faceList = -1;
    // "Color", "Curve Type", "Flat Shaded", "Z Min".
    util::Parameterized m_params;
};

typedef boost::shared_ptr<GNode> GNodePtr;

// A group; the transform, when set, applies to the children.
class GNodeVec : public GNode {
public:
    GNodeVec() = default;
    GNodeVec(GNodeVec const&) = default;
    GNodeVec& operator=(GNodeVec const&) = default;

    LOKI_DEFINE_CONST_VISITABLE()
    // Clones the children too, so the new group owns its own subtree; the
    // transform object stays shared.
    boost::shared_ptr<GNode> clone() const override;

    std::vector<boost::shared_ptr<GNode>> m_children;
    boost::shared_ptr<geom::Transform> m_transform;
};

// One open line strip.
class GPolyline : public GNode {
public:
    GPolyline() = default;
    GPolyline(GPolyline const&) = default;
    GPolyline& operator=(GPolyline const&) = default;

    LOKI_DEFINE_CONST_VISITABLE()
    boost::shared_ptr<GNode> clone() const override;

    std::vector<geom::PointNd<3>> m_points;
};

typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> TriMesh3;
typedef topo::mesh::TriGridMesh<float, geom::PointNd<2>> TriGridMesh2;

// A triangle mesh shared with the component that built it; normals per
// vertex, or per facet when "Flat Shaded" is non-zero.
class GMesh : public GNode {
public:
    GMesh() = default;
    GMesh(GMesh const&) = default;
    GMesh& operator=(GMesh const&) = default;

    LOKI_DEFINE_CONST_VISITABLE()
    boost::shared_ptr<GNode> clone() const override;

    boost::shared_ptr<TriMesh3> m_mesh;
    std::vector<geom::VecNd<3>> m_normals;
};

// A height grid shared with its component; without normals the view
// derives them from the heights.
class GGridMesh : public GNode {
public:
    GGridMesh() = default;
    GGridMesh(GGridMesh const&) = default;
    GGridMesh& operator=(GGridMesh const&) = default;

    LOKI_DEFINE_CONST_VISITABLE()
    boost::shared_ptr<GNode> clone() const override;

    boost::shared_ptr<TriGridMesh2> m_mesh;
    std::vector<geom::VecNd<3>> m_normals;
};

// A toolpath; shares the records object with its operation, so later
// changes of the records show in the node.
class GToolpath : public GNode {
public:
    GToolpath() = default;
    // Draws every record; the records object is shared, not copied.
    explicit GToolpath(boost::shared_ptr<exchange::ToolpathRecords> const& records);
    GToolpath(GToolpath const&) = default;
    GToolpath& operator=(GToolpath const&) = default;

    LOKI_DEFINE_CONST_VISITABLE()
    boost::shared_ptr<GNode> clone() const override;

    boost::shared_ptr<exchange::ToolpathRecords> m_records;
    // Records [m_firstRecord, m_endRecord) are drawn; m_highlightedRecord
    // counts from m_firstRecord.
    int m_firstRecord = -1;
    int m_endRecord = -1;
    int m_highlightedRecord = -1;
};

// Text drawn with a bitmap font beside the origin of the current transform.
class GText : public GNode {
public:
    GText() = default;
    GText(GText const&) = default;
    GText& operator=(GText const&) = default;

    LOKI_DEFINE_CONST_VISITABLE()
    boost::shared_ptr<GNode> clone() const override;

    std::string m_text;
};

// Where a bitmap or table sits relative to the window point its position
// projects to: 0x1|0x2 centre horizontally, 0x2 alone right edge, else left;
// 0x4|0x8 centre vertically, 0x8 alone top edge, else bottom.
typedef int GPositionType;
const GPositionType PositionCentered = 15;

// Colours of a cell are COLORREF (0x00BBGGRR): tables are rendered with a
// 2-D device, not with the nodes' "Color" convention.
struct GTableCell {
    int m_borders = 15;  // 1 left, 2 right, 4 top, 8 bottom
    int m_textColor = 0;
    int m_backgroundColor = 0xFFFFFF;
    int m_borderColor = 0xFFFFFF;
    std::string m_text;
};

class GTable : public GNode {
public:
    GTable(geom::PointNd<3> const& position, int numCols, int numRows);
    GTable(GTable const&) = default;
    GTable& operator=(GTable const&) = default;

    LOKI_DEFINE_CONST_VISITABLE()
    boost::shared_ptr<GNode> clone() const override;

    int getNumRows() const { return m_numRows; }
    int getNumCols() const { return m_numCols; }
    geom::PointNd<3> const& getPosition() const { return m_position; }
    void setPosition(geom::PointNd<3> const& p) { m_position = p; }
    GPositionType getPositionType() const { return m_positionType; }
    void setPositionType(GPositionType t) { m_positionType = t; }

    // Null outside the table.
    GTableCell const* getCell(int column, int row) const;
    // False, nothing changed, outside the table.
    bool load(int column, int row, GTableCell const& cell);
    // Row first; an empty text outside the table.
    std::string const& getText(int row, int column) const;

private:
    bool check(int column, int row) const;

    geom::PointNd<3> m_position;
    GPositionType m_positionType = PositionCentered;
    int m_numCols = 0;
    int m_numRows = 0;
    std::vector<std::vector<GTableCell>> m_cells;
};

}  // namespace graphics
