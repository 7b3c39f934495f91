// A solid as the dexel model asks for it: where a line parallel to a
// coordinate axis runs inside. Stock meshes, fixtures, drills, tools at rest
// and tools swept along a move all answer this one question, so the model
// fills, cuts and tests them alike.
#pragma once

#include "Platform/SimKit/SimGeom.h"

#include <cstdint>
#include <vector>

namespace simkit {

// Axis 0 is x, 1 y, 2 z. A line along `axis` is named by its two other
// coordinates in the cyclic order after the axis: for x (y, z), for y
// (z, x), for z (x, y).
// (For axes 0..2: a select, where % 3 costs a multiply and shifts on
// every line asked.)
inline int nextAxis(int axis) { return axis == 2 ? 0 : axis + 1; }
inline int nextNextAxis(int axis) { return axis == 0 ? 2 : axis - 1; }

// The capsule a shape's rowFlatHolds() answers from, as plain data: the
// lines of a row within radius sqrt(inSq) of the path from (u0, v0) to
// (u1, v1) (unit direction (eu, ev), normal (nu, nv), length l) meet the
// shape in `flat`. A pass over many rows tests it in line, with no call.
struct FlatCapsule {
    double inSq = 0;  // 0: none
    double u0, v0, u1, v1, eu, ev, nu, nv, l;
    Range flat;
    // Whether the lines at ua and ub of the row at v lie within it (and so
    // all between: it is convex).
    bool holds(double v, double ua, double ub) const
    {
        if (!(inSq > 0))
            return false;
        double const dv0 = v - v0;
        bool const moves = l > 1e-12;
        // The distance from the path's nearest point, squared.
        auto inside = [&](double u) __attribute__((always_inline)) {
            double const du = u - u0;
            if (moves) {
                double const t = eu * du + ev * dv0;
                if (t >= l) {
                    double const du1 = u - u1, dv1 = v - v1;
                    return du1 * du1 + dv1 * dv1 <= inSq;
                }
                if (t > 0) {
                    double const d = nu * du + nv * dv0;
                    return d * d <= inSq;
                }
            }
            return du * du + dv0 * dv0 <= inSq;
        };
        return inside(ua) && inside(ub);
    }
};

class RayShape {
public:
    virtual ~RayShape() = default;
    // Nothing of the solid lies outside.
    virtual Box3 bounds() const = 0;
    // Appends to `out`, in increasing order and disjoint, the ranges of the
    // line's coordinate along `axis` that lie inside the solid, for the line
    // at (u, v) (see above). Ranges of zero length may be left out. Must be
    // safe to call from several threads at once.
    virtual void ranges(int axis, double u, double v, std::vector<Range>& out) const = 0;
    // The lines of one row at once: line i at (u, v) = (fixed, w[i]) when
    // `uFixed`, else (w[i], fixed). Appends each line's ranges to `out` as
    // ranges() gives them and sets ends[i] to out's size after line i's:
    // line i's are out[ends[i - 1], ends[i]), the first's from out's size
    // at the call. A grid asks a block's columns at one height (u on the
    // lines along y, v along x): a solid tests and sets up that coordinate
    // once for them all, and its data stays warm from line to line.
    virtual void rangesMany(int axis, bool uFixed, double fixed, double const* w, int count, std::vector<Range>& out,
                            std::uint32_t* ends) const
    {
        eachOfMany(uFixed, fixed, w, count, out, ends, [&](double u, double v) { ranges(axis, u, v, out); });
    }
    // rangesMany()'s commonest answer alone, with no list to keep: true
    // where each of the lines (1 to 8 of them) meets the solid in one range,
    // line i's then in one[i] as rangesMany() gives it (lo <= hi); false
    // where not known so (one[] then holds nothing: ask rangesMany()).
    // one[] has room for eight.
    virtual bool rangesOne(int axis, bool uFixed, double fixed, double const* w, int count, Range* one) const
    {
        (void)axis, (void)uFixed, (void)fixed, (void)w, (void)count, (void)one;
        return false;
    }
    // rangesMany() line by line: ask(u, v) appends a line's ranges to `out`.
    template <class Ask>
    static void eachOfMany(bool uFixed, double fixed, double const* w, int count, std::vector<Range> const& out,
                           std::uint32_t* ends, Ask&& ask)
    {
        for (int i = 0; i < count; ++i) {
            if (uFixed)
                ask(fixed, w[i]);
            else
                ask(w[i], fixed);
            ends[i] = static_cast<std::uint32_t>(out.size());
        }
    }
    // Narrows [*ulo, *uhi], the stretch of u that the lines at v along
    // `axis` may meet the solid in, where the solid knows its shadow closer
    // than its bounds: the lines outside are never asked. Leaving it as it
    // is stays right.
    virtual void rowSpan(int axis, double v, double* ulo, double* uhi) const
    {
        (void)axis, (void)v, (void)ulo, (void)uhi;
    }
    // A stretch [*ulo, *uhi] of the row at v along `axis` whose lines all
    // meet the solid in the one range *r, bit for bit as ranges() answers
    // each of them (a flat end on a level move: the lines its bottom
    // sweeps). Such lines need not be asked one by one. False: none known.
    virtual bool rowFlat(int axis, double v, double* ulo, double* uhi, Range* r) const
    {
        (void)axis, (void)v, (void)ulo, (void)uhi, (void)r;
        return false;
    }
    // True where the lines of the row at v along `axis` centred at ua and
    // ub, and all between, lie in rowFlat()'s stretch, each of them well
    // inside it (its range in *r): a cheaper question than the stretch,
    // for the rows it holds whole. False: not known, ask rowFlat().
    virtual bool rowFlatHolds(int axis, double v, double ua, double ub, Range* r) const
    {
        (void)axis, (void)v, (void)ua, (void)ub, (void)r;
        return false;
    }
    // The capsule rowFlatHolds() on lines along `axis` answers from, where
    // it answers from one: true, and then rowFlatHolds() is c->holds(),
    // its range c->flat.
    virtual bool flatCapsule(int axis, FlatCapsule* c) const
    {
        (void)axis, (void)c;
        return false;
    }
    // A stretch [*ulo, *uhi] of the row at v along `axis` whose lines all
    // meet the solid in one range that starts at *lo, bit for bit as
    // ranges() answers, and ends at or above *hiAtLeast (a helix, about
    // its lowest point). A line whose material ends at or below that is
    // cut by [*lo, *hiAtLeast] just as by its own range, so it need not be
    // asked. False: none known.
    virtual bool rowFloor(int axis, double v, double* ulo, double* uhi, double* lo, double* hiAtLeast) const
    {
        (void)axis, (void)v, (void)ulo, (void)uhi, (void)lo, (void)hiAtLeast;
        return false;
    }
    // The lines at u[0..count) of the row at v along `axis` (count at most
    // kLineRun), answered at once where the solid can share their work:
    // for each, n[i] = 0 (no range), 1 (the range r[i], lo <= hi), bit for
    // bit as ranges() answers that line alone, or -1 (ask ranges()).
    // False: the solid offers no such answer on lines along `axis`; count
    // 0 asks just that.
    static constexpr int kLineRun = 64;
    virtual bool lineRun(int axis, double v, double const* u, int count, Range* r, int* n) const
    {
        (void)axis, (void)v, (void)u, (void)count, (void)r, (void)n;
        return false;
    }
    // Heights [*zlo, *zhi] over which lines along x and y meet the solid
    // the same way whatever their height (bit for bit): a tool along z
    // with straight sides, on a level move or a ramp, spans them over the
    // whole move; straight along its axis, over every height it passes. A grid then asks one height for all of them. False when
    // the solid knows no such stretch.
    virtual bool heightSpan(double* zlo, double* zhi) const
    {
        (void)zlo, (void)zhi;
        return false;
    }
    // For the solid a shape sweeps along a move: [*ulo, *uhi], a stretch of
    // u where the lines at v along `axis` meet the solid exactly as they
    // meet the shape at the move's start (a cylinder moving across its
    // axis, on the lines along it inside its start disc). Where the move
    // before cut that shape away, those lines gain nothing. False: none.
    virtual bool startHole(int axis, double v, double* ulo, double* uhi) const
    {
        (void)axis, (void)v, (void)ulo, (void)uhi;
        return false;
    }
    // rowSpan() of the row at v and, when `hole`, its startHole() as
    // [*hlo, *hhi] (*hlo > *hhi: none), in one call: the z pass asks both
    // of every row a shape reaches. A solid may give instead a stretch of
    // the row whose lines it misses (the inside of an arc wider than the
    // tool): either way those lines need not be asked.
    virtual void rowReach(int axis, double v, double* ulo, double* uhi, bool hole, double* hlo, double* hhi) const
    {
        rowSpan(axis, v, ulo, uhi);
        if (!hole || !startHole(axis, v, hlo, hhi))
            *hlo = 1, *hhi = 0;
    }
    // One row's rowReach(): [ulo, uhi] and the hole [hlo, hhi].
    struct RowReach {
        double ulo, uhi, hlo, hhi;
    };
    // rowReach() of the rows q0 .. q0 + count - 1 at v = origin + (q + 0.5)
    // cell, each narrowing [ulo, uhi], into out[0..count), bit for bit as
    // asked a row at a time: the z pass asks every row a shape reaches, and
    // a solid sets the rows up once.
    virtual void rowsReach(int axis, double origin, double cell, int q0, int count, double ulo, double uhi, bool hole,
                           RowReach* out) const
    {
        eachRow(origin, cell, q0, count, ulo, uhi, hole, out,
                [&](double v, double* lo, double* hi, bool h, double* hlo, double* hhi) {
                    rowReach(axis, v, lo, hi, h, hlo, hhi);
                });
    }

