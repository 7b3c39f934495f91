// The separate parts of a stock: the pieces a cut has severed, each of which
// the machinist may keep, look at alone or throw away.
//
// Material is connected where segments of neighbouring z lines (four
// neighbours) overlap or segments of one z line meet. The x and y grids
// follow: each of their segments belongs to the part of the z material it
// runs through (it joins nothing the z lines do not: the z lines it crosses
// all hold its height, so neighbours among them overlap). Parts are
// numbered from 0 by their lowest z line (rows of y first, then x, then
// from below), so the numbers do not depend on the thread count.
#pragma once

#include "Platform/SimKit/DexelPick.h"
#include "Platform/SimKit/TriDexel.h"

#include <cstdint>
#include <vector>

namespace simkit {

class DexelParts {
public:
    // The model must stay as it is while this is used.
    explicit DexelParts(TriDexel const& model);

    int count() const { return m_count; }
    // The part of segment `segment` of line (p, q) of grid `axis`.
    int partOf(int axis, int p, int q, std::size_t segment) const;
    // The part of the material a pick entered; -1 for a miss.
    int partOf(PickHit const& hit) const;
    // The part of the material at (or within a cell of) a point, -1 for none.
    int partAt(V3 point) const;

    TriDexel part(int k) const;
    std::vector<TriDexel> split() const;
    // The model without part k.
    TriDexel without(int k) const;

private:
    TriDexel const& m_model;
    int m_count = 0;
    // Per grid: the first segment of each line (q * count(nextAxis) + p), and
    // each segment's part.
    std::vector<std::size_t> m_first[3];
    std::vector<std::int32_t> m_part[3];

    std::size_t lineIndex(int axis, int p, int q) const
    {
        return std::size_t(q) * m_model.count(nextAxis(axis)) + p;
    }
    // One pass over all lines giving each model in targets (by part, null
    // for none) the segments of its parts.
    void distribute(std::vector<TriDexel*> const& targets) const;
};

int countParts(TriDexel const& model);
std::vector<TriDexel> splitParts(TriDexel const& model);
// The model without the part `part` (numbered as above).
TriDexel removePart(TriDexel const& model, int part);
// The parts put back together into one model (all on one lattice; throws
// std::invalid_argument otherwise). The parts of a split give back the model
// line for line.
TriDexel unsplit(std::vector<TriDexel> const& parts);

}  // namespace simkit
