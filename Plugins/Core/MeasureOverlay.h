// The measurement drawn in the view: the distance split along the active
// coordinate system's axes as coloured segments with labels kept a fixed
// number of pixels off the geometry, or one point's coordinate table.
// Labels depend on the view, so the caller rebuilds when the view changes.
#pragma once

#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <vector>

namespace component {
class Project;
}
namespace graphics {
class GNodeVec;
}

namespace krxcore {

class MeasureState;

// Window coordinates have y growing upwards.
struct MeasureView {
    std::function<geom::PointNd<3>(geom::PointNd<3> const&)> toWindow;
    std::function<geom::PointNd<3>(geom::PointNd<3> const&)> fromWindow;
    int viewportHeight = 0;
};

// Pixels between a label's anchor and what it labels.
const double measureLabelOffset = 24;

// Appends the overlay's nodes to group; nothing without a pick.
void buildMeasureOverlay(component::Project const& project, MeasureState const& state, MeasureView const& view,
                         graphics::GNodeVec& group);

// Flags (1 right, 2 left, 4 above, 8 below) of labels whose midpoints
// project to these window points, given in segment order.
std::vector<int> measureLabelFlags(std::vector<geom::PointNd<3>> const& windowMidpoints);

// Tells from the view's world-to-screen matrix, seen at every render,
// when the labels must be placed again: not on a pure redraw, and not on
// the first render after a click, which only takes a fresh copy.
class MeasureViewWatch {
public:
    void takeSnapshotNext() { m_hasSnapshot = false; }
    bool viewChanged(double const (&matrix)[16]);

private:
    double m_matrix[16] = {};
    bool m_hasSnapshot = false;
};

// The overlay hangs under the project component's model node so every
// viewer draws it with the project. Replaces *overlay (taken out first)
// with a new group; false, and nothing hung, without a group model node.
// Viewers are told through the modification signal, outside any undo step.
bool showMeasureOverlay(boost::shared_ptr<component::Project> const& project, MeasureState const& state,
                        MeasureView const& view, boost::shared_ptr<graphics::GNodeVec>* overlay);
// Takes *overlay out of the model node, leaving the other children, and
// drops it.
void removeMeasureOverlay(component::Project const& project, boost::shared_ptr<graphics::GNodeVec>* overlay);

}  // namespace krxcore
