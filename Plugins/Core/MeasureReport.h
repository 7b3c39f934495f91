// The measuring command's model: the two picked items and the texts that
// report them, in the active coordinate system. No windows here.
#pragma once

#include "Common/Util/Params.h"
#include "Component/ComponentId.h"
#include "GeomImpl/Curve.h"
#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace component {
class Project;
}

namespace krxcore {

struct MeasureItem {
    component::ComponentId id = -1;
    geom::PointNd<3> point;
    // Snap kind of the pick; 0 means no item.
    int kind = 0;
};

// Idle, one item, two items; a third pick starts again from its own.
class MeasureState {
public:
    void addPick(component::ComponentId id, geom::PointNd<3> const& point, int kind);
    void resetPicks();
    MeasureItem const& first() const { return m_first; }
    MeasureItem const& second() const { return m_second; }

    // The list's labels, sorted as text, and the report text.
    std::vector<std::string> labels(component::Project const& project) const;
    std::string report(component::Project const& project, util::Parameterized const& options) const;

private:
    MeasureItem m_first, m_second;
};

geom::PointNd<3> toActiveCS(component::Project const& project, geom::PointNd<3> const& p);
geom::PointNd<3> fromActiveCS(component::Project const& project, geom::PointNd<3> const& p);

// "Curve <id>" for a curve, else "Vertex".
std::string measureItemLabel(component::Project const& project, component::ComponentId id);
std::string singlePickReport(component::Project const& project, component::ComponentId id,
                             geom::PointNd<3> const& point, int kind, util::Parameterized const& options);
std::string twoPickReport(component::Project const& project, geom::PointNd<3> const& p1,
                          geom::PointNd<3> const& p2);
double tessellatedLength(geom::ParametricCurve<3> const& curve, double tolerance);

}  // namespace krxcore
