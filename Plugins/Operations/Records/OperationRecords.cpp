// Archive records of the operation classes in project files, undo snapshots
// and templates, with the conversions that make records of every older class
// version load as if today's program had made them. Saving always writes the
// current layout; a record newer than this code is refused.
#include "Common/Util/ArchiveTypes.h"
#include "Component/ExtraProjectSerializationData.h"
#include "Component/GeomGroupComponent.h"
#include "Exchange/ToolpathRecords.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/CorvaneOperation.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/throw_exception.hpp>
#include <boost/serialization/vector.hpp>

#include <limits>
#include <type_traits>
#include <vector>

using boost::serialization::make_nvp;
using component::ComponentId;

namespace operations {

// Access to the component base of an operation for the retired records,
// whose layout is that of a version-0 component.
struct CorvaneOperationAccess {
    template <class Archive>
    static void loadComponentBase(Archive& ar, CorvaneOperation& operation)
    {
        operation.component::Component::serialize(ar, 0);
    }
};

// The component base of records written before operations had their own
// base class: "params", "id", "layerId", read straight into the operation.
struct ComponentRetired {
    CorvaneOperation& target;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        CorvaneOperationAccess::loadComponentBase(ar, target);
    }
};

// The operation base of those records. Its geometry (the coordinate system)
// goes to a new geometry group that the load upgrade picks up.
struct OperationComponentRetired {
    explicit OperationComponentRetired(CorvaneOperation& operation) : target(operation) {}

    CorvaneOperation& target;
    boost::shared_ptr<exchange::ToolpathRecords> records;
    bool needsRegen = true;
    ComponentId setupId = -1;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        if (version > 2)
            boost::serialization::throw_exception(boost::archive::archive_exception(
                boost::archive::archive_exception::unsupported_class_version, "OperationComponentRetired"));
        ComponentRetired component{target};
        ar& make_nvp("Component", component);
        ar& make_nvp("pRecords", records);
        ar& make_nvp("needsRegen", needsRegen);
        if (version >= 1)
            ar& make_nvp("setupId", setupId);
        boost::shared_ptr<component::GeomGroupComponent> group = boost::make_shared<component::GeomGroupComponent>();
        if (version == 2) {
            ComponentId axesId;
            ar& make_nvp("axesId", axesId);
            if (axesId != -1)
                group->getGeomIdsForWrite(component::GeomGroupComponent::coordinateSystemType).assign(1, axesId);
        }
        component::getExtraProjectSerializationData(target.getId(), component::extraDataGeomGroupKey) = group;
    }
};

namespace {

template <class Archive>
void refuseNewerVersion(const unsigned int version, const unsigned int current, char const* className)
{
    if (version > current)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version, className));
}

void setRepositioningDefaults(util::Parameterized& p)
{
    p.setParam("Repositioning Radius", 0.0);
    p.setParam("Repositioning Angle", 6.0);
    p.setParam("Repositioning Tessellation Angle", 8.0);
    p.setParam("Minimum Repositioning Radius", 0.001);
}

// The one stock to leave of older records becomes the XY and Z values
// (0.01 when it is absent).
void splitStockToLeave(util::Parameterized& p)
{
    double stock = 0.01;
    p.getParam("Stock to Leave", &stock);
    p.setParam("XY Stock to Leave", stock);
    p.setParam("Z Stock to Leave", stock);
    p.removeParam("Stock to Leave");
}

// Blades of a rotary part repeated every angle degrees around it. An angle
// of 0 or less repeats nothing: one blade. A tiny angle is held to the
// largest count an integer holds.
int blade360Count(double angle)
{
    if (!(angle > 0))
        return 1;
    double const count = 360.0 / angle + 0.5;
    return count < double(std::numeric_limits<int>::max()) ? static_cast<int>(count)
                                                            : std::numeric_limits<int>::max();
}

// The geometry group an older record hands its geometry to; made when the
// record's base left none (a template read outside a project load).
boost::shared_ptr<component::GeomGroupComponent> loadGeomGroupOf(ComponentId id)
{
    boost::shared_ptr<void>& slot = component::getExtraProjectSerializationData(id, component::extraDataGeomGroupKey);
    if (!slot)
        slot = boost::make_shared<component::GeomGroupComponent>();
    return boost::static_pointer_cast<component::GeomGroupComponent>(slot);
}

}  // namespace

}  // namespace operations

