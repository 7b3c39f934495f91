/*
 * Turns a parameter t into a point and up to two derivatives with respect to t, for lines,
 * polylines, B-splines, circular arcs and planar curves placed in space. The polyline looks up its
 * segment in chord-length parameters refreshed on demand, the spline weights its control points
 * with detail::bsplineBasis, and the plane curve hands the work to a shared 2-D curve and maps the
 * result through its transform. Setters check an index but not the geometry as a whole, so a
 * spline whose knots and points do not fit is refused only when it is evaluated. Clones are
 * rebuilt from the geometry and then call mergeParams.
 */
#include "GeomImpl/CurveImpl.h"

#include "Common/Util/Assert.h"
#include "Common/Util/MathConstants.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace geom {

namespace {

// Evaluation writes into the caller's vector without resizing it; a short or
// missing vector is refused instead of written past.
template <int N>
void checkDerivOutput(int nderivs, std::vector<VecNd<N>> const* derivs)
{
    // With nderivs 0 the list is not looked at, so a null pointer is accepted there.
    if (nderivs > 0 && (!derivs || derivs->size() < static_cast<std::size_t>(nderivs)))
        throw std::invalid_argument("curve evaluation: the derivative list holds fewer entries than the " +
                                    std::to_string(nderivs) + " derivative(s) asked for");
}

template <class Vector>
void checkIndex(Vector const& v, int i, const char* what)
{
    // The size is cast to long for the message because an empty vector would otherwise wrap
    // around; it reports 0..-1 instead.
    if (i < 0 || static_cast<std::size_t>(i) >= v.size())
        throw std::out_of_range(std::string(what) + " index " + std::to_string(i) + " out of range 0.." +
                                std::to_string(static_cast<long>(v.size()) - 1));
}

// Knot differences below this are repeated knots: their terms vanish.
constexpr double kKnotTol = 1e-8;

// Gives 0 for 0/0, the usual B-spline convention at repeated knots. A negative difference, from
// knots out of order, also yields 0.
double knotFraction(double num, double den) { return den < kKnotTol ? 0.0 : num / den; }

}  // namespace

// ---------------------------------------------------------------- LineImpl

template <int N>
LineImpl<N>::LineImpl() = default;

template <int N>
std::pair<double, double> LineImpl<N>::getParamRange() const
{
    return std::make_pair(0.0, 1.0);
}

template <int N>
bool LineImpl<N>::isClosed() const
{
    return false;
}

template <int N>
void LineImpl<N>::evaluate(double t, PointNd<N>& point, int nderivs, std::vector<VecNd<N>>* derivs) const
{
    KRX_ASSERT(nderivs >= 0 && nderivs <= 2);
    checkDerivOutput<N>(nderivs, derivs);
    // t is not clamped here, so values outside 0..1 are passed on as weights, one of them
    // negative.
    point = combine(pts[0], 1.0 - t, pts[1], t);
    if (nderivs >= 1)
        (*derivs)[0] = pts[1] - pts[0];
    if (nderivs == 2)
        (*derivs)[1] = VecNd<N>();
}

template <int N>
boost::shared_ptr<ParametricCurve<N>> LineImpl<N>::clone() const
{
    boost::shared_ptr<Line<N>> copy = createLine<N>(pts[0], pts[1]);
    copy->mergeParams(*this);
    return copy;
}

template <int N>
void LineImpl<N>::reverse()
{
    std::swap(pts[0], pts[1]);
}

template <int N>
int LineImpl<N>::getNumControlPoints() const
{
    return 2;
}

template <int N>
PointNd<N> LineImpl<N>::getControlPoint(int i) const
{
    if (i < 0 || i > 1)
        throw std::out_of_range("line control point index " + std::to_string(i) + " out of range 0..1");
    return pts[i];
}

template <int N>
void LineImpl<N>::setControlPoint(int i, PointNd<N> const& p)
{
    if (i < 0 || i > 1)
        throw std::out_of_range("line control point index " + std::to_string(i) + " out of range 0..1");
    pts[i] = p;
}

