#include "Platform/SimKit/ToolShape.h"

#include "Platform/SimKit/SweepArc.h"
#include "Platform/SimKit/SweepSolid.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace simkit {

double RevolvedShape::maxRadius() const
{
    double r = 0;
    for (Frustum const& f : frusta)
        r = std::max(r, std::max(f.r0, f.r1));
    for (Ball const& b : balls)
        r = std::max(r, b.r);
    return r;
}

double RevolvedShape::top() const
{
    double h = -std::numeric_limits<double>::infinity();
    for (Frustum const& f : frusta)
        h = std::max(h, f.h1);
    for (Ball const& b : balls)
        h = std::max(h, b.h + b.r);
    return h;
}

double RevolvedShape::bottom() const
{
    double h = std::numeric_limits<double>::infinity();
    for (Frustum const& f : frusta)
        h = std::min(h, f.h0);
    for (Ball const& b : balls)
        h = std::min(h, b.h - b.r);
    return h;
}

namespace {

bool finite(double x) { return std::isfinite(x); }

[[noreturn]] void refuse(std::string const& why) { throw std::invalid_argument(why); }

// Is f inside g (g spans f's heights with at least f's radius at both
// ends; radii run linearly, so then everywhere between)?
bool insideFrustum(Frustum const& f, Frustum const& g)
{
    if (g.h0 > f.h0 || g.h1 < f.h1)
        return false;
    auto rg = [&](double h) { return g.h1 > g.h0 ? g.r0 + (g.r1 - g.r0) * (h - g.h0) / (g.h1 - g.h0) : g.r0; };
    return rg(f.h0) >= f.r0 && rg(f.h1) >= f.r1;
}

}  // namespace

RevolvedShape makeEndMill(double diameter, double cornerRadius, double length, double facetTolerance)
{
    if (!finite(diameter) || diameter <= 0)
        refuse("end mill diameter must be positive");
    if (!finite(length) || length <= 0)
        refuse("end mill length must be positive");
    double const radius = diameter / 2;
    if (!finite(cornerRadius) || cornerRadius < 0 || cornerRadius > radius * (1 + 1e-9))
        refuse("corner radius must lie between 0 and half the diameter");
    RevolvedShape s;
    double const tiny = 1e-9 * radius;
    if (cornerRadius <= tiny) {
        s.frusta.push_back({0, length, radius, radius});
        return s;
    }
    double const R = std::min(cornerRadius, radius);
    bool const ball = R >= radius - tiny;
    if (ball && length >= R) {
        s.balls.push_back({R, R});
        if (length > R)
            s.frusta.push_back({R, length, radius, radius});
        return s;
    }
    if (!finite(facetTolerance) || facetTolerance <= 0)
        refuse("facet tolerance must be positive");
    // The corner arc, centre (radius - R, R), from the bottom (-90 degrees)
    // up to where it meets the cylinder or the top of the cut. Chords lie
    // inside the arc, at most the tolerance away.
    double const rc = ball ? 0 : radius - R;
    double const endAngle = length >= R ? 0 : std::asin((length - R) / R);
    double const span = endAngle + M_PI / 2;
    double const maxStep = facetTolerance >= R ? M_PI / 2 : std::min(M_PI / 2, 2 * std::acos(1 - facetTolerance / R));
    int const n = std::max(1, int(std::ceil(span / maxStep)));
    double rPrev = rc, hPrev = 0;
    for (int i = 1; i <= n; ++i) {
        double const a = -M_PI / 2 + span * i / n;
        double const r = i == n && length >= R ? radius : rc + R * std::cos(a);
        double const h = i == n && length >= R ? R : R + R * std::sin(a);
        s.frusta.push_back({hPrev, h, rPrev, r});
        rPrev = r;
        hPrev = h;
    }
    if (length > R)
        s.frusta.push_back({R, length, radius, radius});
    return s;
}

