/*
 * Curves become tessellated pieces, pieces are grouped by type and loop id, and each group is
 * chained end to end into loops, with a grid of end points to find neighbours. Those loops then go
 * to run2dJob, which checks the parameters, calls the clearing core and translates its moves into
 * records. Holes and helixes are worked out last, because they need both the core's result and the
 * finished records. The order of given holes matters throughout: their depths are matched to the
 * core's holes by index alone.
 */
#include "Platform/Engines/Corvane2dJob.h"
#include "Platform/Engines/Engine2dTypes.h"

#include "Common/Util/ParamNumbers.h"

#include "Common/Util/EventTags.h"
#include "Common/Util/ParamNames.h"
#include "Exchange/CustomRecordText.h"
#include "GeomImpl/Tessellate.h"
#include "Common/Util/OperationChecks.h"
#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/MoveWriter.h"
#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/PocketRegion.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>

namespace engine {

typedef geom::PointNd<2> P2;
typedef geom::PointNd<3> P3;
using engine2d::dist;

namespace {

// These codes are negative, while a job that finishes reports its number of records in the same
// field, so the sign tells the two apart.
const int kDrillDiameterNotSet = -1026;
const int kInternalError = -1007;
const int kToolTooSmall = -1012;

double numberParam(util::Parameterized const& p, std::string const& name, double def)
{
    return util::readNumberParam(p, name, def);
}

int intParam(util::Parameterized const& p, std::string const& name, int def)
{
    // The range test runs before the rounding because converting a value beyond the integer type
    // has no defined result. NaN fails the comparison too and gives the default; 2.6 gives 3.
    double const v = numberParam(p, name, def);
    // Beyond int, the value stands for no setting of ours: the default.
    return std::fabs(v) < 2e9 ? static_cast<int>(std::lround(v)) : def;
}

// Drops repeated points, which tessellated joints produce.
template <class Points>
void appendPoints(Points* to, std::vector<P2> const& from, bool reversed, std::size_t skipFirst)
{
    // skipFirst counts in the direction of travel, not in storage order. With four points,
    // reversed and skipFirst 1, the points taken are from[2], from[1] and from[0].
    std::size_t n = from.size();
    for (std::size_t k = skipFirst; k < n; ++k) {
        P2 const& p = reversed ? from[n - 1 - k] : from[k];
        if (to->empty() || !(to->back() == p))
            to->push_back(p);
    }
}

// The ends of a group's pieces in grid cells of the chaining tolerance, so
// that finding the next piece looks at a few cells, not at every piece.
class EndGrid {
public:
    // Keeps references to both vectors, so they must outlive the grid and stay unchanged. Each
    // piece in the group needs at least one point, since both of its ends are read here;
    // chainPieces admits only pieces with two or more.
    EndGrid(std::vector<CurvePiece> const& all, std::vector<std::size_t> const& group, double tol)
        : m_all(all), m_group(group), m_tol(tol)
    {
        double extent = 0;
        for (std::size_t k : group)
            for (P2 const* p : {&all[k].points.front(), &all[k].points.back()})
                extent = std::max({extent, std::fabs((*p)[0]), std::fabs((*p)[1])});
        // Cells no smaller than the tolerance, and few enough to index.
        m_cell = std::max({tol, 1e-9, extent * 1e-12});
        // The stored i is a position within the group, not an index into all. A piece with both
        // ends in one cell is listed there twice, which costs a second look but gives the same
        // answer.
        for (std::size_t i = 0; i < group.size(); ++i) {
            m_cells[key(all[group[i]].points.front())].push_back(i);
            m_cells[key(all[group[i]].points.back())].push_back(i);
        }
    }

