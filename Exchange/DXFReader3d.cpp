/*
 * Collects the entities dxflib reports into a tree of curves and block references, then flattens
 * that tree into the caller's curve list. Each entity callback first closes whatever the previous
 * one left open, then adds an item to the block being defined or to model space, and drops the
 * entity when it belongs to paper space. Polylines and splines arrive in pieces, so their state
 * lives in members between the header call and the calls for their vertices, control points and
 * knots. References are stored by block name and resolved only in finish, so a block may be
 * defined after it is referenced. The caller's list is touched at the very end, once the whole
 * expansion has succeeded.
 */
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
    // Moving the control points moves the whole curve, because the transform is affine. The work
    // is done on a clone: the source belongs to a block that other references may place again.
    if (auto cp = boost::dynamic_pointer_cast<geom::ControlPointCurveBase<3>>(curve)) {
        auto copy = boost::dynamic_pointer_cast<geom::ControlPointCurveBase<3>>(curve->clone());
        for (int i = 0; i < copy->getNumControlPoints(); ++i)
            copy->setControlPoint(i, t.transformPoint(cp->getControlPoint(i)));
        out.push_back(copy);
        return;
    }
    // A curve that is neither of the control-point kind nor a plane curve adds nothing.
    auto pc = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(curve);
    if (!pc)
        return;
    // The first two columns of the combined matrix are the images of the plane's x and y axes.
    // Equal lengths and a zero dot product mean that circles stay circles.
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
        // Copying the matrix keeps its translation column; only the axes are replaced. With x
        // scaled by -2 and y by 2, u is (-2, 0, 0), v is (0, 2, 0) and su is 2, so the third axis
        // becomes (0, 0, -4) / 4 = (0, 0, -1) and the frame stays right-handed.
        geom::Transform placed = whole;
        for (int r = 0; r < 3; ++r) {
            placed(r, 0) = u[r] / su;
            placed(r, 1) = v[r] / su;
            placed(r, 2) = w[r] / (su * su);
        }
        // The scale taken out of the axes goes into the arc: at su = 2 a centre (1, 0) with radius
        // 3 becomes (2, 0) with radius 6. The angles need no change, since a mirror is already
        // held in the axes.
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
    // A quarter arc gives 1.5708 / 0.02 = 78.5, so 79 lines; a plane curve that is no arc is cut
    // as finely as a full turn, into 315. Tiny sweeps still get 8.
    int const n = std::max(8, static_cast<int>(std::ceil(sweep / kEllipseStep)));
    std::pair<double, double> const range = curve->getParamRange();
    geom::PointNd<3> prev;
    for (int i = 0; i <= n; ++i) {
        geom::PointNd<3> p;
        curve->evaluate(range.first + (range.second - range.first) * i / n, p, 0, nullptr);
        // Only t is applied here, not the combined matrix: the evaluated point already includes
        // the plane curve's own placement.
        p = t.transformPoint(p);
        if (i > 0)
            out.push_back(geom::createLine<3>(prev, p));
        prev = p;
    }
}

// std::fmod keeps the sign of its argument, so a negative remainder is lifted by one turn: -90
// degrees becomes 270.
double normalizedAngle(double a)
{
    double const turn = 2 * util::pi;
    a = std::fmod(a, turn);
    return a < 0 ? a + turn : a;
}

typedef boost::shared_ptr<geom::ParametricCurve<2>> Curve2Ptr;

// A zero vector comes back unchanged instead of being divided by zero.
geom::VecNd<2> unit(geom::VecNd<2> const& v)
{
    double const l = v.length();
    return l > 0 ? v * (1 / l) : v;
}

// The piece leaving p along the unit tangent t that ends at q: an arc, or a
// line where q lies on the tangent.
Curve2Ptr arcLeaving(geom::PointNd<2> const& p, geom::VecNd<2> const& t, geom::PointNd<2> const& q)
{
    geom::VecNd<2> const n(-t[1], t[0]);
    geom::VecNd<2> const d = q - p;
    // h is how far q lies to the left of the tangent. The limit is relative to the distance from p
    // to q, so the choice between arc and line does not depend on the drawing's size; when p
    // equals q both sides are zero and a line results.
    double const h = geom::dot(n, d), dd = geom::dot(d, d);
    if (std::fabs(h) > 1e-12 * std::sqrt(dd)) {
        // Signed radius: the centre lies to the left for a positive one.
        double const r = dd / (2 * h);
        // The radius follows from the centre being equally far from p and q. From p = (0, 0) along
        // (1, 0) to q = (1, 1), h is 1 and dd is 2, so r is 1 and the centre (0, 1). For q = (1,
        // -1) r is -1, and the arc runs clockwise about (0, -1).
        geom::PointNd<2> const c = p + n * r;
        Curve2Ptr arc = r > 0 ? geom::makeArcFromCenterAndEnds(c, p, q, r)
                              : geom::makeClockwiseArcFromCenterAndEnds(c, p, q, -r);
        if (arc)
            return arc;
    }
    return geom::createLine<2>(p, q);
}