// The index is ignored and not range-checked, since a line carries no weights.
template <int N>
double LineImpl<N>::getWeight(int) const
{
    return 1.0;
}

// ------------------------------------------------------------ PolylineImpl

template <int N>
PolylineImpl<N>::PolylineImpl() : m_ptParamsStale(true)
{
}

template <int N>
PolylineImpl<N>::PolylineImpl(std::vector<PointNd<N>> const& points)
    : m_pts(points), m_ptParams(points.size()), m_ptParamsStale(true)
{
    KRX_ASSERT(m_pts.size() >= 2);
    // Filled at once because getParams hands out the vector as it stands, without refreshing it.
    updateParams();
}

template <int N>
std::pair<double, double> PolylineImpl<N>::getParamRange() const
{
    return std::make_pair(0.0, 1.0);
}

template <int N>
bool PolylineImpl<N>::isClosed() const
{
    // The empty test must come first: front() and back() on an empty vector are undefined. A
    // single point counts as closed, being at distance 0 from itself.
    return !m_pts.empty() && distance(m_pts.front(), m_pts.back()) < 1e-5;
}

// Sums the segment lengths, then divides by the total so that the last parameter becomes 1. The
// points (0,0), (3,0), (3,1) give the sums 0, 3, 4 and the parameters 0, 0.75, 1.
template <int N>
void PolylineImpl<N>::updateParams() const
{
    std::size_t const n = m_pts.size();
    m_ptParams.assign(n, 0.0);
    for (std::size_t i = 1; i < n; ++i)
        m_ptParams[i] = m_ptParams[i - 1] + distance(m_pts[i], m_pts[i - 1]);
    if (n > 1) {
        double const total = m_ptParams[n - 1];
        // All points coincide: there is no length to normalise by.
        if (total > 0) {
            for (std::size_t i = 1; i < n; ++i)
                m_ptParams[i] /= total;
        }
    }
    m_ptParamsStale = false;
}

template <int N>
void PolylineImpl<N>::checkEvaluable() const
{
    if (m_pts.size() < 2)
        throw std::runtime_error("polyline with " + std::to_string(m_pts.size()) +
                                 " point(s) cannot be evaluated: it needs at least two");
}

// Finds the segment whose parameter interval holds t, for use as the pair of points i and i + 1.
// After a change the first call rewrites the mutable parameters, although the method is const.
template <int N>
int PolylineImpl<N>::getSegmentIndex(double t) const
{
    checkEvaluable();
    if (m_ptParamsStale)
        updateParams();
    int const n = static_cast<int>(m_ptParams.size());
    // lower_bound finds the first parameter not below t, so a t exactly on an inner vertex belongs
    // to the segment that ends there. With parameters 0, 0.75, 1, t = 0.75 gives k = 1 and segment
    // 0, while t = 0.8 gives k = 2 and segment 1.
    int const k = static_cast<int>(std::lower_bound(m_ptParams.begin(), m_ptParams.end(), t) - m_ptParams.begin());
    if (k == 0)
        return 0;
    // t lies beyond the last parameter: use the last segment, so that i + 1 stays a valid index.
    // This also happens for t > 0 when the parameters are all 0.
    if (k == n)
        return n - 2;
    return k - 1;
}