    // The unused piece with an end nearest to p within the tolerance (ties:
    // the earlier piece); false when none. *atFront: its front is that end.
    bool nearest(P2 const& p, std::vector<bool> const& used, std::size_t* best, bool* atFront) const
    {
        Key c = key(p);
        double bestD = std::numeric_limits<double>::max();
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                // Keys stay far inside the range of long long (see key()).
                auto it = m_cells.find(Key(c.first + dx, c.second + dy));
                if (it == m_cells.end())
                    continue;
                for (std::size_t i : it->second) {
                    if (used[i])
                        continue;
                    std::vector<P2> const& pts = m_all[m_group[i]].points;
                    for (bool front : {true, false}) {
                        double d = dist(p, front ? pts.front() : pts.back());
                        // Distance decides first, then the lower position, then front before back.
                        // The result therefore does not depend on the order in which the cells are
                        // visited. *best is compared only on equal distances, after an earlier hit
                        // has set it.
                        if (d <= m_tol && (d < bestD || (d == bestD && (i < *best || (i == *best && front))))) {
                            bestD = d;
                            *best = i;
                            *atFront = front;
                        }
                    }
                }
            }
        // bestD still at its starting value means that nothing was within the tolerance; *best and
        // *atFront are then left as the caller set them.
        return bestD != std::numeric_limits<double>::max();
    }

private:
    typedef std::pair<long long, long long> Key;
    // Cells of coordinates beyond 2^62 cells (or not finite) share the
    // outermost keys: such ends chain only by their distance.
    static long long cellIndex(double v)
    {
        // The limit is a power of two and so exact as a double. It leaves room for the step of one
        // cell that nearest() takes to either side without overflow.
        double const limit = 4611686018427387904.0;  // 2^62
        // Written as a negated comparison so that NaN, which fails every ordering test, also lands
        // here instead of reaching the cast below.
        if (!(v > -limit))
            return -(1LL << 62);
        if (!(v < limit))
            return 1LL << 62;
        // floor rather than plain truncation: truncation would merge -0.5 and 0.5 into cell 0 and
        // make that cell twice as wide as the others.
        return static_cast<long long>(std::floor(v));
    }
    Key key(P2 const& p) const { return Key(cellIndex(p[0] / m_cell), cellIndex(p[1] / m_cell)); }

    std::vector<CurvePiece> const& m_all;
    std::vector<std::size_t> const& m_group;
    double m_tol;
    double m_cell;
    std::map<Key, std::vector<std::size_t>> m_cells;
};

// Chains the pieces (indices into all) of one group.
void chainGroup(std::vector<CurvePiece> const& all, std::vector<std::size_t> const& group, double tol, int type,
                std::vector<engine2d::BoundaryLoop>* loops)
{
    EndGrid grid(all, group, tol);
    // Indexed by position in the group, as the grid's results are; all[group[k]] leads back to the
    // piece itself.
    std::vector<bool> used(group.size(), false);
    // Starting from the earliest unused piece puts the loops in input order. Each turn of the
    // inner loop either ends the chain or uses up one more piece, so it must finish.
    for (std::size_t start = 0; start < group.size(); ++start) {
        if (used[start])
            continue;
        used[start] = true;
        std::deque<P2> chain;
        appendPoints(&chain, all[group[start]].points, false, 0);
        bool closed = false;
        for (;;) {
            // Tested before looking for a neighbour, so a piece that is closed by itself, such as
            // a full circle, becomes its own loop and takes in no other piece. The minimum of
            // three points keeps a lone line shorter than the tolerance from counting as closed.
            if (chain.size() >= 3 && dist(chain.front(), chain.back()) <= tol) {
                closed = true;
                break;
            }
            // Extend at the end first, then at the front.
            std::size_t k = 0;
            bool atFront = false;
            if (grid.nearest(chain.back(), used, &k, &atFront)) {
                // Matching at the piece's front means it is walked forward, matching at its back
                // means reversed. The matched end itself is skipped, so the chain keeps its own
                // point there. A chain ending at (10,0) that meets a piece from (10,5) to (10,0)
                // gains only (10,5).
                used[k] = true;
                // Continue from the piece's matching end.
                appendPoints(&chain, all[group[k]].points, !atFront, 1);
            } else if (grid.nearest(chain.front(), used, &k, &atFront)) {
                used[k] = true;
                // Come in through the piece's matching end.
                std::vector<P2> const& pts = all[group[k]].points;
                std::size_t n = pts.size();
                for (std::size_t i = 1; i < n; ++i) {
                    // Points are taken starting next to the matched end and pushed to the front
                    // one by one, so the piece's far end finishes as the new front of the chain.
                    P2 const& p = atFront ? pts[i] : pts[n - 1 - i];
                    if (!(chain.front() == p))
                        chain.push_front(p);
                }
            } else {
                break;
            }
        }
        engine2d::BoundaryLoop loop;
        loop.type = type;
        loop.points.assign(chain.begin(), chain.end());
        // Ends that met only within the tolerance are made identical here, so a closed loop
        // repeats its first point exactly. The last point may move by up to tol.
        if (closed && loop.points.size() > 1)
            loop.points.back() = loop.points.front();
        loop.closed = closed;
        loops->push_back(loop);
    }
}

}  // namespace

