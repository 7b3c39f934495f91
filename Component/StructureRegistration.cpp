// Archive bodies and export registrations of the components that structure
// a project: project component, coordinate systems, geometry groups,
// operation setups and viewers.
#include "Common/Util/ArchiveTypes.h"
#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Graphics/Drawer.h"
#include "Component/OperationSetupComponent.h"
#include "Component/ProjectComponent.h"
#include "Component/ViewerComponent.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include <stdexcept>
#include <string>

namespace component {

// The order of these lines is the archive format, for saving and loading alike. On saving Boost
// passes the declared class version, which must therefore be at least 3 or the later fields would
// be left out. An archive of version 1 stops after the setup id, and the members it lacks keep the
// values they had.
template <class Archive>
void ProjectComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
    ar& boost::serialization::make_nvp("viewerIds", m_viewerIds);
    ar& boost::serialization::make_nvp("layerIds", m_layerIds);
    ar& boost::serialization::make_nvp("activeLayerId", m_activeLayerId);
    if (version >= 1)
        ar& boost::serialization::make_nvp("activeOperationSetupId", m_activeOperationSetupId);
    if (version >= 2) {
        ar& boost::serialization::make_nvp("activeAxesId", m_activeAxesId);
        ar& boost::serialization::make_nvp("worldAxesId", m_worldAxesId);
    }
    if (version >= 3)
        ar& boost::serialization::make_nvp("rootGeomGroupId", m_rootGeomGroupId);
}

template <class Archive>
void AxesComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
    ar& boost::serialization::make_nvp("trf", m_trf);
    ar& boost::serialization::make_nvp("isWorld", m_isWorld);
    // Version 0 archives hold no active flag; the world axes then count as active and others do
    // not.
    if (version >= 1)
        ar& boost::serialization::make_nvp("isActive", m_isActive);
    else
        m_isActive = m_isWorld;
}

template <class Archive>
void GeomGroupComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
    ar& boost::serialization::make_nvp("parentId", m_parentId);
    ar& boost::serialization::make_nvp("geomIds", m_geomIds);
    // Checked on loading only. A group of version 3 with too few lists is filled up with empty
    // ones at the end, so the existing lists keep their index; from version 4 on a different
    // count, smaller or larger, stops the load with an exception.
    if (Archive::is_loading::value && m_geomIds.size() != std::size_t(numGeomTypes)) {
        // Older groups had fewer types; a current one must have all.
        if (version >= 4)
            throw std::runtime_error("geometry group " + std::to_string(int(getId())) + " holds " +
                                     std::to_string(m_geomIds.size()) + " member lists instead of " +
                                     std::to_string(numGeomTypes));
        m_geomIds.resize(std::size_t(numGeomTypes));
    }
}

// A version 0 setup ends after opIds; its machining axes and stock members keep the values they
// had.
template <class Archive>
void OperationSetupComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
    ar& boost::serialization::make_nvp("opIds", m_opIds);
    if (version >= 1) {
        ar& boost::serialization::make_nvp("machiningAxesId", m_machiningAxesId);
        ar& boost::serialization::make_nvp("stockIds", m_stockIds);
        ar& boost::serialization::make_nvp("stockType", m_stockType);
    }
}

// Reads the same values whatever the version; a further field would need a version test to keep
// older archives readable.
template <class Archive>
void ViewerComponent::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
    ar& boost::serialization::make_nvp("drawer", m_pDrawer);
    ar& boost::serialization::make_nvp("trf", m_trf);
}

// The serialize bodies are templates in a source file, so other sources can link only against the
// archive types instantiated here.
CORVANE_INSTANTIATE_SERIALIZE(ProjectComponent)
CORVANE_INSTANTIATE_SERIALIZE(AxesComponent)
CORVANE_INSTANTIATE_SERIALIZE(GeomGroupComponent)
CORVANE_INSTANTIATE_SERIALIZE(OperationSetupComponent)
CORVANE_INSTANTIATE_SERIALIZE(ViewerComponent)

}  // namespace component

// Stands outside the namespace because the macro opens Boost's own; it lets an object held by a
// pointer to its base be saved and restored as its real class.
BOOST_CLASS_EXPORT_IMPLEMENT(component::ProjectComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::AxesComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::GeomGroupComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::OperationSetupComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::ViewerComponent)
