// The entries of the engagement-controlled planner: the first cut of a
// piece, from outside the stock where some place of the piece holds none,
// else at a pre-drilled hole or a helix at the piece's deepest point. It
// reads and cuts the removal state, adds its sections through the links,
// asks the start search for the stock left and the planner for ways
// through Moves. Holds only its settings; not installed.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/AdaptiveStartSearch.h"
#include "Platform/Engines/AdaptiveToolWays.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/Parallel.h"
#include "Platform/Engines/RasterGrid.h"

#include <cstdint>
#include <vector>

namespace engine2d {
namespace adaptive {

class Entries {
public:
    // What the entries need of the planner: ways for the tool only.
    class Moves : public ToolWays {
    protected:
        ~Moves() = default;
    };

    // With the raster's geometry.
    struct Settings : RasterGeometry {
        double r = 0;       // the tool radius
        double delta = 0;   // how far the narrow passages lie from the wide parts
        double arcTol = 1;  // offsets' arc tolerance, in integer units
    };

    Entries() = default;
    // arena: the job's threads, or null. All of it outlives this.
    Entries(AdaptiveJob const& job, IntScale const& scale, RemovalState& removal, LinkPlanner& links,
            StartSearch& starts, tbb::task_arena* arena, Moves& moves, Settings const& s)
        : m_job(&job), m_scale(scale), m_grid(s), m_removal(&removal), m_links(&links),
          m_starts(&starts), m_arena(arena), m_moves(&moves), m_set(s)
    {
    }

    // The first cut of a piece: outside the stock when some place of the
    // piece (mine: its cells) holds none, else a helix at its deepest
    // point; *start and *heading where the paths would begin (the tool
    // down in the piece). False: no entry.
    bool enter(IPaths const& piece, std::vector<std::uint8_t> const& mine, P2* start, double* heading);

    // The point deepest inside the polygons and its depth, by insetting.
    double deepestPoint(IPaths const& polys, P2* centre) const;

private:
    AdaptiveJob const* m_job = nullptr;
    IntScale m_scale{1.0};
    RasterGrid m_grid{0, 0, 1, 0, 0};
    RemovalState* m_removal = nullptr;
    LinkPlanner* m_links = nullptr;
    StartSearch* m_starts = nullptr;
    tbb::task_arena* m_arena = nullptr;
    Moves* m_moves = nullptr;
    Settings m_set;
};

}  // namespace adaptive
}  // namespace engine2d
