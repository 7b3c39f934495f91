// A coordinate system of the project: a placement transform into world
// coordinates, the world flag (set on the project's "World" system only) and
// an active flag that is stored but read by nobody. Its name is the
// parameter "Name".
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <string>
#include <vector>

namespace graphics {
class GNodeVec;
}

namespace component {

class Project;

class AxesComponent : public Component {
public:
    AxesComponent() = default;
    AxesComponent(AxesComponent const&) = default;
    AxesComponent& operator=(AxesComponent const&) = default;

    LOKI_DEFINE_VISITABLE()

    // A triad of arrows that keeps its size on screen and is drawn only
    // while this is the project's active system.
    void buildModelGNode() override;

    geom::Transform const& getTransform() const { return m_trf; }
    // Snapshots first.
    geom::Transform& getTransformForWrite();
    bool isWorldCS() const { return m_isWorld; }
    void setWorldCS(bool isWorld);
    bool isActive() const { return m_isActive; }

    // The transform's image of the origin.
    geom::PointNd<3> getOrigin() const;
    // Image of unit vector index (0 x, 1 y, 2 z) less the origin; not
    // normalised, so a scaling transform gives longer axes.
    geom::VecNd<3> getAxis(int index) const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    geom::Transform m_trf;
    bool m_isWorld = false;
    bool m_isActive = true;
};

// Appends one arrow to parent: a cone (13 vertices, 10 triangles, open
// base), a shaft and the label, each with the given flags. Lengths are
// multiples of direction; the cone's radius is fixed at 0.02.
void addAxisGNodes(graphics::GNodeVec& parent, geom::PointNd<3> const& start, geom::VecNd<3> const& direction,
                   int color, std::string const& label, int flags);

// A coordinate system as the program's lists show it: its "Name", or
// "World" when it has none.
struct ListedAxes {
    ComponentId id = -1;
    std::string name;
    boost::shared_ptr<AxesComponent> axes;
};
// Every coordinate system of the project, in id order.
std::vector<ListedAxes> listCoordinateSystems(Project const& project);

}  // namespace component

BOOST_CLASS_VERSION(component::AxesComponent, 1)
BOOST_CLASS_EXPORT_KEY2(component::AxesComponent, "component::AxesComponent")
