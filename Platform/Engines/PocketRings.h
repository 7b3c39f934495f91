// The offset rings of a pocket: the smoothed tool-centre area inset one
// stepover at a time, as a tree of connected pieces.
#pragma once

#include "Platform/Engines/ClipperUtil.h"

#include <functional>
#include <vector>

namespace engine2d {
namespace pocket {

// One connected piece of an offset ring: its outer contour and its holes.
struct RingNode {
    IPaths contours;
    int depth = 0;
    std::vector<int> children;
};

class OffsetRings {
public:
    static int const kAll = 100000;

    // stepover, arcTol: integer units; round: how much the inner rings are
    // rounded (integer units, 0: not at all).
    OffsetRings(double stepover, double round, double arcTol, int threads, std::function<void()> checkCancel);

    // Starts over from the area the rings are offset from.
    void reset(IPaths const& smooth);

    // Makes the rings from the next depth not made yet up to (not
    // including) depth `upTo`, or until none is left.
    void buildUpTo(int upTo);

    bool empty() const { return m_nodes.empty(); }
    std::size_t size() const { return m_nodes.size(); }
    RingNode const& node(int id) const { return m_nodes[id]; }
    // The outermost ring's pieces; none when no ring was made.
    std::vector<int> const& roots() const;

private:
    double m_s, m_round, m_arcTol;
    int m_threads;
    std::function<void()> m_checkCancel;
    IPaths m_smooth;
    std::vector<RingNode> m_nodes;
    std::vector<std::vector<int>> m_byDepth;  // the nodes by depth
    int m_next = 0;                           // the depth of the next ring to make
    bool m_done = false;                      // no ring is left to make
};

}  // namespace pocket
}  // namespace engine2d
