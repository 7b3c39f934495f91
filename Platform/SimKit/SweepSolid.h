// The solid a shape of revolution sweeps along straight steps with a fixed
// axis per step: each convex piece of each step answers a line in closed
// form (see SweepSolid.cpp). Arcs, helices and turning axes are built as
// many such steps.
#pragma once

#include "Platform/SimKit/RayShape.h"
#include "Platform/SimKit/ToolShape.h"

#include <vector>

namespace simkit {

// Sorts out[start..] by lo and joins ranges that overlap or touch, in place.
void mergeRanges(std::vector<Range>& out, std::size_t start);

class SweepSolid : public RayShape {
public:
    // The shape with unit axis `axis` swept with its tip from `tip0` to
    // `tip1` (the same point: the shape at rest).
    void addStep(RevolvedShape const& shape, V3 const& tip0, V3 const& tip1, V3 const& axis);
    // Call once after the last step, before any ranges().
    void finish();

    Box3 bounds() const override { return m_bounds; }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override;
    std::size_t pieceCount() const { return m_pieces.size(); }

    // One convex piece (frustum or ball) swept along one straight step,
    // with what a line along each coordinate axis needs precomputed.
    struct Piece {
        V3 base;  // the tip (frustum) or the centre (ball) at the step's start
        V3 axis;
        V3 dir;   // unit direction of the step (zero at rest)
        double len = 0;
        bool ball = false;
        double h0 = 0, h1 = 0, r0 = 0, k = 0;  // frustum: r = r0 + k (h - h0); ball: radius r0
        struct PerAxis {
            // In the plane of (s, tau), line parameter and distance moved:
            // w = w0 + s ws + tau wt (off the axis), h = hc + s hs + tau ht,
            // r = rc + s rs + tau rt.
            V3 ws, wt;
            double hs, ht, rs, rt;
            double extS, extT;  // where the boundary runs parallel to tau = 0
            // Two slabs in (u, v) holding the piece's shadow: a cheap miss.
            double n1u, n1v, lo1, hi1, n2u, n2v, lo2, hi2;
        } ax[3];
        Box3 box;
        bool range(int axis, double u, double v, double* lo, double* hi) const;
    };

private:
    struct Cluster {
        Box3 box;
        int first, count;
    };
    std::vector<Piece> m_pieces;
    std::vector<Cluster> m_clusters;
    Box3 m_bounds;
};

}  // namespace simkit
