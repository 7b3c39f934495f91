/*
 * Finds the model point that a curve or a mesh offers for a cursor position, and works out where
 * two picked lines meet. snapComponent sends a curve to the ordered tests of snapCurve and a mesh
 * to a search over its vertices; both compare in window pixels through the projection passed in
 * but return model coordinates, written only on success. No state is kept between calls, so the
 * caller has to hold the first line of an intersection until it can pass both to intersectLines.
 */
#include "Client/PointSnap.h"

#include "Common/Util/OptionKeys.h"
#include "Component/CurveComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/Tessellate.h"

#include <boost/pointer_cast.hpp>

#include <cmath>
#include <vector>

namespace editor {
namespace snap {

namespace {

using geom::PointNd;

PointNd<3> at(geom::ParametricCurve<3> const& c, double t)
{
    PointNd<3> p;
    c.evaluate(t, p, 0, nullptr);
    return p;
}

double squared(double dx, double dy) { return dx * dx + dy * dy; }

// Depth is ignored, so an end on the far side of the model snaps too. The comparison is strict: an
// offset of (5, 6) gives 61 and is near, (8, 0) gives 64 and is not.
bool near(WindowProjection const& toWindow, PointNd<3> const& p, double x, double y)
{
    PointNd<3> w = toWindow(p);
    return squared(w.coord[0] - x, w.coord[1] - y) < nearSquared;
}

double dot(PointNd<3> const& a, PointNd<3> const& b)
{
    return a.coord[0] * b.coord[0] + a.coord[1] * b.coord[1] + a.coord[2] * b.coord[2];
}

PointNd<3> minus(PointNd<3> const& a, PointNd<3> const& b)
{
    return PointNd<3>(a.coord[0] - b.coord[0], a.coord[1] - b.coord[1], a.coord[2] - b.coord[2]);
}

PointNd<3> along(PointNd<3> const& p, double t, PointNd<3> const& d)
{
    return PointNd<3>(p.coord[0] + t * d.coord[0], p.coord[1] + t * d.coord[1], p.coord[2] + t * d.coord[2]);
}

// The tests run in a fixed order and the first hit returns. With endpoint and pointOnCurve both
// set, a cursor near an end therefore gets the exact end, not a point beside it on the curve.
bool snapCurve(geom::ParametricCurve<3> const& c, double x, double y, int flags, WindowProjection const& toWindow,
               double tolerance, PointNd<3>* point, int* type)
{
    if (flags & endpoint) {
        for (double t : {0.0, 1.0}) {
            PointNd<3> p = at(c, t);
            if (near(toWindow, p, x, y)) {
                *point = p, *type = endpoint;
                return true;
            }
        }
    }
    if (flags & midpoint) {
        PointNd<3> p = at(c, 0.5);
        if (near(toWindow, p, x, y)) {
            *point = p, *type = midpoint;
            return true;
        }
    }
    auto const* plane = dynamic_cast<geom::PlaneCurve3d const*>(&c);
    if (flags & arcCenter) {
        auto arc = plane ? boost::dynamic_pointer_cast<geom::Arc<2>>(plane->getPlaneCurve())
                         : boost::shared_ptr<geom::Arc<2>>();
        if (arc) {
            // Any arc under the cursor gives its centre, however far.
            PointNd<2> const& centre = arc->getCenter();
            *point = plane->getTransform().transformPoint(PointNd<3>(centre.coord[0], centre.coord[1], 0));
            *type = arcCenter;
            return true;
        }
    }
    // No distance is tested here, so a line answers wherever the cursor is. smartSnap (119) does
    // not contain bit 8, which keeps this answer from hiding pointOnCurve there.
    if ((flags & lineIntersection) && isStraightLine(c)) {
        *point = at(c, 0.0), *type = lineIntersection;
        return true;
    }
    if (flags & pointOnCurve) {
        std::vector<PointNd<3>> points;
        geom::tessellate(c, tolerance, &points);
        if (points.size() < 2)
            return false;
        std::vector<PointNd<2>> window;
        window.reserve(points.size());
        for (PointNd<3> const& p : points) {
            PointNd<3> w = toWindow(p);
            window.push_back(PointNd<2>(w.coord[0], w.coord[1]));
        }
        PointNd<2> const q(x, y);
        bool found = false;
        double best = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            double t;
            PointNd<2> closest;
            if (!testSegment(window[i - 1], window[i], q, 5.0, &t, &closest))
                continue;
            double d = squared(closest.coord[0] - x, closest.coord[1] - y);
            if (found && d >= best)
                continue;
            found = true;
            best = d;
            // t was measured in the window but is applied to the model segment, so the result lies
            // on the tessellated chord rather than on the exact curve.
            for (int k = 0; k < 3; ++k)
                point->coord[k] = (1 - t) * points[i - 1].coord[k] + t * points[i].coord[k];
        }
        if (found)
            *type = pointOnCurve;
        return found;
    }
    return false;
}

}  // namespace

bool testSegment(PointNd<2> const& a, PointNd<2> const& b, PointNd<2> const& q, double margin, double* t,
                 PointNd<2>* closest)
{
    double const dx = b.coord[0] - a.coord[0], dy = b.coord[1] - a.coord[1];
    double const length = std::sqrt(dx * dx + dy * dy);
    *t = 0;
    *closest = a;
    if (length <= 1e-8)
        return false;
    // s is the signed distance in pixels from a to the foot of q on the line. With a = (0, 0), b =
    // (100, 0), margin 5 and q = (40, 7), s is 40, t 0.4 and closest (40, 0); s = -3 yields a, s =
    // -6 fails. The sideways distance of 7 is not judged here, so snapCurve compares it itself.
    double const s = ((q.coord[0] - a.coord[0]) * dx + (q.coord[1] - a.coord[1]) * dy) / length;
    if (s < margin)
        return s > -margin;
    if (s > length - margin) {
        *t = 1;
        *closest = b;
        return s < length + margin;
    }
    *t = s / length;
    *closest = PointNd<2>(a.coord[0] + *t * dx, a.coord[1] + *t * dy);
    return true;
}

bool isStraightLine(geom::ParametricCurve<3> const& curve)
{
    if (dynamic_cast<geom::Line<3> const*>(&curve))
        return true;
    auto const* plane = dynamic_cast<geom::PlaneCurve3d const*>(&curve);
    return plane && boost::dynamic_pointer_cast<geom::Line<2>>(plane->getPlaneCurve());
}

bool snapComponent(component::Component const& component, double cursorX, double cursorY, int flags,
                   WindowProjection const& toWindow, double tolerance, PointNd<3>* point, int* type)
{
    if (auto const* curve = dynamic_cast<component::CurveComponent const*>(&component))
        return curve->getCurve() &&
               snapCurve(*curve->getCurve(), cursorX, cursorY, flags, toWindow, tolerance, point, type);
    auto const* mesh = dynamic_cast<component::TriMeshComponent const*>(&component);
    if (!mesh || !(flags & vertex) || !mesh->getMesh())
        return false;
    // The front one of the vertices near the cursor.
    double nearest = 1e30;
    bool found = false;
    for (PointNd<3> const& v : mesh->getMesh()->vertices) {
        // Only a strictly smaller depth replaces the vertex held, so of two vertices at equal
        // depth the first in the mesh wins, even if the other is closer to the cursor.
        PointNd<3> w = toWindow(v);
        if (squared(w.coord[0] - cursorX, w.coord[1] - cursorY) >= nearSquared || !(w.coord[2] < nearest))
            continue;
        nearest = w.coord[2];
        *point = v;
        found = true;
    }
    if (found)
        *type = vertex;
    return found;
}

bool intersectLines(PointNd<3> const& p1, PointNd<3> const& e1, PointNd<3> const& p2, PointNd<3> const& e2,
                    PointNd<3>* point)
{
    // Solves a * t1 + b * t2 = f and b * t1 + c * t2 = e, the conditions for the shortest link
    // between the lines. For p1 = (0, 0, 0), e1 = (2, 0, 0), p2 = (1, -1, 2), e2 = (1, 1, 2) both
    // parameters are 0.5, the closest points are (1, 0, 0) and (1, 0, 2), and the result is (1, 0,
    // 1).
    PointNd<3> const d1 = minus(e1, p1), d2 = minus(e2, p2);
    double a = dot(d1, d1), b = -dot(d1, d2), c = dot(d2, d2);
    double f = dot(d1, minus(p2, p1)), e = dot(d2, minus(p1, p2));
    // Scaled by the product of the lengths the determinant is the squared
    // sine of the angle between the lines, whatever their length.
    double const y = std::sqrt(a) * std::sqrt(c);
    if (y < 1e-8)
        return false;
    a /= y, b /= y, c /= y, e /= y, f /= y;
    double const det = a * c - b * b;
    // Only parallel lines are refused: lines that share their start point
    // cross there.
    if (std::fabs(det) < 1e-8)
        return false;
    double const t1 = (c * f - b * e) / det, t2 = (a * e - b * f) / det;
    PointNd<3> const q1 = along(p1, t1, d1), q2 = along(p2, t2, d2);
    *point = PointNd<3>((q1.coord[0] + q2.coord[0]) / 2, (q1.coord[1] + q2.coord[1]) / 2,
                        (q1.coord[2] + q2.coord[2]) / 2);
    return true;
}

double measuringTolerance(util::Parameterized const* options, bool metric)
{
    std::string const name = util::optionKeys::MeasuringTolerance + (metric ? "_1" : "_0");
    double tolerance = metric ? 0.002 : 0.0001;
    if (options) {
        auto it = options->getParams().find(name);
        if (it != options->getParams().end()) {
            // The option may be stored as a double or as an int; a value of another type leaves
            // the default in place.
            if (double const* value = boost::get<double>(&it->second))
                tolerance = *value;
            else if (int const* whole = boost::get<int>(&it->second))
                tolerance = *whole;
        }
    }
    return tolerance < 1e-8 ? 1e-4 : tolerance;
}

double measuringTolerance()
{
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    util::Parameterized options;
    if (!settings || !settings->readParams(util::optionKeys::Options, options))
        return measuringTolerance(nullptr, false);
    return measuringTolerance(&options, settings->isMetric());
}

}  // namespace snap
}  // namespace editor
