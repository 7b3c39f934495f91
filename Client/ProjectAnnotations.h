// Drawings that editors hang into the project component's group node for a
// while (the dashed zoom and selection rectangle, the snap marker): the
// viewers redraw them with the project component, without a transaction.
#pragma once

#include "Client/HostApi.h"

#include <boost/shared_ptr.hpp>

#include <wx/gdicmn.h>

class CCorvaneUniversalClientView;

namespace component {
class Project;
}
namespace graphics {
class GNode;
class GNodeVec;
class GPolyline;
}  // namespace graphics

namespace client {

// The project component's model node when it is a group; empty otherwise.
CORVANE_HOST_API boost::shared_ptr<graphics::GNodeVec> projectGroup(
    boost::shared_ptr<component::Project> const& project);
// Tells the viewers to rebuild the project component's drawing (no undo).
CORVANE_HOST_API void projectDrawingChanged(boost::shared_ptr<component::Project> const& project);
// Appends to or removes from the group (the last match), then tells the
// viewers. False without a group.
CORVANE_HOST_API bool addToProjectGroup(boost::shared_ptr<component::Project> const& project,
                                        boost::shared_ptr<graphics::GNode> const& node);
CORVANE_HOST_API void removeFromProjectGroup(boost::shared_ptr<component::Project> const& project,
                                             boost::shared_ptr<graphics::GNode> const& node);

// The "Options" colour of zoom and selection windows as 0xRRGGBB.
CORVANE_HOST_API int selectionWindowColour();

// The dashed rectangle of a zoom or selection drag: from the press point to
// the cursor, closed, at window depth 0.5.
class CORVANE_HOST_API SelectionBand {
public:
    // False (nothing shown) when the project component has no group.
    bool show(boost::shared_ptr<component::Project> const& project, CCorvaneUniversalClientView& view,
              wxPoint press);
    void update(CCorvaneUniversalClientView& view, wxPoint point);
    void remove();
    bool isShown() const { return m_pRectangle != nullptr; }
    boost::shared_ptr<graphics::GPolyline> const& getPolyline() const { return m_pRectangle; }

private:
    boost::shared_ptr<component::Project> m_pProject;
    boost::shared_ptr<graphics::GPolyline> m_pRectangle;
    // Press point, (press x, current y), current point, (current x, press y).
    wxPoint m_corners[4];
};

}  // namespace client
