/*
 * Converts chains of 3-D curves into closed 2-D loops in a frame M and sorts the pieces into part
 * and material boundaries. buildBoundaryCurvesFromChains() takes each chain along one path:
 * collect the member curves, settle their directions, convert them with convertCurveTo2d(), drop
 * tiny runs and close the gaps. The order matters, because dropping pieces opens gaps that the
 * closing step then bridges. The later steps change one Curve2dList in place, and the tags travel
 * as parameters on the curves themselves.
 */
#include "Plugins/Operations/BoundaryCurves.h"

#include "Common/Util/Assert.h"
#include "Common/Util/MathConstants.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Project.h"
#include "Exchange/JobBoundaries.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/Tessellate.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace operations {

namespace {

using geom::PointNd;
using geom::VecNd;

typedef boost::shared_ptr<geom::ParametricCurve<2>> Curve2dPtr;
typedef boost::shared_ptr<geom::ParametricCurve<3>> Curve3dPtr;

PointNd<2> xyOf(PointNd<3> const& p)
{
    return PointNd<2>(p.x(), p.y());
}

PointNd<2> startOf(geom::ParametricCurve<2> const& curve)
{
    PointNd<2> p;
    curve.evaluate(0.0, p, 0, nullptr);
    return p;
}

PointNd<2> endOf(geom::ParametricCurve<2> const& curve)
{
    PointNd<2> p;
    curve.evaluate(1.0, p, 0, nullptr);
    return p;
}

PointNd<3> startOf(geom::ParametricCurve<3> const& curve)
{
    PointNd<3> p;
    curve.evaluate(0.0, p, 0, nullptr);
    return p;
}

PointNd<3> endOf(geom::ParametricCurve<3> const& curve)
{
    PointNd<3> p;
    curve.evaluate(1.0, p, 0, nullptr);
    return p;
}

PointNd<2> midpoint(PointNd<2> const& a, PointNd<2> const& b)
{
    return PointNd<2>((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
}

double directionOf(PointNd<2> const& from, PointNd<2> const& to)
{
    return std::atan2(to.y() - from.y(), to.x() - from.x());
}

// The arc about c from the direction of s to that of e in the given sense.
boost::shared_ptr<geom::Arc<2>> arcBetween(PointNd<2> const& c, double r, PointNd<2> const& s, PointNd<2> const& e,
                                           bool counterClockwise)
{
    // atan2 gives directions between -pi and pi, so the end may need a full turn added or taken
    // off to lie on the right side of the start. Counter-clockwise from 3pi/4 to -3pi/4, the end
    // becomes 5pi/4 and the sweep pi/2; unshifted, the arc would run 3pi/2 the other way. Equal
    // directions give a sweep of zero, not a full turn.
    double const start = directionOf(c, s);
    double end = directionOf(c, e);
    if (counterClockwise && end < start)
        end += 2 * util::pi;
    else if (!counterClockwise && end > start)
        end -= 2 * util::pi;
    return boost::make_shared<geom::Arc2Impl>(c, r, start, end);
}

// Subtracting the image of the origin cancels the translation of T and leaves the direction of its
// Z axis. If that has no length, the zero vector is returned instead of dividing by zero.
VecNd<3> unitAxis(geom::Transform const& T)
{
    VecNd<3> n = T.transformPoint(PointNd<3>(0, 0, 1)) - T.transformPoint(PointNd<3>(0, 0, 0));
    double const length = n.length();
    return length > 0 ? n * (1.0 / length) : n;
}

// Neighbouring points are joined, so five points give four lines and a single point gives none. Z
// is dropped after the change of frame, which projects the polyline onto the frame's XY plane.
void appendPolylineInFrame(std::vector<PointNd<3>> const& points, geom::Transform const& Minv, Curve2dList* out)
{
    for (std::size_t i = 1; i < points.size(); ++i)
        out->push_back(geom::createLine<2>(xyOf(Minv.transformPoint(points[i - 1])),
                                           xyOf(Minv.transformPoint(points[i]))));
}

// Keeps lines and arcs exact while the curve's plane is parallel to the XY plane of M. A tilted
// arc would project to an ellipse, so that case goes through tessellation instead.
void convertPlaneCurve(geom::PlaneCurve3d const& planeCurve, geom::Transform const& M, geom::Transform const& Minv,
                       double tolerance, Curve2dList* out)
{
    geom::Transform const& T = planeCurve.getTransform();
    // t is the cosine of the angle between the two plane normals: near 1 they agree, near -1 the
    // curve's plane faces the opposite way. The limit below admits a tilt of about 0.08 degrees.
    double const t = geom::dot(unitAxis(T), unitAxis(M));
    Curve2dPtr const C = planeCurve.getPlaneCurve();
    if (C && std::fabs(t) > 0.999999) {
        // Q leads from the curve's plane coordinates through the world into the frame, so
        // inFrame() needs one transformation per point.
        geom::Transform const Q = Minv * T;
        auto inFrame = [&Q](PointNd<2> const& p) { return xyOf(Q.transformPoint(PointNd<3>(p.x(), p.y(), 0))); };
        if (boost::shared_ptr<geom::Line<2>> line = boost::dynamic_pointer_cast<geom::Line<2>>(C)) {
            // The clone receives the new control points, so the line held by the plane curve stays
            // as it is.
            Curve2dPtr clone = line->clone();
            boost::shared_ptr<geom::Line<2>> cloneLine = boost::dynamic_pointer_cast<geom::Line<2>>(clone);
            for (int i = 0; i < 2; ++i)
                cloneLine->setControlPoint(i, inFrame(line->getControlPoint(i)));
            out->push_back(clone);
            return;
        }
        // From here on pArc is dereferenced, so a plane curve parallel to the frame has to hold a
        // line or an arc. The radius is carried over unchanged, which relies on transforms that do
        // not scale.
        boost::shared_ptr<geom::Arc<2>> pArc = boost::dynamic_pointer_cast<geom::Arc<2>>(C);
        KRX_ASSERT(pArc);
        PointNd<2> const center = inFrame(pArc->getCenter());
        boost::shared_ptr<geom::Arc<2>> arc;
        // The ends of a closed arc coincide, and arcBetween() would make a sweep of about zero
        // from them, so a circle is built directly.
        if (pArc->isClosed()) {
            arc = geom::createCircle(center, pArc->getRadius());
        } else {
            // Seen from behind its plane, a counter-clockwise arc runs clockwise, hence the flip
            // when the normals are opposed.
            bool const ccw = t < 0 ? !pArc->isCounterClockwise() : pArc->isCounterClockwise();
            arc = arcBetween(center, pArc->getRadius(), inFrame(startOf(*pArc)), inFrame(endOf(*pArc)), ccw);
        }
        arc->mergeParams(*pArc);
        out->push_back(arc);
        return;
    }
    std::vector<PointNd<3>> points;
    geom::tessellate(planeCurve, tolerance, &points);
    appendPolylineInFrame(points, Minv, out);
}

}  // namespace

// An arc of radius 2 from 0 to pi/2 measures about 3.14; fabs makes clockwise arcs, whose range
// runs downwards, count the same.
double curveLength2d(geom::ParametricCurve<2> const& curve)
{
    if (geom::Line<2> const* line = dynamic_cast<geom::Line<2> const*>(&curve))
        return geom::distance(line->getControlPoint(0), line->getControlPoint(1));
    if (geom::Arc<2> const* arc = dynamic_cast<geom::Arc<2> const*>(&curve))
        return arc->getRadius() * std::fabs(arc->getAngleRange().second - arc->getAngleRange().first);
    return 0.0;
}

// M leads from the frame to the world, so its inverse is what brings the curve's points into the
// frame. Curves that are neither lines, plane curves nor B-splines append nothing.
void convertCurveTo2d(Curve3dPtr const& curve, geom::Transform const& M, double tolerance, Curve2dList* out)
{
    geom::Transform Minv = M;
    Minv.invert();
    if (boost::shared_ptr<geom::Line<3>> line = boost::dynamic_pointer_cast<geom::Line<3>>(curve)) {
        PointNd<3> const a = Minv.transformPoint(line->getControlPoint(0));
        PointNd<3> const b = Minv.transformPoint(line->getControlPoint(1));
        // The length is measured in 3-D, before Z is dropped; a shorter line is left out.
        if ((b - a).length() > 0.00001)
            out->push_back(geom::createLine<2>(xyOf(a), xyOf(b)));
    } else if (boost::shared_ptr<geom::PlaneCurve3d> planeCurve = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(curve)) {
        convertPlaneCurve(*planeCurve, M, Minv, tolerance, out);
    } else if (boost::dynamic_pointer_cast<geom::BSplineCurve<3>>(curve)) {
        std::vector<PointNd<3>> points;
        geom::tessellate(*curve, tolerance, &points);
        appendPolylineInFrame(points, Minv, out);
    }
}

// Walks backwards over the inner curves and adds up their lengths in s. While the sum stays below
// threshold, the curves form a pending run; the curve that lifts it to threshold is kept, the run
// behind it is marked, and counting restarts. With threshold 0.001 and inner lengths 0.0006 and
// 0.0006, the second is removed and the first kept; with 0.0004 and 0.0003 both go. A threshold of
// 0 removes nothing.
void removeShortCurveRuns(Curve2dList* curves, double threshold)
{
    std::size_t const n = curves->size();
    if (n <= 2)
        return;
    std::vector<bool> remove(n, false);
    double s = 0.0;
    std::size_t runBegin = 0, runEnd = 0;  // the pending run [runBegin, runEnd)
    // k is unsigned; more than two curves are guaranteed here, so n - 2 is at least 1 and the loop
    // ends at 0 without wrapping.
    for (std::size_t k = n - 2; k >= 1; --k) {
        s += curveLength2d(*(*curves)[k]);
        if (s < threshold) {
            if (runBegin == runEnd)
                runEnd = k + 1;
            runBegin = k;
        } else {
            for (std::size_t i = runBegin; i < runEnd; ++i)
                remove[i] = true;
            s = 0.0;
            runBegin = runEnd = 0;
        }
    }
    // A run that reaches down to curve 1 never meets the else branch, so it is marked here.
    for (std::size_t i = runBegin; i < runEnd; ++i)
        remove[i] = true;
    Curve2dList kept;
    for (std::size_t i = 0; i < n; ++i)
        if (!remove[i])
            kept.push_back((*curves)[i]);
    curves->swap(kept);
}

// Lines simply take the new ends. An arc becomes a full circle, a straight line or an arc about a
// shifted centre, depending on how close the ends are. The pointer is passed by reference because
// the line case puts a new object in its place.
bool setCurveEndpoints(Curve2dPtr& curve, PointNd<2> const& a, PointNd<2> const& b)
{
    if (boost::shared_ptr<geom::Line<2>> line = boost::dynamic_pointer_cast<geom::Line<2>>(curve)) {
        line->setControlPoint(0, a);
        line->setControlPoint(1, b);
        return false;
    }
    boost::shared_ptr<geom::Arc<2>> arc = boost::dynamic_pointer_cast<geom::Arc<2>>(curve);
    if (!arc)
        return false;

    PointNd<2> const c = arc->getCenter();
    double const r = arc->getRadius();
    bool const ccw = arc->isCounterClockwise();
    PointNd<2> const m = midpoint(a, b);
    double const chord = geom::distance(a, b);
    if (chord < 0.001 && r > 0.0001) {
        double const sweep = std::fabs(arc->getAngleRange().second - arc->getAngleRange().first);
        // Ends this close together are ambiguous: the arc is either nearly a full turn or tiny.
        // From three quarters of a turn upwards it is closed into a circle about the old centre
        // through the midpoint of the ends, keeping its sense.
        if (sweep >= 4.71238898038469) {
            double const theta = directionOf(c, m);
            arc->set(geom::Arc2Impl(c, geom::distance(m, c), theta, ccw ? theta + 2 * util::pi : theta - 2 * util::pi));
            return true;
        }
        // u is the sine of half the angle the chord spans, so the test below compares the arc's
        // height over its chord with 0.00001. A chord of 0.0008 on radius 0.01 gives u = 0.04 and
        // a height of about 0.000008, so a line replaces the arc. The check on 1 - u * u keeps the
        // root's argument positive.
        double const u = chord / (2 * r);
        if (1 - u * u > 0 && (1 - std::sqrt(1 - u * u)) * r < 0.00001) {
            // A tiny arc: the straight line between the new ends is as good.
            boost::shared_ptr<geom::Line<2>> replacement = geom::createLine<2>(a, b);
            // The "Type" and "Loop Id" tags have to move to the new line, since they are read
            // again after the gaps are closed.
            replacement->mergeParams(*curve);
            curve = replacement;
            return false;
        }
    }
    VecNd<2> d = b - a;
    if (chord > 1e-8)
        d = d * (1.0 / chord);
    VecNd<2> nd;
    nd[0] = -d[1];
    nd[1] = d[0];
    // The old centre is projected onto the perpendicular bisector of a and b, which makes both
    // ends equally far from the new one. For a = (0,0), b = (2,0) and centre (1.1,1), the new
    // centre is (1,1) and the radius about 1.414.
    PointNd<2> const newCenter = m + geom::dot(c - m, nd) * nd;
    double const startAngle = directionOf(newCenter, a);
    double const endAngle = directionOf(newCenter, b);
    // remainder() brings the difference into -pi to pi, so directions a whole turn apart count as
    // equal. The arc then stays unchanged, as its sweep would collapse to zero.
    double difference = std::fabs(std::remainder(endAngle - startAngle, 2 * util::pi));
    if (difference < 1e-8)
        return false;
    arc->set(*arcBetween(newCenter, geom::distance(a, newCenter), a, b, ccw));
    return false;
}

// A chain of one curve is left as it is, so a lone open curve stays open.
void closeChainGaps(Curve2dList* curves)
{
    std::size_t const n = curves->size();
    if (n < 2)
        return;
    // Joint k lies between curve k - 1 and curve k, and joint 0 between the last and the first.
    // They are all computed before a curve moves; otherwise later midpoints would be taken from
    // ends already shifted.
    std::vector<PointNd<2>> joints(n);
    for (std::size_t k = 0; k < n; ++k)
        joints[k] = midpoint(endOf(*(*curves)[(k + n - 1) % n]), startOf(*(*curves)[k]));
    for (std::size_t k = 0; k < n; ++k) {
        if (setCurveEndpoints((*curves)[k], joints[k], joints[(k + 1) % n])) {
            // The circle is copied into its own list before the swap discards the other curves of
            // the chain.
            Curve2dList single(1, (*curves)[k]);
            curves->swap(single);
            return;
        }
    }
}

void buildBoundaryCurvesFromChains(boost::shared_ptr<component::Project> const& project,
                                   std::vector<component::ComponentId> const& chainIds, geom::Transform const& M,
                                   double tolerance, exchange::Corvane2dBoundaries* out)
{
    int loopId = 0;
    for (component::ComponentId chainId : chainIds) {
        boost::shared_ptr<component::CurveChainComponent> chain =
            boost::dynamic_pointer_cast<component::CurveChainComponent>(project->getComponent(chainId));
        if (!chain || chain->getCurveIds().empty())
            continue;

        // Members that name no curve are left out; the gap step closes
        // what they leave.
        std::vector<Curve3dPtr> curves;
        // Runs parallel to curves. The flag is looked up by the member's index in the chain,
        // because skipped members would shift the pairing; a missing flag counts as 0.
        std::vector<int> flags;
        std::vector<component::ComponentId> const& ids = chain->getCurveIds();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            boost::shared_ptr<component::CurveComponent> member =
                boost::dynamic_pointer_cast<component::CurveComponent>(project->getComponent(ids[i]));
            if (!member || !member->getCurve())
                continue;
            curves.push_back(member->getCurve());
            flags.push_back(i < chain->getFlags().size() ? chain->getFlags()[i] : 0);
        }
        if (curves.empty())
            continue;

        std::size_t const n = curves.size();
        std::vector<bool> reversed(n, false);
        if (n >= 2) {
            PointNd<3> const s0 = startOf(*curves[0]), e0 = endOf(*curves[0]);
            PointNd<3> const s1 = startOf(*curves[1]), e1 = endOf(*curves[1]);
            // The first curve has no predecessor, so the closest pairing of its ends with those of
            // the second settles its direction. Cases 2 and 3 leave it through its start, which
            // means it is reversed. For a first curve from (1,0) to (0,0) and a second from (1,0)
            // to (1,1), case 2 wins with distance 0. The stable sort lets the lower case win a
            // tie.
            std::pair<double, int> cases[4] = {{geom::distance(s1, e0), 0},
                                               {geom::distance(e1, e0), 1},
                                               {geom::distance(s1, s0), 2},
                                               {geom::distance(e1, s0), 3}};
            std::stable_sort(cases, cases + 4,
                             [](std::pair<double, int> const& x, std::pair<double, int> const& y) {
                                 return x.first < y.first;
                             });
            reversed[0] = cases[0].second >= 2;
            // Each further curve enters at whichever end lies nearer to the exit of the one
            // before; a tie leaves it unreversed.
            for (std::size_t k = 1; k < n; ++k) {
                PointNd<3> const exit = reversed[k - 1] ? startOf(*curves[k - 1]) : endOf(*curves[k - 1]);
                reversed[k] = geom::distance(startOf(*curves[k]), exit) > geom::distance(endOf(*curves[k]), exit);
            }
        }

        Curve2dList loop;
        for (std::size_t k = 0; k < n; ++k) {
            Curve2dList pieces;
            convertCurveTo2d(curves[k], M, tolerance, &pieces);
            if (reversed[k]) {
                // Both the order of the pieces and each piece must turn round, or the pieces would
                // no longer join end to start. The pieces are new 2-D curves, so the component's
                // curve keeps its direction.
                std::reverse(pieces.begin(), pieces.end());
                for (Curve2dPtr const& piece : pieces)
                    piece->reverse();
            }
            for (Curve2dPtr const& piece : pieces) {
                piece->setParam("Type", (flags[k] & 2) ? 1 : 0);
                piece->setParam("Loop Id", loopId);
                piece->removeParam("Z Max");
                loop.push_back(piece);
            }
        }

        removeShortCurveRuns(&loop, chain->getChainTol());
        closeChainGaps(&loop);
        // One loop may feed both lists, as the type belongs to the piece; "Loop Id" still ties its
        // pieces together.
        for (Curve2dPtr const& curve : loop) {
            int type = 0;
            curve->getParam("Type", &type);
            (type == 1 ? out->materialBoundaries : out->partBoundaries).push_back(curve);
        }
        // Skipped chains never get here, so the ids in out run from 0 without holes.
        ++loopId;
    }
}

}  // namespace operations