BOOST_CLASS_VERSION(operations::ComponentRetired, 0)
BOOST_CLASS_VERSION(operations::OperationComponentRetired, 2)
BOOST_CLASS_TRACKING(operations::ComponentRetired, boost::serialization::track_never)
BOOST_CLASS_TRACKING(operations::OperationComponentRetired, boost::serialization::track_never)

template <class Archive>
void CorvaneOperation::serialize(Archive& ar, const unsigned int version)
{
    if constexpr (Archive::is_saving::value) {
        ar& make_nvp("Base", boost::serialization::base_object<component::OperationComponent>(*this));
        ar& make_nvp("sideMillOnly", sideMillOnly);
        ar& make_nvp("overrideSideMillStepover", overrideSideMillStepover);
        ar& make_nvp("overrideSlotDepth", overrideSlotDepth);
        ar& make_nvp("overrideSlotFeedrate", overrideSlotFeedrate);
        ar& make_nvp("overrideRampSpindleSpeed", overrideRampSpindleSpeed);
    } else {
        operations::refuseNewerVersion<Archive>(version, 8, "CorvaneOperation");
        if (version >= 3) {
            ar& make_nvp("Base", boost::serialization::base_object<component::OperationComponent>(*this));
            ar& make_nvp("sideMillOnly", sideMillOnly);
            ar& make_nvp("overrideSideMillStepover", overrideSideMillStepover);
            ar& make_nvp("overrideSlotDepth", overrideSlotDepth);
            ar& make_nvp("overrideSlotFeedrate", overrideSlotFeedrate);
            ar& make_nvp("overrideRampSpindleSpeed", overrideRampSpindleSpeed);
        } else {
            operations::OperationComponentRetired retired(*this);
            ar& make_nvp("Base", retired);
            std::int32_t flags[5] = {0, 0, 0, 0, 0};
            ar& make_nvp("sideMillOnly", flags[0]);
            ar& make_nvp("overrideSideMillStepover", flags[1]);
            ar& make_nvp("overrideSlotDepth", flags[2]);
            ar& make_nvp("overrideSlotFeedrate", flags[3]);
            if (version >= 1)
                ar& make_nvp("overrideRampSpindleSpeed", flags[4]);
            if (version <= 1)
                getParamsForWrite().setParam("Tool Num Flutes", 4);
            setSetupId(retired.setupId);
            getToolpathRecordsForWrite() = retired.records;
            setNeedsRegen(retired.needsRegen);
            sideMillOnly = flags[0];
            overrideSideMillStepover = flags[1];
            overrideSlotDepth = flags[2];
            overrideSlotFeedrate = flags[3];
            overrideRampSpindleSpeed = flags[4];
        }

        util::Parameterized& p = getParamsForWrite();
        if (version < 4) {
            double D = 0.5;
            p.getParam("Tool Diameter", &D);
            p.setParam("Tool Length of Cut", 2.5 * D);
            p.setParam("Tool Overall Length", 3.0 * D);
        }
        if (version < 5) {
            p.setParam("Drill Point Range", 500.0);
            p.setParam("Detect Optimal Pre-Drill Points", 1);
            if (!p.hasParam("Drill Diameter"))
                p.setParam("Drill Diameter", 0.0);
            if (!p.hasParam("Drill Angle"))
                p.setParam("Drill Angle", 140.0);
        }
        if (version < 6) {
            p.setParam("Adjust Feed Rate for Helix Plunge Type", 1);
            p.setParam("Adjust Feed Rate for Ramp Plunge Type", 1);
            p.setParam("Use Freeway Linking", 1);
            p.setParam("Contour Ramping", 1);
            if (!p.hasParam("Minimum Pocket Radius")) {
                util::ParamValue radius = 0.0;
                util::Parameterized::ParamMap::const_iterator it = p.getParams().find("Smoothing Radius");
                if (it != p.getParams().end())
                    radius = it->second;
                p.setParam("Minimum Pocket Radius", radius);
            }
        }
        if (version < 7)
            p.setParam("Minimum Feed Rate", 0.0);
        if (version < 8)
            operations::setRepositioningDefaults(p);
    }
}