// The two pieces from p0 (unit tangent t0) to p1 (unit tangent t1) that
// meet tangentially halfway between the tangents' control points, which lie
// equally far from their ends.
void biarc(geom::PointNd<2> const& p0, geom::VecNd<2> const& t0, geom::PointNd<2> const& p1,
           geom::VecNd<2> const& t1, Curve2Ptr* first, Curve2Ptr* second)
{
    geom::VecNd<2> const v = p1 - p0;
    // d is the positive root of 2c d^2 + 2 vt d - vv = 0, which says that the two control points
    // lie 2d apart. For a quarter of the unit circle from (1, 0) to (0, 1), vt = 2, vv = 2 and c =
    // 1 give d = 0.414. Parallel tangents make c vanish and the equation linear; if the end then
    // does not lie ahead, d stays 0 and the joint is the middle of the chord.
    double const vt = geom::dot(v, t0 + t1), vv = geom::dot(v, v), c = 1 - geom::dot(t0, t1);
    double d = 0;
    if (c > 1e-12)
        d = (-vt + std::sqrt(vt * vt + 2 * c * vv)) / (2 * c);
    else if (geom::dot(v, t1) > 0)
        d = vv / (4 * geom::dot(v, t1));
    // The second piece is built backwards from p1, because arcLeaving can fix the tangent only at
    // its starting point, and is then reversed so that both pieces run from p0 towards p1.
    geom::PointNd<2> const joint = geom::combine(p0 + t0 * d, 0.5, p1 - t1 * d, 0.5);
    *first = arcLeaving(p0, t0, joint);
    *second = arcLeaving(p1, -t1, joint);
    (*second)->reverse();
}

double distanceToPiece(geom::ParametricCurve<2> const& piece, geom::PointNd<2> const& x)
{
    std::pair<double, double> const range = piece.getParamRange();
    geom::PointNd<2> a, b;
    piece.evaluate(range.first, a, 0, nullptr);
    piece.evaluate(range.second, b, 0, nullptr);
    if (auto const* arc = dynamic_cast<geom::Arc<2> const*>(&piece)) {
        std::pair<double, double> const& angles = arc->getAngleRange();
        // The angle range may run downwards, so the ends are sorted before the test.
        double const lo = std::min(angles.first, angles.second), hi = std::max(angles.first, angles.second);
        geom::VecNd<2> const r = x - arc->getCenter();
        double const turn = 2 * util::pi;
        double angle = std::atan2(r[1], r[0]);
        // Lifts the angle into the turn that starts at lo, so arcs crossing zero work: with lo =
        // 350 and hi = 370 degrees, a point at 5 degrees becomes 365 and counts as beside the arc.
        // Outside the sweep the nearer end decides.
        angle = lo + std::fmod(std::fmod(angle - lo, turn) + turn, turn);
        if (angle <= hi)
            return std::fabs(r.length() - arc->getRadius());
        return std::min(geom::distance(a, x), geom::distance(b, x));
    }
    geom::VecNd<2> const ab = b - a;
    double const l = geom::dot(ab, ab);
    // Clamping keeps the foot of the perpendicular on the segment; a segment of zero length is
    // measured from its start.
    double const s = l > 0 ? std::min(1.0, std::max(0.0, geom::dot(x - a, ab) / l)) : 0.0;
    return geom::distance(a + ab * s, x);
}

// The ellipse x = a cos s, y = b sin s between parameters s0 and s1 as
// tangent pieces within tol, halving each span until its biarc fits.
class EllipseFit {
public:
    EllipseFit(double a, double b, double s0, double s1, double tol)
        : m_a(a), m_b(b), m_s0(s0), m_s1(s1), m_tol(tol), m_closed(s1 - s0 >= 2 * util::pi)
    {
    }