RevolvedShape makeOutlineSolid(std::vector<std::pair<double, double>> const& radiusHeight)
{
    for (auto const& p : radiusHeight)
        if (!finite(p.first) || !finite(p.second) || p.first < 0)
            refuse("outline radii must be finite and not negative");
    // Every segment that changes height is a frustum; their union has, at
    // each height, the largest radius any segment has there, so an outline
    // that runs back down (an overhang, a bore drawn as its inside) closes
    // as a solid.
    std::vector<Frustum> all;
    for (std::size_t i = 1; i < radiusHeight.size(); ++i) {
        auto [ra, ha] = radiusHeight[i - 1];
        auto [rb, hb] = radiusHeight[i];
        if (ha == hb || (ra == 0 && rb == 0))
            continue;
        if (ha < hb)
            all.push_back({ha, hb, ra, rb});
        else
            all.push_back({hb, ha, rb, ra});
    }
    RevolvedShape s;
    for (std::size_t i = 0; i < all.size(); ++i) {
        bool covered = false;
        for (std::size_t j = 0; j < all.size() && !covered; ++j) {
            if (j == i)
                continue;
            // Of two equal frusta keep the first.
            bool const same = insideFrustum(all[i], all[j]) && insideFrustum(all[j], all[i]);
            covered = same ? j < i : insideFrustum(all[i], all[j]);
        }
        if (!covered)
            s.frusta.push_back(all[i]);
    }
    return s;
}

namespace {

constexpr int kMaxSteps = 20000;

// Farthest any point of the shape lies from its tip.
double reach(RevolvedShape const& shape)
{
    double d = 0;
    for (Frustum const& f : shape.frusta)
        d = std::max({d, std::hypot(f.h0, f.r0), std::hypot(f.h1, f.r1)});
    for (Ball const& b : shape.balls)
        d = std::max(d, std::abs(b.h) + b.r);
    return d;
}

int stepsFor(double needed)
{
    if (!(needed < kMaxSteps))
        return kMaxSteps;
    return std::max(1, int(std::ceil(needed)));
}

void checkTolerance(double tolerance)
{
    if (!finite(tolerance) || tolerance <= 0)
        refuse("sweep tolerance must be positive");
}

}  // namespace

std::unique_ptr<RayShape> placeShape(RevolvedShape const& shape, Pose const& pose)
{
    auto solid = std::make_unique<SweepSolid>();
    solid->addStep(shape, pose.tip, pose.tip, normalized(pose.axis));
    solid->finish();
    return solid;
}

namespace {

// A linear move's steps, to step(from, to, axis): one where the axis stays,
// else the axis turning in the plane of A and B. Each step sweeps the tool
// with the axis of the step's middle, so a point at distance L from the
// tip is never further than L times half the step's angle from where the
// turning tool puts it.
template <class Step>
void linearSteps(RevolvedShape const& shape, Pose const& a, Pose const& b, double tolerance, Step&& step)
{
    V3 const A = normalized(a.axis);
    // Equal axes give an angle of exactly 0 (their cross product is 0):
    // most moves need no atan2.
    if (shape.empty() || (a.axis.x == b.axis.x && a.axis.y == b.axis.y && a.axis.z == b.axis.z)) {
        step(a.tip, b.tip, A);
        return;
    }
    V3 const B = normalized(b.axis);
    double const angle = std::atan2(norm(cross(A, B)), dot(A, B));
    if (angle <= 1e-12) {
        step(a.tip, b.tip, A);
        return;
    }
    checkTolerance(tolerance);
    V3 p = B - dot(A, B) * A;
    if (norm(p) < 1e-12) {  // opposite axes: any plane will do
        p = std::abs(A.x) < 0.9 ? cross(A, V3(1, 0, 0)) : cross(A, V3(0, 1, 0));
    }
    p = normalized(p);
    int const n = stepsFor(angle * reach(shape) / (2 * tolerance));
    for (int k = 0; k < n; ++k) {
        double const t0 = double(k) / n, t1 = double(k + 1) / n, tm = (t0 + t1) / 2;
        V3 const axis = std::cos(tm * angle) * A + std::sin(tm * angle) * p;
        step(a.tip + t0 * (b.tip - a.tip), a.tip + t1 * (b.tip - a.tip), axis);
    }
}

}  // namespace

