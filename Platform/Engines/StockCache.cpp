/*
 * Builds height-field stocks from a mesh, closed outlines or text, cuts them with toolpath records
 * and turns them into meshes. Callers hold an opaque cache pointer, which the update and mesh
 * functions resolve through its magic number before they take the cache's lock and touch the
 * field. Tool position and feed rate live with the caller, so a record list can be fed in pieces.
 * The background job chains the same public functions: build from a mesh, cut list after list,
 * then export the result.
 */
#include "Platform/Engines/StockCache.h"

#include "Platform/Engines/Corvane2dJob.h"
#include "Platform/Engines/EngineJobs.h"
#include "Platform/Engines/MoveWriter.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

exchange::StockCache makeStockCache(HeightField field)
{
    // A field without cells becomes a null cache, so the builders report "no stock" through the
    // pointer alone.
    if (field.empty())
        return exchange::StockCache();
    auto data = boost::make_shared<StockCacheData>();
    data->field = std::move(field);
    return data;
}

StockCacheData* stockCacheData(exchange::StockCache const& cache)
{
    // The cast checks nothing itself; the magic number decides whether the pointer is handed on.
    // The result does not own the data, so the caller's cache must outlive its use.
    StockCacheData* data = static_cast<StockCacheData*>(cache.get());
    return data && data->magic == StockCacheData::kMagic ? data : nullptr;
}

double stockCellSize(double area, double tolerance)
{
    // The largest of the three wins. A 100 by 100 stock at tolerance 0.01 gets cells of sqrt(10000
    // / 1e6) = 0.1, about 1000 by 1000; a 2 by 2 stock would get 0.002, so the tolerance sets the
    // cell. The 1e-6 keeps the size above zero when area and tolerance are both zero.
    return std::max({tolerance, 1e-6, std::sqrt(std::max(0.0, area) / 1e6)});
}

}  // namespace engine

namespace exchange {

namespace {
const int kInternalError = -1007;
const int kNoStock = -1022;
typedef geom::PointNd<3> P3;
}  // namespace

using engine::HeightField;
using engine::StockCacheData;

StockCache createStockCacheFromMesh(boost::shared_ptr<StockTriMesh> const& mesh, double floorZ, double tolerance)
{
    if (!mesh || mesh->faces.empty())
        return StockCache();
    // The bounds start inside out, so the first vertex sets all four.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (geom::PointNd<3> const& p : mesh->vertices) {
        x0 = std::min(x0, p[0]); x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]); y1 = std::max(y1, p[1]);
    }
    return engine::makeStockCache(
        HeightField::fromMesh(*mesh, floorZ, engine::stockCellSize((x1 - x0) * (y1 - y0), tolerance)));
}

