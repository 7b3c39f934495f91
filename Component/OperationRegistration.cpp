// Archive body and export registration of the operation component.
#include "Common/Util/ArchiveTypes.h"
#include "Component/ExtraProjectSerializationData.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/ToolpathRecords.h"

#include <boost/make_shared.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>

namespace component {

using boost::serialization::make_nvp;

// The order of the fields is the archive format. Saving writes the present layout; loading reads
// just what the stored version had: setupId from 1 on, axesId in 2 alone, the holes from 4 on.
template <class Archive>
void OperationComponent::serialize(Archive& ar, const unsigned int version)
{
    // The base comes first because getId, used below as key of the extra data, belongs to it.
    ar& make_nvp("Component", boost::serialization::base_object<Component>(*this));
    ar& make_nvp("pRecords", m_pRecords);
    ar& make_nvp("needsRegen", m_needsRegen);
    if (Archive::is_saving::value || version >= 1)
        ar& make_nvp("setupId", m_setupId);
    if (Archive::is_loading::value && version <= 2) {
        // Operations of this age kept their geometry themselves; the load
        // upgrade builds the group tree from these groups.
        boost::shared_ptr<GeomGroupComponent> group = boost::make_shared<GeomGroupComponent>();
        // Versions 0 and 1 have no axesId field, so their group is handed over empty.
        if (version == 2) {
            ComponentId axesId;
            ar& make_nvp("axesId", axesId);
            if (axesId != -1)
                group->getGeomIdsForWrite(AxesGeomType).assign(1, axesId);
        }
        getExtraProjectSerializationData(getId(), extraDataGeomGroupKey) = group;
    }
    if (Archive::is_saving::value || version >= 4)
        ar& make_nvp("pPreDrilledHoles", m_pPreDrilledHoles);
}

// The template's body stands here and not in the header, so its instances must be made here.
CORVANE_INSTANTIATE_SERIALIZE(OperationComponent)

}  // namespace component

BOOST_CLASS_EXPORT_IMPLEMENT(component::OperationComponent)
