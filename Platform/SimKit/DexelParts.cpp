/*
 * Labels each z segment with a connected part by union-find over neighbouring z lines, then gives
 * the x and y segments the part of the z material they run through. The constructor does all the
 * labelling; later calls work from its tables, which hold the first segment number of each line
 * and the part of each segment. Material is copied out in one place, distribute, and part, split
 * and without differ only in which target they assign to each part. unsplit goes the other way
 * without labels, merging the segments of several models line by line.
 */
#include "Platform/SimKit/DexelParts.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace simkit {

namespace {

// Disjoint sets over segment numbers. The root of a set is its lowest member, which is what lets
// the constructor number parts in segment order.
class Roots {
public:
    explicit Roots(std::size_t n) : m_up(n) { std::iota(m_up.begin(), m_up.end(), std::uint32_t(0)); }
    std::uint32_t find(std::uint32_t x)
    {
        // Each step also points x at its grandparent, so chains shorten as they are searched and
        // later calls stay fast.
        while (m_up[x] != x)
            x = m_up[x] = m_up[m_up[x]];
        return x;
    }
    void join(std::uint32_t a, std::uint32_t b)
    {
        a = find(a), b = find(b);
        // The larger root goes under the smaller; the other way round a root would no longer be
        // its set's lowest segment.
        if (a != b)
            m_up[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::uint32_t> m_up;
};

// Index of the segment holding c, or else of the nearest one at most reach away, or -1. With reach
// 0 only a segment that holds c counts, ends included. On equal distances the later one wins: c =
// 5 between [0, 4] and [6, 10] with reach 1 gives index 1.
int nearestSegment(Segment const* s, std::size_t n, double c, double reach)
{
    int best = -1;
    double bestDistance = reach;
    for (std::size_t g = 0; g < n; ++g) {
        const double d = c < s[g].lo ? s[g].lo - c : c > s[g].hi ? c - s[g].hi : 0;
        if (d <= bestDistance)
            best = int(g), bestDistance = d;
        if (d == 0)
            break;
    }
    return best;
}

}  // namespace

DexelParts::DexelParts(TriDexel const& model) : m_model(model)
{
    if (model.emptyGrid())
        return;
    for (int a = 0; a < 3; ++a) {
        const int np = model.count(nextAxis(a)), nq = model.count(nextNextAxis(a));
        std::vector<std::size_t>& first = m_first[a];
        first.assign(std::size_t(np) * nq + 1, 0);
        for (int q = 0; q < nq; ++q)
            for (int p = 0; p < np; ++p) {
                std::size_t n;
                model.segments(a, p, q, &n);
                // Counts are stored one place further on, so that the running sum turns them into
                // start offsets: lines of 2, 0 and 3 segments give 0, 2, 2, 5. The last entry is
                // the total.
                first[lineIndex(a, p, q) + 1] = n;
            }
        std::partial_sum(first.begin(), first.end(), first.begin());
        m_part[a].assign(first.back(), 0);
    }

    // The z grid: overlapping segments of neighbouring lines, and segments
    // of one line that meet.
    const int nx = model.count(0), ny = model.count(1);
    Roots roots(m_first[2].back());
    auto joinOverlaps = [&](int i0, int j0, int i1, int j1) {
        std::size_t na, nb;
        Segment const* a = model.segments(2, i0, j0, &na);
        Segment const* b = model.segments(2, i1, j1, &nb);
        const std::size_t fa = m_first[2][lineIndex(2, i0, j0)], fb = m_first[2][lineIndex(2, i1, j1)];
        // Walks both lines upwards together, leaving behind whichever segment ends first, since it
        // cannot reach the other line's next one. With a = [0, 4], [6, 9] and b = [3, 7], b is
        // joined to both, so all three become one part. Segments that only touch end to end are
        // not joined.
        for (std::size_t x = 0, y = 0; x < na && y < nb;) {
            if (a[x].lo < b[y].hi && b[y].lo < a[x].hi)
                roots.join(std::uint32_t(fa + x), std::uint32_t(fb + y));
            if (a[x].hi < b[y].hi)
                ++x;
            else
                ++y;
        }
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            std::size_t n;
            Segment const* s = model.segments(2, i, j, &n);
            const std::size_t f = m_first[2][lineIndex(2, i, j)];
            for (std::size_t g = 1; g < n; ++g)
                if (s[g].lo <= s[g - 1].hi)
                    roots.join(std::uint32_t(f + g - 1), std::uint32_t(f + g));
            // Looking only towards higher i and j is enough: the pair with a lower neighbour was
            // handled when that neighbour was visited.
            if (i + 1 < nx)
                joinOverlaps(i, j, i + 1, j);
            if (j + 1 < ny)
                joinOverlaps(i, j, i, j + 1);
        }
    std::vector<std::int32_t> partOfRoot(m_first[2].back(), -1);
    // Segments are visited in ascending order, so a part gets its number at its lowest segment.
    for (std::size_t s = 0; s < m_part[2].size(); ++s) {
        std::int32_t& p = partOfRoot[roots.find(std::uint32_t(s))];
        if (p < 0)
            p = m_count++;
        m_part[2][s] = p;
    }

    // The x and y grids: the part of the z material a segment runs through,
    // found at the first z line inside it (or, for a sliver between the z
    // lines, the nearest z material).
    for (int a = 0; a < 2; ++a) {
        const int np = model.count(nextAxis(a)), nq = model.count(nextNextAxis(a));
        // The rows can run in parallel because each line writes only its own range of m_part[a],
        // and the z labels read here are already final.
        tbb::parallel_for(tbb::blocked_range<int>(0, nq), [&](tbb::blocked_range<int> const& rows) {
            for (int q = rows.begin(); q < rows.end(); ++q)
                for (int p = 0; p < np; ++p) {
                    std::size_t n;
                    Segment const* s = model.segments(a, p, q, &n);
                    const std::size_t f = m_first[a][lineIndex(a, p, q)];
                    // x lines stand at (y index p, z index q); y lines at (z index p, x index q).
                    const int zIndex = a == 0 ? q : p;
                    const int fixed = a == 0 ? p : q;  // y index of an x line, x index of a y line
                    const double z = model.coord(2, zIndex);
                    for (std::size_t g = 0; g < n; ++g) {
                        int found = -1;
                        // The lines nearest to the two ends may lie outside the segment or the
                        // lattice; the clamp deals with the lattice, the test on c below with the
                        // segment.
                        const int from = std::max(0, model.nearest(a, s[g].lo));
                        const int to = std::min(model.count(a) - 1, model.nearest(a, s[g].hi));
                        // The first pass accepts only z lines standing inside the segment whose
                        // material holds its height. The second drops the first condition and
                        // allows material up to a cell above or below.
                        for (int reach = 0; reach < 2 && found < 0; ++reach)
                            for (int i = from; i <= to && found < 0; ++i) {
                                const double c = model.coord(a, i);
                                if (reach == 0 && (c < s[g].lo || c > s[g].hi))
                                    continue;
                                const int zi = a == 0 ? i : fixed, zj = a == 0 ? fixed : i;
                                std::size_t zn;
                                Segment const* zs = model.segments(2, zi, zj, &zn);
                                const int hit = nearestSegment(zs, zn, z, reach == 0 ? 0 : model.cell());
                                if (hit >= 0)
                                    found = m_part[2][m_first[2][lineIndex(2, zi, zj)] + hit];
                            }
                        // A segment with no z material found goes to part 0, so that the label can
                        // always be used as an index, as distribute does.
                        m_part[a][f + g] = std::max(found, 0);
                    }
                }
        });
    }
}

// The arguments are not checked: the line must be on the lattice and segment below that line's
// segment count.
int DexelParts::partOf(int axis, int p, int q, std::size_t segment) const
{
    return m_part[axis][m_first[axis][lineIndex(axis, p, q)] + segment];
}

int DexelParts::partOf(PickHit const& hit) const
{
    return hit.hit && m_count > 0 ? partOf(2, hit.i, hit.j, hit.segment) : -1;
}

int DexelParts::partAt(V3 point) const
{
    if (m_count == 0)
        return -1;
    // Only the z line nearest in x and y is searched; the tolerance of one cell applies along z.
    const int i = m_model.nearest(0, point.x), j = m_model.nearest(1, point.y);
    if (i < 0 || j < 0 || i >= m_model.count(0) || j >= m_model.count(1))
        return -1;
    std::size_t n;
    Segment const* s = m_model.segments(2, i, j, &n);
    const int g = nearestSegment(s, n, point.z, m_model.cell());
    return g < 0 ? -1 : partOf(2, i, j, std::size_t(g));
}

// targets is indexed by part and needs count() entries. Lines where a target receives nothing are
// not touched, so the targets must start out empty. Threads share the targets, but each line is
// written by one thread only.
void DexelParts::distribute(std::vector<TriDexel*> const& targets) const
{
    for (int a = 0; a < 3; ++a) {
        const int np = m_model.count(nextAxis(a)), nq = m_model.count(nextNextAxis(a));
        tbb::parallel_for(tbb::blocked_range<int>(0, nq), [&](tbb::blocked_range<int> const& rows) {
            std::vector<Segment> buffer;
            for (int q = rows.begin(); q < rows.end(); ++q)
                for (int p = 0; p < np; ++p) {
                    std::size_t n;
                    Segment const* s = m_model.segments(a, p, q, &n);
                    std::int32_t const* part = &m_part[a][m_first[a][lineIndex(a, p, q)]];
                    for (std::size_t g = 0; g < n; ++g) {
                        // Each target is served at its first segment on the line, with all its
                        // segments at once, because replaceLine sets the whole line. For parts 0,
                        // 1, 0 with separate targets, g = 0 writes segments 0 and 2, g = 1 writes
                        // segment 1, and g = 2 is skipped as seen.
                        TriDexel* target = targets[part[g]];
                        bool seen = false;
                        for (std::size_t e = 0; e < g && !seen; ++e)
                            seen = targets[part[e]] == target;
                        if (seen || !target)
                            continue;
                        buffer.clear();
                        for (std::size_t e = g; e < n; ++e)
                            if (targets[part[e]] == target)
                                buffer.push_back(s[e]);
                        target->replaceLine(a, p, q, buffer.data(), buffer.size());
                    }
                }
        });
    }
}

// A k outside the range gives an empty model on the same lattice.
TriDexel DexelParts::part(int k) const
{
    TriDexel out = m_model.emptyLike();
    std::vector<TriDexel*> targets(m_count, nullptr);
    if (k >= 0 && k < m_count) {
        targets[k] = &out;
        distribute(targets);
    }
    return out;
}

std::vector<TriDexel> DexelParts::split() const
{
    std::vector<TriDexel> parts;
    parts.reserve(m_count);
    for (int k = 0; k < m_count; ++k)
        parts.push_back(m_model.emptyLike());
    std::vector<TriDexel*> targets;
    // The pointers are taken only once parts has its full size, as they would dangle if it grew
    // afterwards.
    for (TriDexel& p : parts)
        targets.push_back(&p);
    distribute(targets);
    return parts;
}

TriDexel DexelParts::without(int k) const
{
    TriDexel out = m_model.emptyLike();
    // All parts share one target, so what stays on a line is written together, in its old order. A
    // k outside the range leaves nothing out and gives the whole model.
    std::vector<TriDexel*> targets(m_count, &out);
    if (k >= 0 && k < m_count)
        targets[k] = nullptr;
    distribute(targets);
    return out;
}

int countParts(TriDexel const& model) { return DexelParts(model).count(); }

std::vector<TriDexel> splitParts(TriDexel const& model) { return DexelParts(model).split(); }

// Labels the model afresh on each call, as do the two functions above; a caller with several
// questions about one model saves time by keeping a DexelParts.
TriDexel removePart(TriDexel const& model, int part) { return DexelParts(model).without(part); }

TriDexel unsplit(std::vector<TriDexel> const& parts)
{
    if (parts.empty())
        return TriDexel();
    TriDexel const& first = parts.front();
    for (TriDexel const& p : parts)
        for (int a = 0; a < 3; ++a)
            if (p.count(a) != first.count(a) || p.origin()[a] != first.origin()[a] || p.cell() != first.cell())
                throw std::invalid_argument("the parts to join lie on different lattices");
    TriDexel out = first.emptyLike();
    for (int a = 0; a < 3; ++a) {
        const int np = first.count(nextAxis(a)), nq = first.count(nextNextAxis(a));
        tbb::parallel_for(tbb::blocked_range<int>(0, nq), [&](tbb::blocked_range<int> const& rows) {
            std::vector<Segment> line;
            for (int q = rows.begin(); q < rows.end(); ++q)
                for (int p = 0; p < np; ++p) {
                    line.clear();
                    for (TriDexel const& part : parts) {
                        std::size_t n;
                        Segment const* s = part.segments(a, p, q, &n);
                        line.insert(line.end(), s, s + n);
                    }
                    if (line.empty())
                        continue;
                    std::stable_sort(line.begin(), line.end(),
                                     [](Segment const& x, Segment const& y) { return x.lo < y.lo; });
                    // Parts of one split never overlap; others are joined where they do.
                    std::size_t kept = 0;
                    // Compacts the sorted line in place, with kept as the last segment written.
                    // [0, 4], [3, 6], [6, 8] becomes [0, 6], [6, 8]: the upper end and its cut
                    // come from the segment reaching further, and segments that only touch stay
                    // apart, so a border between them survives.
                    for (std::size_t g = 1; g < line.size(); ++g)
                        if (line[g].lo < line[kept].hi) {
                            if (line[g].hi > line[kept].hi) {
                                line[kept].hi = line[g].hi;
                                line[kept].hiCut = line[g].hiCut;
                            }
                        } else
                            line[++kept] = line[g];
                    out.replaceLine(a, p, q, line.data(), kept + 1);
                }
        });
    }
    return out;
}

}  // namespace simkit
