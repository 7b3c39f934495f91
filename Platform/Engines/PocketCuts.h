// What the tool does at the level being cut and what that leaves: the job's
// moves, the area they cleared and the raster of the stock they took. The
// offset passes, links, entries and plan sections all cut through it, so
// what one cuts the others see.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/PocketAreas.h"
#include "Platform/Engines/PocketMoves.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/PocketRaster.h"
#include "Platform/Engines/PocketRegion.h"

#include <vector>

namespace engine2d {
namespace pocket {

class LevelCuts {
public:
    LevelCuts(PocketParams const& p, IntScale const& scale, PocketRegion const& region);

    ToolMoves& out() { return m_out; }
    ToolMoves const& out() const { return m_out; }
    ClearedArea& cleared() { return m_cleared; }
    ClearedArea const& cleared() const { return m_cleared; }
    StockRaster& raster() { return m_raster; }
    StockRaster const& raster() const { return m_raster; }

    // The tool radius and the arc tolerance of the sweeps, in integer
    // units: the parts cutting through this one sweep alike.
    double toolRadius() const { return m_r; }
    double arcTol() const { return m_arcTol; }

    // ToolMoves::contourRamp, and what the tool swept is cleared.
    std::vector<P2> contourRamp(std::vector<P2> const& pts, double zFrom, double zTo);
    // Beyond this many laps a ramp round a contour gives way to a helix
    // where one fits.
    static constexpr double kMaxRampLaps = 4;

    // An entry by ramp or helix (ToolMoves::rampEntry, helix); the whole
    // disc it sweeps is cut.
    void cutRampEntry(P2 const& c, double rh, double zFrom, double zTo);
    void cutHelix(P2 const& c, double rh, double zFrom, double zTo, bool backToStart = false);

    // A straight cut from the current position to target at z; a slot where
    // it takes the full tool width.
    void cutAcross(P2 const& target, double z);
    // Straight down at p (in air, in a drilled hole or in cleared stock).
    void plungeAt(P2 const& p, double zAbove, double z);
    // Down in the pre-drilled hole at p.
    void plungeInHole(P2 const& p, double zAbove, double z);

private:
    void clearedDisc(P2 const& c, double rh);

    PocketParams const& m_p;
    IntScale m_scale;
    double m_arcTol = 1, m_r = 0;
    ToolMoves m_out{m_p};
    ClearedArea m_cleared;
    // Measures how much stock each pass takes, so that fully engaged
    // stretches are cut as slots.
    StockRaster m_raster;
};

}  // namespace pocket
}  // namespace engine2d
