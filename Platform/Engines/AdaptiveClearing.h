// Engagement-controlled clearing of one connected piece of the tool-centre
// area at one level. The tool advances in short steps along the edge of
// what is already cut; each step's direction is chosen so that the part of
// the tool's rim in uncut stock stays just under the rim angle of a straight
// cut at the stepover. Where no direction finds stock, the next path starts
// beside the nearest stock left, reached through cut area (or from above
// when the way would cut; a short way whose cut stays light is a cut).
// Links turn out of the last cut and into the next path on arcs, so they
// are built once the next path is planned. Passages narrower than a stepover are cut as
// slots, and a pass along the walls takes what the paths left there.
// What is cut so far is kept as a raster of the distance to the nearest
// tool-centre position (interpolated between cells), so the rim angle in
// stock is judged the way the removal simulation measures it; the area
// geometry (centre area, passages, walls) is Clipper's.
//
// The result is a plan in the plane: the caller turns it into moves at each
// level (the plan is the same at every level, since each level is cleared
// completely before the next). Deterministic: the same plan for any
// thread count, and nothing depends on timing.
#pragma once

#include "Platform/Engines/ClipperUtil.h"

#include <functional>
#include <utility>
#include <vector>

namespace engine2d {

struct AdaptiveSection;

struct AdaptiveJob {
    IPaths stock;    // the stock at a level (integer units)
    IPaths centre;   // where the tool centre may go: one connected piece with its holes
    IPaths part;     // the part polygons: with open stock the wall pass keeps to them
    // The centre area before smoothing about this piece: its dead ends
    // beyond `centre` (tooth gaps, channels the tool just fits) are cut as
    // slots to their end and back. Empty: none (plans of what others left).
    IPaths full;
    bool openStock = false;  // stock bounded by material loops: start outside it where possible
    double toolRadius = 0.25;
    double stepover = 0.15;
    double smoothingRadius = 0;  // no corner of a path tighter than this
    double tolerance = 0.001;
    double wallOffset = 0.26;    // tool radius plus the stock to leave
    bool ccw = true;             // stock on the right of travel (counter-clockwise passes)
    double linkRadius = 0;       // links turn out of and into the cuts on arcs of this radius (0: straight)
    double minLinkRadius = 0;    // where that does not fit, halved no further than this
    // Stock only in places (rest material, what an earlier plan left): the
    // wall pass runs only where the tool reaches some of it.
    bool partialStock = false;
    // What an earlier plan left thinner than it counts as cut (integer
    // units): stock the paths here need not take, but links must not cross.
    IPaths thinStock;
    // Where an earlier plan left ridges between its passes thinner than a
    // cell (integer units): counted as cut, but the tool goes down from
    // above onto them only where no place off them serves.
    IPaths noDrop;
    // Channels about as wide all along may be cut as one row of loops.
    bool loopChannels = true;
    // Under a smoothing radius of half the tool's radius or more, paths
    // may turn tighter than it before they bite and rather than end.
    bool tightApproach = true;
    // Heavy stock a lap along the walls meets is taken by paths sent from
    // there, else by the lap itself (slotted where it stays heavy).
    bool lapPaths = false;
    // Pre-drilled entries: given a piece of the area, its deepest point and
    // that point's depth, a hole the tool may go straight down in (its
    // centre and the radius about it the drill cleared for the tool
    // centre); false when none serves, and the piece is entered by helix.
    std::function<bool(IPaths const& piece, geom::PointNd<2> const& deepest, double depth,
                       geom::PointNd<2>* hole, double* clearRadius, int* id)>
        holeFor;
    int threads = 1;  // checks of one path split over this many threads; the plan is the same
    std::function<void()> checkCancel;
    std::function<void(double)> progress;  // the share of the stock cut so far
    // Called with the sections planned so far (the last may still grow)
    // where the planner looks for a cancel; it may throw to stop the plan.
    std::function<void(std::vector<AdaptiveSection> const&)> watch;
};

struct AdaptiveSection {
    enum Kind {
        Helix,  // helix entry about pts[0] of `radius`, starting at pts[0] + (radius, 0)
        Drop,   // from above down to pts[0], whose tool disc holds no stock
        Hole,   // straight down at the pre-drilled hole pts[0] (the hole's id in `hole`)
        Cut,    // a path at the cutting feed from pts[0] (the current position)
        Link,   // through cut area from pts[0] (the current position), cutting nothing
        Slot,   // a full-width cut from pts[0], back to pts[0] at its end when it loops
        Wall,   // the finishing pass along a wall, from pts[0]
    };
    Kind kind = Cut;
    std::vector<geom::PointNd<2>> pts;
    double radius = 0;
    int hole = -1;  // Hole: the pre-drilled hole's id
    // Link: per point, the arc ending there (its radius, negative when
    // clockwise), 0 or none for a line.
    std::vector<double> arcs;
    // Slot: written as lines through pts, not fitted with arcs (pts follow
    // a wall's offset, which an arc within the tolerance of them may cross).
    bool lines = false;
    // Cut, Wall: stretches from pts[first] to pts[second] whose tool disc
    // meets no stock, taken at the high feed (markAirStretches).
    std::vector<std::pair<std::size_t, std::size_t>> air;
};

struct AdaptivePlan {
    // False when the piece has no room for engagement-controlled paths (it
    // is all narrow passage, or no entry fits): the caller cuts it otherwise.
    bool ok = false;
    std::vector<AdaptiveSection> sections;
    double uncutArea = 0;  // reachable stock (real units) the plan leaves
    bool loopedChannels = false;  // some channel was cut in loops
    bool tightTurns = false;      // the paths could turn tighter than the smoothing (tightApproach)
    bool lapsTook = false;        // a lap took heavy stock itself (lapPaths false)
    IPaths left;           // that stock (integer units, a little generous), for another strategy
    IPaths thinLeft;       // with the slivers thinner than it counts as cut (integer units, a little generous)
    IPaths ridgesLeft;     // ridges between passes thinner than a cell, counted as cut (AdaptiveJob::noDrop)
};

AdaptivePlan planAdaptive(AdaptiveJob const& job, IntScale const& scale);

// The stretches of the plan's cuts and wall passes where the tool meets no
// stock, found by cutting the sections in order into job.stock (the stock
// before the plan), marked in their `air`. Each begins a stepover past the
// first place found clear of stock (looked for half a tool radius apart
// under load) and ends the tool radius and a stepover short of the next
// (the machine is back at the cutting feed before the tool meets it), and
// is at least two tool diameters long: the machine slows and speeds up at
// each change of feed, so a short one gains nothing.
void markAirStretches(AdaptiveJob const& job, IntScale const& scale, AdaptivePlan* plan);

// How far beyond open stock (of width by height) the centre area must
// reach for the planner to find places beside the stock whose tool disc
// holds none: at least half a stepover.
double openStockRoom(double toolRadius, double stepover, double width, double height);

// The rim angle in stock of a straight cut taking `stepover` of radial width.
double straightCutEngagement(double toolRadius, double stepover);

// Whether the job's paths may turn tighter than its smoothing radius
// (AdaptivePlan::tightTurns), known before the plan is made.
bool pathsMayTurnTight(AdaptiveJob const& job);

}  // namespace engine2d