std::vector<engine2d::BoundaryLoop> chainPieces(std::vector<CurvePiece> const& pieces, double tol, bool useLoopIds)
{
    // Groups in the order of their first piece.
    std::vector<std::pair<int, int>> keys;
    // The map sorts by type and id, so walking it would lose the input order; keys records each
    // group when its first piece arrives.
    std::map<std::pair<int, int>, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // A piece with fewer than two points has no two ends to chain. Dropping it here also meets
        // the grid's need for non-empty point lists.
        if (pieces[i].points.size() < 2)
            continue;
        // With loop ids off, each piece gets -1, which leaves one group per type. With them on,
        // two part pieces with ids 3 and 4 are never joined, even where their ends touch.
        std::pair<int, int> key(pieces[i].type, useLoopIds ? pieces[i].loopId : -1);
        std::vector<std::size_t>& g = groups[key];
        if (g.empty())
            keys.push_back(key);
        g.push_back(i);
    }
    std::vector<engine2d::BoundaryLoop> loops;
    for (std::pair<int, int> const& key : keys)
        chainGroup(pieces, groups[key], tol, key.first, &loops);
    return loops;
}

std::vector<engine2d::BoundaryLoop> boundaryLoops(exchange::Corvane2dBoundaries const& boundaries,
                                                  util::Parameterized const& params, double tessTol)
{
    std::vector<CurvePiece> pieces;
    auto add = [&](std::vector<exchange::Curve2Ptr> const& curves, int listType) {
        for (exchange::Curve2Ptr const& curve : curves) {
            if (!curve)
                continue;
            CurvePiece piece;
            // Only a Type of 1 makes a piece material; any other number makes it part. listType is
            // the fallback for a curve that carries no type of its own.
            piece.type = intParam(*curve, util::paramNames::Type, listType) == 1 ? engine2d::kMaterialLoop
                                                                                : engine2d::kPartLoop;
            piece.loopId = intParam(*curve, util::paramNames::LoopId, -1);
            geom::tessellate(*curve, tessTol, &piece.points);
            pieces.push_back(piece);
        }
    };
    add(boundaries.partBoundaries, engine2d::kPartLoop);
    add(boundaries.materialBoundaries, engine2d::kMaterialLoop);
    double tol = std::max(numberParam(params, util::paramNames::ChainingTolerance, 0.001), 1e-9);
    // A tessellated arc may end a little off its neighbour's end.
    tol = std::max(tol, 2 * tessTol);
    // The allowance above is doubled because both meeting ends may be off by tessTol: a Chaining
    // Tolerance of 0.001 with a tessTol of 0.01 chains at 0.02. Loop ids count unless the
    // parameter is set to something other than 1.
    bool useLoopIds = intParam(params, util::paramNames::UseLoopIds, 1) == 1;
    return chainPieces(pieces, tol, useLoopIds);
}

