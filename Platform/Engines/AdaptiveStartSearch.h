// The start search of the engagement-controlled planner: the stock the
// paths have to take now (a piece's, or what lies about a place of the
// wall pass), indexed by tile for the nearest-stock search, the stock given
// up, the starts that took nothing, and where the next path begins beside
// the stock. It reads the removal state and the tool's place; it cuts
// nothing and adds no section. Not installed.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/AdaptiveLinkPlanner.h"
#include "Platform/Engines/AdaptiveRemoval.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/RasterGrid.h"

#include <cstdint>
#include <vector>

namespace engine2d {
namespace adaptive {

class StartSearch {
public:
    // With the raster's geometry.
    struct Settings : RasterGeometry {
        double r = 0;          // the tool radius
        double s = 0;          // the stepover
        double linkSlack = 0;  // the stock a link may meet, as a start
        double arcTol = 1;     // offsets' arc tolerance, in integer units
    };

    StartSearch() = default;
    // All of it outlives this.
    StartSearch(AdaptiveJob const& job, IntScale const& scale, RemovalState& removal, LinkPlanner const& links,
                Settings const& s)
        : m_job(&job), m_scale(scale), m_grid(s), m_removal(&removal), m_links(&links),
          m_set(s)
    {
    }

    // ---- the stock to take ----------------------------------------------------

    // The stock of a piece: the cells of target (taken, target gets the
    // last) that hold stock. Their number.
    std::size_t aim(std::vector<std::uint8_t>& target);
    // The stock within radius of q that the tool takes from the centre
    // area, less the band at the walls only the wall pass reaches. Whether
    // there is any.
    bool aimNear(P2 const& q, double radius);
    // The cells aimed at, and how many of them the searches have not seen
    // taken yet.
    std::size_t aimed() const { return m_todo.size(); }
    std::size_t left() const { return m_todoLeft; }

    long nearestStock(P2* u) { return nearestStockTo(m_links->pos(), u); }

    // The nearest stock still to take (its cell, or -1). Ties go to the
    // lowest cell.
    long nearestStockTo(P2 const& from, P2* u);

    void giveUp(P2 const& u, double radius);
    // Gives up, within radius of u, only the stock in strips thinner than
    // 2 * half (what a disc of radius half fits in none of).
    void giveUpThin(P2 const& u, double radius, double half);
    // Gives up, within radius of u, only the stock between the cut and
    // the wall where the two lie less than thick apart.
    void giveUpCrescent(P2 const& u, double radius, double thick);

    // ---- starts -----------------------------------------------------------------

    // No start is known dead.
    void fresh();
    // The starts within radius of p took nothing: not used again.
    void markDead(P2 const& p, double radius)
    {
        m_grid.disc(p[0], p[1], radius, [&](std::size_t c) { m_dead[c] = 1; });
    }

    // How far from a start its stock may lie.
    double startReach() const { return m_set.r + m_set.s + 2 * m_set.h; }

    // A start beside stock u: the nearest place of the piece (mine: its
    // cells) whose tool disc holds no stock, heading along the stock with
    // it on the cutting side. strict: no stock at all (a drop from above).
    bool startNear(P2 const& u, std::vector<std::uint8_t> const& mine, P2* start, double* heading,
                   double range = -1, bool strict = false);

    // The nearest place to the tool (in a window growing about it) whose
    // tool disc is clear and that has stock to take within a step: where
    // the next path begins, heading along that stock.
    bool nextStart(std::vector<std::uint8_t> const& mine, P2* start, double* heading);

    // The nearest stock often lies at the downstream end of a band the
    // paths can only take in their cutting direction: started there, each
    // path takes a sliver. Backing up along the band's edge while the
    // places stay clear and beside stock lets one path take the band.
    void upstream(std::vector<std::uint8_t> const& mine, P2* start, double* heading);

private:
    // The nearest stock to take within reach of q (its cell, or -1).
    long nearestTargetWithin(P2 const& q, double reach) const;

    // The stock cells to take, by tile, for the nearest-stock search.
    void indexTodo();

    std::size_t index(int i, int j) const { return std::size_t(j) * m_set.nx + i; }

    AdaptiveJob const* m_job = nullptr;
    IntScale m_scale{1.0};
    RasterGrid m_grid{0, 0, 1, 0, 0};
    RemovalState* m_removal = nullptr;
    LinkPlanner const* m_links = nullptr;
    Settings m_set;
    std::vector<std::uint8_t> m_target, m_reach;
    std::vector<std::uint32_t> m_todo;
    bool m_targetSparse = false;  // m_target is set at m_todo's cells only
    std::vector<std::vector<std::uint32_t>> m_todoBlocks;
    std::size_t m_todoLeft = 0;
    std::vector<std::uint8_t> m_dead;  // starts that took nothing
    // The last search for a start found none anywhere, and no stock has
    // been cut since (m_removal->linkFieldCuts() still m_noStartAt).
    bool m_noStart = false;
    std::uint64_t m_noStartAt = 0;
};

}  // namespace adaptive
}  // namespace engine2d
