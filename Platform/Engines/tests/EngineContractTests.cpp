// The library's calls as the operations use them: worker threads, waiting
// result calls, cancel, unknown jobs, the kinds not computed yet, the cache
// of results per job, and the 2-axis job through submitCorvane2dJob.
#include "Exchange/CorvaneEngines.h"
#include "Exchange/CustomRecordText.h"

#include "Common/Util/EventTags.h"
#include "Common/Util/MathConstants.h"
#include "Common/Util/ParamNames.h"
#include "GeomImpl/CurveImpl.h"
#include "Platform/Engines/Corvane2dJob.h"
#include "Platform/Engines/EngineJobs.h"
#include "Platform/Engines/tests/PocketFixtures.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <set>
#include <thread>

using namespace exchange;
namespace names = util::paramNames;

namespace {

typedef geom::PointNd<2> P2;

Curve2Ptr line(double x0, double y0, double x1, double y1, int loopId = -1, int type = 0)
{
    Curve2Ptr c = geom::createLine<2>(P2(x0, y0), P2(x1, y1));
    if (loopId >= 0)
        c->setParam(names::LoopId, loopId);
    c->setParam(names::Type, type);
    return c;
}

void addRect(std::vector<Curve2Ptr>* to, double x0, double y0, double x1, double y1, int loopId = -1, int type = 0)
{
    to->push_back(line(x0, y0, x1, y0, loopId, type));
    to->push_back(line(x1, y0, x1, y1, loopId, type));
    to->push_back(line(x1, y1, x0, y1, loopId, type));
    to->push_back(line(x0, y1, x0, y0, loopId, type));
}

// A 4 x 3 pocket with a round island, two levels.
Corvane2dInput pocketInput()
{
    Corvane2dInput in;
    addRect(&in.boundaries.partBoundaries, 0, 0, 4, 3, 0);
    Curve2Ptr island(new geom::Arc2Impl(P2(2, 1.5), 0.5, 0.0, 2 * util::pi));
    island->setParam(names::LoopId, 1);
    island->setParam(names::Type, 0);
    in.boundaries.partBoundaries.push_back(island);
    in.parameters = engine2d::fixtures::baseParams();
    return in;
}

struct JobRun {
    int code;
    ToolpathRecords records;
    CorvaneDrillHoles holes;
    CorvaneHelixes helixes;
};

// The order every caller follows.
JobRun runJob(Corvane2dInput const& input)
{
    boost::shared_ptr<ProgressData> progress = createLocallyLinkedProgressData();
    progress->setJobId(submitCorvane2dJob(input));
    JobRun run;
    run.code = getToolpathRecords(progress->getJobId(), run.records, false);
    getPreDrilledHoles(progress->getJobId(), run.holes, run.helixes, false);
    EXPECT_LT(progress->getProgress(), 0.0);
    return run;
}

bool isMotion(ToolpathRecord const& r) { return r.which() <= kArcCCW; }

geom::PointNd<3> endOf(ToolpathRecord const& r)
{
    switch (r.which()) {
    case kRapidMove: return boost::get<RapidMove>(r).endPt;
    case kLinearMove: return boost::get<LinearMove>(r).endPt;
    case kArcCW: return boost::get<Arc<1>>(r).endPt;
    default: return boost::get<Arc<0>>(r).endPt;
    }
}

// Blocks a test job until released, so the test sees it running.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        { std::lock_guard<std::mutex> l(m); open = true; }
        cv.notify_all();
    }
    // Also ends on the job's cancel (unless told to ignore it) and after a
    // long while, so a failed test cannot leave a worker that holds up the
    // end of the process.
    void wait(engine::JobContext const& ctx, bool endOnCancel = true)
    {
        std::unique_lock<std::mutex> l(m);
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!open && !(endOnCancel && ctx.cancelled()) && std::chrono::steady_clock::now() < limit)
            cv.wait_for(l, std::chrono::milliseconds(10));
    }
};

}  // namespace

