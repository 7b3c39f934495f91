// The concrete curve classes and their factories. The serialization bodies
// and the export registrations live in GeomRegistration.cpp.
#pragma once

#include "GeomImpl/Curve.h"

#include <boost/serialization/export.hpp>

#include <utility>
#include <vector>

namespace geom {

template <int N>
class LineImpl : public Line<N> {
public:
    // Both points at the origin.
    LineImpl();

    std::pair<double, double> getParamRange() const override;
    bool isClosed() const override;
    void evaluate(double t, PointNd<N>& point, int nderivs, std::vector<VecNd<N>>* derivs) const override;
    boost::shared_ptr<ParametricCurve<N>> clone() const override;
    void reverse() override;

    int getNumControlPoints() const override;
    PointNd<N> getControlPoint(int i) const override;
    void setControlPoint(int i, PointNd<N> const& p) override;
    double getWeight(int i) const override;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    // Start, then end.
    PointNd<N> pts[2];
};

template <int N>
class PolylineImpl : public Polyline<N> {
public:
    // No points; for loading.
    PolylineImpl();
    // At least two points (fatal assertion otherwise).
    explicit PolylineImpl(std::vector<PointNd<N>> const& points);

    std::pair<double, double> getParamRange() const override;
    // At least one point and first and last within 1e-5.
    bool isClosed() const override;
    void evaluate(double t, PointNd<N>& point, int nderivs, std::vector<VecNd<N>>* derivs) const override;
    boost::shared_ptr<ParametricCurve<N>> clone() const override;
    void reverse() override;

    int getNumControlPoints() const override;
    PointNd<N> getControlPoint(int i) const override;
    void setControlPoint(int i, PointNd<N> const& p) override;
    double getWeight(int i) const override;

    int getSegmentIndex(double t) const override;
    std::vector<PointNd<N>> const& getPoints() const override { return m_pts; }
    std::vector<double> const& getParams() const override { return m_ptParams; }

    // Recomputes the chord-length parameters. A polyline without length keeps
    // every parameter at 0 rather than dividing by zero.
    void updateParams() const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    // Refuses a polyline that only loading can produce.
    void checkEvaluable() const;

    std::vector<PointNd<N>> m_pts;
    // Lazily recomputed after a change: evaluation is const.
    mutable std::vector<double> m_ptParams;
    mutable bool m_ptParamsStale;
};

template <int N>
class BSplineCurveImpl : public BSplineCurve<N> {
public:
    BSplineCurveImpl();
    // Taken as they are; nothing is checked until evaluation.
    BSplineCurveImpl(std::vector<PointNd<N>> const& controlPoints, std::vector<double> const& knots);
    // numControlPoints points at the origin and numControlPoints + degree - 1
    // zero knots, to be filled with setControlPoint and setKnot.
    BSplineCurveImpl(int degree, int numControlPoints);

    std::pair<double, double> getParamRange() const override;
    // Always false, whatever the control points.
    bool isClosed() const override;
    void evaluate(double t, PointNd<N>& point, int nderivs, std::vector<VecNd<N>>* derivs) const override;
    boost::shared_ptr<ParametricCurve<N>> clone() const override;
    void reverse() override;

    int getNumControlPoints() const override;
    PointNd<N> getControlPoint(int i) const override;
    void setControlPoint(int i, PointNd<N> const& p) override;
    double getWeight(int i) const override;

    int getDegree() const override;
    int getNumKnots() const override;
    double getKnot(int i) const override;
    void setKnot(int i, double value) override;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    std::vector<PointNd<N>> m_cpts;
    std::vector<double> m_knots;
};

class Arc2Impl : public Arc<2> {
public:
    // Centre at the origin, radius 0, both angles 0.
    Arc2Impl();
    // Shifts the angles once by a full turn towards [0, 2 pi) and reports a
    // span of more than a full turn to the assertion handler (non-fatal).
    Arc2Impl(PointNd<2> const& center, double radius, double startAngle, double endAngle);

    std::pair<double, double> getParamRange() const override;
    // The span is a whole number of turns (zero included).
    bool isClosed() const override;
    void evaluate(double t, PointNd<2>& point, int nderivs, std::vector<VecNd<2>>* derivs) const override;
    boost::shared_ptr<ParametricCurve<2>> clone() const override;
    void reverse() override;

