// Archive bodies and export registrations of the geometry component kinds:
// curves, plane curves, chains, triangle and grid meshes, faces and shells.
#include "Common/Util/ArchiveTypes.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/PlaneCurveComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

namespace component {

using boost::serialization::base_object;
using boost::serialization::make_nvp;

// The order of the calls is the archive layout. Saving writes the newest layout whatever the
// version argument says, while loading asks for owningEdgeId from version 1 on. With a version 0
// archive the member keeps the value it had before the load.
template <class Archive>
void CurveComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("curve", m_curve);
    if (Archive::is_saving::value || version >= 1)
        ar& make_nvp("owningEdgeId", m_owningEdgeId);
}

// No version test: these three fields are read from an archive of any version, so a further field
// would need a raised class version and a test like the one in CurveComponent.
template <class Archive>
void PlaneCurveComponent::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("curve", m_curve);
    ar& make_nvp("trf", m_trf);
}

// chainTol comes last, so a version 0 chain simply ends after name.
template <class Archive>
void CurveChainComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("curveIds", m_curveIds);
    ar& make_nvp("flags", m_flags);
    ar& make_nvp("isClosed", m_isClosed);
    ar& make_nvp("name", m_name);
    if (Archive::is_saving::value || version >= 1)
        ar& make_nvp("chainTol", m_chainTol);
}

// normals and owningFaceId share one test because they entered the layout together: a version 0
// mesh has neither, a version 1 mesh has both.
template <class Archive>
void TriMeshComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("pMesh", m_pMesh);
    if (Archive::is_saving::value || version >= 1) {
        ar& make_nvp("normals", m_normals);
        ar& make_nvp("owningFaceId", m_owningFaceId);
    }
}

template <class Archive>
void TriGridMeshComponent::serialize(Archive& ar, const unsigned int version)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("pMesh", m_pMesh);
    if (Archive::is_saving::value || version >= 1)
        ar& make_nvp("trf", m_trf);
}

// Both ids are written as they stand, so a face without a shell stores -1 and loads back the same
// way.
template <class Archive>
void FaceComponent::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("surfaceId", m_surfaceId);
    ar& make_nvp("shellId", m_shellId);
    ar& make_nvp("tag", m_tag);
}

// Saving and loading are separate bodies because the shape travels as text that has to be
// converted in each direction.
template <class Archive>
void ShellComponent::save(Archive& ar, const unsigned int /*version*/) const
{
    // Converted first: a shape that cannot be written stops the save before
    // any field of the shell is written.
    std::string text = shapeToText();
    ar << make_nvp("Component", base_object<Component>(*this));
    ar << make_nvp("faceIds", m_faceIds);
    ar << make_nvp("edgeIds", m_edgeIds);
    ar << make_nvp("trf", m_trf);
    ar << make_nvp("m_model", text);
}

// Reads in the order in which save writes; the two bodies must be changed together.
template <class Archive>
void ShellComponent::load(Archive& ar, const unsigned int version)
{
    ar >> make_nvp("Component", base_object<Component>(*this));
    ar >> make_nvp("faceIds", m_faceIds);
    ar >> make_nvp("edgeIds", m_edgeIds);
    // This test sits in the middle because trf precedes m_model: a version 0 archive goes from
    // edgeIds straight to the text.
    if (version >= 1)
        ar >> make_nvp("trf", m_trf);
    std::string text;
    ar >> make_nvp("m_model", text);
    // Converted last, when the archive already stands behind the shell's final field.
    shapeFromText(std::move(text));
}

// The bodies above are templates visible in this source alone, so they must be instantiated here
// for other code to link against them. A new kind needs a line here and one below.
CORVANE_INSTANTIATE_SERIALIZE(CurveComponent)
CORVANE_INSTANTIATE_SERIALIZE(PlaneCurveComponent)
CORVANE_INSTANTIATE_SERIALIZE(CurveChainComponent)
CORVANE_INSTANTIATE_SERIALIZE(TriMeshComponent)
CORVANE_INSTANTIATE_SERIALIZE(TriGridMeshComponent)
CORVANE_INSTANTIATE_SERIALIZE(FaceComponent)
CORVANE_INSTANTIATE_SAVE_LOAD(ShellComponent)

}  // namespace component

// Completes the export keys declared in the headers, through which Boost finds the concrete class
// when a component is saved or loaded through a base pointer.
BOOST_CLASS_EXPORT_IMPLEMENT(component::CurveComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::PlaneCurveComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::CurveChainComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::TriMeshComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::TriGridMeshComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::FaceComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::ShellComponent)