TEST(EngineContract, JobRunsOnAWorkerAndResultCallsWaitForIt)
{
    auto gate = std::make_shared<Gate>();
    auto worker = std::make_shared<std::thread::id>();
    boost::shared_ptr<ProgressData> progress = createLocallyLinkedProgressData();
    int id = engine::JobRegistry::instance().submit([gate, worker](engine::JobContext& ctx, engine::JobResult& r) {
        *worker = std::this_thread::get_id();
        ctx.progress(40);
        gate->wait(ctx);
        r.records.Records.push_back(RapidMove());
        r.code = 1;
    });
    progress->setJobId(id);
    // Submitting returned while the job is held: it runs elsewhere.
    while (progress->getProgress() < 40.0)
        std::this_thread::yield();
    EXPECT_EQ(progress->getProgress(), 40.0);

    std::thread releaser([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate->release();
    });
    ToolpathRecords records;
    EXPECT_EQ(getToolpathRecords(progress->getJobId(), records, false), 1);  // waited for the release
    releaser.join();
    EXPECT_EQ(records.Records.size(), 1u);
    EXPECT_NE(*worker, std::this_thread::get_id());
    EXPECT_EQ(progress->getProgress(), ProgressData::kFinished);
}

TEST(EngineContract, CancelReturnsWhileTheJobRunsAndTheJobAnswersMinus1008)
{
    // A job that finishes only when released, however long it takes.
    auto gate = std::make_shared<Gate>();
    boost::shared_ptr<ProgressData> progress = createLocallyLinkedProgressData();
    int id = engine::JobRegistry::instance().submit([gate](engine::JobContext& ctx, engine::JobResult& r) {
        gate->wait(ctx, false);
        r.records.Records.push_back(RapidMove());
        r.code = 1;
    });
    progress->setJobId(id);
    progress->cancel();
    // cancel() came back while the job is still held.
    EXPECT_FALSE(engine::JobRegistry::instance().find(id)->finished());
    EXPECT_EQ(progress->getProgress(), ProgressData::kCancelled);
    gate->release();
    ToolpathRecords records;
    EXPECT_EQ(getToolpathRecords(id, records, false), -1008);
    EXPECT_TRUE(records.Records.empty());
    // The job's end does not turn "cancelled" into "finished".
    EXPECT_EQ(progress->getProgress(), ProgressData::kCancelled);
}

TEST(EngineContract, CancelStopsARealJobEarly)
{
    // Minutes of clearing if it ran to its end: a large pocket, a small tool.
    Corvane2dInput input;
    addRect(&input.boundaries.partBoundaries, 0, 0, 400, 300, 0);
    input.parameters = engine2d::fixtures::baseParams();
    input.parameters.setParam(names::ToolDiameter, 0.1);
    input.parameters.setParam(names::SideMillStepover, 0.02);
    boost::shared_ptr<ProgressData> progress = createLocallyLinkedProgressData();
    progress->setJobId(submitCorvane2dJob(input));
    // Give the worker time to get into the clearing itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    progress->cancel();
    ToolpathRecords records;
    CorvaneDrillHoles holes;
    CorvaneHelixes helixes;
    EXPECT_EQ(getToolpathRecords(progress->getJobId(), records, false), -1008);
    EXPECT_TRUE(records.Records.empty());
    EXPECT_EQ(getPreDrilledHoles(progress->getJobId(), holes, helixes, false), -1008);
}

TEST(EngineContract, CancelBeforeSubmitCancelsTheLinkedJob)
{
    boost::shared_ptr<ProgressData> progress = createLocallyLinkedProgressData();
    progress->cancel();
    progress->setJobId(submitCorvane2dJob(pocketInput()));
    ToolpathRecords records;
    EXPECT_EQ(getToolpathRecords(progress->getJobId(), records, false), -1008);
}

TEST(EngineContract, UnknownJobAnswersMinus1004)
{
    ToolpathRecords records;
    CorvaneDrillHoles holes;
    CorvaneHelixes helixes;
    double length = -1.0;
    for (int id : {-1, 0, 1 << 30}) {
        EXPECT_EQ(getToolpathRecords(id, records, false), -1004);
        EXPECT_EQ(getPreDrilledHoles(id, holes, helixes, false), -1004);
        EXPECT_EQ(getMinimumToolLengthForHolder(id, length, false), -1004);
        EXPECT_FALSE(isToolpathLimitedByHolder(id, false));
    }
    EXPECT_EQ(length, -1.0);
}