template <int N>
void PolylineImpl<N>::evaluate(double t, PointNd<N>& point, int nderivs, std::vector<VecNd<N>>* derivs) const
{
    KRX_ASSERT(nderivs >= 0 && nderivs <= 2);
    checkDerivOutput<N>(nderivs, derivs);
    // Must come before m_ptParams is read below, because this call refreshes stale parameters and
    // refuses a polyline with fewer than two points.
    int const i = getSegmentIndex(t);
    PointNd<N> const& p0 = m_pts[i];
    PointNd<N> const& p1 = m_pts[i + 1];
    double const dp = m_ptParams[i + 1] - m_ptParams[i];
    // A segment without length (repeated points, or a polyline whose points
    // all coincide) has no direction: its start point and a zero derivative.
    if (dp > 0) {
        // Local position within the segment. With parameters 0, 0.75, 1 and t = 0.8, u is 0.05 /
        // 0.25 = 0.2. The derivative divides by dp as well, because it is taken with respect to t
        // and not u.
        double const u = (t - m_ptParams[i]) / dp;
        point = combine(p0, 1.0 - u, p1, u);
        if (nderivs >= 1)
            (*derivs)[0] = (p1 - p0) * (1.0 / dp);
    } else {
        point = p0;
        if (nderivs >= 1)
            (*derivs)[0] = VecNd<N>();
    }
    if (nderivs == 2) {
        // Piecewise linear: no second derivative worth the name.
        KRX_WARN(0);
        (*derivs)[1] = VecNd<N>();
    }
}

template <int N>
boost::shared_ptr<ParametricCurve<N>> PolylineImpl<N>::clone() const
{
    boost::shared_ptr<PolylineImpl<N>> copy = boost::make_shared<PolylineImpl<N>>(m_pts);
    copy->mergeParams(*this);
    return copy;
}

template <int N>
void PolylineImpl<N>::reverse()
{
    std::reverse(m_pts.begin(), m_pts.end());
    // Reversed points have mirrored parameters (0, 0.75, 1 becomes 0, 0.25, 1), so the old ones no
    // longer fit.
    m_ptParamsStale = true;
}

template <int N>
int PolylineImpl<N>::getNumControlPoints() const
{
    return static_cast<int>(m_pts.size());
}

template <int N>
PointNd<N> PolylineImpl<N>::getControlPoint(int i) const
{
    checkIndex(m_pts, i, "polyline point");
    return m_pts[i];
}

template <int N>
void PolylineImpl<N>::setControlPoint(int i, PointNd<N> const& p)
{
    checkIndex(m_pts, i, "polyline point");
    m_pts[i] = p;
    // Moving one point changes the total length and with it the parameters of other points too.
    // Only marking them here lets a series of changes cost a single recomputation.
    m_ptParamsStale = true;
}

template <int N>
double PolylineImpl<N>::getWeight(int) const
{
    return 1.0;
}

// -------------------------------------------------------- BSplineCurveImpl

template <int N>
BSplineCurveImpl<N>::BSplineCurveImpl() = default;

template <int N>
BSplineCurveImpl<N>::BSplineCurveImpl(std::vector<PointNd<N>> const& controlPoints, std::vector<double> const& knots)
    : m_cpts(controlPoints), m_knots(knots)
{
}

template <int N>
BSplineCurveImpl<N>::BSplineCurveImpl(int degree, int numControlPoints)
{
    // Refused before the sizes are used: a negative count would turn into a huge unsigned size in
    // resize and assign.
    if (degree < 0 || numControlPoints < 1)
        throw std::invalid_argument("B-spline curve of degree " + std::to_string(degree) + " with " +
                                    std::to_string(numControlPoints) + " control point(s) is not possible");
    m_cpts.resize(numControlPoints);
    m_knots.assign(numControlPoints + degree - 1, 0.0);
}

template <int N>
std::pair<double, double> BSplineCurveImpl<N>::getParamRange() const
{
    return std::make_pair(0.0, 1.0);
}

template <int N>
bool BSplineCurveImpl<N>::isClosed() const
{
    return false;
}