    std::vector<Curve2Ptr> pieces()
    {
        std::vector<Curve2Ptr> out;
        // Each starting span covers at most a quarter turn. The small subtraction keeps rounding
        // from making five spans of a full turn.
        int const spans = std::max(1, static_cast<int>(std::ceil((m_s1 - m_s0) / (util::pi / 2) - 1e-9)));
        // The last span ends at m_s1 itself, not at a computed value, because point() recognises
        // the end of a closed ellipse by exact equality.
        for (int i = 0; i < spans; ++i)
            fit(m_s0 + (m_s1 - m_s0) * i / spans, i + 1 == spans ? m_s1 : m_s0 + (m_s1 - m_s0) * (i + 1) / spans,
                0, out);
        return out;
    }

private:
    // A closed ellipse ends exactly where it starts.
    geom::PointNd<2> point(double s) const
    {
        if (m_closed && s == m_s1)
            s = m_s0;
        return geom::PointNd<2>(m_a * std::cos(s), m_b * std::sin(s));
    }
    geom::VecNd<2> tangent(double s) const { return unit(geom::VecNd<2>(-m_a * std::sin(s), m_b * std::cos(s))); }

    // Compares seven inner points of the span with the nearer of the two pieces and stops at the
    // first one out of tolerance. Halves are fitted in order, so the output follows the ellipse
    // from start to end. At kMaxDepth the biarc is accepted whatever its error, which bounds the
    // recursion.
    void fit(double s0, double s1, int depth, std::vector<Curve2Ptr>& out) const
    {
        Curve2Ptr first, second;
        biarc(point(s0), tangent(s0), point(s1), tangent(s1), &first, &second);
        double worst = 0;
        for (int k = 1; k < 8 && worst <= m_tol; ++k) {
            geom::PointNd<2> const x = point(s0 + (s1 - s0) * k / 8);
            worst = std::max(worst, std::min(distanceToPiece(*first, x), distanceToPiece(*second, x)));
        }
        if (worst > m_tol && depth < kMaxDepth) {
            double const mid = 0.5 * (s0 + s1);
            fit(s0, mid, depth + 1, out);
            fit(mid, s1, depth + 1, out);
            return;
        }
        out.push_back(first);
        out.push_back(second);
    }

    // 4 x 2^12 spans at most, whatever the numbers.
    static constexpr int kMaxDepth = 12;
    double m_a, m_b, m_s0, m_s1, m_tol;
    bool m_closed;
};

}  // namespace

DXFReader3d::DXFReader3d(CurveList* curves, bool storeLayerNames)
    : m_pCurves(curves), m_vertexCount(0), m_knotCount(0), m_flags(0), m_storeLayerNames(storeLayerNames),
      m_pBlock(nullptr), m_polylineFlags(0), m_pPolylineTarget(nullptr)
{
    if (!curves)
        throw std::invalid_argument("DXF reader needs a curve list");
}

DXFReader3d::~DXFReader3d() = default;

// finish knows nothing of the path, so its errors get the file name here. It also runs when the
// file could not be opened.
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

// Every callback that starts an entity or a block calls this first; those for vertices, control
// points and knots must not, since they continue the open entity.
void DXFReader3d::closePending()
{
    endPolyline();
    m_pSpline.reset();
}

// The open polyline has to be completed before the items are taken over. Expansion writes to a
// local list, so an exception from it leaves *m_pCurves unchanged. The swap empties model space,
// so a second call does not append the same curves again.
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