TEST(EngineContract, UnreadableFilesAnswerMinus1007AndEmpty5xInputsTheirOwnCodes)
{
    int const fileJob = submitCorvane3dJobXMLSTL("no-such-params.xml", nullptr, nullptr, nullptr);
    int const fiveAxis = submitCorvane5xJob(Corvane5xInput());
    for (std::pair<int, int> idCode : {std::make_pair(fileJob, -1007), std::make_pair(fiveAxis, -1023)}) {
        ToolpathRecords records;
        EXPECT_EQ(getToolpathRecords(idCode.first, records, false), idCode.second);
        EXPECT_TRUE(records.Records.empty());
        StockCache cache;
        EXPECT_EQ(getStockCache(idCode.first, cache, false), idCode.second);
    }
    boost::shared_ptr<StockGridMesh> mesh;
    EXPECT_EQ(getStockMesh(StockCache(), mesh), -1007);
    EXPECT_FALSE(createStockCacheFromMesh(nullptr, 0.0, 0.0001));
    // No kernel, no chains; no triangles, no floor.
    std::vector<std::vector<Corvane5xFlankConstraint>> chains;
    EXPECT_EQ(createCorvane5xFlankConstraintChains(nullptr, nullptr, {}, false, 0.5, 0.01, chains), -1007);
    EXPECT_TRUE(chains.empty());
    boost::shared_ptr<Corvane5xFloor> floor;
    EXPECT_EQ(createCorvane5xFloorProjective(nullptr, nullptr, {}, {}, floor), -1002);
    EXPECT_FALSE(floor);
}

TEST(EngineContract, StockCacheTextEmptyGivesNoCacheOtherTextsAreRefused)
{
    StockCache cache(boost::make_shared<int>(3));
    fromStringToStockCache("", &cache);
    EXPECT_FALSE(cache);
    EXPECT_THROW(fromStringToStockCache("grid 3 3", &cache), std::runtime_error);
}

TEST(EngineContract, ResultsAreKeptPerJobForTheLatestJobs)
{
    Corvane2dInput small = pocketInput();
    Corvane2dInput other = pocketInput();
    other.parameters.setParam(names::ToolDiameter, 0.25);
    int first = submitCorvane2dJob(small);
    int second = submitCorvane2dJob(other);
    ToolpathRecords a1, b1, a2, b2;
    int nb = getToolpathRecords(second, b1, false);
    int na = getToolpathRecords(first, a1, false);
    ASSERT_GT(na, 0);
    ASSERT_GT(nb, 0);
    EXPECT_NE(na, nb);
    // Asking again gives the same records.
    EXPECT_EQ(getToolpathRecords(first, a2, false), na);
    EXPECT_EQ(getToolpathRecords(second, b2, false), nb);
    EXPECT_EQ(a1.Records.size(), a2.Records.size());

    // Older jobs fall out of the cache once kEngineJobsKept newer ones exist.
    for (int i = 0; i < kEngineJobsKept; ++i)
        submitCorvane3dJob(Corvane3dInput());
    ToolpathRecords gone;
    EXPECT_EQ(getToolpathRecords(first, gone, false), -1004);
}

TEST(Engine2dJob, RecordsBeginWithARapidAndArcsStayWithinHalfATurn)
{
    JobRun run = runJob(pocketInput());
    ASSERT_GT(run.code, 0);
    ASSERT_EQ(static_cast<std::size_t>(run.code), run.records.Records.size());
    EXPECT_EQ(run.records.Records.front().which(), kRapidMove);

    std::set<std::string> known;
    for (std::string const* tag : util::eventTags::table)
        known.insert(*tag);
    geom::PointNd<3> pos = boost::get<RapidMove>(run.records.Records.front()).endPt;
    int arcs = 0, feeds = 0, spindles = 0;
    for (ToolpathRecord const& r : run.records.Records) {
        if (r.which() == kArcCW || r.which() == kArcCCW) {
            bool cw = r.which() == kArcCW;
            double radius = cw ? boost::get<Arc<1>>(r).radius : boost::get<Arc<0>>(r).radius;
            geom::PointNd<3> end = endOf(r);
            geom::PointNd<2> c = arcCenter(pos, end, radius, cw);
            // The centre is where the radius says: the arc is no more than half a turn.
            EXPECT_NEAR(std::hypot(pos[0] - c[0], pos[1] - c[1]), radius, 1e-6);
            EXPECT_NEAR(std::hypot(end[0] - c[0], end[1] - c[1]), radius, 1e-6);
            ++arcs;
        } else if (r.which() == kCustomRecord) {
            EXPECT_TRUE(known.count(boost::get<CustomRecord>(r).string)) << boost::get<CustomRecord>(r).string;
        } else if (r.which() == kFeedRate) {
            EXPECT_GT(boost::get<FeedRate>(r).feedrate, 0.0);
            ++feeds;
        } else if (r.which() == kSpindleSpeed) {
            EXPECT_EQ(feeds, 0) << "the spindle speed comes before any feed";
            ++spindles;
        }
        if (isMotion(r))
            pos = endOf(r);
    }
    EXPECT_GT(arcs, 0);
    EXPECT_EQ(spindles, 1);
    // Holes and helixes: the helix entries of the job, no holes asked for.
    EXPECT_TRUE(run.holes.Holes.empty());
    EXPECT_FALSE(run.helixes.Helixes.empty());
}

