#include "Platform/Engines/AdaptiveStepSearch.h"

#include "Common/Util/MathConstants.h"

namespace engine2d {
namespace adaptive {

bool StepSearch::walk(P2 start, double heading, double aim, std::vector<P2>* path, int* taking, bool dry)
{
    if (taking)
        *taking = 0;
    path->assign(1, start);
    double side = m_set.ccw ? -1.0 : 1.0;  // turning toward the stock
    double d = m_set.stepMin;
    P2 p = start;
    bool took = false;
    int approach = 0;
    double const idle = 2.5 * 2 * util::pi / m_removal->rim().size();
    // The smoothing radius bounds the turns under load. Until the path
    // first takes stock the tool cuts nothing and may turn as tightly as
    // unsmoothed: held to a wide radius from the start's heading, it runs
    // past stock it cannot turn to and the path ends having taken nothing.
    // Where every heading the radius allows overloads the tool, the step
    // turns tighter too: a path ended there leaves its stock to a new
    // start beside it, which has no more room to turn.
    double const approachRadius =
        m_set.approachRadius > 0 ? std::min(m_set.approachRadius, m_set.minRadius) : m_set.minRadius;
    bool tight = false;
    for (int k = 0; k < 1000000; ++k) {
        double phiMax = std::min(0.85 * util::pi, d / (took && !tight ? m_set.minRadius : approachRadius));
        auto eval = [&](double phi, P2* q) {
            double a = heading + side * phi;
            *q = P2(p[0] + d * std::cos(a), p[1] + d * std::sin(a));
            if (!m_removal->segmentInside(p, *q))
                return std::numeric_limits<double>::infinity();
            double front = 0, e = m_removal->rimAngle(*q, p, &front);
            // A long step can pass a heavier place on its way.
            if (d > 2 * m_removal->cell())
                e = std::max(e, m_removal->rimAngle(P2(0.5 * (p[0] + (*q)[0]), 0.5 * (p[1] + (*q)[1])), p));
            return e + 2 * front;
        };
        P2 q;
        double e0 = eval(0, &q);
        double phi = 0, e = e0;
        double const light = aim - 0.1 * m_set.goal, heavy = aim + 0.05 * m_set.goal;
        bool straight = e0 >= light && e0 <= heavy;
        if (!straight) {
            int const scan = 6;
            if (e0 < light) {
                // Too light: turn toward the stock up to the first
                // direction that reaches the aim.
                double lo = 0, elo = e0, hi = 0;
                bool bracket = false;
                double bestPhi = 0, bestE = std::isfinite(e0) ? e0 : -1;
                for (int i = 1; i <= scan && !bracket; ++i) {
                    double f = phiMax * i / scan;
                    double v = eval(f, &q);
                    if (v >= aim) {
                        hi = f;
                        bracket = std::isfinite(elo);
                    } else {
                        lo = f;
                        elo = v;
                        if (v > bestE) {
                            bestE = v;
                            bestPhi = f;
                        }
                    }
                }
                if (bracket) {
                    for (int it = 0; it < 6; ++it) {
                        double mid = 0.5 * (lo + hi);
                        double v = eval(mid, &q);
                        if (v >= aim) {
                            hi = mid;
                        } else {
                            lo = mid;
                            elo = v;
                        }
                    }
                    phi = lo;
                    e = elo;
                } else {
                    phi = bestPhi;
                    e = bestE;
                }
            } else {
                // Too heavy (or off the area): turn away from the stock.
                double hi = 0, lo = 0, elo = 0;
                bool bracket = false;
                double minPhi = 0, minE = e0;
                for (int i = 1; i <= scan && !bracket; ++i) {
                    double f = -phiMax * i / scan;
                    double v = eval(f, &q);
                    if (v < minE) {
                        minE = v;
                        minPhi = f;
                    }
                    if (v <= aim) {
                        lo = f;
                        elo = v;
                        bracket = true;
                    } else {
                        hi = f;
                    }
                }
                if (bracket) {
                    for (int it = 0; it < 6; ++it) {
                        double mid = 0.5 * (lo + hi);
                        double v = eval(mid, &q);
                        if (v <= aim) {
                            lo = mid;
                            elo = v;
                        } else {
                            hi = mid;
                        }
                    }
                    phi = lo;
                    e = elo;
                } else {
                    phi = minPhi;
                    e = minE;
                    if (!(e <= m_set.goal)) {
                        // Every way the smoothing radius allows
                        // overloads the tool: tighter, before ending.
                        if (!tight && approachRadius < m_set.minRadius) {
                            tight = true;
                            continue;
                        }
                        // Every way overloads the tool: stop here; the
                        // stock is taken from elsewhere.
                        if (d > m_set.stepMin) {
                            d = m_set.stepMin;
                            continue;
                        }
                        break;
                    }
                }
            }
        }
        if (!std::isfinite(e) || e < 0)
            break;
        if (e < idle) {
            // Nothing in reach: a few steps toward the stock at a
            // path's start, else the path ends.
            if (took || ++approach > 3)
                break;
        } else {
            if (dry)
                return true;
            took = true;
            if (taking)
                ++*taking;
        }
        tight = false;
        heading += side * phi;
        q = P2(p[0] + d * std::cos(heading), p[1] + d * std::sin(heading));
        if (!dry)
            m_removal->stamp(p, q);
        p = q;
        path->push_back(q);
        d = straight ? std::min(m_set.stepMax, d * 1.3) : std::max(m_set.stepMin, d * 0.75);
    }
    return took;
}

}  // namespace adaptive
}  // namespace engine2d