// An open block wins over the paper space attribute. Null means that the entity is to be dropped,
// and callers must check for it.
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
            // One arc may turn into many lines, so the layer is set on everything added from this
            // index on. At depth 0 the curve itself is handed over; deeper down a placed copy is,
            // which leaves the block's own curves free for further references.
            std::size_t const first = out.size();
            if (depth == 0)
                out.push_back(item.curve);
            else
                appendPlaced(item.curve, placement, out);
            if (m_storeLayerNames)
                for (std::size_t i = first; i < out.size(); ++i)
                    out[i]->setParam(kLayerName, itemLayer);
        } else {
            // A reference to a block that was never defined is passed over without an error.
            auto const block = m_blocks.find(item.block);
            if (block == m_blocks.end())
                continue;
            if (depth >= maxInsertDepth)
                throw std::runtime_error("block '" + item.block + "' is referenced more than " +
                                         std::to_string(maxInsertDepth) + " levels deep, or refers to itself");
            // The rightmost factor acts first, moving the block's base point to the origin. With
            // base (10, 0), scale 2 and insertion point (100, 50), the block's point (11, 0) goes
            // to (1, 0), (2, 0) and finally (102, 50). The layer handed down is the resolved one,
            // so layer "0" inherits through several levels.
            geom::PointNd<3> const& b = block->second.base;
            expand(block->second.items, placement * item.placement * translation(-b[0], -b[1], -b[2]), itemLayer,
                   depth + 1, out);
        }
        // All levels share one output list, so the check after each item counts the total and
        // stops nested references before they multiply further.
        if (out.size() > maxCurves)
            throw std::runtime_error("its block references make more than " + std::to_string(maxCurves) + " curves");
    }
}

void DXFReader3d::addBlock(const DL_BlockData& d)
{
    closePending();
    // A map keeps its elements in place when others are added, so m_pBlock and m_pPolylineTarget
    // stay valid as more blocks arrive. A name defined twice reuses its entry, and the later
    // definition replaces the items.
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
    // An infinity or NaN would spread through the matrix to every curve of the block.
    for (double x : numbers)
        if (!std::isfinite(x))
            return;
    if (d.sx == 0 || d.sy == 0)
        return;
    // Counts of zero or less mean a single copy. The product is formed in long long because 100000
    // by 100000 already exceeds an int.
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
            // Read from the right: scale, rotate, move, then go from object to world coordinates.
            // With x scale 2, a turn of 90 degrees and insertion at (10, 0), the point (1, 0) goes
            // to (2, 0), (0, 2) and (10, 2). The array step is added outside the scaling, so the
            // spacing is not scaled.
            item.placement = ocs * translation(d.ipx + step[0], d.ipy + step[1], d.ipz + step[2]) * rotation * scaling;
            items->push_back(item);
        }
}

std::string DXFReader3d::currentLayer() { return getAttributes().getLayer(); }

// The elevation is zero because the insertion point brings its own z.
geom::Transform DXFReader3d::currentOcs()
{
    double const* n = getExtrusion()->getDirection();
    return geom::makeOcsTransform(geom::VecNd<3>(n[0], n[1], n[2]), 0.0);
}

void DXFReader3d::append(CurvePtr const& curve, std::string const& layer) { appendTo(target(), curve, layer); }