TEST(Engine2dJob, OpenOrEmptyGeometryAnswersMinus1002)
{
    Corvane2dInput open = pocketInput();
    open.boundaries.partBoundaries.erase(open.boundaries.partBoundaries.begin());  // one side missing
    Corvane2dInput empty;
    empty.parameters = engine2d::fixtures::baseParams();
    for (Corvane2dInput const* in : {&open, &empty}) {
        JobRun run = runJob(*in);
        EXPECT_EQ(run.code, -1002);
        EXPECT_TRUE(run.records.Records.empty());
    }
}

TEST(Engine2dJob, SameRecordsWhateverTheThreadCount)
{
    // Two pockets apart: their plans are made side by side.
    Corvane2dInput one = pocketInput();
    addRect(&one.boundaries.partBoundaries, 5, 0, 8, 2, 2);
    Corvane2dInput eight = one;
    one.parameters.setParam(names::NumberOfConcurrentThreads, 1);
    eight.parameters.setParam(names::NumberOfConcurrentThreads, 8);
    JobRun a = runJob(one), b = runJob(eight);
    ASSERT_GT(a.code, 0);
    ASSERT_EQ(a.code, b.code);
    ASSERT_EQ(a.records.Records.size(), b.records.Records.size());
    for (std::size_t i = 0; i < a.records.Records.size(); ++i) {
        ASSERT_EQ(a.records.Records[i].which(), b.records.Records[i].which()) << i;
        if (isMotion(a.records.Records[i])) {
            ASSERT_EQ(endOf(a.records.Records[i]), endOf(b.records.Records[i])) << i;
        }
    }
}

TEST(Engine2dJob, LoopsChainWhateverTheCurveOrderAndDirection)
{
    Corvane2dInput ordered = pocketInput();
    Corvane2dInput shuffled = ordered;
    std::vector<Curve2Ptr>& curves = shuffled.boundaries.partBoundaries;
    std::swap(curves[0], curves[2]);
    curves[1] = curves[1]->clone();
    curves[1]->reverse();
    // Without loop ids the same curves chain by their ends.
    Corvane2dInput noIds = shuffled;
    noIds.parameters.setParam(names::UseLoopIds, 0);
    JobRun a = runJob(ordered), b = runJob(shuffled), c = runJob(noIds);
    ASSERT_GT(a.code, 0);
    EXPECT_GT(b.code, 0);
    EXPECT_GT(c.code, 0);
}

TEST(Engine2dJob, LoopIdsKeepTouchingLoopsApart)
{
    // Two squares sharing a corner: by their ends alone the chaining could
    // wander from one into the other; their loop ids keep them apart.
    std::vector<engine::CurvePiece> pieces;
    auto square = [&](double x0, double y0, int id) {
        P2 pts[] = {P2(x0, y0), P2(x0 + 1, y0), P2(x0 + 1, y0 + 1), P2(x0, y0 + 1)};
        for (int k = 0; k < 4; ++k) {
            engine::CurvePiece piece;
            piece.points = {pts[k], pts[(k + 1) % 4]};
            piece.loopId = id;
            pieces.push_back(piece);
        }
    };
    square(0, 0, 0);
    square(1, 1, 1);
    std::vector<engine2d::BoundaryLoop> loops = engine::chainPieces(pieces, 1e-6, true);
    ASSERT_EQ(loops.size(), 2u);
    for (engine2d::BoundaryLoop const& l : loops) {
        EXPECT_TRUE(l.closed);
        EXPECT_EQ(l.points.size(), 5u);  // four corners, the first repeated
    }
    // An open chain stays open.
    pieces.pop_back();
    loops = engine::chainPieces(pieces, 1e-6, true);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_FALSE(loops[1].closed);
}

