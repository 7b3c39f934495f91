// How the tool gets from where it stands to the start of the next pass at
// a level: down in the centre area on a rounded link, across into stock as
// a cut, in at a straight entry, or up and down again (plunging in cleared
// stock, else ramping along the pass).
#pragma once

#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/PocketAreas.h"
#include "Platform/Engines/PocketCuts.h"
#include "Platform/Engines/PocketEntries.h"
#include "Platform/Engines/PocketParams.h"

#include <vector>

namespace engine2d {
namespace pocket {

class ContourLinks {
public:
    ContourLinks(PocketParams const& p, IntScale const& scale, CentreArea& area, LevelCuts& cuts,
                 ContourEntries& entries);

    // The tool may go on at zCut to target without lifting.
    bool canStayDown(P2 const& target, double zCut) const;

    // Brings the tool down at the start of `contour` (rotated to begin near
    // the current position) at height zCut; zTop is the floor above. Stays
    // down when the straight way lies in the centre area, else lifts and
    // plunges (in cleared stock) or ramps along the contour.
    void linkTo(std::vector<P2>& contour, double zCut, double zTop);

private:
    // A stayed-down link from the current position to contour[0] that
    // turns out of the last cut and into the next one on arcs of the
    // repositioning radius (or half, or a quarter of it, where the cleared
    // area is too tight), else straight.
    void roundedLink(std::vector<P2> const& contour, double z);

    // The way stays in the centre area and the tool along it cuts nothing.
    bool linkWayClear(std::vector<P2> const& way) const;

    PocketParams const& m_p;
    IntScale m_scale;
    CentreArea& m_area;
    LevelCuts& m_cuts;
    // The level's, from m_cuts.
    ToolMoves& m_out;
    ClearedArea& m_cleared;
    StockRaster& m_raster;
    ContourEntries& m_entries;
    double m_arcTol = 1, m_r = 0;
};

}  // namespace pocket
}  // namespace engine2d
