// Receiver of dxflib's parse that turns drawing entities into 3-D curves.
//
// Lines become 3-D lines; arcs and circles become plane curves holding a 2-D
// arc placed in the entity's object coordinate system; each segment of a
// polyline becomes a 3-D line, or a plane curve holding a 2-D arc where the
// vertex has a bulge, and a closed polyline gets its closing segment;
// splines become 3-D B-splines. Everything else is ignored, block
// references are not expanded. With storeLayerNames every curve carries
// its DXF layer as the text parameter "Layer Name".
//
// Prefer read() (or exchange::readDXF followed by finish()) to handing the
// reader to DL_Dxf directly: it guards against damaged files.
#pragma once

#include "GeomImpl/Curve.h"
#include "GeomImpl/Transform.h"

#include <dl_creationadapter.h>

#include <boost/shared_ptr.hpp>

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

    // Appends to *curves, which must outlive the reading; curves already in
    // it are left alone.
    DXFReader3d(CurveList* curves, bool storeLayerNames);
    ~DXFReader3d() override;

    // Reads the file at path (exchange::readDXF) and finishes. False when the
    // file cannot be opened; std::runtime_error when it is damaged.
    bool read(std::string const& path);
    // Completes a polyline whose end the file never gave.
    void finish();

    void addLine(const DL_LineData& data) override;
    void addArc(const DL_ArcData& data) override;
    void addCircle(const DL_CircleData& data) override;
    void addPolyline(const DL_PolylineData& data) override;
    void addVertex(const DL_VertexData& data) override;
    void addSpline(const DL_SplineData& data) override;
    void addControlPoint(const DL_ControlPointData& data) override;
    void addKnot(const DL_KnotData& data) override;
    void endEntity() override;
    void endSequence() override;

private:
    struct Vertex {
        double x, y, z, bulge;
    };

    enum { PolylineOpen = 1 };

    void append(boost::shared_ptr<geom::ParametricCurve<3>> const& curve, std::string const& layer);
    std::string currentLayer();
    geom::Transform currentOcs();
    void appendPlaneArc(boost::shared_ptr<geom::ParametricCurve<2>> const& arc);
    void endPolyline();
    void appendPolylineSegment(Vertex const& a, Vertex const& b, bool planar);
    // True when the spline being filled is still the last curve of the list.
    bool fillingSpline() const;

    CurveList* m_pCurves;
    // Vertices of the open polyline; control points of the spline.
    int m_vertexCount;
    // Knots of the spline.
    int m_knotCount;
    unsigned m_flags;
    bool m_storeLayerNames;

    // The open polyline, as its header and vertices gave it.
    std::vector<Vertex> m_vertices;
    int m_polylineFlags;
    geom::Transform m_polylineOcs;
    std::string m_polylineLayer;

    boost::shared_ptr<geom::BSplineCurve<3>> m_pSpline;
};

}  // namespace exchange