TEST(Engine2dJob, GivenHolesComeBackWithTheirUsableDepth)
{
    Corvane2dInput in = pocketInput();
    in.parameters.setParam(names::PlungeType, 2);
    in.parameters.setParam(names::DetectOptimalPreDrillPoints, 0);
    EXPECT_EQ(runJob(in).code, -1026);  // no drill diameter
    in.parameters.setParam(names::DrillDiameter, 0.4);
    CorvaneDrillHole inPocket, onIsland;
    inPocket.center = P2(0.6, 0.6);
    inPocket.through = true;
    onIsland.center = P2(2, 1.5);
    in.preDrilledHoles.Holes = {inPocket, onIsland};
    JobRun run = runJob(in);
    ASSERT_GT(run.code, 0);
    ASSERT_EQ(run.holes.Holes.size(), 2u);
    EXPECT_EQ(run.holes.Holes[0].center, inPocket.center);
    EXPECT_TRUE(run.holes.Holes[0].through);
    EXPECT_NEAR(run.holes.Holes[0].usableDepth, 0.5, 1e-9);  // top 0, bottom -0.5, no Z stock
    EXPECT_EQ(run.holes.Holes[1].usableDepth, 0.0);
    EXPECT_FALSE(run.holes.Holes[1].through);

    // The records describe the holes after the leading rapid, as the view
    // and the post processor read them.
    EXPECT_EQ(run.records.Records[0].which(), kRapidMove);
    ASSERT_EQ(run.records.Records[1].which(), kCustomRecord);
    EXPECT_EQ(boost::get<CustomRecord>(run.records.Records[1]).string, util::eventTags::PreDrilledHoleToolpathBegin);
    int groups = 0;
    double diameter = 0, x = 0;
    for (ToolpathRecord const& r : run.records.Records) {
        if (r.which() != kCustomRecord)
            continue;
        std::string const& text = boost::get<CustomRecord>(r).string;
        groups += text == util::eventTags::PreDrilledHoleEnd;
        if (groups == 0)
            customRecordValue(text, util::eventTags::PreDrilledHoleCenterX, x);
        customRecordValue(text, util::eventTags::PreDrilledHoleDiameter, diameter);
    }
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(x, 0.6);
    EXPECT_EQ(diameter, 0.4);

    // Asked to choose, a pre-drilled job returns the holes its entries use;
    // a drill no wider than the tool makes no plunge point, so its entries
    // stay helixes.
    in.preDrilledHoles.Holes.clear();
    in.parameters.setParam(names::DetectOptimalPreDrillPoints, 1);
    JobRun narrow = runJob(in);
    ASSERT_GT(narrow.code, 0);
    EXPECT_TRUE(narrow.holes.Holes.empty());
    EXPECT_FALSE(narrow.helixes.Helixes.empty());
    in.parameters.setParam(names::DrillDiameter, 0.6);
    JobRun chosen = runJob(in);
    ASSERT_GT(chosen.code, 0);
    EXPECT_FALSE(chosen.holes.Holes.empty());
    EXPECT_TRUE(chosen.helixes.Helixes.empty());
}

// Pre-drilled entries that no given hole serves fall back to helixes; the
// job lists them with the reason, and the given hole comes back.
TEST(Engine2dJob, HelixesSayWhyNoGivenHoleServed)
{
    Corvane2dInput in = pocketInput();
    in.parameters.setParam(names::PlungeType, 2);
    in.parameters.setParam(names::DetectOptimalPreDrillPoints, 0);
    in.parameters.setParam(names::DrillDiameter, 0.6);
    in.parameters.setParam(names::DrillPointRange, 10.0);  // 0.05: no entry is that close
    CorvaneDrillHole corner;
    corner.center = P2(0.6, 0.6);
    in.preDrilledHoles.Holes = {corner};
    JobRun run = runJob(in);
    ASSERT_GT(run.code, 0);
    ASSERT_EQ(run.holes.Holes.size(), 1u);
    EXPECT_NEAR(run.holes.Holes[0].usableDepth, 0.5, 1e-9);
    ASSERT_FALSE(run.helixes.Helixes.empty());
    for (CorvaneHelix const& h : run.helixes.Helixes)
        EXPECT_EQ(h.reason, -1027);

    // In range, the hole serves the entries it reaches straight (the island
    // hides some): fewer helixes are left to report.
    in.parameters.setParam(names::DrillPointRange, 2000.0);
    JobRun served = runJob(in);
    ASSERT_GT(served.code, 0);
    EXPECT_LT(served.helixes.Helixes.size(), run.helixes.Helixes.size());
}