void appendMoveRecords(engine2d::MoveList const& moves, double rapidZ, exchange::ToolpathRecords* records)
{
    bool hasPos = false;
    P3 pos;
    // The added rapid stands over the end of the first motion, not over its unknown start. With a
    // rapid plane of 5 and a first line to (10, 20, -2) it goes to (10, 20, 5). A list without any
    // motion gets no rapid.
    if (!moves.empty() && moves.front().kind != engine2d::Move::Rapid) {
        for (engine2d::Move const& m : moves) {
            if (!m.isMotion())
                continue;
            exchange::RapidMove first;
            first.endPt = P3(m.end[0], m.end[1], std::max(rapidZ, m.end[2]));
            records->Records.push_back(first);
            pos = first.endPt;
            hasPos = true;
            break;
        }
    }
    for (engine2d::Move const& m : moves) {
        switch (m.kind) {
        case engine2d::Move::Rapid: {
            exchange::RapidMove r;
            r.endPt = m.end;
            records->Records.push_back(r);
            break;
        }
        case engine2d::Move::Line: {
            exchange::LinearMove r;
            r.endPt = m.end;
            records->Records.push_back(r);
            break;
        }
        case engine2d::Move::ArcCW:
        case engine2d::Move::ArcCCW: {
            double radius = m.radius;
            // No circle through both ends has a radius below half the chord. A move from (0,0) to
            // (10,0) with radius 4.9999 is written with 5. The chord is measured in plan, so a
            // change in height does not count, and without a known start the radius stays as
            // given.
            if (hasPos)
                radius = std::max(radius, 0.5 * std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]));
            // The direction is carried by the record's template argument, 1 for clockwise and 0
            // for counter-clockwise, not by the sign of the radius.
            if (m.kind == engine2d::Move::ArcCW) {
                exchange::Arc<1> r;
                r.endPt = m.end;
                r.radius = radius;
                records->Records.push_back(r);
            } else {
                exchange::Arc<0> r;
                r.endPt = m.end;
                r.radius = radius;
                records->Records.push_back(r);
            }
            break;
        }
        case engine2d::Move::Feed: {
            exchange::FeedRate r;
            r.feedrate = m.value;
            records->Records.push_back(r);
            break;
        }
        case engine2d::Move::Spindle: {
            exchange::SpindleSpeed r;
            // The record holds a whole number, so the speed is rounded rather than cut off: 7999.6
            // becomes 8000.
            r.speed = static_cast<std::int32_t>(std::lround(m.value));
            records->Records.push_back(r);
            break;
        }
        case engine2d::Move::Tag: {
            exchange::CustomRecord r;
            r.string = m.text;
            records->Records.push_back(r);
            break;
        }
        }
        // Updated only after the record is written, because the arc case above needs the position
        // before the move.
        if (m.isMotion()) {
            pos = m.end;
            hasPos = true;
        }
    }
}