StockCache createStockCacheFromExtrusion(Corvane2dBoundaries const& boundaries, double bottomZ, double topZ,
                                         double cellSize, double tolerance)
{
    util::Parameterized none;
    std::vector<engine2d::BoundaryLoop> loops = engine::boundaryLoops(boundaries, none, std::max(tolerance, 1e-6));
    // The material loops bound the stock; without them the part loops do
    // (the pocket with its islands).
    bool material = false;
    for (engine2d::BoundaryLoop const& l : loops)
        material = material || l.type == engine2d::kMaterialLoop;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    std::vector<engine2d::BoundaryLoop const*> used;
    for (engine2d::BoundaryLoop const& l : loops) {
        // Once a material loop exists, even an open one, the part loops no longer count. If no
        // closed material loop is left, the result is an empty cache.
        if (!l.closed || (material && l.type != engine2d::kMaterialLoop))
            continue;
        used.push_back(&l);
        for (geom::PointNd<2> const& p : l.points) {
            x0 = std::min(x0, p[0]); x1 = std::max(x1, p[0]);
            y0 = std::min(y0, p[1]); y1 = std::max(y1, p[1]);
        }
    }
    // Written as negated comparisons so that NaN bounds or heights are turned away too.
    if (used.empty() || !(x1 > x0) || !(y1 > y0) || !(topZ > bottomZ))
        return StockCache();
    // The caller's cell size can only make the grid coarser than the area and tolerance ask for,
    // never finer.
    double cell = std::max(cellSize, engine::stockCellSize((x1 - x0) * (y1 - y0), tolerance));
    double const cellsX = std::ceil((x1 - x0) / cell), cellsY = std::ceil((y1 - y0) / cell);
    // Tested on doubles before the casts below, because converting an out-of-range double to int
    // is undefined. An oversized grid throws instead of returning an empty cache.
    if (!(cellsX * cellsY <= 4e8))
        throw std::runtime_error("The stock is too large for a height field at this cell size");
    int nx = static_cast<int>(cellsX), ny = static_cast<int>(cellsY);
    // Every cell starts at the bottom; only cells found inside the loops are raised, so holes stay
    // at bottomZ.
    HeightField field(x0, y0, cell, nx, ny, bottomZ, bottomZ);
    // Even-odd inside test per cell row.
    for (int j = 0; j < ny; ++j) {
        double y = field.cy(j);
        std::vector<double> xs;
        for (engine2d::BoundaryLoop const* l : used)
            for (std::size_t k = 0; k + 1 < l->points.size(); ++k) {
                // No edge is added from the last point back to the first, so the points of a loop
                // must end where they begin.
                geom::PointNd<2> const& a = l->points[k];
                geom::PointNd<2> const& b = l->points[k + 1];
                // Counting one end of the edge as inside makes a vertex on the row count once: at
                // y = 1, the edge from 0 to 1 gives no crossing and the edge from 1 to 2 gives
                // one. Level edges never pass, so the division cannot be by zero.
                if ((a[1] <= y) != (b[1] <= y))
                    xs.push_back(a[0] + (y - a[1]) / (b[1] - a[1]) * (b[0] - a[0]));
            }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up as entry and exit; the gap between two pairs is a hole or open
        // space.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int i = static_cast<int>(std::max(0.0, geom::firstGridCellFrom(x0, cell, xs[k])));
                 i < nx && field.cx(i) < xs[k + 1]; ++i)
                field.at(i, j) = topZ;
    }
    return engine::makeStockCache(std::move(field));
}

// Returns the number of records read, feed changes and other non-motions included, or a negative
// code. The position and the feed state are both read and written back, so the next call can carry
// on from there.
int updateStockCache(StockCache const& cache, RecordIterator first, RecordIterator last, double toolRadius,
                     double cornerRadius, double highFeedRate, geom::PointNd<3>* toolPos, double* engineState,
                     int* collision)
{
    StockCacheData* data = engine::stockCacheData(cache);
    if (!data || !toolPos)
        return kInternalError;
    // Held for the whole batch. The mutex is not recursive, so nothing called under it may lock
    // the same cache, as getStockMesh does.
    std::lock_guard<std::mutex> lock(data->mutex);
    // The engine state carries the feed rate in force; feeds at the high
    // feed are links, which must cut nothing, like rapids.
    double feed = engineState ? *engineState : 0.0;
    int consumed = 0;
    engine2d::MoveList moves;
    engine2d::Move start;
    start.kind = engine2d::Move::Rapid;
    start.end = *toolPos;
    for (RecordIterator it = first; it != last; ++it, ++consumed) {
        // Each motion is cut alone, behind a rapid that stands for the tool's present position, so
        // the cut amount belongs to this motion only.
        moves.assign(1, start);
        engine2d::Move m;
        bool motion = true;
        if (RapidMove const* r = boost::get<RapidMove>(&*it)) {
            m.kind = engine2d::Move::Rapid;
            m.end = r->endPt;
        } else if (LinearMove const* l = boost::get<LinearMove>(&*it)) {
            m.kind = engine2d::Move::Line;
            m.end = l->endPt;
        } else if (Arc<1> const* a = boost::get<Arc<1>>(&*it)) {
            m.kind = engine2d::Move::ArcCW;
            m.end = a->endPt;
            m.radius = a->radius;
        } else if (Arc<0> const* a = boost::get<Arc<0>>(&*it)) {
            m.kind = engine2d::Move::ArcCCW;
            m.end = a->endPt;
            m.radius = a->radius;
        } else {
            motion = false;
            if (FeedRate const* f = boost::get<FeedRate>(&*it))
                feed = f->feedrate;
        }
        if (!motion)
            continue;
        moves.push_back(m);
        // With highFeedRate 200, a feed of 199.99995 is a link but 199.9 or 250 is not. A rate of
        // zero leaves only rapids as links.
        bool link = m.kind == engine2d::Move::Rapid || (highFeedRate > 0 && std::fabs(feed - highFeedRate) <= 1e-4);
        double cut = 0;
        data->field.cutMoves(moves, toolRadius, cornerRadius, nullptr, &cut);
        // The flag is only ever raised, so the caller must clear it beforehand. The stock is cut
        // either way.
        if (link && collision && cut > 1e-9)
            *collision = 1;
        start.end = m.end;
        *toolPos = m.end;
    }
    if (engineState)
        *engineState = feed;
    return consumed;
}

