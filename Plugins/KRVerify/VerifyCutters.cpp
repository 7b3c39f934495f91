/*
 * Turns each toolpath record into moves of the simulation kernel and keeps the tool's position in
 * step with them. The apply method picks the handler by record type; feed, axis and custom records
 * only change state that later moves use. While the removal rate is watched, linear and arc moves
 * are first split into pieces, and each piece is measured, cut and checked in that order. The
 * position stays in record coordinates and is advanced after each cut, so the next piece starts
 * where the last one ended, while worldTarget converts what the kernel gets. Peak rate, stock
 * volume and stop request are shared through MWVerifyState.
 */
#include "Plugins/KRVerify/VerifyCutters.h"

#include "Exchange/CustomRecordText.h"
#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/RecordLine.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyToolbars.h"

#include <cmath>
#include <cstdio>

namespace krverify {

namespace {

// Degrees in one radian: multiplying turns radians into degrees, dividing turns them back.
constexpr double kDegrees = 57.29577951308232;

simkit::V3 v3(geom::CoordNd<3> const& p) { return simkit::V3(p[0], p[1], p[2]); }

double distance(P3 const& a, P3 const& b)
{
    return std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
}

}  // namespace

ArcGeometry arcGeometry(P3 const& start, P3 const& end, double radius, bool clockwise)
{
    ArcGeometry arc;
    arc.centre = exchange::arcCenter(start, end, radius, clockwise);
    // The radius is measured from the start to the centre found, not taken from the argument, so
    // that later points lie on a circle through the start even when the record's radius does not
    // fit its chord.
    arc.radius = std::hypot(start[0] - arc.centre[0], start[1] - arc.centre[1]);
    double sweep = 0;
    if (exchange::arcSweepAngle(start, end, radius, clockwise, &sweep)) {
        arc.valid = true;
        arc.sweepDegrees = sweep * kDegrees;
        arc.length = arc.radius * std::fabs(sweep);
    }
    return arc;
}

// Turns the start angle by the fraction t of the signed sweep. With the centre at the origin,
// start (1, 0) and a sweep of 90 degrees, t = 0.5 gives the point at 45 degrees; a negative sweep
// runs the other way.
P3 pointOnArc(P3 const& start, P3 const& end, ArcGeometry const& arc, double t)
{
    double a = std::atan2(start[1] - arc.centre[1], start[0] - arc.centre[0]) + t * arc.sweepDegrees / kDegrees;
    return P3(arc.centre[0] + arc.radius * std::cos(a), arc.centre[1] + arc.radius * std::sin(a),
              (1 - t) * start[2] + t * end[2]);
}

std::vector<P3> splitLinearMove(P3 const& from, P3 const& to, double stepover)
{
    std::vector<P3> ends;
    // Written as a negated comparison so that a NaN stepover is refused together with zero and
    // negative ones.
    if (!(stepover > 0))
        return ends;
    double n = std::trunc(distance(from, to) / stepover);
    if (!(n >= 1) || !std::isfinite(n))
        return ends;
    // A length of 10 at stepover 3 gives n = 3 and so 4 pieces of 2.5. An exact multiple gets one
    // more too: length 6 gives 3 pieces of 2.
    int count = static_cast<int>(n) + 1;
    for (int k = 1; k <= count; ++k) {
        double t = double(k) / count;
        // The last end is the target itself and not an interpolated value, so rounding cannot
        // shift the start of the next record.
        ends.push_back(k == count ? to
                                  : P3(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t,
                                       from[2] + (to[2] - from[2]) * t));
    }
    return ends;
}

std::vector<P3> splitArcMove(P3 const& from, P3 const& to, double radius, bool clockwise, double stepover)
{
    std::vector<P3> ends;
    ArcGeometry arc = arcGeometry(from, to, radius, clockwise);
    // A full circle back to its start has both ends at one angle, so its geometry is not valid and
    // it stays in one piece.
    if (!(stepover > 0) || !arc.valid)
        return ends;
    double n = std::trunc(arc.length / stepover);
    if (!(n >= 1) || !std::isfinite(n))
        return ends;
    int count = static_cast<int>(n) + 1;
    for (int k = 1; k <= count; ++k)
        ends.push_back(k == count ? to : pointOnArc(from, to, arc, double(k) / count));
    return ends;
}

double signedAngleDegrees(simkit::V3 const& a, simkit::V3 const& b, simkit::V3 const& n)
{
    double la = simkit::norm(a), lb = simkit::norm(b);
    if (la <= 1e-8 || lb <= 1e-8)
        return 0;
    simkit::V3 c = simkit::cross(a, b);
    // The arctangent of sine and cosine gives 0 to 180 degrees, and the side of n then sets the
    // sign: from x to y is 90 about +z and -90 about -z. Equal directions give 0, so whole turns
    // must be added by the caller.
    double angle = std::atan2(simkit::norm(c) / (la * lb), simkit::dot(a, b) / (la * lb));
    if (simkit::dot(c, n) < 0)
        angle = -angle;
    return angle * kDegrees;
}

KernelCutter::KernelCutter(boost::shared_ptr<MWVerifyState> state, bool visicut)
    : m_state(std::move(state)), m_visicut(visicut)
{
    setToolAxis(geom::VecNd<3>(0, 0, 1));
}

simkit::V3 KernelCutter::worldTarget(P3 const& p) const
{
    simkit::V3 w = v3(transform.transformPoint(p));
    // The axis is normalised first so that its length does not scale the offset: with offset 0.5
    // and axis +z, a tip at z 10 goes to 9.5.
    if (m_visicut && m_state->toolOffset > 0)
        w = w - m_state->toolOffset * simkit::normalized(v3(worldAxis));
    return w;
}

bool KernelCutter::measuring() const { return m_state->stopOnExceededMrr != 0; }

// An operation index outside the list gives 0, which the split functions take as "do not split".
double KernelCutter::stepover() const
{
    int i = m_state->currentOperation;
    return i >= 0 && i < int(m_state->stepovers.size()) ? m_state->stepovers[std::size_t(i)] : 0.0;
}

simkit::Interaction KernelCutter::feedInteraction() const
{
    // With the high-speed check on, a feed above the state's feed rate is treated like a rapid:
    // the move looks for collisions and cuts nothing.
    return m_state->checkCollisionsAtHighSpeed != 0 && feed > m_state->feedRate ? simkit::Interaction::CollideOnly
                                                                               : simkit::Interaction::Cut;
}

// The run's number of the record being cut, the one its record line shows:
// a pick names the record that made a face. (One less than the operation's
// cursor would give the first record the stock's own number, and step
// forward, which moves the cursor only at its end, a stale one.)
// Fast forward numbers all the cuts of an operation by the record the
// operation started at: one number an operation keeps the tally of cuts
// small, and the drawing still tells the operations' cuts apart.
std::int32_t KernelCutter::cutNumber() const
{
    if (m_visicut)
        return std::int32_t(m_state->recordNumber);
    return m_state->operationStarts.empty() ? kFastForwardCut : m_state->operationStarts.back().first;
}

simkit::Simulation& KernelCutter::simulation() const
{
    if (!m_state->simulation)
        throw FatalVerifyError("verification: no simulation to cut in");
    // Throwing here keeps a cut from going through a null simulation.
    return *m_state->simulation;
}

simkit::MoveResult KernelCutter::moveTo(simkit::V3 const& to, simkit::Interaction interaction)
{
    simkit::Simulation& sim = simulation();
    target = P3(to.x, to.y, to.z);
    m_lastInteraction = interaction;
    // After "tool_reset" the tool is first set down at the target, so the linear move below has no
    // length and does not sweep the way from the old place. The flag is cleared at once and serves
    // a single move.
    if (m_visicut && m_resetPending) {
        sim.setPose(to, v3(worldAxis));
        m_resetPending = false;
    }
    return sim.moveLinear(to, v3(worldAxis), interaction, cutNumber());
}

void KernelCutter::apply(exchange::ToolpathRecord const& record)
{
    switch (record.which()) {
    case exchange::kRapidMove: {
        P3 const& e = boost::get<exchange::RapidMove>(record).endPt;
        // The start is copied before the cut because cutRapid overwrites the position, and the
        // record line needs both ends.
        P3 start = position;
        cutRapid(e);
        recordLine(record, start);
        break;
    }
    case exchange::kLinearMove:
        linearMove(record, boost::get<exchange::LinearMove>(record).endPt);
        break;
    case exchange::kArcCW: {
        exchange::ArcCW const& arc = boost::get<exchange::ArcCW>(record);
        arcMove(record, arc.endPt, arc.radius, true);
        break;
    }
    case exchange::kArcCCW: {
        exchange::ArcCCW const& arc = boost::get<exchange::ArcCCW>(record);
        arcMove(record, arc.endPt, arc.radius, false);
        break;
    }
    case exchange::kFeedRate:
        feed = boost::get<exchange::FeedRate>(record).feedrate;
        // The feed is shared through the state as well, because the collision messages choose
        // their high-speed wording by it.
        m_state->currentFeedRate = feed;
        break;
    case exchange::kCustomRecord:
        if (m_visicut)
            applyCustomRecord(boost::get<exchange::CustomRecord>(record).string);
        break;
    case exchange::kToolAxis:
        setToolAxis(boost::get<exchange::ToolAxis>(record).axis);
        break;
    default:
        break;
    }
}

void KernelCutter::cutRapid(P3 const& p)
{
    moveTo(worldTarget(p), simkit::Interaction::CollideOnly);
    position = p;
}

void KernelCutter::linearMove(exchange::ToolpathRecord const& record, P3 const& end)
{
    // Cleared for each record, then raised by the pieces to the highest rate among them, which is
    // what the record line shows.
    m_state->moveMrr = 0;
    P3 start = position;
    std::vector<P3> pieces;
    if (measuring())
        pieces = splitLinearMove(position, end, stepover());
    // An unsplit move still goes to the kernel as one piece, even one of no length.
    if (pieces.empty())
        pieces.push_back(end);
    for (P3 const& q : pieces)
        cutLinearPiece(q);
    recordLine(record, start);
}

void KernelCutter::cutLinearPiece(P3 const& q)
{
    // The length must be taken before the position moves on to q; afterwards it would be 0 and the
    // piece would have no rate.
    if (measuring())
        beginRemovalMeasure(distance(position, q));
    simkit::MoveResult r = moveTo(worldTarget(q), feedInteraction());
    position = q;
    if (measuring())
        checkRemovalRate(r.removed);
}

void KernelCutter::arcMove(exchange::ToolpathRecord const& record, P3 const& end, double radius, bool clockwise)
{
    m_state->moveMrr = 0;
    P3 start = position;
    std::vector<P3> pieces;
    if (measuring())
        pieces = splitArcMove(position, end, radius, clockwise, stepover());
    // The pieces lie on the circle of the whole arc; a radius too short for
    // the chord would put each piece's own centre elsewhere.
    double pieceRadius = pieces.empty() ? radius : arcGeometry(position, end, radius, clockwise).radius;
    if (pieces.empty())
        pieces.push_back(end);
    for (P3 const& q : pieces)
        cutArcPiece(q, pieceRadius, clockwise);
    recordLine(record, start);
}

void KernelCutter::cutArcPiece(P3 const& q, double radius, bool clockwise)
{
    ArcGeometry arc = arcGeometry(position, q, radius, clockwise);
    if (measuring())
        beginRemovalMeasure(arc.length);
    simkit::Interaction interaction = feedInteraction();
    simkit::Simulation& sim = simulation();

    simkit::V3 centre, arcAxis;
    // The rise is the travel along the arc's axis, which makes a helix of the arc; here along z,
    // and below along the normal of an "arc3d_info" plane.
    double sweep = 0, rise = q[2] - position[2];
    if (m_visicut && !clockwise && m_arcTurns >= 0) {
        // The arc's own plane and centre, with whole turns: a full circle
        // back to its start sweeps 360 degrees per turn.
        simkit::V3 n = simkit::normalized(v3(m_arcNormal));
        simkit::V3 a = v3(position) - v3(m_arcCentre), b = v3(q) - v3(m_arcCentre);
        // Taking out the part along the normal leaves both arms in the arc's plane, so a climb
        // between start and end does not distort the angle.
        a = a - simkit::dot(a, n) * n;
        b = b - simkit::dot(b, n) * n;
        // For a full circle a and b coincide and the angle is 0, so one turn gives 360. A quarter
        // arc with 0 turns gives 90.
        sweep = signedAngleDegrees(a, b, n) + 360.0 * m_arcTurns;
        rise = simkit::dot(v3(q) - v3(position), n);
        centre = worldTarget(m_arcCentre);
        arcAxis = v3(transform.transformVector(m_arcNormal));
    } else if (arc.valid) {
        sweep = arc.sweepDegrees;
        centre = worldTarget(P3(arc.centre[0], arc.centre[1], q[2]));
        arcAxis = v3(transform.transformVector(geom::VecNd<3>(0, 0, 1)));
    }
    simkit::V3 to = worldTarget(q);
    target = P3(to.x, to.y, to.z);
    m_lastInteraction = interaction;
    simkit::MoveResult r;
    if (sweep != 0) {
        // A rise of at most 1e-4 counts as rounding and is passed as 0, which keeps a flat arc
        // flat.
        r = sim.moveArc(centre, arcAxis, sweep, std::fabs(rise) > 1e-4 ? rise : 0.0, interaction, cutNumber());
    } else {
        // Start and end at one angle: no arc to sweep; the tool goes
        // straight to the end.
        r = sim.moveLinear(to, v3(worldAxis), interaction, cutNumber());
    }
    position = q;
    // The pending arc is used up whichever branch ran, so it cannot shape a later arc that has no
    // "arc3d_info" of its own.
    m_arcTurns = -1;
    if (measuring())
        checkRemovalRate(r.removed);
}

void KernelCutter::applyCustomRecord(std::string const& text)
{
    std::string tag, value;
    if (!exchange::splitTagAndValue(text, &tag, &value))
        return;
    if (tag == "arc3d_info") {
        // Set to 0 before parsing, so that a text with only six numbers still leaves an arc
        // pending, without whole turns. "0 0 1 5 5 0 1" means normal +z, centre (5, 5, 0) and one
        // turn.
        m_arcTurns = 0;
        std::sscanf(value.c_str(), "%lf %lf %lf %lf %lf %lf %d", &m_arcNormal[0], &m_arcNormal[1], &m_arcNormal[2],
                    &m_arcCentre[0], &m_arcCentre[1], &m_arcCentre[2], &m_arcTurns);
    } else if (tag == "tool_reset") {
        m_resetPending = true;
    }
}

void KernelCutter::beginRemovalMeasure(double length)
{
    // A negative volume means not known yet. Only then is the model summed; after that
    // checkRemovalRate carries the value on from piece to piece.
    if (m_state->volumeBefore < 0)
        m_state->volumeBefore = simulation().volume();
    m_state->moveLength = length;
}

void KernelCutter::checkRemovalRate(double removed)
{
    // The stock after the piece is what it was less what the piece removed:
    // summing the model's lines after every piece would cost more than the
    // cut, and a fragment deleted meanwhile is no removal of this move.
    double volume = m_state->volumeBefore - removed;
    // A piece of no length or without a feed has no rate (a tool placed by
    // "tool_reset" removes material where it stands).
    if (removed > 0 && m_state->moveLength > 0 && feed > 0) {
        // Length over feed is the time of the piece: removing 50 over length 10 at feed 200 takes
        // 0.05, a rate of 1000.
        double rate = removed / (m_state->moveLength / feed);
        int i = m_state->currentOperation;
        double depth = i >= 0 && i < int(m_state->depthsOfCut.size()) ? m_state->depthsOfCut[std::size_t(i)] : 0.0;
        double allowed = stepover() * depth * m_state->feedRate;
        if (rate > m_state->moveMrr)
            m_state->moveMrr = rate;
        // The allowance is stepover times depth of cut times feed rate, with 2 percent on top: 2 *
        // 3 * 200 gives 1200, so only a rate above 1224 stops the run.
        if (rate > allowed * 1.02)
            onRemovalRateExceeded();
    }
    m_state->volumeBefore = volume;
}

void KernelCutter::onRemovalRateExceeded()
{
    // The stop is asked for through the flag and the queue. The piece loops above look at neither,
    // so the remaining pieces of the record are still cut.
    m_state->stopRequested = true;
    postVerifyCommand(Pause);
    postPlayStopImage(true, true);
    showStatusText(verifyString(kStringMrrExceeded), 0, kStatusEventColour);
}

void KernelCutter::recordLine(exchange::ToolpathRecord const& record, P3 const& start)
{
    // By now the position is the end of the move, which is why the start is handed in. A rate of 0
    // is passed when none is measured.
    showRecordLine(m_state->recordNumber, describeMotionRecord(record, start, feed, measuring() ? m_state->moveMrr : 0));
}

// Each cutter holds on to the state that is current when it is made, so one made earlier does not
// follow a replaced state.
std::unique_ptr<RecordCutter> makeVisicutCutter() { return std::make_unique<VisicutCutter>(getMWVerifyState()); }

std::unique_ptr<RecordCutter> makeSamplecutCutter() { return std::make_unique<SamplecutCutter>(getMWVerifyState()); }

}  // namespace krverify
