// The project's record of one 3-D viewer. It owns the viewer's drawer,
// passes every committed change, abort, undo and redo to it, and carries
// the drawer's persisted state (model matrix, bounding box, display style)
// in the project file.
//
// The modification handler belongs to the viewer's identifier, not to one
// viewer object: abort and undo put other objects of the same viewer into
// the project, and each must keep being told. A viewer has exactly one
// connection, which ends once the viewer is neither in the project nor able
// to come back by undo or redo.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Transform.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

namespace graphics {
class Drawer;
}

namespace component {

class ViewerComponent : public Component {
public:
    ViewerComponent() = default;
    // Copies share the drawer (and, like every object of the viewer, the
    // one connection).
    ViewerComponent(ViewerComponent const&) = default;
    ViewerComponent& operator=(ViewerComponent const&) = default;

    LOKI_DEFINE_VISITABLE()

    boost::shared_ptr<graphics::Drawer> const& getDrawer() const { return m_pDrawer; }
    geom::Transform const& getTransform() const { return m_trf; }

    // Adds a viewer with a drawer of its identifier to project and connects
    // its handler. The caller records the identifier in the project
    // component's list of viewers.
    static ComponentId createViewerComponent(boost::shared_ptr<Project> const& project);

    // Connects the handler of this viewer's identifier to its project's
    // modification signal, ending the connection it had before. Throws
    // std::runtime_error when the viewer belongs to no project.
    void registerAsProjectModificationObserver();
    bool isRegisteredAsProjectModificationObserver() const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    geom::Transform m_trf;
    boost::shared_ptr<graphics::Drawer> m_pDrawer;
};

// Connects every viewer of the project component's list (after a load);
// identifiers that name no viewer are skipped.
void registerProjectViewers(boost::shared_ptr<Project> const& project);

}  // namespace component

BOOST_CLASS_VERSION(component::ViewerComponent, 0)
BOOST_CLASS_EXPORT_KEY2(component::ViewerComponent, "component::ViewerComponent")
