// Archive bodies and export registrations of the upgrader's component
// records. Each routine reads every older version of its class and writes
// the version registered in OlderModel.h.
#include "Exchange/ToolpathRecords.h"
#include "Upgrader/ArchiveKinds.h"
#include "Upgrader/OlderModel.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/throw_exception.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

using boost::serialization::base_object;
using boost::serialization::make_nvp;

namespace graphics {

// Reading and saving share this body, since operator& loads or stores according to the archive.
// The order of the lines is the layout of the record, so a field cannot be moved without changing
// the format. The version is ignored: the same four fields are handled whatever it is.
template <class Archive>
void Drawer::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& make_nvp("viewerId", viewerId);
    ar& make_nvp("matrix", modelMatrix);
    ar& make_nvp("bbox", boundingBox);
    ar& make_nvp("drawingFlags", drawingFlags);
}

UPGRADER_INSTANTIATE_SERIALIZE(Drawer)

}  // namespace graphics

namespace component {

namespace {

// A record newer than this build cannot be read: the library's archive error.
void refuseNewer(const unsigned int version, const unsigned int registered, const char* className)
{
    // A version equal to the registered one passes. Callers run this before they touch the
    // archive, so a refused record leaves the object's fields as they were.
    if (version > registered)
        boost::serialization::throw_exception(boost::archive::archive_exception(
            boost::archive::archive_exception::unsupported_class_version, className));
}

}  // namespace

// The common part of the component records; the derived classes reach it through base_object ahead
// of their own fields. The project link is not stored, so a newly loaded component has no project
// until setProject is called.
template <class Archive>
void Component::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_Component, "component::Component");
    ar& make_nvp("params", m_params);
    ar& make_nvp("id", m_id);
    ar& make_nvp("layerId", m_layerId);
}

template <class Archive>
void AxesComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_AxesComponent, "component::AxesComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("trf", trf);
    ar& make_nvp("isWorld", isWorld);
    // Version 0 records carry no active flag, so it is derived on reading: world axes come out
    // active, others inactive. The is_loading test keeps a save from altering the object.
    if (version >= 1)
        ar& make_nvp("isActive", isActive);
    else if (Archive::is_loading::value)
        isActive = isWorld;
}

template <class Archive>
void CurveChainComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_CurveChainComponent, "component::CurveChainComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("curveIds", curveIds);
    ar& make_nvp("flags", flags);
    ar& make_nvp("isClosed", isClosed);
    ar& make_nvp("name", name);
    // Version 0 records end before the tolerance; a newly built component then keeps its default
    // of 0.001.
    if (version >= 1)
        ar& make_nvp("chainTol", chainTol);
}

template <class Archive>
void CurveComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_CurveComponent, "component::CurveComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("curve", curve);
    // Without this field, in version 0, a new curve keeps -1 as its owning edge.
    if (version >= 1)
        ar& make_nvp("owningEdgeId", owningEdgeId);
}

template <class Archive>
void FaceComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_FaceComponent, "component::FaceComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    // Surface and shell are stored as ids and not as pointers, so the components they name may
    // come earlier or later in the map.
    ar& make_nvp("surfaceId", surfaceId);
    ar& make_nvp("shellId", shellId);
    ar& make_nvp("tag", tag);
}

template <class Archive>
void LayerComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_LayerComponent, "component::LayerComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("name", name);
    ar& make_nvp("isVisible", isVisible);
}

template <class Archive>
void OperationComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_OperationComponent, "component::OperationComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    // The stored name differs from the member's name. XML archives write it as the tag, so it has
    // to stay as it is even if the member is renamed.
    ar& make_nvp("pRecords", records);
    ar& make_nvp("needsRegen", needsRegen);
    // The version steps add up: version 0 gives neither id, version 1 the setup only, version 2
    // both. An id that the record lacks keeps the -1 of a new object.
    if (version >= 1)
        ar& make_nvp("setupId", setupId);
    if (version >= 2)
        ar& make_nvp("axesId", axesId);
}