template <class Archive>
void Corvane2xOperation::serialize(Archive& ar, const unsigned int version)
{
    if constexpr (Archive::is_saving::value) {
        ar& make_nvp("CorvaneOperation", boost::serialization::base_object<CorvaneOperation>(*this));
        ar& make_nvp("previousOperationId", previousOperationId);
        ar& make_nvp("stockSetting", stockSetting);
    } else {
        operations::refuseNewerVersion<Archive>(version, 3, "Corvane2xOperation");
        ar& make_nvp("CorvaneOperation", boost::serialization::base_object<CorvaneOperation>(*this));
        if (version <= 1) {
            std::vector<ComponentId> chainIds;
            ar& make_nvp("chainIds", chainIds);
            operations::loadGeomGroupOf(getId())->getGeomIdsForWrite(4) = chainIds;
        }
        ar& make_nvp("previousOperationId", previousOperationId);
        ar& make_nvp("stockSetting", stockSetting);
        util::Parameterized& p = getParamsForWrite();
        if (version == 0)
            p.setParam("Bottom Material Z", p.getParam<double>("Top Material Z") - p.getParam<double>("Total Depth"));
        if (version < 3)
            operations::setRepositioningDefaults(p);
    }
}

template <class Archive>
void Corvane3xOperation::serialize(Archive& ar, const unsigned int version)
{
    // The geometry lists belong to the operation's group: written empty,
    // handed to the group only by records older than version 7.
    std::vector<ComponentId> partIds, materialIds, checkIds, containmentIds;
    if constexpr (Archive::is_saving::value) {
        ar& make_nvp("CorvaneOperation", boost::serialization::base_object<CorvaneOperation>(*this));
        ar& make_nvp("partIds", partIds);
        ar& make_nvp("materialIds", materialIds);
        ar& make_nvp("checkIds", checkIds);
        ar& make_nvp("previousOperationId", previousOperationId);
        ar& make_nvp("stockSetting", stockSetting);
        ar& make_nvp("overrideFinalStepHeight", overrideFinalStepHeight);
        ar& make_nvp("containmentChainIds", containmentIds);
        ar& make_nvp("hitFlatsSetting", hitFlatsSetting);
    } else {
        operations::refuseNewerVersion<Archive>(version, 8, "Corvane3xOperation");
        ar& make_nvp("CorvaneOperation", boost::serialization::base_object<CorvaneOperation>(*this));
        auto single = [&](char const* name, std::vector<ComponentId>* list) {
            ComponentId id = -1;
            ar& make_nvp(name, id);
            if (id != -1)
                list->push_back(id);
        };
        if (version <= 1) {
            single("partId", &partIds);
            single("materialId", &materialIds);
        } else {
            ar& make_nvp("partIds", partIds);
            ar& make_nvp("materialIds", materialIds);
            ar& make_nvp("checkIds", checkIds);
        }
        ar& make_nvp("previousOperationId", previousOperationId);
        ar& make_nvp("stockSetting", stockSetting);
        ar& make_nvp("overrideFinalStepHeight", overrideFinalStepHeight);
        if (version == 1)
            single("checkId", &checkIds);
        if (version >= 3)
            ar& make_nvp("containmentChainIds", containmentIds);
        if (version >= 4)
            ar& make_nvp("hitFlatsSetting", hitFlatsSetting);
        util::Parameterized& p = getParamsForWrite();
        if (version < 5) {
            operations::splitStockToLeave(p);
        } else if (version == 5) {
            p.removeParam("Stock to Leave");
        }
        if (version < 7) {
            boost::shared_ptr<component::GeomGroupComponent> group = operations::loadGeomGroupOf(getId());
            group->getGeomIdsForWrite(1) = partIds;
            group->getGeomIdsForWrite(2) = materialIds;
            group->getGeomIdsForWrite(3) = checkIds;
            group->getGeomIdsForWrite(4) = containmentIds;
            if (stockSetting == 3)
                stockSetting = 0;
        }
        if (version < 8)
            operations::setRepositioningDefaults(p);
    }
}