// Adds up the p + 1 control points that influence t, weighted by the basis values. The derivatives
// are splines of lower degree over the same knots, whose control points q and r are scaled
// differences of the previous ones.
template <int N>
void BSplineCurveImpl<N>::evaluate(double t, PointNd<N>& point, int nderivs, std::vector<VecNd<N>>* derivs) const
{
    KRX_ASSERT(nderivs >= 0 && nderivs <= 2);
    checkDerivOutput<N>(nderivs, derivs);

    int const p = this->getDegree();
    int const n = static_cast<int>(m_cpts.size());
    // The degree is derived from the two counts, so too few knots can make it negative: 4 points
    // with 1 knot give -2.
    if (n < 1 || p < 0)
        throw std::runtime_error("B-spline curve with " + std::to_string(n) + " control point(s) and " +
                                 std::to_string(m_knots.size()) + " knot(s) cannot be evaluated");

    std::vector<double> basis;
    int const s = detail::bsplineBasis(p, m_knots, t, basis);
    // Knots whose last value is not repeated degree times give a span past
    // the control points.
    if (s + p >= n)
        throw std::runtime_error("B-spline curve: its knots do not fit its " + std::to_string(n) +
                                 " control points at degree " + std::to_string(p));

    PointNd<N> sum;
    for (int j = 0; j <= p; ++j)
        for (int c = 0; c < N; ++c)
            sum[c] += basis[j] * m_cpts[s + j][c];
    point = sum;

    // Zeroed first because derivatives above the degree are skipped below and have to come out as
    // zero: a curve of degree 1 has no second derivative term.
    for (int d = 0; d < nderivs; ++d)
        (*derivs)[d] = VecNd<N>();

    if (nderivs >= 1 && p >= 1) {
        std::vector<VecNd<N>> q(p);
        // First derivative control points: p times the difference of neighbours, divided by the
        // knot distance they span. With degree 2 and knots 0, 0, 0.5, 1, 1, the first span gives
        // q[0] = (c1 - c0) * 2 / 0.5.
        for (int j = 0; j < p; ++j)
            q[j] = (m_cpts[s + j + 1] - m_cpts[s + j]) * knotFraction(p, m_knots[s + j + p] - m_knots[s + j]);
        // The indices of the lower-degree basis stay relative to s.
        detail::bsplineBasis(p - 1, m_knots, t, basis);
        VecNd<N> d1;
        for (int j = 0; j < p; ++j)
            d1 = d1 + q[j] * basis[j];
        (*derivs)[0] = d1;

        if (nderivs == 2 && p >= 2) {
            std::vector<VecNd<N>> r(p - 1);
            for (int j = 0; j < p - 1; ++j)
                r[j] = (q[j + 1] - q[j]) * knotFraction(p - 1, m_knots[s + j + p] - m_knots[s + j + 1]);
            // Overwrites basis again, now with p - 1 values; r[j] pairs with basis[j] just as q[j]
            // did one degree higher.
            detail::bsplineBasis(p - 2, m_knots, t, basis);
            VecNd<N> d2;
            for (int j = 0; j < p - 1; ++j)
                d2 = d2 + r[j] * basis[j];
            (*derivs)[1] = d2;
        }
    }
}

template <int N>
boost::shared_ptr<ParametricCurve<N>> BSplineCurveImpl<N>::clone() const
{
    boost::shared_ptr<BSplineCurveImpl<N>> copy = boost::make_shared<BSplineCurveImpl<N>>(m_cpts, m_knots);
    copy->mergeParams(*this);
    return copy;
}

// Knots are mirrored as well as reversed, which keeps them ascending: 0, 0, 0.25, 1, 1 becomes 0,
// 0, 0.75, 1, 1. The mirror 1 - k assumes knots that run from 0 to 1, matching getParamRange.
template <int N>
void BSplineCurveImpl<N>::reverse()
{
    std::reverse(m_cpts.begin(), m_cpts.end());
    std::reverse(m_knots.begin(), m_knots.end());
    for (double& k : m_knots)
        k = 1.0 - k;
}

template <int N>
int BSplineCurveImpl<N>::getNumControlPoints() const
{
    return static_cast<int>(m_cpts.size());
}

template <int N>
PointNd<N> BSplineCurveImpl<N>::getControlPoint(int i) const
{
    checkIndex(m_cpts, i, "B-spline control point");
    return m_cpts[i];
}

template <int N>
void BSplineCurveImpl<N>::setControlPoint(int i, PointNd<N> const& p)
{
    checkIndex(m_cpts, i, "B-spline control point");
    m_cpts[i] = p;
}

template <int N>
double BSplineCurveImpl<N>::getWeight(int) const
{
    return 1.0;
}

