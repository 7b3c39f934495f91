/*
 * Turns the curves of a holder drawing into one outline. The curves are cut into straight
 * segments, both ends of each segment go into an index sorted by position, and a greedy walk then
 * links unused segments end to end. The drawing may therefore list its curves in any order and
 * direction.
 */
#include "Plugins/Operations/HolderProfile.h"

#include "Exchange/DXFReader3d.h"
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/Tessellate.h"

#include <map>
#include <utility>

namespace operations {

namespace {

typedef geom::PointNd<2> Point2;

struct PointLess {
    // Compares exactly, by x and then y. The chain search depends on x coming first, as it cuts
    // the index by an x range.
    bool operator()(Point2 const& a, Point2 const& b) const
    {
        if (a.x() != b.x())
            return a.x() < b.x();
        return a.y() < b.y();
    }
};

// Segment index and which end (0 start, 1 end).
typedef std::multimap<Point2, std::pair<std::size_t, int>, PointLess> EndIndex;

}  // namespace

void buildHolderProfile(std::vector<boost::shared_ptr<geom::ParametricCurve<3>>> const& curves, double tolerance,
                        std::vector<Point2>* profile)
{
    std::vector<std::pair<Point2, Point2>> segments;
    for (boost::shared_ptr<geom::ParametricCurve<3>> const& curve : curves) {
        if (!curve)
            continue;
        std::vector<geom::PointNd<3>> points;
        geom::tessellate(*curve, tolerance, &points);
        // Heights are dropped here; a curve that yields fewer than two points adds no segment.
        for (std::size_t i = 1; i < points.size(); ++i)
            segments.emplace_back(Point2(points[i - 1].x(), points[i - 1].y()), Point2(points[i].x(), points[i].y()));
    }
    if (segments.empty())
        return;

    EndIndex index;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        index.emplace(segments[i].first, std::make_pair(i, 0));
        index.emplace(segments[i].second, std::make_pair(i, 1));
    }

    std::vector<bool> used(segments.size(), false);
    std::vector<std::pair<Point2, Point2>> chain;
    // Appends a copy of the segment, turned so that the matched end comes first. Both index
    // entries of a segment carry its number, so one used flag retires both ends.
    auto take = [&](std::pair<std::size_t, int> const& entry) {
        std::pair<Point2, Point2> segment = segments[entry.first];
        if (entry.second == 1)
            std::swap(segment.first, segment.second);
        used[entry.first] = true;
        chain.push_back(segment);
    };

    double best = 1e30;
    EndIndex::const_iterator start = index.end();
    for (EndIndex::const_iterator it = index.begin(); it != index.end(); ++it) {
        double const d = geom::distance(it->first, Point2(0, 0));
        if (d < best) {
            best = d;
            start = it;
        }
    }
    take(start->second);

    for (;;) {
        Point2 const p = chain.back().second;
        // The range limits x only: for p = (5, 2) it spans x from 4.999 to 5.001 and may hold (5,
        // 40), which the distance test then rejects.
        EndIndex::const_iterator from = index.lower_bound(Point2(p.x() - 0.001, p.y()));
        EndIndex::const_iterator to = index.upper_bound(Point2(p.x() + 0.001, p.y()));
        double nearest = 1e30;
        EndIndex::const_iterator next = index.end();
        for (EndIndex::const_iterator it = from; it != to; ++it) {
            if (used[it->second.first])
                continue;
            double const d = geom::distance(it->first, p);
            if (d < nearest) {
                nearest = d;
                next = it;
            }
        }
        // Each pass uses up one segment, so the walk ends even on a closed outline.
        if (next == index.end() || !(nearest < 0.001))
            break;
        take(next->second);
    }

    // Segments (0,0)-(5,0) and (5,0)-(5,20) give (0,0), (5,0), (5,20). At an inexact join the
    // earlier segment's end is kept.
    profile->push_back(chain.front().first);
    for (std::pair<Point2, Point2> const& segment : chain)
        profile->push_back(segment.second);
}

void readHolderProfileInto(HolderProfileHelper& request)
{
    try {
        exchange::DXFReader3d::CurveList curves;
        exchange::DXFReader3d reader(&curves, false);
        if (request.path.empty() || !reader.read(request.path))
            return;
        buildHolderProfile(curves, request.tolerance, &request.profile);
    } catch (...) {
        // A damaged holder file gives no holder; the job runs without one.
    }
}

}  // namespace operations