// A null list drops the curve, which is how paper space disappears. The block name stays empty:
// expand tells the two kinds of item apart by the curve pointer.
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
    // An arc from 350 to 10 degrees ends at 370, so it runs counter-clockwise through zero.
    if (a1 > a2)
        a2 += 2 * util::pi;
    // Angles outside one turn still name directions: take the arc they draw
    // rather than a sweep of several turns.
    if (a2 - a1 > 2 * util::pi + util::doubleEps) {
        // From 0 to 800 degrees, for example, becomes 0 to 80.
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

void DXFReader3d::addEllipse(const DL_EllipseData& d)
{
    closePending();
    double const numbers[] = {d.cx, d.cy, d.cz, d.mx, d.my, d.mz, d.ratio, d.angle1, d.angle2};
    for (double x : numbers)
        if (!std::isfinite(x))
            return;
    // The centre and the major axis are in world coordinates; the extrusion
    // turns the major axis into the minor one.
    double const* e = getExtrusion()->getDirection();
    geom::VecNd<3> normal(e[0], e[1], e[2]);
    geom::VecNd<3> major(d.mx, d.my, d.mz);
    if (normal.length() == 0 || !std::isfinite(normal.length()))
        return;
    normal = normal * (1 / normal.length());
    // Removes any part of the major axis along the normal, so that the three axes form an
    // orthonormal frame.
    major = major - normal * geom::dot(major, normal);
    double const a = major.length();
    // Written as negations so that NaN is refused too.
    if (!(a > 0) || !(d.ratio > 0))
        return;
    major = major * (1 / a);
    geom::VecNd<3> const minor = geom::cross(normal, major);
    geom::Transform plane;
    double const centre[] = {d.cx, d.cy, d.cz};
    for (int r = 0; r < 3; ++r) {
        plane(r, 0) = major[r];
        plane(r, 1) = minor[r];
        plane(r, 2) = normal[r];
        plane(r, 3) = centre[r];
    }

    // Parameters, not angles. Equal ends draw the whole ellipse.
    double const turn = 2 * util::pi;
    // The sweep is brought into one turn: from 270 to 90 degrees the difference of -180 becomes
    // 180.
    double s0 = d.angle1, sweep = std::fmod(d.angle2 - d.angle1, turn);
    if (sweep < 0)
        sweep += turn;
    // Rounding can leave equal ends just above zero or just below a full turn; both are set to
    // exactly one turn, which the comparison for the circle below relies on.
    if (sweep < 1e-12 || turn - sweep < 1e-12)
        sweep = turn;
    s0 = normalizedAngle(s0);
    double const b = a * d.ratio;
    std::string const layer = currentLayer();
    if (std::fabs(a - b) <= 1e-12 * a) {
        append(geom::createPlaneCurve3d(sweep == turn ? geom::createCircle(geom::PointNd<2>(0, 0), a)
                                                      : geom::createArc(geom::PointNd<2>(0, 0), a, s0, s0 + sweep),
                                        plane),
               layer);
        return;
    }
    // The relative part takes over above a radius of 1000: at 5000 the tolerance is 0.005.
    EllipseFit fit(a, b, s0, s0 + sweep, std::max(ellipseTolerance, 1e-6 * std::max(a, b)));
    for (Curve2Ptr const& piece : fit.pieces()) {
        if (boost::dynamic_pointer_cast<geom::Arc<2>>(piece)) {
            append(geom::createPlaneCurve3d(piece, plane), layer);
            continue;
        }
        std::pair<double, double> const range = piece->getParamRange();
        geom::PointNd<2> p, q;
        piece->evaluate(range.first, p, 0, nullptr);
        piece->evaluate(range.second, q, 0, nullptr);
        append(geom::createLine<3>(plane.transformPoint(geom::PointNd<3>(p[0], p[1], 0)),
                                   plane.transformPoint(geom::PointNd<3>(q[0], q[1], 0))),
               layer);
    }
}

// Layer, target and coordinate system are captured now, because the segments are made only in
// endPolyline, when the current attributes may belong to another entity.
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
    // Clearing the flag first makes later end calls do nothing, so endEntity, endSequence and the
    // next entity may all close the same polyline.
    m_flags &= ~static_cast<unsigned>(PolylineOpen);

    bool const mesh = (m_polylineFlags & (kPolygonMesh | kPolyfaceMesh)) != 0;
    bool const planar = !mesh && !(m_polylineFlags & kPolyline3d);
    std::size_t const n = m_vertices.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        appendPolylineSegment(m_vertices[i], m_vertices[i + 1], planar);
    // Two vertices are enough: with a bulge of 1 on both, the segment out and the closing one make
    // a full circle. The closing segment uses the last vertex's bulge.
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
        // A bulge of 0.414 is a quarter turn: a chord of 2 gives radius 1.414 and h = 1. A bulge
        // of 1 gives h = 0, a half circle about the midpoint. Negative bulges turn h over and put
        // the centre on the other side.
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
    // Reached for straight segments and when no arc could be made. The z of the vertices is
    // ignored, as the elevation is already in m_polylineOcs.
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
    // The spline is listed while still empty; its control points and knots are filled in later
    // through the shared pointer. In paper space nothing is listed, and fillingSpline then rejects
    // them.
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
    // The count includes the dropped first knot, so knot c of the file goes to index c - 1. Of
    // eight knots 0 0 0 0 2 2 2 2 the curve keeps the middle six.
    int const c = m_knotCount;
    if (c >= 1 && c <= n) {
        m_pSpline->setKnot(c - 1, d.k);
        ++m_knotCount;
        return;
    }
    if (m_knotCount < INT_MAX)
        ++m_knotCount;
    if (m_knotCount >= n && n >= 1) {
        // Offset and span are read before the loop overwrites them: 0 0 0 2 2 2 becomes 0 0 0 1 1
        // 1. Knots that do not increase from first to last are left unscaled, which avoids
        // dividing by zero.
        double const f = m_pSpline->getKnot(0);
        double const s = m_pSpline->getKnot(n - 1) - f;
        if (s > util::doubleEps)
            for (int i = 0; i < n; ++i)
                m_pSpline->setKnot(i, (m_pSpline->getKnot(i) - f) / s);
    }
}

}  // namespace exchange
