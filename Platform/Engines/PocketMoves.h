// The moves of a pocket job as its settings shape them: rapids by the safe
// and rapid planes, entries at the ramp feed and spindle speed, passes and
// slots at their feeds, in steps of the slot depth of cut.
#pragma once

#include "Platform/Engines/MoveWriter.h"
#include "Platform/Engines/PocketParams.h"

#include <string>
#include <vector>

namespace engine2d {
namespace pocket {

// The closed polyline started at vertex `start`.
std::vector<P2> rotateTo(std::vector<P2> const& pts, std::size_t start);

class ToolMoves : public MoveWriter {
public:
    explicit ToolMoves(PocketParams const& p);

    P2 xy() const { return P2(position()[0], position()[1]); }

    // The next reposition goes by the rapid plane (between regions).
    void startRegion(bool fresh) { m_newRegion = fresh; }
    // Up to the rapid plane at the end of the job.
    void endAtRapidPlane();

    // Up to a safe height (the rapid plane between regions), across, and
    // down to zDown at p.
    void reposition(P2 const& p, double zDown);

    // Entries into stock turn at the ramp spindle speed.
    void entrySpindle(bool entering);
    // An entry reached its depth: the dwell the post turns into a pause.
    void entryAtDepth();
    // The feed of the tool centre on an entry arc of radius rh: with the
    // adjustment, the tool's outer edge moves at the ramp feed.
    double entryArcFeed(double rh, bool adjust) const;

    // Straight down at a hole from above the level, at the ramp feed.
    void plungeInHole(P2 const& p, double zAbove, double z);
    // From above down to p at z, where the tool disc holds no stock: the
    // levels above are cleared and this one is there, so the tool comes
    // down at rapid to the plunge clearance above the level.
    void dropTo(P2 const& p, double z);

    // A planned path whose first and last edges are lines: the links
    // before and after it turn into and out of those exact headings.
    // fit: the polyline's inner points' fit, made already.
    void edgedPolyline(std::vector<P2> const& pts, double z, std::vector<Piece> const* fit = nullptr);
    // The points between its first and last edges, fitted as a polyline;
    // none when it has fewer than four.
    static std::vector<P2> edgedMiddle(std::vector<P2> const& pts);

    void cutLoop(std::vector<P2> const& contour, double z, std::string const& open, std::string const& close,
                 double rate);
    // A closed pass whose fully engaged stretches (per edge) are slots.
    void cutLoopRuns(std::vector<P2> const& contour, double z, std::vector<char> const& slot);

    // A full-width cut from zTop down to z, in steps of the slot depth of
    // cut. The slot starts where the tool stands at the level's depth and
    // its ends coincide: each step goes down in the tool's own hole there,
    // so no step ramps or plunges into stock (with open stock nothing may).
    void cutSlot(std::vector<P2> const& pts, bool lines, double zTop, double z);

    // The ramp form of an entry: a straight ramp back and forth across the
    // entry circle from its start (c + (rh, 0)), then the circle once at
    // depth. Ends where it started.
    void rampEntry(P2 const& c, double rh, double zFrom, double zTo);
    // Helix of radius rh about c from zFrom to zTo at the ramp angle, in
    // arcs of at most a half turn, then one full turn at zTo to clear the
    // floor. It starts at helixStart (the tool there at zFrom);
    // backToStart: it ends at c + (rh, 0), else it starts there.
    void helix(P2 const& c, double rh, double zFrom, double zTo, bool backToStart);
    P2 helixStart(P2 const& c, double rh, double zFrom, double zTo, bool backToStart) const;

    // How many times a ramp from zFrom to zTo goes round the closed contour.
    double rampLaps(std::vector<P2> const& pts, double zFrom, double zTo) const;
    // Descends along the closed contour (starting at pts[0]) from zFrom to
    // zTo at the ramp angle, wrapping as often as needed; returns the
    // contour rotated to start where the ramp ends. swept: the way the tool
    // swept (none where it went straight down), one turn for a ramp of
    // more than `maxLaps` laps.
    std::vector<P2> contourRamp(std::vector<P2> const& pts, double zFrom, double zTo, double maxLaps,
                                std::vector<P2>* swept);

    // The heading at the end of the last move when it cut at constant height.
    bool lastHeading(P2* d) const;
    // The heading at the start of a closed pass: the tangent of the circle
    // through its first three points (as the arcs fitted to it start), or
    // its first edge where they lie on a line.
    static bool startHeading(std::vector<P2> const& pts, P2* d);

private:
    static bool unitVec(double x, double y, P2* d);

    PocketParams const& m_p;
    // The angle a helix of radius rh turns through from zFrom to zTo.
    double helixDescent(double rh, double zFrom, double zTo) const;

    double m_rampSlope = 0.05;
    double m_safeZ = 0, m_rapidZ = 0;
    bool m_newRegion = true;
};

}  // namespace pocket
}  // namespace engine2d
