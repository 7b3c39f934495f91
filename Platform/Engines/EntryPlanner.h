// How a 2-axis clearing gets the tool down into uncut stock: the choice of
// the kind of entry (from outside the stock, straight down at a pre-drilled
// hole, helix or ramp), where it goes and which hole it uses. Any clearing
// strategy asks it; it emits no moves itself.
//
// Contract:
// - Construct once per job with the settings, the integer scale, the region
//   and the tool-centre area the strategy uses (integer units).
// - For every entry into uncut stock call plan(). For Outside and Hole the
//   tool goes down at `point` (in air, or in the drilled hole) and then cuts
//   straight to contour[start]; that segment stays in the tool-centre area
//   (from a hole) or away from the walls (from outside), so it never gouges,
//   but it may cut uncut stock: the caller tags it as it cuts.
//   For Helix and Ramp the strategy proceeds as it would without holes;
//   under pre-drilled entries `reason` then says why no hole served.
// - Call used() for every hole plunge actually cut (its depth is returned)
//   and noteUnused() for every helix or ramp cut under pre-drilled entries.
// - holes() gives the given holes (in their order) with their usable depth,
//   or the holes chosen for the entries; notes() the entries without hole.
// Deterministic: ties are broken by index order.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/PocketRegion.h"

#include <map>
#include <utility>
#include <vector>

namespace engine2d {

struct Entry {
    enum Kind { Helix, Ramp, Hole, Outside };
    Kind kind = Ramp;
    geom::PointNd<2> point;  // Helix: centre; Hole: the hole; Outside: where the tool goes down
    double radius = 0.0;     // Helix
    std::size_t start = 0;   // Hole, Outside: the contour vertex cut to from point
    int hole = -1;           // Hole: index into holes()
    int reason = 0;          // Helix, Ramp under pre-drilled entries: a result code, or 0
};

struct EntryRequest {
    IPaths piece;                          // the part of the tool-centre area to enter
    std::vector<geom::PointNd<2>> contour; // the closed pass to start (real units)
    bool hasDeepest = false;               // else the planner finds the deepest point of piece
    geom::PointNd<2> deepest;              // where a helix would go
    double clearance = 0.0;                // its distance to the edge of the tool-centre area
    bool preferTarget = false;             // a chosen hole goes at contour[0] when the drill fits there
};

struct PlannedHole {
    geom::PointNd<2> centre;
    double usableDepth = 0.0;
    bool given = false;
    int problem = 0;  // why the hole cannot serve entries (a result code), 0 when it can
};

struct EntryNote {
    geom::PointNd<2> point;
    int reason = 0;
};

// Result codes of holes that do not serve an entry.
enum HoleReason {
    kHoleBeyondRange = -1027,
    kHoleTooCloseToPart = -1028,
    kDrillTooLarge = -1029,
    kHoleInZeroDepth = -1030,
};

class EntryPlanner {
public:
    EntryPlanner(PocketParams const& p, IntScale const& scale, PocketRegion const& region, IPaths const& centreArea,
                 double lowestLevel);

    Entry plan(EntryRequest const& request);
    void used(Entry const& entry, double z);
    void noteUnused(geom::PointNd<2> const& point, int reason);

    // Pre-drilled entries are wanted and a hole can take the tool.
    bool holesServe() const { return m_holesServe; }
    // Entries from outside the stock are possible somewhere.
    bool canEnterFromOutside() const { return !m_outsideStarts.empty(); }

    std::vector<PlannedHole> const& holes() const { return m_holes; }
    std::vector<EntryNote> const& notes() const { return m_notes; }

    // The helix radius a point that far from the edge of the tool-centre
    // area holds, 0 when too small for a helix.
    double helixRadius(double clearance) const;

    // The point deepest inside a piece and its depth (real units).
    geom::PointNd<2> deepestPoint(IPaths const& piece, double* depth) const;

    // Entries planned ahead (for the engagement-controlled plans) and told
    // when they are cut: a hole entry is kept under the id returned, a
    // helix under its centre with the reason no hole served it.
    int keepHoleEntry(Entry const& entry);
    void keepHelixReason(geom::PointNd<2> const& centre, int reason);
    // The kept hole entry cut at z (an id not kept: nothing).
    void usedKept(int id, double z);
    // The helix at centre cut instead of a pre-drilled entry.
    void helixCut(geom::PointNd<2> const& centre);

private:
    int holeProblem(geom::PointNd<2> const& c) const;
    bool segmentAllowed(geom::PointNd<2> const& a, geom::PointNd<2> const& b, IPaths const& area) const;
    // The contour vertex nearest to from that a straight cut reaches inside area; false when none.
    bool visibleStart(geom::PointNd<2> const& from, std::vector<geom::PointNd<2>> const& contour,
                      IPaths const& area, std::size_t* start) const;
    bool planOutside(EntryRequest const& r, Entry* e) const;
    bool planHole(EntryRequest const& r, geom::PointNd<2> const& need, Entry* e);
    bool chooseHole(EntryRequest const& r, geom::PointNd<2> const& need, Entry* e);

    PocketParams m_p;
    IntScale m_scale;
    PocketRegion const& m_region;
    IPaths m_centre;
    double m_arcTol;
    double m_totalDepth;
    bool m_holesServe = false;
    bool m_chooseHoles = false;
    IPaths m_leadInArea;                            // where a cut from outside may pass
    std::vector<geom::PointNd<2>> m_outsideStarts;  // tool positions clear of the stock
    std::vector<PlannedHole> m_holes;
    std::vector<double> m_lowestUse;
    std::vector<EntryNote> m_notes;
    std::vector<Entry> m_keptHoles;
    std::map<std::pair<double, double>, int> m_helixReasons;
};

}  // namespace engine2d