template <class Archive>
void Corvane5xOperation::serialize(Archive& ar, const unsigned int version)
{
    // As for 3-axis records: the geometry lists belong to the group, written
    // empty, handed to it only by records older than version 5.
    std::vector<std::vector<ComponentId>> floorIds;
    std::vector<ComponentId> wallIds, checkIds, stockIds, boundaryChainIds;
    if constexpr (Archive::is_saving::value) {
        ar& make_nvp("CorvaneOperation", boost::serialization::base_object<CorvaneOperation>(*this));
        ar& make_nvp("floorIds", floorIds);
        ar& make_nvp("wallIds", wallIds);
        ar& make_nvp("checkIds", checkIds);
        ar& make_nvp("stockIds", stockIds);
        ar& make_nvp("boundaryChainIds", boundaryChainIds);
        ar& make_nvp("stockSetting", stockSetting);
    } else {
        operations::refuseNewerVersion<Archive>(version, 8, "Corvane5xOperation");
        ar& make_nvp("CorvaneOperation", boost::serialization::base_object<CorvaneOperation>(*this));
        if (version == 0) {
            floorIds.emplace_back();
            ar& make_nvp("floorIds", floorIds.front());
        } else {
            ar& make_nvp("floorIds", floorIds);
        }
        ar& make_nvp("wallIds", wallIds);
        ar& make_nvp("checkIds", checkIds);
        if (version >= 3)
            ar& make_nvp("stockIds", stockIds);
        if (version >= 2)
            ar& make_nvp("boundaryChainIds", boundaryChainIds);
        if (version >= 4)
            ar& make_nvp("stockSetting", stockSetting);
        else
            stockSetting = !stockIds.empty() ? 0 : !boundaryChainIds.empty() ? 2 : 3;
        if (version < 5) {
            boost::shared_ptr<component::GeomGroupComponent> group = operations::loadGeomGroupOf(getId());
            // Only the first floor list survives.
            if (!floorIds.empty())
                group->getGeomIdsForWrite(1) = floorIds.front();
            group->getGeomIdsForWrite(2) = stockIds;
            group->getGeomIdsForWrite(3) = checkIds;
            group->getGeomIdsForWrite(5) = wallIds;
            group->getGeomIdsForWrite(4) = boundaryChainIds;
            if (stockSetting == 3)
                stockSetting = 0;
        }
        util::Parameterized& p = getParamsForWrite();
        if (version < 6)
            operations::splitStockToLeave(p);
        int repeats = 0;
        if (version < 7 && p.getParam("5X Rotary Number of Repeats", &repeats)) {
            double angle = 90.0;
            p.getParam("5X Rotary Repeat Angle", &angle);
            p.removeParam("5X Rotary Number of Repeats");
            p.removeParam("5X Rotary Repeat Angle");
            p.setParam("5X Rotary Total Number of Blades", operations::blade360Count(angle));
            p.setParam("5X Rotary Number of Blades to Cut", repeats + 1);
        }
        if (version < 8)
            operations::setRepositioningDefaults(p);
    }
}

CORVANE_INSTANTIATE_SERIALIZE(CorvaneOperation)
CORVANE_INSTANTIATE_SERIALIZE(Corvane2xOperation)
CORVANE_INSTANTIATE_SERIALIZE(Corvane3xOperation)
CORVANE_INSTANTIATE_SERIALIZE(Corvane5xOperation)

namespace {

// This module's symbols are hidden, so it has readers of its own for the
// model's operation, which every operation here reads as its base object.
// An archive that met that class first as a base object reads a later plain
// operation (an imported toolpath) through the pointer reader of the reader
// it registered: this one must have a pointer reader, or the entry fails as
// an unregistered class and the rest of the project is read out of step.
template <class Archive>
void linkPointerReader()
{
    boost::serialization::singleton<
        boost::archive::detail::pointer_iserializer<Archive, component::OperationComponent>>::get_const_instance();
}

struct LinkOperationPointerReaders {
    LinkOperationPointerReaders()
    {
        linkPointerReader<boost::archive::binary_iarchive>();
        linkPointerReader<boost::archive::xml_iarchive>();
        linkPointerReader<boost::archive::polymorphic_iarchive>();
    }
} const linkOperationPointerReaders;

}  // namespace

BOOST_CLASS_EXPORT_IMPLEMENT(CorvaneOperation)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane2xOperation)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane3xOperation)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane5xOperation)
