// The abstract curve kinds of the geometry library. Every curve runs over the
// parameter range [0, 1], carries a parameter set of its own, and accepts
// acyclic visitors of its kind (the tessellation and the length measures
// dispatch on them). Concrete classes live in CurveImpl.h.
#pragma once

#include "Common/Util/Params.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"

#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>
#include <loki/Visitor.h>

#include <utility>
#include <vector>

namespace geom {

template <int N>
class ParametricCurve : public Loki::BaseVisitable<void, Loki::DefaultCatchAll, true>,
                        public util::Parameterized {
public:
    ~ParametricCurve() override = default;

    LOKI_DEFINE_CONST_VISITABLE()

    virtual std::pair<double, double> getParamRange() const = 0;
    virtual bool isClosed() const = 0;
    // Writes C(t) to point and, for nderivs 1 or 2, C'(t) and C''(t) to the
    // first nderivs elements of *derivs, which the caller has sized; t is not
    // clamped to the range. nderivs must be 0, 1 or 2.
    virtual void evaluate(double t, PointNd<N>& point, int nderivs, std::vector<VecNd<N>>* derivs) const = 0;
    // A new curve of the same kind and shape with a copy of the parameter set.
    virtual boost::shared_ptr<ParametricCurve<N>> clone() const = 0;
    // Runs the curve the other way round, in place.
    virtual void reverse() = 0;

    // "utilParameterized"; a version-0 body has no parameter set.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

// Curves defined by a list of (unweighted) control points.
template <int N>
class ControlPointCurveBase : public virtual ParametricCurve<N> {
public:
    // Indices are not checked: callers pass 0 to getNumControlPoints() - 1.
    virtual int getNumControlPoints() const = 0;
    virtual PointNd<N> getControlPoint(int i) const = 0;
    virtual void setControlPoint(int i, PointNd<N> const& p) = 0;
    // Always 1: the curves are not rational.
    virtual double getWeight(int i) const = 0;
};

// A straight segment; control point 0 is its start, 1 its end.
template <int N>
class Line : public virtual ControlPointCurveBase<N> {
public:
    void Accept(Loki::BaseVisitor& guest) const override { return this->AcceptImpl(*this, guest); }
};

// Points joined by straight segments, parametrised by chord length.
template <int N>
class Polyline : public virtual ControlPointCurveBase<N> {
public:
    void Accept(Loki::BaseVisitor& guest) const override { return this->AcceptImpl(*this, guest); }

    // Index i of the segment from point i to point i + 1 that holds t.
    virtual int getSegmentIndex(double t) const = 0;
    virtual std::vector<PointNd<N>> const& getPoints() const = 0;
    // One normalised cumulative chord length per point, as last computed.
    virtual std::vector<double> const& getParams() const = 0;
};

// A non-rational B-spline. The knots are the full clamped knot vector without
// its first and last entry, so degree = knots - control points + 1.
template <int N>
class BSplineCurve : public virtual ControlPointCurveBase<N> {
public:
    void Accept(Loki::BaseVisitor& guest) const override { return this->AcceptImpl(*this, guest); }

    virtual int getDegree() const = 0;
    virtual int getNumKnots() const = 0;
    virtual double getKnot(int i) const = 0;
    virtual void setKnot(int i, double value) = 0;
};

template <int N>
class Arc;

// A circular arc from the start to the end angle (radians from +x);
// counter-clockwise when the end angle is the greater.
template <>
class Arc<2> : public virtual ParametricCurve<2> {
public:
    void Accept(Loki::BaseVisitor& guest) const override { return this->AcceptImpl(*this, guest); }

    virtual PointNd<2> const& getCenter() const = 0;
    virtual double getRadius() const = 0;
    virtual std::pair<double, double> const& getAngleRange() const = 0;
    virtual bool isCounterClockwise() const = 0;
    // Copies the values as they are, without normalising the angles.
    virtual void set(Arc<2> const& other) = 0;
};

// A 2-D curve in the plane z = 0, placed in 3-D by a transform. The 2-D curve
// is shared with whoever else holds its pointer.
class PlaneCurve3d : public virtual ParametricCurve<3> {
public:
    void Accept(Loki::BaseVisitor& guest) const override { return this->AcceptImpl(*this, guest); }

    virtual boost::shared_ptr<ParametricCurve<2>> getPlaneCurve() const = 0;
    virtual void setPlaneCurve(boost::shared_ptr<ParametricCurve<2>> curve) = 0;
    virtual Transform const& getTransform() const = 0;
    virtual void setTransform(Transform const& trf) = 0;
};

}  // namespace geom

BOOST_CLASS_VERSION(geom::ParametricCurve<2>, 1)
BOOST_CLASS_VERSION(geom::ParametricCurve<3>, 1)
