// Archive bodies and export registrations of the component model.
#include "Common/Util/ArchiveTypes.h"
#include "Component/Component.h"
#include "Component/LayerComponent.h"
#include "Component/Project.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/shared_ptr_132.hpp>
#include <boost/serialization/utility.hpp>

#include <list>

namespace component {

// The oldest shared-pointer layout of the library (class version 0 of its
// wrapper, a pointer "px" and then the count record "pn") in the component
// map of a project file. The library's own reader of that layout changes the
// layout of its pointer bookkeeping wherever its header is seen first, which
// every unit of every deliverable would then have to agree on; this reader
// keeps the older counts in a holder of its own instead.
struct OldestSharedPointers {
    std::list<boost_132::shared_ptr<Component>> counts;
};

void loadComponentPointer(boost::archive::polymorphic_iarchive& ar, boost::shared_ptr<Component>& t,
                          const unsigned int version)
{
    static int holderId;
    Component* r = nullptr;
    if (version < 1) {
        ar.register_type(static_cast<boost_132::detail::sp_counted_base_impl<
                             Component*, boost::serialization::null_deleter>*>(nullptr));
        boost_132::shared_ptr<Component> sp;
        ar >> boost::serialization::make_nvp("px", sp.px);
        ar >> boost::serialization::make_nvp("pn", sp.pn);
        // The counts own nothing; kept until the archive ends, as the
        // library keeps them.
        ar.get_helper<OldestSharedPointers>(&holderId).counts.push_back(sp);
        r = sp.get();
    } else {
        ar >> boost::serialization::make_nvp("px", r);
    }
    ar.get_helper<boost::serialization::shared_ptr_helper<boost::shared_ptr>>(
          boost::serialization::shared_ptr_helper_id)
        .reset(t, r);
}

}  // namespace component

namespace boost {
namespace serialization {
template <>
struct free_loader<boost::archive::polymorphic_iarchive, boost::shared_ptr<component::Component>> {
    static void invoke(boost::archive::polymorphic_iarchive& ar, boost::shared_ptr<component::Component>& t,
                       const unsigned int version)
    {
        component::loadComponentPointer(ar, t, version);
    }
};
}  // namespace serialization
}  // namespace boost

namespace component {

namespace {
int g_loadedProjectVersion = 10;
}

int getLoadedProjectVersion() { return g_loadedProjectVersion; }

template <class Archive>
void Component::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& boost::serialization::make_nvp("params", m_params);
    ar& boost::serialization::make_nvp("id", m_id);
    ar& boost::serialization::make_nvp("layerId", m_layerId);
}

template <class Archive>
void LayerComponent::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
    ar& boost::serialization::make_nvp("name", m_name);
    ar& boost::serialization::make_nvp("isVisible", m_isVisible);
}

template <class Archive>
void SafeSerializableComponentMap::save(Archive& ar, const unsigned int /*version*/) const
{
    boost::serialization::collection_size_type count(size());
    ar << boost::serialization::make_nvp("count", count);
    for (value_type const& entry : *this)
        ar << boost::serialization::make_nvp("item", entry);
}

template <class Archive>
void SafeSerializableComponentMap::load(Archive& ar, const unsigned int /*version*/)
{
    clear();
    m_numDroppedEntries = 0;
    boost::serialization::collection_size_type count;
    ar >> boost::serialization::make_nvp("count", count);
    for (std::size_t i = 0; i < count; ++i) {
        // One unreadable component (a kind whose plug-in is not loaded, a
        // damaged record) must not cost the whole project. The next entry is
        // read from where this one stopped, so it may fail as well.
        try {
            value_type entry(ComponentId(-1), boost::shared_ptr<Component>());
            ar >> boost::serialization::make_nvp("item", entry);
            // A null component is of no use; a repeated identifier keeps the
            // first component. Both lose what was stored.
            if (!entry.second || !insert(entry).second)
                ++m_numDroppedEntries;
        } catch (boost::archive::archive_exception const& e) {
            ++m_numDroppedEntries;
            // Past the end of the stream nothing more can be read: a damaged
            // count would otherwise spin through every remaining entry.
            if (e.code == boost::archive::archive_exception::input_stream_error) {
                m_numDroppedEntries += count - i - 1;
                break;
            }
        } catch (...) {
            ++m_numDroppedEntries;
        }
    }
}

template <class Archive>
void Project::save(Archive& ar, const unsigned int /*version*/) const
{
    ar << boost::serialization::make_nvp("componentMap", m_components);
    ar << boost::serialization::make_nvp("nextId", m_nextId);
    ar << boost::serialization::make_nvp("projectComponentId", m_projectComponentId);
}

template <class Archive>
void Project::load(Archive& ar, const unsigned int version)
{
    ar >> boost::serialization::make_nvp("componentMap", m_components);
    ar >> boost::serialization::make_nvp("nextId", m_nextId);
    ar >> boost::serialization::make_nvp("projectComponentId", m_projectComponentId);
    g_loadedProjectVersion = int(version);
    // The history belongs to the state before the load.
    m_pUndoStack = boost::make_shared<UndoStack>();
    m_pRedoStack = boost::make_shared<UndoStack>();
    m_activeGeomGroupId = -1;
    // A stored next identifier at or below a stored key would hand out a
    // live identifier again.
    raiseNextIdAboveKeys();
}

CORVANE_INSTANTIATE_SERIALIZE(Component)
CORVANE_INSTANTIATE_SERIALIZE(LayerComponent)
CORVANE_INSTANTIATE_SAVE_LOAD(SafeSerializableComponentMap)
CORVANE_INSTANTIATE_SAVE_LOAD(Project)

}  // namespace component

BOOST_CLASS_EXPORT_IMPLEMENT(component::Component)
BOOST_CLASS_EXPORT_IMPLEMENT(component::LayerComponent)
