// The areas a pocket is planned over: where the tool centre may go and what
// stock there is (fixed for the job), and what the tool has cleared at the
// level being cut.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/PocketRegion.h"

#include <vector>

namespace engine2d {
namespace pocket {

class CentreArea {
public:
    CentreArea(PocketParams const& p, IntScale const& scale, PocketRegion const& region);

    // r, s: the tool radius and the stepover, arcTol: integer units.
    void build(double r, double s, double arcTol);

    // Where the tool centre may go, off the walls by the tool radius and
    // the stock to leave.
    IPaths const& area() const { return m_centre; }
    // The stock at every level: the region, or what a previous tool left.
    IPaths const& stock() const { return m_stock; }
    // Rest machining: what the previous tool cut.
    bool rest() const { return m_rest; }
    IPaths const& prevCleared() const { return m_prevCleared; }

    bool holdsSegment(P2 const& a, P2 const& b) const;
    // The connected piece of the area holding p (the whole area where none does).
    IPaths const& pieceAt(P2 const& p);

    // With open stock the tool may start beside the stock: the centre area
    // then reaches a tool radius (and a little) beyond it. The piece of that
    // wider area holding p, or -1.
    int openPieceAt(ClipperLib::IntPoint const& p);
    IPaths const& openPiece(int i) const { return m_openPieces[i]; }

private:
    // Rest machining: the stock is the region less what the previous tool
    // swept: its centre area (rounded by its smoothing radius) grown by
    // its radius.
    void buildStock();

    PocketParams const& m_p;
    IntScale m_scale;
    PocketRegion const& m_region;
    double m_r = 0, m_s = 0, m_arcTol = 1;
    IPaths m_centre;
    std::vector<IPaths> m_pieces;  // components of the centre area, when asked for
    std::vector<IPaths> m_openPieces;
    IPaths m_stock;
    bool m_rest = false;
    IPaths m_prevCleared;
};

// What the tool has cleared at the level being cut, as polygons.
class ClearedArea {
public:
    explicit ClearedArea(IPaths const& region) : m_region(region) {}

    void reset(IPaths const& start) { m_cleared = start; }
    void add(IPaths const& swept);
    // Area (integer units) of stock at this level that a disc sweep would cut.
    double uncut(IPaths const& swept) const;
    IPaths const& area() const { return m_cleared; }

private:
    IPaths const& m_region;
    IPaths m_cleared;
};

}  // namespace pocket
}  // namespace engine2d
