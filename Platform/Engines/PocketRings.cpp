/*
 * Builds the tree of inset rings on demand. reset stores the outermost area and drops the old
 * tree; buildUpTo extends it from m_next, insetting that same stored area further for each depth,
 * splitting the result into pieces and hanging each under the piece around it. Node ids are
 * indexes into m_nodes, so ids from before a reset no longer hold.
 */
#include "Platform/Engines/PocketRings.h"

#include "Platform/Engines/Parallel.h"

namespace engine2d {
namespace pocket {

using namespace ClipperLib;

OffsetRings::OffsetRings(double stepover, double round, double arcTol, int threads, std::function<void()> checkCancel)
    : m_s(stepover), m_round(round), m_arcTol(arcTol), m_threads(threads), m_checkCancel(std::move(checkCancel))
{
}

void OffsetRings::reset(IPaths const& smooth)
{
    m_smooth = smooth;
    m_nodes.clear();
    m_byDepth.clear();
    m_next = 0;
    m_done = false;
}

std::vector<int> const& OffsetRings::roots() const
{
    // A reference is returned, so the empty case needs a vector that outlives the call.
    static std::vector<int> const none;
    return m_byDepth.empty() ? none : m_byDepth[0];
}

void OffsetRings::buildUpTo(int upTo)
{
    // The rings are independent of each other: a batch at a time side by side.
    std::vector<IPaths> batch;
    int batchStart = m_next;
    for (int k = m_next; k < upTo && !m_done; ++k) {
        m_checkCancel();
        if (k == batchStart + static_cast<int>(batch.size())) {
            batchStart = k;
            // With 4 threads the batches are depth 0, then 1 to 8, then 9 to 16. Rings made past
            // upTo are dropped with the batch and made again by a later call.
            batch.assign(k == 0 || m_threads == 1 ? 1 : 2 * m_threads, IPaths());
            runIndexed(batch.size(), m_threads, [&](std::size_t i) {
                int d = batchStart + static_cast<int>(i);
                IPaths area = d == 0 ? m_smooth : offsetPolygons(m_smooth, -d * m_s, m_arcTol);
                // Insetting and growing back rounds convex corners, and drops parts narrower than
                // twice m_round.
                if (d > 0 && m_round > 2 * m_arcTol)
                    area = offsetPolygons(offsetPolygons(area, -m_round, m_arcTol), m_round, m_arcTol);
                CleanPolygons(area, 0.5 * m_arcTol);
                batch[i].swap(area);
            });
        }
        m_next = k + 1;
        std::vector<IPaths> comps = splitComponents(batch[k - batchStart]);
        // Deeper insets only shrink the area, so the first empty ring ends the tree.
        if (comps.empty()) {
            m_done = true;
            break;
        }
        m_byDepth.emplace_back();
        for (IPaths& c : comps) {
            RingNode node;
            node.contours = c;
            node.depth = k;
            if (k > 0) {
                // The piece lies inside exactly one piece of the ring outside it.
                for (int parent : m_byDepth[k - 1])
                    if (pointInPolygons(c[0][0], m_nodes[parent].contours)) {
                        // The current size is the id this piece gets when it is pushed below.
                        m_nodes[parent].children.push_back(static_cast<int>(m_nodes.size()));
                        break;
                    }
            }
            m_byDepth.back().push_back(static_cast<int>(m_nodes.size()));
            m_nodes.push_back(node);
        }
    }
    if (m_next >= kAll)
        m_done = true;
}

}  // namespace pocket
}  // namespace engine2d