namespace {

// Where each helix of the moves goes down: the centre of its first arc.
std::vector<P2> helixCentres(engine2d::MoveList const& moves)
{
    std::vector<P2> centres;
    bool hasPos = false, inHelix = false;
    P3 pos;
    for (engine2d::Move const& m : moves) {
        // The tag arms the search and the first arc after it disarms it, so the further turns of
        // the same helix add no more centres. The arc's start comes from the motion before it,
        // which is why positions are tracked for all moves.
        if (m.kind == engine2d::Move::Tag && m.text == util::eventTags::HelixBegin) {
            inHelix = true;
        } else if (inHelix && hasPos && (m.kind == engine2d::Move::ArcCW || m.kind == engine2d::Move::ArcCCW)) {
            centres.push_back(engine2d::arcCentre(P2(pos[0], pos[1]), P2(m.end[0], m.end[1]), m.radius,
                                                  m.kind == engine2d::Move::ArcCCW));
            inHelix = false;
        }
        if (m.isMotion()) {
            pos = m.end;
            hasPos = true;
        }
    }
    return centres;
}

// "predrilledholetype" of the holes a job describes in its records.
const int kHoleChosen = 0;
const int kHoleGiven = 1;

// The holes the entries use, described for the view and the post processor:
// one "<predrilledhole>" group of values per hole inside a
// "<predrilledholetoolpath>" section, after the leading rapid.
void insertHoleRecords(exchange::CorvaneDrillHoles const& holes, int type, double topZ, double diameter,
                       double angle, exchange::ToolpathRecords* records)
{
    namespace et = util::eventTags;
    // The texts are gathered first and inserted in one run. Each hole takes ten of them and the
    // section two more, so two holes add 22 records. Height, diameter and angle are shared by all
    // holes; centre, depth and the through flag are each hole's own.
    std::vector<std::string> texts;
    texts.push_back(et::PreDrilledHoleToolpathBegin);
    for (exchange::CorvaneDrillHole const& h : holes.Holes) {
        texts.push_back(et::PreDrilledHoleBegin);
        texts.push_back(exchange::makeCustomRecordValue(et::PreDrilledHoleCenterX, h.center[0]));
        texts.push_back(exchange::makeCustomRecordValue(et::PreDrilledHoleCenterY, h.center[1]));
        texts.push_back(exchange::makeCustomRecordValue(et::PreDrilledHoleCenterZ, topZ));
        texts.push_back(exchange::makeCustomRecordValue(et::PreDrilledHoleUsableDepth, h.usableDepth));
        texts.push_back(exchange::makeCustomRecordValue(et::PreDrilledHoleDiameter, diameter));
        texts.push_back(exchange::makeCustomRecordValue(et::PreDrilledHoleAngle, angle));
        texts.push_back(exchange::makeCustomRecordValue(et::PreDrilledHoleType, type));
        texts.push_back(exchange::makeCustomRecordValue(et::PreDrilledHoleThrough, h.through ? 1 : 0));
        texts.push_back(et::PreDrilledHoleEnd);
    }
    texts.push_back(et::PreDrilledHoleToolpathEnd);
    std::deque<exchange::ToolpathRecord>::iterator at = records->Records.begin();
    if (at != records->Records.end())
        ++at;
    for (std::string const& text : texts) {
        exchange::CustomRecord r;
        r.string = text;
        // Inserting into a deque invalidates its iterators, so the position is renewed from the
        // return value. Stepping past the new record keeps the texts in order; without the step
        // they would come out reversed.
        at = records->Records.insert(at, r);
        ++at;
    }
}

}  // namespace

