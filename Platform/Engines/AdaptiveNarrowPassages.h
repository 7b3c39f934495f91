// The narrow passages of the engagement-controlled planner's centre area:
// its parts narrower than a stepover, which the tool can only enter full
// width, which of them are dead ends, their slots (geometry alone, made
// once before the clearing), and which have been cut. Not installed.
#pragma once

#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/Parallel.h"

#include <vector>

namespace engine2d {
namespace adaptive {

class NarrowPassages {
public:
    // The narrow parts of job.centre, farther than delta from the wide
    // parts (allowed grown by delta). job and scale outlive this.
    // arena: the job's threads, or null.
    void find(AdaptiveJob const& job, IntScale const& scale, IPaths const& allowed, double delta, double arcTol,
              tbb::task_arena* arena);
    bool made() const { return m_made; }

    std::size_t size() const { return m_pieces.size(); }
    std::vector<IPaths> const& pieces() const { return m_pieces; }
    IPaths const& piece(std::size_t i) const { return m_pieces[i]; }
    bool deadEnd(std::size_t i) const { return m_deadEnd[i] != 0; }
    // Piece i is a corner sliver the opening drops, left to the wall
    // pass: small and no dead end.
    bool sliver(std::size_t i) const;
    // The slot of dead end i, made when first asked for.
    std::vector<P2> const& slot(std::size_t i);

    bool done(std::size_t i) const { return m_done[i] != 0; }
    void setDone(std::size_t i) { m_done[i] = 1; }
    std::size_t left() const;

private:
    AdaptiveJob const* m_job = nullptr;
    IntScale const* m_scale = nullptr;
    double m_delta = 0;
    bool m_made = false;
    IPaths m_wide, m_mouth;
    std::vector<IPaths> m_pieces;
    std::vector<char> m_deadEnd, m_slotMade, m_done;
    std::vector<std::vector<P2>> m_slots;
};

}  // namespace adaptive
}  // namespace engine2d