TEST(Engine2dJob, MaterialLoopsFromTheMaterialListOrTheirType)
{
    // An open pocket: stock 4 x 3 around a square boss.
    Corvane2dInput in;
    in.parameters = engine2d::fixtures::baseParams();
    addRect(&in.boundaries.materialBoundaries, 0, 0, 4, 3, 0, 1);
    addRect(&in.boundaries.partBoundaries, 1.5, 1, 2.5, 2, 1, 0);
    JobRun run = runJob(in);
    EXPECT_GT(run.code, 0);
}

TEST(Engine2dJob, MovesBecomeRecordsOneToOne)
{
    using engine2d::Move;
    auto move = [](Move::Kind kind, double x, double y, double z, double radius = 0, double value = 0,
                   std::string text = "") {
        Move m;
        m.kind = kind;
        m.end = geom::PointNd<3>(x, y, z);
        m.radius = radius;
        m.value = value;
        m.text = text;
        return m;
    };
    engine2d::MoveList moves = {move(Move::Spindle, 0, 0, 0, 0, 12000.4), move(Move::Feed, 0, 0, 0, 0, 80),
                                move(Move::Tag, 0, 0, 0, 0, 0, "<pass>"), move(Move::Line, 1, 2, -0.5),
                                move(Move::ArcCCW, 3, 2, -0.5, 0.5),  // radius short of half the chord
                                move(Move::ArcCW, 1, 2, -0.5, 1.0), move(Move::Rapid, 1, 2, 2)};
    ToolpathRecords records;
    engine::appendMoveRecords(moves, 1.0, &records);
    ASSERT_EQ(records.Records.size(), moves.size() + 1);
    // Moves that do not start with a rapid get one above their first position.
    EXPECT_EQ(boost::get<RapidMove>(records.Records[0]).endPt, geom::PointNd<3>(1, 2, 1.0));
    EXPECT_EQ(boost::get<SpindleSpeed>(records.Records[1]).speed, 12000);
    EXPECT_EQ(boost::get<FeedRate>(records.Records[2]).feedrate, 80.0);
    EXPECT_EQ(boost::get<CustomRecord>(records.Records[3]).string, "<pass>");
    EXPECT_EQ(boost::get<LinearMove>(records.Records[4]).endPt, geom::PointNd<3>(1, 2, -0.5));
    EXPECT_EQ(boost::get<Arc<0>>(records.Records[5]).radius, 1.0);  // half of the chord of 2
    EXPECT_EQ(boost::get<Arc<1>>(records.Records[6]).radius, 1.0);
    EXPECT_EQ(records.Records[7].which(), kRapidMove);

    // Moves that start with a rapid are taken as they are.
    ToolpathRecords plain;
    engine::appendMoveRecords({move(Move::Rapid, 0, 0, 5), move(Move::Line, 0, 0, 0)}, 1.0, &plain);
    EXPECT_EQ(plain.Records.size(), 2u);
}

TEST(Engine2dJob, ManyShuffledPiecesChainIntoOneLoop)
{
    // A 2000-gon cut into segments given in a scrambled order, every third
    // one reversed, with small gaps at the joints.
    const int n = 2000;
    std::vector<P2> ring;
    for (int i = 0; i < n; ++i)
        ring.push_back(P2(50 * std::cos(2 * util::pi * i / n), 50 * std::sin(2 * util::pi * i / n)));
    std::vector<engine::CurvePiece> pieces;
    for (int k = 0; k < n; ++k) {
        int i = (k * 7919) % n;  // 7919 is prime: a permutation
        engine::CurvePiece piece;
        P2 a = ring[i], b = ring[(i + 1) % n];
        b[0] += 1e-5;
        piece.points = k % 3 == 0 ? std::vector<P2>{b, a} : std::vector<P2>{a, b};
        pieces.push_back(piece);
    }
    std::vector<engine2d::BoundaryLoop> loops = engine::chainPieces(pieces, 1e-4, false);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(loops[0].closed);
    EXPECT_EQ(loops[0].points.size(), static_cast<std::size_t>(n + 1));  // a point per piece, the first repeated
}

TEST(Engine2dJob, NothingToCutIsNoToolpathAndATooLargeToolSaysSo)
{
    Corvane2dInput flat = pocketInput();
    flat.parameters.setParam(names::BottomMaterialZ, 0.0);  // top and bottom alike
    JobRun none = runJob(flat);
    EXPECT_EQ(none.code, 0);
    EXPECT_TRUE(none.records.Records.empty());

    Corvane2dInput big = pocketInput();
    big.parameters.setParam(names::ToolDiameter, 5.0);
    EXPECT_EQ(runJob(big).code, -1013);
}