template <class Archive>
void OperationSetupComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_OperationSetupComponent, "component::OperationSetupComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("opIds", opIds);
    // Version 0 holds only the operation ids; a new setup then keeps axes -1, an empty stock list
    // and stock type 2.
    if (version >= 1) {
        ar& make_nvp("machiningAxesId", machiningAxesId);
        ar& make_nvp("stockIds", stockIds);
        ar& make_nvp("stockType", stockType);
    }
}

template <class Archive>
void ProjectComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_ProjectComponent, "component::ProjectComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    // Both vectors of the record hold the viewer list; the second read wins.
    ar& make_nvp("viewerIds", viewerIds);
    // The member layerIds is not touched here. A save writes the viewer list twice, which keeps
    // both vectors in the place where a reader expects them.
    ar& make_nvp("layerIds", viewerIds);
    ar& make_nvp("activeLayerId", activeLayerId);
    if (version >= 1)
        ar& make_nvp("activeOperationSetupId", activeOperationSetupId);
    // Both axes ids arrived together, so a version 1 record leaves the two of them at -1 in a new
    // object.
    if (version >= 2) {
        ar& make_nvp("activeAxesId", activeAxesId);
        ar& make_nvp("worldAxesId", worldAxesId);
    }
}

template <class Archive>
void PlaneCurveComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_PlaneCurveComponent, "component::PlaneCurveComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("curve", curve);
    ar& make_nvp("trf", trf);
}

template <class Archive>
void ShellComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_ShellComponent, "component::ShellComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("faceIds", faceIds);
    ar& make_nvp("edgeIds", edgeIds);
    // The transform sits in the middle of the record. Skipping it for version 0 is what makes the
    // model text that follows start at the right place.
    if (version >= 1)
        ar& make_nvp("trf", trf);
    ar& make_nvp("m_model", model);
}

template <class Archive>
void TriGridMeshComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_TriGridMeshComponent, "component::TriGridMeshComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("pMesh", mesh);
    // A version 0 mesh record has no transform, and the member stays as constructed.
    if (version >= 1)
        ar& make_nvp("trf", trf);
}

template <class Archive>
void TriMeshComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_TriMeshComponent, "component::TriMeshComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    ar& make_nvp("pMesh", mesh);
    // Version 0 stops after the mesh: a new component then has no normals and an owning face of
    // -1.
    if (version >= 1) {
        ar& make_nvp("normals", normals);
        ar& make_nvp("owningFaceId", owningFaceId);
    }
}

template <class Archive>
void ViewerComponent::serialize(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_ViewerComponent, "component::ViewerComponent");
    ar& make_nvp("Component", base_object<Component>(*this));
    // Going through a shared_ptr, a null drawer comes back null, and viewers that shared one
    // drawer share it again after loading.
    ar& make_nvp("drawer", drawer);
    ar& make_nvp("trf", trf);
}

// Writes the count and then the entries in ascending id order, as the map iterates. The load
// relies on the count, since nothing else marks the end of the entries.
template <class Archive>
void SafeSerializableComponentMap::save(Archive& ar, const unsigned int /*version*/) const
{
    boost::serialization::collection_size_type count(size());
    ar << make_nvp("count", count);
    for (value_type const& entry : *this)
        ar << make_nvp("item", entry);
}

