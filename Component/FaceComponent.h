// One face of an imported solid: links the face's surface (its triangle-mesh
// component), the shell it belongs to and a tag given by its creator. No
// geometry and no node of its own. Deleted with its surface or its shell.
#pragma once

#include "Component/Component.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

namespace component {

class FaceComponent : public Component {
public:
    FaceComponent() = default;
    FaceComponent(FaceComponent const&) = default;
    FaceComponent& operator=(FaceComponent const&) = default;
    ~FaceComponent() override;

    LOKI_DEFINE_VISITABLE()

    // The surface (also when -1) and the shell when there is one.
    void getParents(std::set<ComponentId>* parents) const override;
    // 2 when the surface or the shell was deleted, else 0.
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;

    ComponentId getSurfaceId() const { return m_surfaceId; }
    void setSurfaceId(ComponentId id);
    ComponentId getShellId() const { return m_shellId; }
    void setShellId(ComponentId id);
    int getTag() const { return m_tag; }
    // No snapshot: the tag is a label of the creator's, not an edit.
    void setTag(int tag) { m_tag = tag; }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    ComponentId m_surfaceId = -1;
    ComponentId m_shellId = -1;
    // 0 until the creator sets it, so that an archive never holds an
    // undefined value.
    int m_tag = 0;
};

}  // namespace component

BOOST_CLASS_VERSION(component::FaceComponent, 0)
BOOST_CLASS_EXPORT_KEY2(component::FaceComponent, "component::FaceComponent")
