// Links and the sections of the engagement-controlled planner: the
// sections planned so far with the tool's place and heading after them,
// the link chosen and not yet built, and the checks of the ways a link or
// a short cut may take. Not installed.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/LinkTurns.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace engine2d {
namespace adaptive {

// What a section's tool sweeps, into the raster (a link sweeps nothing).
void stampSection(RemovalState& removal, AdaptiveSection const& s);

class LinkPlanner {
public:
    struct Settings {
        double r = 0;            // the tool radius
        double tolerance = 0;
        double linkRadius = 0, minLinkRadius = 0;
        double aim = 0;          // the engagement a light cut keeps under
        double stepMin = 0;      // the paths' shortest step
        bool ccw = true;
        tbb::task_arena* arena = nullptr;  // the job's threads, or null
    };

    LinkPlanner() = default;
    // slack: the stock a link may meet, as a start.
    LinkPlanner(RemovalState& removal, Settings const& s, double slack)
        : m_removal(&removal), m_set(s), m_slack(slack)
    {
    }

    // ---- the sections so far --------------------------------------------------

    // A section after the others (building the pending link into it, or
    // dropping that before an entry); its cut goes into the removal state.
    void add(AdaptiveSection::Kind kind, std::vector<P2> const& pts, double radius = 0);

    std::vector<AdaptiveSection> const& sections() const { return m_sections; }
    AdaptiveSection& lastSection() { return m_sections.back(); }
    void popSection() { m_sections.pop_back(); }
    // The sections, handed over; none left here.
    std::vector<AdaptiveSection> takeSections() { return std::move(m_sections); }

    // Where the tool is after them (none before the first).
    P2 const& pos() const { return m_pos; }
    bool hasPos() const { return m_hasPos; }
    // From there to the nearest vertex of the paths.
    double distanceTo(IPaths const& paths, IntScale const& scale) const
    {
        double best = std::numeric_limits<double>::max();
        for (IPath const& path : paths)
            for (ClipperLib::IntPoint const& ip : path)
                best = std::min(best, dist(m_pos, scale.toReal(ip)));
        return best;
    }

    // A link cuts nothing, so the next path is planned before it: the link
    // is kept pending (the raster changes meanwhile are logged) and built
    // when the next cut is added, with the headings at both ends known.

    void startLink(std::vector<P2> const& route);

    void dropLink();

    // ---- checks of ways ---------------------------------------------------------

    // The slack the link checks allow: slivers of stock thinner than it
    // do not stop a link.
    double slack() const { return m_slack; }
    // Cells of stock no link crosses, beside the raster's (null: none).
    void keepOff(std::vector<std::uint8_t> const* cells) { m_keepOff = cells; }
    void setSlack(double slack) { m_slack = slack; }

    // The tool can go straight from a to b at the cutting level without
    // leaving the centre area and without cutting more than slivers.
    bool straightLinkClear(P2 const& a, P2 const& b) const;

    bool segmentsInside(std::vector<P2> const& way) const;

    // The tool along the polyline at the cutting level stays in the centre
    // area and its rim meets no uncut stock (with a small margin, so the
    // removal measure, on its own raster, sees none either).
    bool wayClear(std::vector<P2> const& way) const;

    bool sweepClear(P2 const& a, P2 const& b) const;

    // A way that cuts, taken as a cut: the rim in stock stays under the
    // aim all along, judged in steps as the paths' own.
    bool cutWayLight(std::vector<P2> const& way) const;

    static bool unit(P2 const& a, P2 const& b, P2* d);

private:
    // Builds the pending link into a cut starting along next[0]-next[1],
    // judged on the raster as it was when the link was chosen.
    void flushLink(std::vector<P2> const& next);

    // A candidate link: the turn out of the start, the straight part
    // (through the route's inner points), the turn into the end.
    struct Way {
        LinkTurn first, second;
        P2 t1, t2;
        double length;
    };

    std::vector<Way> candidateWays(std::vector<P2> const& route, P2 const& din, P2 const& dout, double rho) const;

    // The way as fine points; turn[i]: which turn the edge ending at
    // point i follows (0 straight, 1 the first, 2 the second).
    void fineWay(std::vector<P2> const& route, Way const& w, double rho, double fine, std::vector<P2>* pts,
                 std::vector<int>* turn) const;

    // The route with its ends turned on arcs of the link radius (or half,
    // or a quarter of it where the cut area is tight). mode 0: a link
    // cutting nothing; 1: a link between short cuts where the turns touch
    // stock (the cuts light); 2: one light cut. False when none fits.
    bool roundLink(std::vector<P2> const& route, P2 const& din, P2 const& dout, std::vector<AdaptiveSection>* out,
                   int mode) const;

    // The tool at the k-th of n samples along a-b meets no stock beyond the
    // margin outside what the sweep from a covered.
    bool sweepSampleClear(P2 const& a, P2 const& b, int n, int k) const;

    // wayClear on the job's threads: each segment's area check and its
    // samples, a few at a time, side by side; the answer is the same.
    bool waySweepsClear(std::vector<P2> const& way) const;

    // Threads pay for themselves only on sweeps of many samples.
    bool worthSplitting(std::vector<P2> const& way) const;

    // No cell kept off lies in the tool's sweep along a-b.
    bool offKeptCells(P2 const& a, P2 const& b) const;

    RemovalState* m_removal = nullptr;
    Settings m_set;
    double m_slack = 0;
    std::vector<std::uint8_t> const* m_keepOff = nullptr;
    std::vector<AdaptiveSection> m_sections;
    P2 m_pos;
    bool m_hasPos = false;
    P2 m_heading;  // of the last cut at its end
    bool m_hasHeading = false;
    // The link chosen and not yet built.
    bool m_linkPending = false;
    std::vector<P2> m_linkRoute;
    P2 m_linkHeading;
    bool m_linkHasHeading = false;
};

}  // namespace adaptive
}  // namespace engine2d