int getStockMesh(StockCache const& cache, boost::shared_ptr<StockGridMesh>& mesh)
{
    StockCacheData* data = engine::stockCacheData(cache);
    if (!data)
        return kInternalError;
    std::lock_guard<std::mutex> lock(data->mutex);
    // A fresh mesh each time, so one handed out earlier keeps its contents.
    mesh = boost::make_shared<StockGridMesh>();
    data->field.toGrid(mesh.get());
    return 1;
}

void fromStringToStockCache(std::string const& text, StockCache* pStockCache)
{
    // The empty text is what every archive writes.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        pStockCache->reset();
        return;
    }
    *pStockCache = engine::makeStockCache(HeightField::fromText(text));
}

int submitStockRemoval3xJob(boost::shared_ptr<StockTriMesh> const& stock,
                            std::vector<boost::shared_ptr<ToolpathRecords>> const& records,
                            std::vector<double> const& toolRadii, std::vector<double> const& cornerRadii,
                            double bottomZ, double tolerance)
{
    // Copied here: the caller's meshes and records may change once we return.
    boost::shared_ptr<StockTriMesh> mesh = stock ? boost::make_shared<StockTriMesh>(*stock) : nullptr;
    std::vector<ToolpathRecords> lists;
    // A null list becomes an empty one, which keeps the indices in step with the radii.
    for (boost::shared_ptr<ToolpathRecords> const& r : records)
        lists.push_back(r ? *r : ToolpathRecords());
    return engine::JobRegistry::instance().submit([=](engine::JobContext& context, engine::JobResult& result) {
        StockCache cache = createStockCacheFromMesh(mesh, bottomZ, tolerance);
        if (!cache) {
            result.code = kNoStock;
            return;
        }
        for (std::size_t i = 0; i < lists.size(); ++i) {
            // Cancelling takes effect between lists, and then the result carries no stock.
            if (context.cancelled()) {
                result.code = -1008;
                return;
            }
            // This height stays in force for a list without any rapid.
            geom::PointNd<3> pos(0, 0, 1e9);
            double state = 0;
            int collision = 0;
            // The first motion only places the tool: start above everything.
            for (ToolpathRecord const& r : lists[i].Records)
                if (RapidMove const* m = boost::get<RapidMove>(&r)) {
                    pos = m->endPt;
                    break;
                }
            double radius = i < toolRadii.size() ? toolRadii[i] : 0.0;
            double corner = i < cornerRadii.size() ? cornerRadii[i] : 0.0;
            updateStockCache(cache, lists[i].Records.begin(), lists[i].Records.end(), radius, corner, 0.0, &pos,
                             &state, &collision);
            context.progress(100.0 * (i + 1) / std::max<std::size_t>(1, lists.size()));
        }
        result.stockCache = cache;
        getStockMesh(cache, result.stockMesh);
        result.code = 1;
    });
}

}  // namespace exchange
