#include "Exchange/DXFReader3d.h"

#include "Common/Util/MathConstants.h"
#include "Exchange/DXFInput.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>

#include <climits>
#include <cmath>
#include <stdexcept>

namespace exchange {

namespace {

const char* const kLayerName = "Layer Name";

// DXF polyline flags.
const int kClosed = 1;
const int kPolyline3d = 8;
const int kPolygonMesh = 16;
const int kPolyfaceMesh = 64;

double normalizedAngle(double a)
{
    double const turn = 2 * util::pi;
    a = std::fmod(a, turn);
    return a < 0 ? a + turn : a;
}

}  // namespace

DXFReader3d::DXFReader3d(CurveList* curves, bool storeLayerNames)
    : m_pCurves(curves), m_vertexCount(0), m_knotCount(0), m_flags(0), m_storeLayerNames(storeLayerNames),
      m_polylineFlags(0)
{
    if (!curves)
        throw std::invalid_argument("DXF reader needs a curve list");
}

DXFReader3d::~DXFReader3d() = default;

bool DXFReader3d::read(std::string const& path)
{
    bool const opened = readDXF(path, *this);
    finish();
    return opened;
}

void DXFReader3d::finish()
{
    endPolyline();
    m_pSpline.reset();
}

std::string DXFReader3d::currentLayer() { return getAttributes().getLayer(); }

geom::Transform DXFReader3d::currentOcs()
{
    double const* n = getExtrusion()->getDirection();
    return geom::makeOcsTransform(geom::VecNd<3>(n[0], n[1], n[2]), 0.0);
}

void DXFReader3d::append(boost::shared_ptr<geom::ParametricCurve<3>> const& curve, std::string const& layer)
{
    if (m_storeLayerNames)
        curve->setParam(kLayerName, layer);
    m_pCurves->push_back(curve);
}

void DXFReader3d::addLine(const DL_LineData& d)
{
    finish();
    append(geom::createLine<3>(geom::PointNd<3>(d.x1, d.y1, d.z1), geom::PointNd<3>(d.x2, d.y2, d.z2)),
           currentLayer());
}

void DXFReader3d::addArc(const DL_ArcData& d)
{
    finish();
    double a1 = d.angle1 * util::pi / 180;
    double a2 = d.angle2 * util::pi / 180;
    if (a1 > a2)
        a2 += 2 * util::pi;
    // Angles outside one turn still name directions: take the arc they draw
    // rather than a sweep of several turns.
    if (a2 - a1 > 2 * util::pi + util::doubleEps) {
        a1 = normalizedAngle(a1);
        a2 = normalizedAngle(a2);
        if (a1 > a2)
            a2 += 2 * util::pi;
    }
    boost::shared_ptr<geom::ParametricCurve<2>> arc = geom::createArc(geom::PointNd<2>(d.cx, d.cy), d.radius, a1, a2);
    double const* n = getExtrusion()->getDirection();
    append(geom::createPlaneCurve3d(arc, geom::makeOcsTransform(geom::VecNd<3>(n[0], n[1], n[2]), d.cz)),
           currentLayer());
}

void DXFReader3d::addCircle(const DL_CircleData& d)
{
    finish();
    boost::shared_ptr<geom::ParametricCurve<2>> circle = geom::createCircle(geom::PointNd<2>(d.cx, d.cy), d.radius);
    double const* n = getExtrusion()->getDirection();
    append(geom::createPlaneCurve3d(circle, geom::makeOcsTransform(geom::VecNd<3>(n[0], n[1], n[2]), d.cz)),
           currentLayer());
}

void DXFReader3d::addPolyline(const DL_PolylineData& d)
{
    finish();
    m_vertexCount = 0;
    m_flags |= PolylineOpen;
    m_vertices.clear();
    m_polylineFlags = d.flags;
    m_polylineLayer = currentLayer();
    // The vertices of the old form arrive with their own (default) extrusion.
    double const* n = getExtrusion()->getDirection();
    m_polylineOcs = geom::makeOcsTransform(geom::VecNd<3>(n[0], n[1], n[2]), getExtrusion()->getElevation());
}

void DXFReader3d::addVertex(const DL_VertexData& d)
{
    if (!(m_flags & PolylineOpen))
        return;
    m_vertices.push_back(Vertex{d.x, d.y, d.z, d.bulge});
    if (m_vertexCount < INT_MAX)
        ++m_vertexCount;
}

void DXFReader3d::endEntity() { finish(); }

void DXFReader3d::endSequence() { finish(); }

void DXFReader3d::endPolyline()
{
    if (!(m_flags & PolylineOpen))
        return;
    m_flags &= ~static_cast<unsigned>(PolylineOpen);

    bool const mesh = (m_polylineFlags & (kPolygonMesh | kPolyfaceMesh)) != 0;
    bool const planar = !mesh && !(m_polylineFlags & kPolyline3d);
    std::size_t const n = m_vertices.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        appendPolylineSegment(m_vertices[i], m_vertices[i + 1], planar);
    if (n >= 2 && (m_polylineFlags & kClosed) && !mesh) {
        Vertex const& last = m_vertices[n - 1];
        Vertex const& first = m_vertices[0];
        // Some writers repeat the first vertex at the end of a closed outline.
        bool const repeated = last.x == first.x && last.y == first.y && (planar || last.z == first.z);
        if (!repeated)
            appendPolylineSegment(last, first, planar);
    }
    m_vertices.clear();
}

void DXFReader3d::appendPolylineSegment(Vertex const& a, Vertex const& b, bool planar)
{
    if (!planar) {
        append(geom::createLine<3>(geom::PointNd<3>(a.x, a.y, a.z), geom::PointNd<3>(b.x, b.y, b.z)),
               m_polylineLayer);
        return;
    }
    // A 2-D polyline lies at its elevation in its object coordinate system.
    geom::PointNd<2> const p(a.x, a.y), q(b.x, b.y);
    double const chord = geom::distance(p, q);
    if (a.bulge != 0 && std::isfinite(a.bulge) && chord > 0) {
        // The bulge is tan(sweep / 4), positive counter-clockwise; the centre
        // lies h to the left of the chord's midpoint.
        double const sweep = 4 * std::atan(a.bulge);
        double const radius = chord / (2 * std::fabs(std::sin(sweep / 2)));
        double const h = chord / 2 * (1 - a.bulge * a.bulge) / (2 * a.bulge);
        double const ux = (q[0] - p[0]) / chord, uy = (q[1] - p[1]) / chord;
        geom::PointNd<2> const centre((p[0] + q[0]) / 2 - uy * h, (p[1] + q[1]) / 2 + ux * h);
        boost::shared_ptr<geom::ParametricCurve<2>> arc =
            a.bulge > 0 ? geom::makeArcFromCenterAndEnds(centre, p, q, radius)
                        : geom::makeClockwiseArcFromCenterAndEnds(centre, p, q, radius);
        if (arc) {
            append(geom::createPlaneCurve3d(arc, m_polylineOcs), m_polylineLayer);
            return;
        }
    }
    append(geom::createLine<3>(m_polylineOcs.transformPoint(geom::PointNd<3>(a.x, a.y, 0)),
                               m_polylineOcs.transformPoint(geom::PointNd<3>(b.x, b.y, 0))),
           m_polylineLayer);
}

void DXFReader3d::addSpline(const DL_SplineData& d)
{
    finish();
    m_vertexCount = 0;
    m_knotCount = 0;
    // A B-spline needs more control points than its degree.
    if (d.nControl < 1 || d.nControl > static_cast<unsigned>(maxSplineControlPoints) ||
        d.degree > static_cast<unsigned>(maxSplineDegree) || d.degree >= d.nControl)
        return;
    boost::shared_ptr<geom::BSplineCurve<3>> spline =
        boost::make_shared<geom::BSplineCurveImpl<3>>(static_cast<int>(d.degree), static_cast<int>(d.nControl));
    append(spline, currentLayer());
    m_pSpline = spline;
}

bool DXFReader3d::fillingSpline() const
{
    return m_pSpline && !m_pCurves->empty() && m_pCurves->back() == m_pSpline;
}

void DXFReader3d::addControlPoint(const DL_ControlPointData& d)
{
    // Points beyond the stated count are dropped.
    if (!fillingSpline() || m_vertexCount >= m_pSpline->getNumControlPoints())
        return;
    m_pSpline->setControlPoint(m_vertexCount, geom::PointNd<3>(d.x, d.y, d.z));
    ++m_vertexCount;
}

void DXFReader3d::addKnot(const DL_KnotData& d)
{
    if (!fillingSpline())
        return;
    // The DXF knot vector has two knots more than the curve keeps: the first
    // is dropped and the last rescales the kept ones to [0, 1].
    int const n = m_pSpline->getNumKnots();
    int const c = m_knotCount;
    if (c >= 1 && c <= n) {
        m_pSpline->setKnot(c - 1, d.k);
        ++m_knotCount;
        return;
    }
    if (m_knotCount < INT_MAX)
        ++m_knotCount;
    if (m_knotCount >= n && n >= 1) {
        double const f = m_pSpline->getKnot(0);
        double const s = m_pSpline->getKnot(n - 1) - f;
        if (s > util::doubleEps)
            for (int i = 0; i < n; ++i)
                m_pSpline->setKnot(i, (m_pSpline->getKnot(i) - f) / s);
    }
}

}  // namespace exchange