// The degree is not stored but follows from the sizes, by the convention knots = points + degree -
// 1: 5 knots and 4 points mean degree 2. A change to either vector's size therefore changes the
// degree.
template <int N>
int BSplineCurveImpl<N>::getDegree() const
{
    return static_cast<int>(m_knots.size()) - static_cast<int>(m_cpts.size()) + 1;
}

template <int N>
int BSplineCurveImpl<N>::getNumKnots() const
{
    return static_cast<int>(m_knots.size());
}

template <int N>
double BSplineCurveImpl<N>::getKnot(int i) const
{
    checkIndex(m_knots, i, "B-spline knot");
    return m_knots[i];
}

// Order is not checked, so knots may be filled in one by one, but they must be ascending before
// evaluation, since the span is found by binary search.
template <int N>
void BSplineCurveImpl<N>::setKnot(int i, double value)
{
    checkIndex(m_knots, i, "B-spline knot");
    m_knots[i] = value;
}

// ---------------------------------------------------------------- Arc2Impl

Arc2Impl::Arc2Impl() : radius(0.0), angleRange(0.0, 0.0) {}

// The end angle follows the start in each whole-turn shift, which keeps the sweep. With radius 1,
// angles 7 to 8 become about 0.717 to 1.717. A start within eps of zero or of a full turn is set
// to exactly 0, so the sweep can change there by that small amount.
Arc2Impl::Arc2Impl(PointNd<2> const& center, double radius, double startAngle, double endAngle)
    : center(center), radius(radius), angleRange(startAngle, endAngle)
{
    // Compared as arc lengths so that the tolerance is a length. One shift
    // only: a start angle several turns away stays outside [0, 2 pi).
    double const eps = 1.0000000000000002e-6;
    double const turn = 2 * util::pi;
    double const l = radius * startAngle;
    double const c = radius * turn;
    if (l >= c + eps) {
        angleRange.first -= turn;
        angleRange.second -= turn;
    } else if (l >= c - eps) {
        angleRange.first = 0.0;
        angleRange.second -= turn;
    } else if (l < -eps) {
        angleRange.first += turn;
        angleRange.second += turn;
    } else if (l < eps) {
        angleRange.first = 0.0;
    }
    KRX_WARN(fabs (endAngle - startAngle) < 2*util::pi + util::doubleEps);
}

std::pair<double, double> Arc2Impl::getParamRange() const
{
    return std::make_pair(0.0, 1.0);
}

bool Arc2Impl::isClosed() const
{
    // fmod keeps the sign of its first argument, so a clockwise arc gives a negative remainder;
    // hence fabs.
    return std::fabs(std::fmod(angleRange.second - angleRange.first, 2 * util::pi)) < util::doubleEps;
}

// The angle is linear in t, so by the chain rule each derivative gains one factor of sweep. With
// radius 2 and angles 0 to pi, t = 0.5 gives center + (0, 2), first derivative (-2 pi, 0) and
// second (0, -2 pi^2). A clockwise arc has a negative sweep, which turns the first derivative
// around but not the second.
void Arc2Impl::evaluate(double t, PointNd<2>& point, int nderivs, std::vector<VecNd<2>>* derivs) const
{
    KRX_ASSERT(nderivs >= 0 && nderivs <= 2);
    checkDerivOutput<2>(nderivs, derivs);
    double const a = (1.0 - t) * angleRange.first + t * angleRange.second;
    double const sweep = angleRange.second - angleRange.first;
    double const ca = std::cos(a);
    double const sa = std::sin(a);
    point = PointNd<2>(center.x() + radius * ca, center.y() + radius * sa);
    if (nderivs >= 1)
        (*derivs)[0] = VecNd<2>(-sweep * radius * sa, sweep * radius * ca);
    if (nderivs == 2)
        (*derivs)[1] = VecNd<2>(-sweep * sweep * radius * ca, -sweep * sweep * radius * sa);
}

