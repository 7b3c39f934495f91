#include "Exchange/DXFReader3d.h"

#include "Common/Util/MathConstants.h"
#include "Exchange/DXFInput.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>

#include <algorithm>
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

// Arcs under an unequal scale become lines at most this angle apart.
const double kEllipseStep = 0.02;

geom::Transform translation(double x, double y, double z)
{
    geom::Transform t;
    t.setTranslation(geom::VecNd<3>(x, y, z));
    return t;
}

geom::VecNd<3> column(geom::Transform const& t, int c) { return geom::VecNd<3>(t(0, c), t(1, c), t(2, c)); }

double length(geom::VecNd<3> const& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Appends a copy of curve placed by t. Arcs stay arcs under rotation,
// mirroring and an equal scale of their plane; otherwise they become lines.
void appendPlaced(boost::shared_ptr<geom::ParametricCurve<3>> const& curve, geom::Transform const& t,
                  std::vector<boost::shared_ptr<geom::ParametricCurve<3>>>& out)
{
    if (auto cp = boost::dynamic_pointer_cast<geom::ControlPointCurveBase<3>>(curve)) {
        auto copy = boost::dynamic_pointer_cast<geom::ControlPointCurveBase<3>>(curve->clone());
        for (int i = 0; i < copy->getNumControlPoints(); ++i)
            copy->setControlPoint(i, t.transformPoint(cp->getControlPoint(i)));
        out.push_back(copy);
        return;
    }
    auto pc = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(curve);
    if (!pc)
        return;
    geom::Transform const whole = t * pc->getTransform();
    geom::VecNd<3> const u = column(whole, 0), v = column(whole, 1);
    double const su = length(u), sv = length(v);
    double const dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    auto arc = boost::dynamic_pointer_cast<geom::Arc<2>>(pc->getPlaneCurve());
    double const tol = 1e-9 * std::max(su, sv);
    if (arc && su > 0 && std::fabs(su - sv) <= tol && std::fabs(dot) <= tol * su) {
        // A similarity: the arc is scaled and the placement kept orthonormal;
        // a mirror turns the plane's normal over.
        geom::VecNd<3> const w(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
        geom::Transform placed = whole;
        for (int r = 0; r < 3; ++r) {
            placed(r, 0) = u[r] / su;
            placed(r, 1) = v[r] / su;
            placed(r, 2) = w[r] / (su * su);
        }
        geom::PointNd<2> const& c = arc->getCenter();
        std::pair<double, double> const& range = arc->getAngleRange();
        out.push_back(geom::createPlaneCurve3d(
            geom::createArc(geom::PointNd<2>(c[0] * su, c[1] * su), arc->getRadius() * su, range.first, range.second),
            placed));
        return;
    }
    double sweep = 2 * util::pi;
    if (arc)
        sweep = std::min(sweep, std::fabs(arc->getAngleRange().second - arc->getAngleRange().first));
    int const n = std::max(8, static_cast<int>(std::ceil(sweep / kEllipseStep)));
    std::pair<double, double> const range = curve->getParamRange();
    geom::PointNd<3> prev;
    for (int i = 0; i <= n; ++i) {
        geom::PointNd<3> p;
        curve->evaluate(range.first + (range.second - range.first) * i / n, p, 0, nullptr);
        p = t.transformPoint(p);
        if (i > 0)
            out.push_back(geom::createLine<3>(prev, p));
        prev = p;
    }
}

double normalizedAngle(double a)
{
    double const turn = 2 * util::pi;
    a = std::fmod(a, turn);
    return a < 0 ? a + turn : a;
}

}  // namespace

DXFReader3d::DXFReader3d(CurveList* curves, bool storeLayerNames)
    : m_pCurves(curves), m_vertexCount(0), m_knotCount(0), m_flags(0), m_storeLayerNames(storeLayerNames),
      m_pBlock(nullptr), m_polylineFlags(0), m_pPolylineTarget(nullptr)
{
    if (!curves)
        throw std::invalid_argument("DXF reader needs a curve list");
}

DXFReader3d::~DXFReader3d() = default;

bool DXFReader3d::read(std::string const& path)
{
    bool const opened = readDXF(path, *this);
    try {
        finish();
    } catch (std::runtime_error const& e) {
        throw std::runtime_error("DXF file '" + path + "': " + e.what());
    }
    return opened;
}

void DXFReader3d::closePending()
{
    endPolyline();
    m_pSpline.reset();
}

void DXFReader3d::finish()
{
    closePending();
    m_pBlock = nullptr;
    CurveList out;
    std::vector<Item> modelSpace;
    modelSpace.swap(m_modelSpace);
    expand(modelSpace, geom::Transform(), std::string(), 0, out);
    m_blocks.clear();
    m_pCurves->insert(m_pCurves->end(), out.begin(), out.end());
}

std::vector<DXFReader3d::Item>* DXFReader3d::target()
{
    if (m_pBlock)
        return &m_pBlock->items;
    return getAttributes().isInPaperSpace() ? nullptr : &m_modelSpace;
}

void DXFReader3d::expand(std::vector<Item> const& items, geom::Transform const& placement, std::string const& layer,
                         int depth, CurveList& out) const
{
    for (Item const& item : items) {
        // Entities of a block on layer "0" take the reference's layer.
        std::string const& itemLayer = depth > 0 && item.layer == "0" ? layer : item.layer;
        if (item.curve) {
            std::size_t const first = out.size();
            if (depth == 0)
                out.push_back(item.curve);
            else
                appendPlaced(item.curve, placement, out);
            if (m_storeLayerNames)
                for (std::size_t i = first; i < out.size(); ++i)
                    out[i]->setParam(kLayerName, itemLayer);
        } else {
            auto const block = m_blocks.find(item.block);
            if (block == m_blocks.end())
                continue;
            if (depth >= maxInsertDepth)
                throw std::runtime_error("block '" + item.block + "' is referenced more than " +
                                         std::to_string(maxInsertDepth) + " levels deep, or refers to itself");
            geom::PointNd<3> const& b = block->second.base;
            expand(block->second.items, placement * item.placement * translation(-b[0], -b[1], -b[2]), itemLayer,
                   depth + 1, out);
        }
        if (out.size() > maxCurves)
            throw std::runtime_error("its block references make more than " + std::to_string(maxCurves) + " curves");
    }
}

void DXFReader3d::addBlock(const DL_BlockData& d)
{
    closePending();
    Block& block = m_blocks[d.name];
    block.base = geom::PointNd<3>(d.bpx, d.bpy, d.bpz);
    block.items.clear();
    m_pBlock = &block;
}

void DXFReader3d::endBlock()
{
    closePending();
    m_pBlock = nullptr;
}

void DXFReader3d::addInsert(const DL_InsertData& d)
{
    closePending();
    std::vector<Item>* items = target();
    if (!items || d.name.empty())
        return;
    // A reference that collapses its block to a line or a point, or with no
    // sensible placement, draws nothing. A zero z scale only flattens the
    // block onto the reference's plane, which leaves a flat drawing as it is:
    // some writers put it on every reference of a flat drawing.
    double const numbers[] = {d.sx, d.sy, d.sz, d.angle, d.colSp, d.rowSp, d.ipx, d.ipy, d.ipz};
    for (double x : numbers)
        if (!std::isfinite(x))
            return;
    if (d.sx == 0 || d.sy == 0)
        return;
    long long const cols = std::max(1, d.cols), rows = std::max(1, d.rows);
    if (cols * rows > maxArrayCopies)
        throw std::runtime_error("block reference '" + d.name + "' repeats its block " + std::to_string(cols * rows) +
                                 " times");
    geom::Transform rotation;
    rotation.setRotation(geom::VecNd<3>(0, 0, 1), d.angle * util::pi / 180);
    geom::Transform scaling;
    scaling(0, 0) = d.sx;
    scaling(1, 1) = d.sy;
    scaling(2, 2) = d.sz;
    geom::Transform const ocs = currentOcs();
    for (long long r = 0; r < rows; ++r)
        for (long long c = 0; c < cols; ++c) {
            // Array copies are spaced along the reference's rotated axes.
            geom::VecNd<3> const step = rotation.transformVector(
                geom::VecNd<3>(static_cast<double>(c) * d.colSp, static_cast<double>(r) * d.rowSp, 0));
            Item item;
            item.layer = currentLayer();
            item.block = d.name;
            item.placement = ocs * translation(d.ipx + step[0], d.ipy + step[1], d.ipz + step[2]) * rotation * scaling;
            items->push_back(item);
        }
}

std::string DXFReader3d::currentLayer() { return getAttributes().getLayer(); }

geom::Transform DXFReader3d::currentOcs()
{
    double const* n = getExtrusion()->getDirection();
    return geom::makeOcsTransform(geom::VecNd<3>(n[0], n[1], n[2]), 0.0);
}

void DXFReader3d::append(CurvePtr const& curve, std::string const& layer) { appendTo(target(), curve, layer); }

void DXFReader3d::appendTo(std::vector<Item>* items, CurvePtr const& curve, std::string const& layer)
{
    if (items) {
        Item item;
        item.curve = curve;
        item.layer = layer;
        items->push_back(item);
    }
}

void DXFReader3d::addLine(const DL_LineData& d)
{
    closePending();
    append(geom::createLine<3>(geom::PointNd<3>(d.x1, d.y1, d.z1), geom::PointNd<3>(d.x2, d.y2, d.z2)),
           currentLayer());
}

void DXFReader3d::addArc(const DL_ArcData& d)
{
    closePending();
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
    closePending();
    boost::shared_ptr<geom::ParametricCurve<2>> circle = geom::createCircle(geom::PointNd<2>(d.cx, d.cy), d.radius);
    double const* n = getExtrusion()->getDirection();
    append(geom::createPlaneCurve3d(circle, geom::makeOcsTransform(geom::VecNd<3>(n[0], n[1], n[2]), d.cz)),
           currentLayer());
}

void DXFReader3d::addPolyline(const DL_PolylineData& d)
{
    closePending();
    m_vertexCount = 0;
    m_flags |= PolylineOpen;
    m_vertices.clear();
    m_polylineFlags = d.flags;
    m_polylineLayer = currentLayer();
    m_pPolylineTarget = target();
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

void DXFReader3d::endEntity() { closePending(); }

void DXFReader3d::endSequence() { closePending(); }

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
        appendTo(m_pPolylineTarget, geom::createLine<3>(geom::PointNd<3>(a.x, a.y, a.z), geom::PointNd<3>(b.x, b.y, b.z)),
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
            appendTo(m_pPolylineTarget, geom::createPlaneCurve3d(arc, m_polylineOcs), m_polylineLayer);
            return;
        }
    }
    appendTo(m_pPolylineTarget, geom::createLine<3>(m_polylineOcs.transformPoint(geom::PointNd<3>(a.x, a.y, 0)),
                               m_polylineOcs.transformPoint(geom::PointNd<3>(b.x, b.y, 0))),
           m_polylineLayer);
}

void DXFReader3d::addSpline(const DL_SplineData& d)
{
    closePending();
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

bool DXFReader3d::fillingSpline()
{
    std::vector<Item> const* items = target();
    return m_pSpline && items && !items->empty() && items->back().curve == m_pSpline;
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