// Each early return leaves the records, holes and helixes of the result untouched and sets only
// the code, with a message when parameters are refused. The loops must already be chained and in
// the units of the parameters.
void run2dJob(std::vector<engine2d::BoundaryLoop> const& loops, util::Parameterized const& params,
              exchange::CorvaneDrillHoles const& givenHoles, JobContext& context, JobResult& result)
{
    engine2d::PocketParams p = engine2d::readPocketParams(params);
    // Pre-drilled entries need the drill: without its diameter the holes
    // cannot be judged against the tool.
    if (p.plungeType == engine2d::PlungeType::PreDrilled &&
        !(numberParam(params, util::paramNames::DrillDiameter, 0.0) > 0)) {
        // The negated test above treats a missing, zero, negative or NaN diameter alike.
        result.code = kDrillDiameterNotSet;
        return;
    }
    // Values the operation's sheet would refuse, and counts beyond the
    // engine's bounds, fail before any planning.
    bool toolTooSmall = false;
    std::vector<std::string> const refused =
        engine2d::refusedParameters(params, !givenHoles.Holes.empty(), false, &toolTooSmall);
    if (!refused.empty()) {
        // The messages are joined into one text, but there is only one code: a tool that is too
        // small has its own, and any other refusal shares the general one.
        result.code = toolTooSmall ? kToolTooSmall : kInternalError;
        result.message = util::joinCheckMessages(refused);
        return;
    }
    // Added in the caller's order, on which the matching of depths by index further down relies.
    for (exchange::CorvaneDrillHole const& h : givenHoles.Holes)
        p.givenHoles.push_back(h.center);
    context.text(util::paramNames::ProgressCreatingToolpath, 0.0);
    engine2d::JobControl control;
    control.cancel = context.cancelFlag();
    // Holds the context by reference, so control must not be used after this call returns.
    // Progress goes out twice, as a number and as a text with the same value.
    control.progress = [&context](double percent) {
        context.progress(percent);
        context.text(util::paramNames::ProgressCreatingToolpath, percent);
    };
    {
        // The box around all loop points gives an area no smaller than what the loops enclose. The
        // flag lets the first point set all four limits, so loops far from the origin are not
        // stretched to it; without any points the area is 0.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false;
        for (engine2d::BoundaryLoop const& l : loops)
            for (P2 const& q : l.points) {
                x0 = any ? std::min(x0, q[0]) : q[0];
                x1 = any ? std::max(x1, q[0]) : q[0];
                y0 = any ? std::min(y0, q[1]) : q[1];
                y1 = any ? std::max(y1, q[1]) : q[1];
                any = true;
            }
        engine2d::checkJobSize((x1 - x0) * (y1 - y0), p);
    }
    engine2d::PocketResult pocket = engine2d::generatePocket2d(loops, p, control);
    if (pocket.code != engine2d::kOk) {
        result.code = pocket.code;
        return;
    }
    appendMoveRecords(pocket.moves, p.rapidPlaneZ, &result.records);

    // Holes: given holes always come back (with the depth they serve, in
    // their order and with their through flag), so an operation never loses
    // them; without given holes, pre-drilled entries return the holes they
    // chose, for a drilling operation to make.
    bool preDrilled = p.plungeType == engine2d::PlungeType::PreDrilled;
    // Depths are taken over only when the core returned at least as many holes as were given.
    // Otherwise the index match would not hold, and each given hole comes back with depth 0.
    bool planned = pocket.holes.size() >= givenHoles.Holes.size();
    for (std::size_t i = 0; i < givenHoles.Holes.size(); ++i) {
        exchange::CorvaneDrillHole hole = givenHoles.Holes[i];
        hole.usableDepth = planned ? pocket.holes[i].usableDepth : 0.0;
        result.holes.Holes.push_back(hole);
    }
    if (preDrilled && givenHoles.Holes.empty())
        for (engine2d::PlannedHole const& h : pocket.holes) {
            exchange::CorvaneDrillHole hole;
            hole.center = h.centre;
            hole.usableDepth = h.usableDepth;
            result.holes.Holes.push_back(hole);
        }
    // Runs after the moves are written, since the section goes in behind their first record.
    // Whether the holes were given or chosen is told by the type value alone.
    if (preDrilled && !result.holes.Holes.empty() && !result.records.Records.empty())
        insertHoleRecords(result.holes, givenHoles.Holes.empty() ? kHoleChosen : kHoleGiven, p.topZ,
                          numberParam(params, util::paramNames::DrillDiameter, 0.0),
                          numberParam(params, util::paramNames::DrillAngle, 140.0), &result.records);
    // Helixes: under pre-drilled entries the entries that used no hole,
    // with the reason; otherwise every helix.
    if (preDrilled)
        for (engine2d::EntryNote const& n : pocket.entryNotes) {
            exchange::CorvaneHelix helix;
            helix.x = n.point[0];
            helix.y = n.point[1];
            helix.reason = n.reason;
            result.helixes.Helixes.push_back(helix);
        }
    for (P2 const& c : helixCentres(pocket.moves)) {
        bool noted = false;
        // A helix centred within the tolerance of a noted entry is already listed above with its
        // reason, so it is not listed again. Without pre-drilled entries this stays false and each
        // helix is reported without a reason.
        for (engine2d::EntryNote const& n : pocket.entryNotes)
            noted = noted || (preDrilled && dist(n.point, c) <= p.tolerance());
        if (noted)
            continue;
        exchange::CorvaneHelix helix;
        helix.x = c[0];
        helix.y = c[1];
        result.helixes.Helixes.push_back(helix);
    }
    // Taken last so that the inserted hole records are counted too. The size is capped before the
    // cast, as a larger count would not fit an int.
    result.code = static_cast<int>(std::min<std::size_t>(result.records.Records.size(),
                                                         std::numeric_limits<int>::max()));
}

}  // namespace engine