boost::shared_ptr<ParametricCurve<2>> Arc2Impl::clone() const
{
    // The constructor shifts the angles again, so the clone can hold values one turn away from
    // these. With radius 1, an arc reversed to 7 to 6 is cloned as about 0.717 to -0.283, which
    // traces the same points.
    boost::shared_ptr<Arc2Impl> copy =
        boost::make_shared<Arc2Impl>(center, radius, angleRange.first, angleRange.second);
    copy->mergeParams(*this);
    return copy;
}

void Arc2Impl::reverse()
{
    // Swapping also flips isCounterClockwise, which compares the two angles. No shift is made, so
    // the new start may lie outside [0, 2 pi).
    std::swap(angleRange.first, angleRange.second);
}

// Takes the angles as they stand, without the constructor's shift, and copies geometry only;
// mergeParams is not called.
void Arc2Impl::set(Arc<2> const& other)
{
    center = other.getCenter();
    radius = other.getRadius();
    angleRange = other.getAngleRange();
}

// -------------------------------------------------------- PlaneCurve3dImpl

PlaneCurve3dImpl::PlaneCurve3dImpl() = default;

PlaneCurve3dImpl::PlaneCurve3dImpl(boost::shared_ptr<ParametricCurve<2>> curve, Transform const& trf)
    : pPlaneCurve(std::move(curve)), trf(trf)
{
}

// Common access for methods that need the 2-D curve, which may be absent after default
// construction or setPlaneCurve.
ParametricCurve<2> const& PlaneCurve3dImpl::planeCurve() const
{
    if (!pPlaneCurve)
        throw std::runtime_error("plane curve has no 2-D curve");
    return *pPlaneCurve;
}

std::pair<double, double> PlaneCurve3dImpl::getParamRange() const
{
    return planeCurve().getParamRange();
}

bool PlaneCurve3dImpl::isClosed() const
{
    return planeCurve().isClosed();
}

void PlaneCurve3dImpl::evaluate(double t, PointNd<3>& point, int nderivs, std::vector<VecNd<3>>* derivs) const
{
    // The 2-D curve checks nderivs.
    std::vector<VecNd<2>> derivs2(nderivs > 0 ? nderivs : 0);
    PointNd<2> p2;
    planeCurve().evaluate(t, p2, nderivs, &derivs2);
    checkDerivOutput<3>(nderivs, derivs);
    point = trf.transformPoint(PointNd<3>(p2.x(), p2.y(), 0.0));
    if (nderivs > 0) {
        // Differences of mapped points, so that a projective placement is
        // treated like the points themselves.
        PointNd<3> const origin = trf.transformPoint(PointNd<3>());
        // Subtracting the mapped origin removes the translation, which must not affect a
        // direction. With a placement that only moves by (0, 0, 5), the derivative (1, 0) maps to
        // (1, 0, 5) and leaves (1, 0, 0).
        for (int d = 0; d < nderivs; ++d)
            (*derivs)[d] = trf.transformPoint(PointNd<3>(derivs2[d].x(), derivs2[d].y(), 0.0)) - origin;
    }
}

boost::shared_ptr<ParametricCurve<3>> PlaneCurve3dImpl::clone() const
{
    // Since the 2-D curve is shared, reversing the clone later also reverses this curve;
    // setTransform on either one affects that one alone.
    boost::shared_ptr<PlaneCurve3dImpl> copy = boost::make_shared<PlaneCurve3dImpl>(pPlaneCurve, trf);
    copy->mergeParams(*this);
    return copy;
}

void PlaneCurve3dImpl::reverse()
{
    // Called only for its check, which throws before the null pointer would be used. Its result is
    // const and cannot be reversed.
    planeCurve();
    pPlaneCurve->reverse();
}

// --------------------------------------------------------------- factories

template <int N>
boost::shared_ptr<Line<N>> createLine()
{
    return boost::make_shared<LineImpl<N>>();
}

