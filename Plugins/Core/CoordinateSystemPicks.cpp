#include "Plugins/Core/CoordinateSystemPicks.h"

#include "Component/CurveComponent.h"
#include "GeomImpl/Curve.h"

#include <cmath>
#include <exception>
#include <vector>

namespace krxcore {

namespace {

using geom::VecNd;

const double degreesPerRadian = 180.0 / 3.14159265358979323846;
// Closer to parallel than this, a cross product is no direction.
const double parallelBound = 0.99999999;

VecNd<3> unit(VecNd<3> const& v)
{
    double len = v.length();
    return len > 0 ? v * (1.0 / len) : VecNd<3>(0, 0, 0);
}

// The first derivatives at the curve's start; false without a curve that
// has them.
bool startDerivatives(component::Component const* picked, int count, std::vector<VecNd<3>>* derivs)
{
    auto const* component = dynamic_cast<component::CurveComponent const*>(picked);
    geom::ParametricCurve<3> const* curve = component ? component->getCurve().get() : nullptr;
    // A polyline has no second derivative (and says so on every hover).
    if (!curve || (count > 1 && dynamic_cast<geom::Polyline<3> const*>(curve)))
        return false;
    geom::PointNd<3> start;
    derivs->assign(std::size_t(count), VecNd<3>(0, 0, 0));
    try {
        curve->evaluate(0.0, start, count, derivs);
    } catch (std::exception const&) {
        return false;
    }
    return true;
}

// The angle about d that turns its reference pair's first vector onto x.
double angleAbout(VecNd<3> const& d, VecNd<3> const& x)
{
    VecNd<3> r1, r2;
    referencePair(d, &r1, &r2);
    return std::atan2(dot(x, r2), dot(x, r1)) * degreesPerRadian;
}

// Aligns local axis k of the active system with t and puts the result into
// the fields for the dialog's axis.
void alignActive(CsPickFields* fields, geom::Transform const& active, VecNd<3> const& t, int k)
{
    AxesValues frame = decomposeAxesTransform(active, 2);
    alignAxis(t, k, &frame.direction, &frame.angle, &fields->dependentAxis);
    fields->values = decomposeAxesTransform(composeAxesTransform(frame), fields->values.axis);
}

}  // namespace

void alignAxis(VecNd<3> const& t, int k, VecNd<3>* d, double* angle, int* dependentAxis)
{
    if (*dependentAxis == k)
        *dependentAxis = (k + 1) % 3;
    VecNd<3> axes[3];
    VecNd<3> r1, r2;
    referencePair(*d, &r1, &r2);
    double const turn = *angle / degreesPerRadian;
    axes[0] = std::cos(turn) * r1 + std::sin(turn) * r2;
    axes[2] = *d;
    axes[1] = cross(axes[2], axes[0]);
    // A, B, C in cyclic order from k; A is t exactly.
    int const a = k, b = (k + 1) % 3, c = (k + 2) % 3;
    axes[a] = t;
    int const independent = *dependentAxis == b ? c : b;
    if (std::abs(dot(axes[independent], t)) > parallelBound)
        *dependentAxis = independent;
    if (*dependentAxis == c) {
        axes[c] = unit(cross(axes[a], axes[b]));
        axes[b] = cross(axes[c], axes[a]);
    } else {
        axes[b] = unit(cross(axes[c], axes[a]));
        axes[c] = cross(axes[a], axes[b]);
    }
    *d = axes[2];
    *angle = angleAbout(axes[2], axes[0]);
}

bool ArcSelectionFilter::matches(boost::shared_ptr<component::Component> const& component) const
{
    std::vector<VecNd<3>> derivs;
    if (!startDerivatives(component.get(), 2, &derivs))
        return false;
    double const l1 = derivs[0].length(), l2 = derivs[1].length();
    // Either way along the tangent is straight: a spline that slows down
    // along a line has no plane either.
    return l1 > 1e-5 && l2 > 1e-5 && l1 * l2 * parallelBound > std::abs(dot(derivs[0], derivs[1]));
}

void pickOrigin(CsPickFields* fields, geom::PointNd<3> const& point) { fields->values.origin = point; }

bool pointAxisThrough(CsPickFields* fields, geom::Transform const& active, geom::PointNd<3> const& point, int k)
{
    VecNd<3> v = point - fields->values.origin;
    if (v.length() <= 1e-5)
        return false;
    alignActive(fields, active, unit(v), k);
    return true;
}

bool alignAxisWithCurve(CsPickFields* fields, geom::Transform const& active, component::Component const* picked,
                        int k)
{
    std::vector<VecNd<3>> derivs;
    if (!startDerivatives(picked, 1, &derivs))
        return false;
    VecNd<3> t = unit(derivs[0]);
    if (t.length() == 0)
        return false;
    alignActive(fields, active, t, k);
    return true;
}

bool normalOfCurve(CsPickFields* fields, component::Component const* picked)
{
    std::vector<VecNd<3>> derivs;
    if (!startDerivatives(picked, 2, &derivs))
        return false;
    VecNd<3> d1 = unit(derivs[0]);
    VecNd<3> n = unit(cross(d1, unit(derivs[1])));
    // A straight start has no plane.
    if (n.length() == 0)
        return false;
    fields->values.direction = n;
    fields->values.angle = angleAbout(n, d1);
    fields->values.axis = 2;
    if (fields->dependentAxis == 2)
        fields->dependentAxis = 0;
    return true;
}

}  // namespace krxcore