    PointNd<2> const& getCenter() const override { return center; }
    double getRadius() const override { return radius; }
    std::pair<double, double> const& getAngleRange() const override { return angleRange; }
    bool isCounterClockwise() const override { return angleRange.second > angleRange.first; }
    void set(Arc<2> const& other) override;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    PointNd<2> center;
    double radius;
    // Start angle, end angle (radians).
    std::pair<double, double> angleRange;
};

class PlaneCurve3dImpl : public PlaneCurve3d {
public:
    // No 2-D curve (for loading); identity placement.
    PlaneCurve3dImpl();
    // Shares curve, copies trf.
    explicit PlaneCurve3dImpl(boost::shared_ptr<ParametricCurve<2>> curve, Transform const& trf = Transform());

    // Range, closedness, reversal and evaluation are those of the 2-D curve;
    // without one they throw std::runtime_error.
    std::pair<double, double> getParamRange() const override;
    bool isClosed() const override;
    void evaluate(double t, PointNd<3>& point, int nderivs, std::vector<VecNd<3>>* derivs) const override;
    // The clone shares the same 2-D curve.
    boost::shared_ptr<ParametricCurve<3>> clone() const override;
    // Reverses the shared 2-D curve in place.
    void reverse() override;

    boost::shared_ptr<ParametricCurve<2>> getPlaneCurve() const override { return pPlaneCurve; }
    void setPlaneCurve(boost::shared_ptr<ParametricCurve<2>> curve) override { pPlaneCurve = std::move(curve); }
    Transform const& getTransform() const override { return trf; }
    void setTransform(Transform const& t) override { trf = t; }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    ParametricCurve<2> const& planeCurve() const;

    boost::shared_ptr<ParametricCurve<2>> pPlaneCurve;
    Transform trf;
};

// A new line with both ends at the origin: createLine<2>() or createLine<3>().
template <int N>
boost::shared_ptr<Line<N>> createLine();
template <int N>
boost::shared_ptr<Line<N>> createLine(PointNd<N> const& start, PointNd<N> const& end);

boost::shared_ptr<PlaneCurve3d> createPlaneCurve3d(boost::shared_ptr<ParametricCurve<2>> curve,
                                                   Transform const& trf = Transform());

namespace detail {

// Knot span s and the degree + 1 non-zero basis values at t (written to
// values[0..degree]) for the knot convention of BSplineCurve. The span search
// clamps t to the knots; the values are those of the unclamped t, so a curve
// continues the polynomial of its end span. Knot differences below 1e-8 make
// their terms vanish. Throws std::runtime_error when the knots are too few for
// the degree.
int bsplineBasis(int degree, std::vector<double> const& knots, double t, std::vector<double>& values);

}  // namespace detail

// Defined and instantiated once, in CurveImpl.cpp.
extern template class LineImpl<2>;
extern template class LineImpl<3>;
extern template class PolylineImpl<2>;
extern template class PolylineImpl<3>;
extern template class BSplineCurveImpl<2>;
extern template class BSplineCurveImpl<3>;

}  // namespace geom

BOOST_CLASS_EXPORT_KEY2(geom::LineImpl<2>, "GeomLineImpl2")
BOOST_CLASS_EXPORT_KEY2(geom::LineImpl<3>, "GeomLineImpl3")
BOOST_CLASS_EXPORT_KEY2(geom::PolylineImpl<2>, "GeomPolylineImpl2")
BOOST_CLASS_EXPORT_KEY2(geom::PolylineImpl<3>, "GeomPolylineImpl3")
BOOST_CLASS_EXPORT_KEY2(geom::BSplineCurveImpl<2>, "GeomBSplineCurve2dImpl")
BOOST_CLASS_EXPORT_KEY2(geom::BSplineCurveImpl<3>, "GeomBSplineCurve3dImpl")
BOOST_CLASS_EXPORT_KEY2(geom::Arc2Impl, "GeomArc2Impl")
BOOST_CLASS_EXPORT_KEY2(geom::PlaneCurve3dImpl, "GeomPlaneCurve3dImpl")
