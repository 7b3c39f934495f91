// Stayed-down links that turn out of one cut and into the next on arcs:
// turn-straight-turn ways between two positions with given headings.
#pragma once

#include "GeomImpl/Point.h"

#include "Common/Util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine2d {

typedef geom::PointNd<2> P2;

struct LinkTurn {
    P2 centre;
    double sweep = 0;  // radians, not negative
    int side = 1;      // 1 counter-clockwise, -1 clockwise
};
struct RoundLink {
    LinkTurn first, second;
    P2 t1, t2;  // where the straight part begins and ends
    double length = 0;
};

// The turn-straight-turn ways from a (heading da) to b (heading db)
// with turns of radius rho, shortest first.
inline std::vector<RoundLink> roundLinks(P2 const& a, P2 const& da, P2 const& b, P2 const& db, double rho)
{
    auto left = [](P2 const& v) { return P2(-v[1], v[0]); };
    auto turn = [](P2 const& c, P2 const& from, P2 const& to, int side) {
        double fx = from[0] - c[0], fy = from[1] - c[1], tx = to[0] - c[0], ty = to[1] - c[1];
        double ang = std::atan2(fx * ty - fy * tx, fx * tx + fy * ty) * side;
        if (ang < 0)
            ang += 2 * util::pi;
        return ang > 2 * util::pi - 1e-9 ? 0.0 : ang;
    };
    std::vector<RoundLink> out;
    for (int s1 : {1, -1})
        for (int s2 : {1, -1}) {
            P2 c1(a[0] + s1 * rho * left(da)[0], a[1] + s1 * rho * left(da)[1]);
            P2 c2(b[0] + s2 * rho * left(db)[0], b[1] + s2 * rho * left(db)[1]);
            double dx = c2[0] - c1[0], dy = c2[1] - c1[1], d2 = dx * dx + dy * dy;
            double k = rho * (s2 - s1);
            if (d2 - k * k <= 1e-18)
                continue;
            double lambda = std::sqrt(d2 - k * k);
            // The heading u of the straight part: D = lambda u + k left(u).
            P2 u((lambda * dx + k * dy) / d2, (lambda * dy - k * dx) / d2);
            RoundLink l;
            l.t1 = P2(c1[0] - s1 * rho * left(u)[0], c1[1] - s1 * rho * left(u)[1]);
            l.t2 = P2(c2[0] - s2 * rho * left(u)[0], c2[1] - s2 * rho * left(u)[1]);
            l.first.centre = c1;
            l.first.side = s1;
            l.first.sweep = turn(c1, a, l.t1, s1);
            l.second.centre = c2;
            l.second.side = s2;
            l.second.sweep = turn(c2, l.t2, b, s2);
            l.length = rho * (l.first.sweep + l.second.sweep) + lambda;
            out.push_back(l);
        }
    std::stable_sort(out.begin(), out.end(),
                     [](RoundLink const& x, RoundLink const& y) { return x.length < y.length; });
    return out;
}

// Points along a turn from p, pieces of at most `most` radians.
inline std::vector<P2> turnPoints(P2 const& p, LinkTurn const& t, double rho, double most)
{
    std::vector<P2> pts;
    int n = std::max(1, static_cast<int>(std::ceil(t.sweep / most)));
    double a0 = std::atan2(p[1] - t.centre[1], p[0] - t.centre[0]);
    for (int i = 1; i <= n; ++i) {
        double a = a0 + t.side * t.sweep * i / n;
        pts.push_back(P2(t.centre[0] + rho * std::cos(a), t.centre[1] + rho * std::sin(a)));
    }
    return pts;
}

// The turn of radius rho on `side` from a (heading da) until it heads
// straight for p; false when p lies inside the turn's circle. *t gets
// where the straight part begins.
inline bool turnToward(P2 const& a, P2 const& da, P2 const& p, double rho, int side, LinkTurn* turn, P2* t)
{
    P2 c(a[0] - side * rho * da[1], a[1] + side * rho * da[0]);
    double vx = p[0] - c[0], vy = p[1] - c[1], l2 = vx * vx + vy * vy;
    if (l2 <= rho * rho * (1 + 1e-9))
        return false;
    double lambda = std::sqrt(l2 - rho * rho);
    // The radius to the tangent point: rho u = (rho^2 v - side lambda rho left(v)) / |v|^2.
    double ux = (rho * vx + side * lambda * vy) / l2, uy = (rho * vy - side * lambda * vx) / l2;
    *t = P2(c[0] + rho * ux, c[1] + rho * uy);
    double fx = a[0] - c[0], fy = a[1] - c[1], tx = (*t)[0] - c[0], ty = (*t)[1] - c[1];
    double ang = std::atan2(fx * ty - fy * tx, fx * tx + fy * ty) * side;
    if (ang < 0)
        ang += 2 * util::pi;
    turn->centre = c;
    turn->side = side;
    turn->sweep = ang > 2 * util::pi - 1e-9 ? 0.0 : ang;
    return true;
}

}  // namespace engine2d