template <int N>
boost::shared_ptr<Line<N>> createLine(PointNd<N> const& start, PointNd<N> const& end)
{
    boost::shared_ptr<Line<N>> line = boost::make_shared<LineImpl<N>>();
    line->setControlPoint(0, start);
    line->setControlPoint(line->getNumControlPoints() - 1, end);
    return line;
}

// A null curve is accepted here and is refused only when the result is evaluated or asked for its
// range.
boost::shared_ptr<PlaneCurve3d> createPlaneCurve3d(boost::shared_ptr<ParametricCurve<2>> curve, Transform const& trf)
{
    return boost::make_shared<PlaneCurve3dImpl>(std::move(curve), trf);
}

// ------------------------------------------------------- B-spline basis

namespace detail {

// Finds the span, then raises the degree step by step in a single array. For degree 2, knots 0, 0,
// 0.5, 1, 1 and t = 0.25, two knots are not above t, so s = 0 and top = 2. The values go from 1 to
// 0.5, 0.5 and then to 0.25, 0.625, 0.125, which add up to 1.
int bsplineBasis(int degree, std::vector<double> const& k, double t, std::vector<double>& values)
{
    int const nk = static_cast<int>(k.size());
    if (degree < 0 || nk < 1)
        throw std::runtime_error("B-spline basis of degree " + std::to_string(degree) + " needs knots; it has " +
                                 std::to_string(nk));

    // a serves only the span search. Pulling it just below the last knot keeps upper_bound from
    // counting the repeated end knots: with knots 0, 0, 0.5, 1, 1 and degree 2, t = 1 gives u = 3
    // and s = 1, the last span.
    double a = t;
    if (t < k[0])
        a = k[0];
    else if (t > k[nk - 1] - kKnotTol)
        a = k[nk - 1] - kKnotTol;
    int const u = static_cast<int>(std::upper_bound(k.begin(), k.end(), a) - k.begin());
    // u counts the knots not above a. It is smaller than degree when the first knot is repeated
    // too few times; s then stays at 0.
    int const s = std::max(u - degree, 0);
    int const top = s + degree;
    // The recurrence reads the knots s .. top + degree - 1.
    if (degree > 0 && top + degree - 1 >= nk)
        throw std::runtime_error("B-spline basis of degree " + std::to_string(degree) + ": too few knots (" +
                                 std::to_string(nk) + ")");

    values.assign(degree + 1, 0.0);
    // b(j) is the basis function j, j = s .. top.
    auto b = [&](int j) -> double& { return values[j - s]; };
    b(top) = 1.0;
    for (int i = 1; i <= degree; ++i) {
        // The order within a step matters because the array is updated in place: going upwards,
        // each value is computed from its own old value and the old one above it, which is
        // overwritten only afterwards.
        b(top - i) = knotFraction(k[top] - t, k[top] - k[top - i]) * b(top - i + 1);
        for (int j = top - i + 1; j <= top - 1; ++j)
            b(j) = knotFraction(t - k[j - 1], k[j + i - 1] - k[j - 1]) * b(j) +
                   knotFraction(k[j + i] - t, k[j + i] - k[j]) * b(j + 1);
        b(top) = knotFraction(t - k[top - 1], k[top + i - 1] - k[top - 1]) * b(top);
    }
    return s;
}

}  // namespace detail

// The header declares these as extern templates, so their code must be produced here, and another
// dimension would not link. serialize is a member template and is not instantiated by these lines.
template class LineImpl<2>;
template class LineImpl<3>;
template class PolylineImpl<2>;
template class PolylineImpl<3>;
template class BSplineCurveImpl<2>;
template class BSplineCurveImpl<3>;

// Function templates are not covered by the class instantiations, and the header only declares
// these, so callers elsewhere depend on these lines.
template boost::shared_ptr<Line<2>> createLine<2>();
template boost::shared_ptr<Line<3>> createLine<3>();
template boost::shared_ptr<Line<2>> createLine<2>(PointNd<2> const&, PointNd<2> const&);
template boost::shared_ptr<Line<3>> createLine<3>(PointNd<3> const&, PointNd<3> const&);

}  // namespace geom
