// The tool centre's cuts of one level as exact segments (and discs), in
// buckets: the distance raster interpolates across the kink where the
// cuts of two passes meet, and misses a ridge of stock thinner than a
// cell left between them; these answer exactly.
#pragma once

#include "Platform/Engines/Engine2dTypes.h"

#include <cstdint>
#include <vector>

namespace engine2d {

class CutIndex {
public:
    // Buckets of `bucket` square over the box from (x0, y0), w by h.
    void reset(double x0, double y0, double w, double h, double bucket);

    // The centre moved along a-b; rho > 0: every centre within rho of it.
    void add(P2 const& a, P2 const& b, double rho = 0);

    // How many cuts there are: the mark to go back to or to look before.
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_cuts.size()); }

    // Whether one of the first `limit` cuts comes within d of x.
    bool within(P2 const& x, double d, std::uint32_t limit) const;

    // Whether cut `id` comes within d of x.
    bool reaches(std::uint32_t id, P2 const& x, double d) const { return cutWithin(m_cuts[id], x, d); }

    // The first `limit` cuts that come within d of the square [x0, x0+s] x
    // [y0, y0+s], for the checks below.
    void near(double x0, double y0, double s, double d, std::uint32_t limit, std::vector<std::uint32_t>* out) const;

    // Whether some point of the square [x0, x0+s] x [y0, y0+s] within
    // `radius` of `centre` lies farther than d from every cut in `ids`:
    // decided by halving the square down to `finest`, a square one cut
    // holds whole (its corners within d of it) being covered. Gaps
    // thinner than `finest` count as covered.
    bool gapIn(double x0, double y0, double s, P2 const& centre, double radius, double d, double finest,
               std::vector<std::uint32_t> const& ids) const;

private:
    struct Cut {
        P2 a, b;
        double rho;
    };

    bool cutWithin(Cut const& c, P2 const& x, double d) const;

    long bucketOf(double v, double origin, int n) const;

    std::vector<Cut> m_cuts;
    std::vector<std::vector<std::uint32_t>> m_buckets;
    double m_x0 = 0, m_y0 = 0, m_b = 1;
    int m_bx = 0, m_by = 0;
};

}  // namespace engine2d