std::unique_ptr<RayShape> sweepLinear(RevolvedShape const& shape, Pose const& a, Pose const& b, double tolerance)
{
    auto solid = std::make_unique<SweepSolid>();
    linearSteps(shape, a, b, tolerance, [&](V3 const& from, V3 const& to, V3 const& axis) {
        solid->addStep(shape, from, to, axis);
    });
    solid->finish();
    return solid;
}

Box3 sweepLinearBounds(RevolvedShape const& shape, Pose const& a, Pose const& b, double tolerance)
{
    // sweepLinear()'s steps, each giving its bounds alone.
    Box3 bounds;
    linearSteps(shape, a, b, tolerance, [&](V3 const& from, V3 const& to, V3 const& axis) {
        SweepSolid::addStepBounds(shape, from, to, axis, &bounds);
    });
    return bounds;
}

std::unique_ptr<RayShape> sweepArc(RevolvedShape const& shape, Pose const& start, V3 const& centre, V3 const& arcAxis,
                                   double sweepDegrees, double heightChange, double tolerance)
{
    if (!finite(sweepDegrees) || !finite(heightChange))
        refuse("arc sweep and height change must be finite");
    V3 const N = normalized(arcAxis);
    V3 const axis = normalized(start.axis);
    V3 const rel = start.tip - centre;
    double const z0 = dot(rel, N);
    V3 const radial = rel - z0 * N;
    V3 const side = cross(N, radial);
    double const rho = norm(radial);
    double const phi = sweepDegrees * M_PI / 180;
    auto at = [&](double t) {
        return centre + (z0 + t * heightChange) * N + std::cos(t * phi) * radial + std::sin(t * phi) * side;
    };
    if (rho <= 1e-9 || phi == 0) {
        auto solid = std::make_unique<SweepSolid>();
        solid->addStep(shape, at(0), at(1), axis);
        solid->finish();
        return solid;
    }
    checkTolerance(tolerance);
    // The tool does not turn, so every point of it runs on a copy of the
    // tip's helix: the tip's chord sagitta is the error everywhere.
    auto chords = [&](RevolvedShape const& pieces) {
        auto solid = std::make_unique<SweepSolid>();
        double const maxStep =
            tolerance >= rho ? M_PI / 2 : std::min(M_PI / 2, 2 * std::acos(1 - tolerance / rho));
        int const n = stepsFor(std::abs(phi) / maxStep);
        V3 prev = start.tip;
        for (int k = 1; k <= n; ++k) {
            V3 const next = at(double(k) / n);
            solid->addStep(pieces, prev, next, axis);
            prev = next;
        }
        solid->finish();
        return solid;
    };
    if (!ArcSweepSolid::suits(start, arcAxis))
        return chords(shape);
    // The 3-axis arc: exact, but for what changes its radius at a height
    // as the tool rises on a helix.
    RevolvedShape rest;
    RevolvedShape exact = ArcSweepSolid::exactPart(shape, heightChange, &rest);
    if (exact.empty())
        return chords(rest);
    auto arc = std::make_unique<ArcSweepSolid>(std::move(exact), start, centre, arcAxis, sweepDegrees, heightChange);
    if (rest.empty())
        return arc;
    auto both = std::make_unique<UnionShape>();
    both->addShape(std::move(arc));
    both->addShape(chords(rest));
    return both;
}

void UnionShape::addShape(std::unique_ptr<RayShape> s)
{
    if (!s)
        return;
    Box3 const b = s->bounds();
    if (b.empty())
        return;
    m_bounds.add(b);
    m_boxes.push_back(b);
    m_parts.push_back(std::move(s));
}

void UnionShape::ranges(int axis, double u, double v, std::vector<Range>& out) const
{
    int const pa = nextAxis(axis), qa = nextNextAxis(axis);
    std::size_t const start = out.size();
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        Box3 const& b = m_boxes[i];
        if (u < b.lo[pa] || u > b.hi[pa] || v < b.lo[qa] || v > b.hi[qa])
            continue;
        m_parts[i]->ranges(axis, u, v, out);
    }
    mergeRanges(out, start);
}

}  // namespace simkit