template <class Archive>
void SafeSerializableComponentMap::load(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_SafeSerializableComponentMap, "component::SafeSerializableComponentMap");
    // Clearing comes after the version check, so a refused record leaves the old contents in
    // place, while an accepted one never mixes with them.
    clear();
    m_numDroppedEntries = 0;
    boost::serialization::collection_size_type count;
    ar >> make_nvp("count", count);
    for (std::size_t i = 0; i < count; ++i) {
        // One unreadable component must not cost the whole project; the next
        // entry is read from where this one stopped.
        try {
            // Built afresh for each turn, so a failed read cannot pass on the id or component of
            // the entry before it.
            value_type entry(ComponentId(-1), boost::shared_ptr<Component>());
            ar >> make_nvp("item", entry);
            // A null component is dropped without being inserted. For a duplicate id, insert
            // refuses the second entry, so the first one read stays and the later one is counted
            // as dropped.
            if (!entry.second || !insert(entry).second)
                ++m_numDroppedEntries;
        } catch (boost::archive::archive_exception const& e) {
            ++m_numDroppedEntries;
            // Past the end of the file nothing more can be read.
            if (e.code == boost::archive::archive_exception::input_stream_error) {
                // The failing entry is already counted, so this adds those after it. With a count
                // of 10 and a failure at i = 3, it adds 6 for a total of 7, which covers entries 3
                // to 9.
                m_numDroppedEntries += count - i - 1;
                break;
            }
        } catch (...) {
            // Errors of other kinds, such as one thrown while a component's own fields are read,
            // also cost just this entry.
            ++m_numDroppedEntries;
        }
    }
}

// The loaded version is not part of the record; the archive keeps the class version itself.
template <class Archive>
void Project::save(Archive& ar, const unsigned int /*version*/) const
{
    ar << make_nvp("componentMap", m_components);
    ar << make_nvp("nextId", m_nextId);
    ar << make_nvp("projectComponentId", m_projectComponentId);
}

template <class Archive>
void Project::load(Archive& ar, const unsigned int version)
{
    refuseNewer(version, UPGRADER_VERSION_Project, "component::Project");
    // Failures inside single entries are absorbed by the map, but an error in the two ids below
    // reaches the caller. The project component may itself be among the dropped entries, in which
    // case getProjectComponent returns an empty pointer.
    ar >> make_nvp("componentMap", m_components);
    ar >> make_nvp("nextId", m_nextId);
    ar >> make_nvp("projectComponentId", m_projectComponentId);
    // Set last, so a load that throws leaves the earlier value.
    m_loadedVersion = int(version);
}

// The bodies above are templates defined in this source file, so other sources can link to them
// only if they are instantiated here. A new component class needs a line in this list, and one
// with separate save and load uses the second macro.
UPGRADER_INSTANTIATE_SERIALIZE(Component)
UPGRADER_INSTANTIATE_SERIALIZE(AxesComponent)
UPGRADER_INSTANTIATE_SERIALIZE(CurveChainComponent)
UPGRADER_INSTANTIATE_SERIALIZE(CurveComponent)
UPGRADER_INSTANTIATE_SERIALIZE(FaceComponent)
UPGRADER_INSTANTIATE_SERIALIZE(LayerComponent)
UPGRADER_INSTANTIATE_SERIALIZE(OperationComponent)
UPGRADER_INSTANTIATE_SERIALIZE(OperationSetupComponent)
UPGRADER_INSTANTIATE_SERIALIZE(ProjectComponent)
UPGRADER_INSTANTIATE_SERIALIZE(PlaneCurveComponent)
UPGRADER_INSTANTIATE_SERIALIZE(ShellComponent)
UPGRADER_INSTANTIATE_SERIALIZE(TriGridMeshComponent)
UPGRADER_INSTANTIATE_SERIALIZE(TriMeshComponent)
UPGRADER_INSTANTIATE_SERIALIZE(ViewerComponent)
UPGRADER_INSTANTIATE_SAVE_LOAD(SafeSerializableComponentMap)
UPGRADER_INSTANTIATE_SAVE_LOAD(Project)

}  // namespace component

// Each line pairs with the key declared in the header. The map stores components through base
// pointers, and the key in the archive tells the library which derived class to create, so a
// changed key makes existing files unreadable. The map and the project are not exported, as they
// are not held through a base pointer.
BOOST_CLASS_EXPORT_IMPLEMENT(component::Component)
BOOST_CLASS_EXPORT_IMPLEMENT(component::AxesComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::CurveChainComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::CurveComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::FaceComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::LayerComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::OperationComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::OperationSetupComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::ProjectComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::PlaneCurveComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::ShellComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::TriGridMeshComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::TriMeshComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::ViewerComponent)