    // rowsReach() with the rows in fours as the z pass's lanes read them:
    // block b of out[16 b .. 16 b + 16) holds rows q0 + 4 b .. + 3 as their
    // four ulo, four uhi, four hlo, then four hhi. out has room for whole
    // blocks; the lanes past count hold anything. The sweeps' four-row
    // answers are made as lanes, so storing them as rows only for the z
    // pass to turn them back cost a shuffle a value both ways.
    virtual void rowsReachLanes(int axis, double origin, double cell, int q0, int count, double ulo, double uhi,
                                bool hole, double* out) const
    {
        constexpr int kRows = 64;
        RowReach rows[kRows];
        for (int at = 0; at < count; at += kRows) {
            int const m = count - at < kRows ? count - at : kRows;
            rowsReach(axis, origin, cell, q0 + at, m, ulo, uhi, hole, rows);
            rowsAsLanes(rows, m, out + 4 * at);
        }
    }

protected:
    // rows[0 .. count) into rowsReachLanes()'s blocks at out.
    static void rowsAsLanes(RowReach const* rows, int count, double* out)
    {
        for (int i = 0; i < count; ++i) {
            double* const b = out + 16 * (i / 4) + i % 4;
            b[0] = rows[i].ulo, b[4] = rows[i].uhi, b[8] = rows[i].hlo, b[12] = rows[i].hhi;
        }
    }
    // rowsReach()'s rows, each asked of `reach` (rowReach()'s arguments
    // less the axis) at its centre.
    template <class Reach>
    static inline __attribute__((always_inline)) void eachRow(double origin, double cell, int q0, int count,
                                                              double ulo, double uhi, bool hole, RowReach* out,
                                                              Reach const& reach)
    {
        for (int i = 0; i < count; ++i) {
            RowReach& o = out[i];
            o.ulo = ulo, o.uhi = uhi;
            reach(origin + (q0 + i + 0.5) * cell, &o.ulo, &o.uhi, hole, &o.hlo, &o.hhi);
        }
    }
};

}  // namespace simkit
