// Turns a curve into a list of points on it, chosen by the curve's kind:
// lines and polylines give their own points, arcs a chord count from the
// sagitta tolerance, B-splines an adaptive subdivision, plane curves their
// 2-D points placed in 3-D.
#pragma once

#include "GeomImpl/Curve.h"

#include <loki/Visitor.h>

#include <vector>

namespace geom {

// Appends the points to *points (nothing is removed or merged); tolerance is a
// length in the curve's units. Kinds without a rule append nothing.
void tessellate(ParametricCurve<2> const& curve, double tolerance, std::vector<PointNd<2>>* points);
void tessellate(ParametricCurve<3> const& curve, double tolerance, std::vector<PointNd<3>>* points);

namespace detail {

class TessellationVisitor : public Loki::BaseVisitor,
                            public Loki::Visitor<Line<2>, void, true>,
                            public Loki::Visitor<Arc<2>, void, true>,
                            public Loki::Visitor<BSplineCurve<2>, void, true>,
                            public Loki::Visitor<Polyline<2>, void, true> {
public:
    TessellationVisitor(double tolerance, std::vector<PointNd<2>>* points) : m_tolerance(tolerance), m_points(points) {}

    void Visit(Line<2> const& line) override;
    void Visit(Arc<2> const& arc) override;
    void Visit(BSplineCurve<2> const& curve) override;
    void Visit(Polyline<2> const& polyline) override;

private:
    double m_tolerance;
    std::vector<PointNd<2>>* m_points;
};

class TessellationVisitor3d : public Loki::BaseVisitor,
                              public Loki::Visitor<Line<3>, void, true>,
                              public Loki::Visitor<PlaneCurve3d, void, true>,
                              public Loki::Visitor<BSplineCurve<3>, void, true>,
                              public Loki::Visitor<Polyline<3>, void, true> {
public:
    TessellationVisitor3d(double tolerance, std::vector<PointNd<3>>* points) : m_tolerance(tolerance), m_points(points) {}

    void Visit(Line<3> const& line) override;
    void Visit(PlaneCurve3d const& curve) override;
    void Visit(BSplineCurve<3> const& curve) override;
    void Visit(Polyline<3> const& polyline) override;

private:
    double m_tolerance;
    std::vector<PointNd<3>>* m_points;
};

}  // namespace detail

}  // namespace geom
