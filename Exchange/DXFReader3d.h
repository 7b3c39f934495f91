// Receiver of dxflib's parse that turns drawing entities into 3-D curves.
//
// Lines become 3-D lines; arcs and circles become plane curves holding a 2-D
// arc placed in the entity's object coordinate system; each segment of a
// polyline becomes a 3-D line, or a plane curve holding a 2-D arc where the
// vertex has a bulge, and a closed polyline gets its closing segment;
// splines become 3-D B-splines; ellipses and elliptic arcs become plane
// curves holding 2-D arcs, each pair meeting tangentially, within
// ellipseTolerance of the ellipse (a circle stays one arc). Everything else
// is ignored.
//
// Only model space is machined: entities of paper space and of blocks that
// model space never references are dropped. Each block reference (INSERT,
// arrays included) places a copy of its block's curves with the reference's
// position, scale, rotation and extrusion; references nest up to
// maxInsertDepth levels. Arcs under an unequal x and y scale become ellipses,
// written as short lines. Curves of a block on layer "0" take the layer of
// the reference. With storeLayerNames every curve carries its DXF layer as
// the text parameter "Layer Name".
//
// Prefer read() (or exchange::readDXF followed by finish()) to handing the
// reader to DL_Dxf directly: it guards against damaged files. Curves reach
// the list when finish() runs.
#pragma once

#include "GeomImpl/Curve.h"
#include "GeomImpl/Transform.h"

#include <dl_creationadapter.h>

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace exchange {

class DXFReader3d : public DL_CreationAdapter {
public:
    typedef std::vector<boost::shared_ptr<geom::ParametricCurve<3>>> CurveList;

    // Splines beyond these are skipped: no drawing needs them, and a damaged
    // count must not size the storage.
    static constexpr int maxSplineControlPoints = 1000000;
    static constexpr int maxSplineDegree = 32;
    // Deeper references, or a block that refers to itself, are a damaged file.
    static constexpr int maxInsertDepth = 16;
    // More curves than this from block references is refused.
    static constexpr std::size_t maxCurves = 1000000;
    static constexpr long long maxArrayCopies = 100000;
    // How far the arcs of an ellipse may stray from it, in drawing units (a
    // millionth of its major radius on very large ones).
    static constexpr double ellipseTolerance = 1e-3;

    // Appends to *curves, which must outlive the reading; curves already in
    // it are left alone.
    DXFReader3d(CurveList* curves, bool storeLayerNames);
    ~DXFReader3d() override;

    // Reads the file at path (exchange::readDXF) and finishes. False when the
    // file cannot be opened; std::runtime_error when it is damaged. On an
    // error the list is left as it was.
    bool read(std::string const& path);
    // Completes a polyline whose end the file never gave and appends the
    // model space, references expanded, to the list. std::runtime_error when
    // references nest too deeply or expand to too many curves.
    void finish();

    void addLine(const DL_LineData& data) override;
    void addArc(const DL_ArcData& data) override;
    void addCircle(const DL_CircleData& data) override;
    void addEllipse(const DL_EllipseData& data) override;
    void addPolyline(const DL_PolylineData& data) override;
    void addVertex(const DL_VertexData& data) override;
    void addSpline(const DL_SplineData& data) override;
    void addControlPoint(const DL_ControlPointData& data) override;
    void addKnot(const DL_KnotData& data) override;
    void endEntity() override;
    void endSequence() override;
    void addBlock(const DL_BlockData& data) override;
    void endBlock() override;
    void addInsert(const DL_InsertData& data) override;

private:
    typedef boost::shared_ptr<geom::ParametricCurve<3>> CurvePtr;

    // A curve with its layer, or a reference to a block.
    struct Item {
        CurvePtr curve;
        std::string layer;
        std::string block;
        geom::Transform placement;
    };
    struct Block {
        geom::PointNd<3> base;
        std::vector<Item> items;
    };

    struct Vertex {
        double x, y, z, bulge;
    };

    enum { PolylineOpen = 1 };

    void append(CurvePtr const& curve, std::string const& layer);
    void appendTo(std::vector<Item>* items, CurvePtr const& curve, std::string const& layer);
    // Completes the open polyline and forgets the spline being filled.
    void closePending();
    // Where entities go now: the block being defined, model space, or
    // nowhere (paper space).
    std::vector<Item>* target();
    void expand(std::vector<Item> const& items, geom::Transform const& placement, std::string const& layer,
                int depth, CurveList& out) const;
    std::string currentLayer();
    geom::Transform currentOcs();
    void appendPlaneArc(boost::shared_ptr<geom::ParametricCurve<2>> const& arc);
    void endPolyline();
    void appendPolylineSegment(Vertex const& a, Vertex const& b, bool planar);
    // True when the spline being filled is still the last curve of the list.
    bool fillingSpline();

    CurveList* m_pCurves;
    // Vertices of the open polyline; control points of the spline.
    int m_vertexCount;
    // Knots of the spline.
    int m_knotCount;
    unsigned m_flags;
    bool m_storeLayerNames;

    std::vector<Item> m_modelSpace;
    std::map<std::string, Block> m_blocks;
    // The block being defined, or null.
    Block* m_pBlock;

    // The open polyline, as its header and vertices gave it.
    std::vector<Vertex> m_vertices;
    int m_polylineFlags;
    geom::Transform m_polylineOcs;
    std::string m_polylineLayer;
    std::vector<Item>* m_pPolylineTarget;

    boost::shared_ptr<geom::BSplineCurve<3>> m_pSpline;
};

}  // namespace exchange
