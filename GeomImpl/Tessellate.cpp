#include "GeomImpl/Tessellate.h"

#include <cmath>
#include <stdexcept>

namespace geom {

namespace {

// A tolerance of zero or below (or a non-finite one) would ask an arc for
// infinitely many chords; this bounds the list instead.
constexpr int kMaxArcChords = 65536;

// Adaptive subdivision of a B-spline over [0, 1]: an interval is accepted when
// the first derivative at its ends and at samples no farther apart than
// kSampleSpacing stays within kDeviationFactor * tolerance / width of the
// secant slope. Intervals stop splitting at depth kMaxDepth (width 1/1024).
template <int N>
class BSplineTessellator {
public:
    static constexpr double kSampleSpacing = 0.05;
    static constexpr double kDeviationFactor = 1.8;
    static constexpr int kMaxDepth = 11;

    BSplineTessellator(ParametricCurve<N> const& curve, double tolerance, std::vector<PointNd<N>>* points)
        : m_curve(curve), m_tolerance(tolerance), m_points(points), m_derivs(1)
    {
    }

    void run()
    {
        // A list that already holds points is taken to end where the curve
        // starts, so the start is not repeated; the secant test still uses the
        // curve's own start.
        evaluate(0.0, m_lastPoint, m_lastDeriv);
        if (m_points->empty())
            m_points->push_back(m_lastPoint);
        refine(0.0, 1.0, 1);
    }

private:
    void evaluate(double t, PointNd<N>& point, VecNd<N>& deriv)
    {
        m_curve.evaluate(t, point, 1, &m_derivs);
        deriv = m_derivs[0];
    }

    void refine(double a, double b, int depth)
    {
        PointNd<N> p1;
        VecNd<N> d1;
        evaluate(b, p1, d1);
        if (depth >= kMaxDepth || accepts(a, b, p1, d1)) {
            m_points->push_back(p1);
            m_lastPoint = p1;
            m_lastDeriv = d1;
            return;
        }
        double const mid = (a + b) * 0.5;
        refine(a, mid, depth + 1);
        refine(mid, b, depth + 1);
    }

    bool accepts(double a, double b, PointNd<N> const& p1, VecNd<N> const& d1)
    {
        double const h = b - a;
        VecNd<N> const secant = (p1 - m_lastPoint) * (1.0 / h);
        double const bound = kDeviationFactor * m_tolerance / h;
        if ((m_lastDeriv - secant).length() >= bound || (d1 - secant).length() >= bound)
            return false;
        int const m = static_cast<int>(std::ceil(h / kSampleSpacing));
        PointNd<N> p;
        VecNd<N> d;
        for (int i = 1; i < m; ++i) {
            evaluate(a + (h / m) * i, p, d);
            if ((d - secant).length() >= bound)
                return false;
        }
        return true;
    }

    ParametricCurve<N> const& m_curve;
    double m_tolerance;
    std::vector<PointNd<N>>* m_points;
    std::vector<VecNd<N>> m_derivs;
    // Point and derivative at the start of the interval under test.
    PointNd<N> m_lastPoint;
    VecNd<N> m_lastDeriv;
};

template <int N>
void appendPolyline(Polyline<N> const& polyline, std::vector<PointNd<N>>* points)
{
    std::vector<PointNd<N>> const& pts = polyline.getPoints();
    points->insert(points->end(), pts.begin(), pts.end());
}

template <int N>
void appendLine(Line<N> const& line, std::vector<PointNd<N>>* points)
{
    points->push_back(line.getControlPoint(0));
    points->push_back(line.getControlPoint(1));
}

}  // namespace

void tessellate(ParametricCurve<2> const& curve, double tolerance, std::vector<PointNd<2>>* points)
{
    detail::TessellationVisitor visitor(tolerance, points);
    curve.Accept(visitor);
}

void tessellate(ParametricCurve<3> const& curve, double tolerance, std::vector<PointNd<3>>* points)
{
    detail::TessellationVisitor3d visitor(tolerance, points);
    curve.Accept(visitor);
}

namespace detail {

void TessellationVisitor::Visit(Line<2> const& line)
{
    appendLine(line, m_points);
}

void TessellationVisitor::Visit(Arc<2> const& arc)
{
    // Chords whose sagitta equals the tolerance.
    double const r = std::fabs(arc.getRadius());
    double c = 1.0 - m_tolerance / r;
    if (c < -1.0)
        c = -1.0;
    double const step = 2.0 * std::acos(c);
    std::pair<double, double> const& range = arc.getAngleRange();
    double count = kMaxArcChords;
    if (step > 0) {
        double const wanted = std::floor(std::fabs(range.second - range.first) / step) + 1.0;
        if (wanted < kMaxArcChords)
            count = wanted;
    }
    int const n = static_cast<int>(count);
    PointNd<2> p;
    for (int i = 0; i <= n; ++i) {
        arc.evaluate(static_cast<double>(i) / n, p, 0, nullptr);
        m_points->push_back(p);
    }
}

void TessellationVisitor::Visit(BSplineCurve<2> const& curve)
{
    BSplineTessellator<2>(curve, m_tolerance, m_points).run();
}

void TessellationVisitor::Visit(Polyline<2> const& polyline)
{
    appendPolyline(polyline, m_points);
}

void TessellationVisitor3d::Visit(Line<3> const& line)
{
    appendLine(line, m_points);
}

void TessellationVisitor3d::Visit(PlaneCurve3d const& curve)
{
    boost::shared_ptr<ParametricCurve<2>> planeCurve = curve.getPlaneCurve();
    if (!planeCurve)
        throw std::runtime_error("plane curve has no 2-D curve");
    std::vector<PointNd<2>> flat;
    tessellate(*planeCurve, m_tolerance, &flat);
    Transform const& trf = curve.getTransform();
    m_points->reserve(m_points->size() + flat.size());
    for (PointNd<2> const& p : flat)
        m_points->push_back(trf.transformPoint(PointNd<3>(p.x(), p.y(), 0.0)));
}

void TessellationVisitor3d::Visit(BSplineCurve<3> const& curve)
{
    BSplineTessellator<3>(curve, m_tolerance, m_points).run();
}

void TessellationVisitor3d::Visit(Polyline<3> const& polyline)
{
    appendPolyline(polyline, m_points);
}

}  // namespace detail

}  // namespace geom
