// Cutting along the toolpath records: record visitors that turn each record
// of the current operation into moves of the simulation kernel's selected
// tool. Play and step runs use the VisicutCutter (cut numbers per record,
// step back through the kernel's history, "arc3d_info" and "tool_reset"),
// fast forward the SamplecutCutter, which skips what only the play needs.
// Both split long moves and watch the removal rate while "Stop On Exceeded
// MRR" is on, and both write the record line (RecordLine.h) into the status
// bar.
//
// Record coordinates are those of the operation's coordinate system; the
// kernel works in world coordinates (`transform` maps one to the other).
#pragma once

#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"
#include "Platform/SimKit/Simulation.h"
#include "Plugins/KRVerify/VerifyWorker.h"

#include <string>
#include <vector>

namespace krverify {

typedef geom::PointNd<3> P3;

// An arc record in the XY plane of record coordinates: its centre (the one
// of the shorter arc in the record's sense), the signed sweep (negative
// clockwise) and its XY length. `valid` is false when start and end lie at
// the same angle about the centre: no arc, length 0.
struct ArcGeometry {
    bool valid = false;
    geom::PointNd<2> centre;
    double radius = 0;  // distance of the start from the centre
    double sweepDegrees = 0;
    double length = 0;
};
ArcGeometry arcGeometry(P3 const& start, P3 const& end, double radius, bool clockwise);

// The point at t (0..1) of the arc in XY, its z linear between the ends.
P3 pointOnArc(P3 const& start, P3 const& end, ArcGeometry const& arc, double t);

// The ends of the pieces a move is cut in so that none is longer than the
// stepover: n = length / stepover truncated; n + 1 equal pieces when n is 1
// or more, the last ending at `to`. Empty (one piece, the whole move) for a
// shorter move or a stepover that is not positive.
std::vector<P3> splitLinearMove(P3 const& from, P3 const& to, double stepover);
// The same along an arc: the pieces end at equal steps of the sweep, z
// linear; each piece is an arc of the same circle and sense.
std::vector<P3> splitArcMove(P3 const& from, P3 const& to, double radius, bool clockwise, double stepover);

// The angle from a to b in degrees, negative when a x b points against n;
// 0 when either is (nearly) zero.
double signedAngleDegrees(simkit::V3 const& a, simkit::V3 const& b, simkit::V3 const& n);

// The fast forward's cut number before any operation started (it numbers
// an operation's cuts by the record the operation started at).
constexpr std::int32_t kFastForwardCut = 0;

// Both cutters: each record becomes moves of the simulation's selected
// tool. The worker sets transform, position and axis at each operation
// start (RecordCutter).
class KernelCutter : public RecordCutter {
public:
    void apply(exchange::ToolpathRecord const& record) override;

    // Where a point of record coordinates is in the world, for the tool tip
    // (lowered by the state's tool offset in a play run).
    simkit::V3 worldTarget(P3 const& p) const;
    // The interaction of the latest move given to the kernel.
    simkit::Interaction lastInteraction() const { return m_lastInteraction; }

protected:
    KernelCutter(boost::shared_ptr<MWVerifyState> state, bool visicut);

private:
    bool measuring() const;
    double stepover() const;
    simkit::Interaction feedInteraction() const;
    std::int32_t cutNumber() const;
    simkit::Simulation& simulation() const;
    simkit::MoveResult moveTo(simkit::V3 const& target, simkit::Interaction interaction);
    void cutRapid(P3 const& p);
    void linearMove(exchange::ToolpathRecord const& record, P3 const& end);
    void cutLinearPiece(P3 const& q);
    void arcMove(exchange::ToolpathRecord const& record, P3 const& end, double radius, bool clockwise);
    void cutArcPiece(P3 const& q, double radius, bool clockwise);
    void applyCustomRecord(std::string const& text);
    void beginRemovalMeasure(double length);
    void checkRemovalRate(double removed);
    void onRemovalRateExceeded();
    void recordLine(exchange::ToolpathRecord const& record, P3 const& start);

    boost::shared_ptr<MWVerifyState> m_state;
    bool m_visicut;
    // A pending "arc3d_info" arc (play only): plane normal, centre and full
    // turns; -1 turns when none is pending.
    P3 m_arcCentre;
    geom::VecNd<3> m_arcNormal{0, 0, 1};
    int m_arcTurns = -1;
    bool m_resetPending = false;
    simkit::Interaction m_lastInteraction = simkit::Interaction::Cut;
};

// Play and step: cut numbers, the kernel's step-back history, "arc3d_info"
// and "tool_reset", the enlarged tool of a remaining-stock run.
class VisicutCutter : public KernelCutter {
public:
    explicit VisicutCutter(boost::shared_ptr<MWVerifyState> state) : KernelCutter(std::move(state), true) {}
};

// Fast forward: custom records are ignored and arcs of both senses take the
// plain geometry.
class SamplecutCutter : public KernelCutter {
public:
    explicit SamplecutCutter(boost::shared_ptr<MWVerifyState> state) : KernelCutter(std::move(state), false) {}
};

}  // namespace krverify
