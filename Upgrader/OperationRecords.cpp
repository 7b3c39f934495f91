// Archive bodies and export registrations of the operation records, with
// the conversions that reading an older version applies.
#include "Upgrader/OperationRecords.h"

#include "Exchange/ToolpathRecords.h"
#include "Upgrader/ArchiveKinds.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/throw_exception.hpp>
#include <boost/serialization/vector.hpp>

using boost::serialization::base_object;
using boost::serialization::make_nvp;
using component::ComponentId;

namespace upgrader {

// The component base of operation records written before operations had
// a base class of their own: "params", "id", "layerId". It reads into and
// writes from the operation's own fields: the parameter values are tracked
// by address, so they must stay where they were read.
struct ComponentRetired {
    // References and not copies: reading a record fills the operation directly, so the operation
    // must outlive this object.
    util::Parameterized& params;
    ComponentId& id;
    ComponentId& layerId;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& make_nvp("params", params);
        ar& make_nvp("id", id);
        ar& make_nvp("layerId", layerId);
    }
};

// The operation base of those records; written only by the test fixtures.
struct OperationComponentRetired {
    // The base has reference members and cannot be default constructed, so the caller must supply
    // one already bound to an operation.
    explicit OperationComponentRetired(ComponentRetired const& base) : component(base) {}

    ComponentRetired component;
    boost::shared_ptr<exchange::ToolpathRecords> records;
    bool needsRegen = true;
    ComponentId setupId = -1;
    ComponentId axesId = -1;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        // The check is written out because refuseNewer is declared only further down.
        if (version > UPGRADER_VERSION_OperationComponentRetired)
            boost::serialization::throw_exception(boost::archive::archive_exception(
                boost::archive::archive_exception::unsupported_class_version, "OperationComponentRetired"));
        ar& make_nvp("Component", component);
        ar& make_nvp("pRecords", records);
        ar& make_nvp("needsRegen", needsRegen);
        // The same steps as in OperationComponent: version 0 has neither id, version 1 adds the
        // setup and version 2 the axes. Missing ids stay at -1.
        if (version >= 1)
            ar& make_nvp("setupId", setupId);
        if (version >= 2)
            ar& make_nvp("axesId", axesId);
    }
};

namespace {

void refuseNewer(const unsigned int version, const unsigned int registered, const char* className)
{
    if (version > registered)
        boost::serialization::throw_exception(boost::archive::archive_exception(
            boost::archive::archive_exception::unsupported_class_version, className));
}

// A real parameter, or fallback when it is absent; a value of another kind
// is the parameter set's value-kind error.
double realParam(util::Parameterized const& params, const char* name, double fallback)
{
    // Starting from the fallback is what makes an absent parameter return it; the result of
    // getParam is not looked at.
    double value = fallback;
    params.getParam(name, &value);
    return value;
}

}  // namespace

}  // namespace upgrader

// These traits must be specialised before the templates below are instantiated, or the defaults
// would be used. The two retired structs live on the stack during one call, so tracking is off and
// the archive keeps no address that a later object could occupy.
BOOST_CLASS_VERSION(upgrader::ComponentRetired, 0)
BOOST_CLASS_VERSION(upgrader::OperationComponentRetired, UPGRADER_VERSION_OperationComponentRetired)
BOOST_CLASS_TRACKING(upgrader::ComponentRetired, boost::serialization::track_never)
BOOST_CLASS_TRACKING(upgrader::OperationComponentRetired, boost::serialization::track_never)

template <class Archive>
void CorvaneOperation::serialize(Archive& ar, const unsigned int version)
{
    upgrader::refuseNewer(version, UPGRADER_VERSION_CorvaneOperation, "CorvaneOperation");
    // From version 3 on, the base is a real OperationComponent record with a class version of its
    // own, and the five settings are stored directly. Before that, the base is the retired pair of
    // structs and the settings are 32-bit integers.
    if (version >= 3) {
        ar& make_nvp("Base", base_object<component::OperationComponent>(*this));
        ar& make_nvp("sideMillOnly", sideMillOnly);
        ar& make_nvp("overrideSideMillStepover", overrideSideMillStepover);
        ar& make_nvp("overrideSlotDepth", overrideSlotDepth);
        ar& make_nvp("overrideSlotFeedrate", overrideSlotFeedrate);
        ar& make_nvp("overrideRampSpindleSpeed", overrideRampSpindleSpeed);
    } else {
        // Params, id and layer id are bound by reference and need no copying. The other four base
        // fields and the flags are held in locals and copied across by hand, before a save and
        // after a load.
        upgrader::OperationComponentRetired retired(upgrader::ComponentRetired{m_params, m_id, m_layerId});
        std::int32_t flags[5] = {sideMillOnly, overrideSideMillStepover, overrideSlotDepth, overrideSlotFeedrate,
                                 overrideRampSpindleSpeed};
        // Both branches compile for both kinds of archive; this test picks the direction at run
        // time. Without the copy, a save would write the defaults of the retired struct.
        if (Archive::is_saving::value) {
            retired.records = records;
            retired.needsRegen = needsRegen;
            retired.setupId = setupId;
            retired.axesId = axesId;
        }
        ar& make_nvp("Base", retired);
        ar& make_nvp("sideMillOnly", flags[0]);
        ar& make_nvp("overrideSideMillStepover", flags[1]);
        ar& make_nvp("overrideSlotDepth", flags[2]);
        ar& make_nvp("overrideSlotFeedrate", flags[3]);
        if (version >= 1)
            ar& make_nvp("overrideRampSpindleSpeed", flags[4]);
        if (Archive::is_loading::value) {
            // This has to follow the read of the base, which fills m_params; set earlier, the
            // value would be exposed to that read. It applies to versions 0 and 1.
            if (version < 2)
                m_params.setParam("Tool Num Flutes", 4);
            setupId = retired.setupId;
            axesId = retired.axesId;
            records = retired.records;
            needsRegen = retired.needsRegen;
            sideMillOnly = flags[0];
            overrideSideMillStepover = flags[1];
            overrideSlotDepth = flags[2];
            overrideSlotFeedrate = flags[3];
            // Version 0 has no such field, and flags[4] would still hold the member's earlier
            // value, so 0 is set explicitly.
            overrideRampSpindleSpeed = version >= 1 ? flags[4] : 0;
        }
    }
    // Applies to version 3 as well as to the retired layout, so it stands outside both branches
    // and after the parameters are read. The lengths follow from the diameter: 0.5, also the
    // fallback, gives a length of cut of 1.25 and an overall length of 1.5.
    if (Archive::is_loading::value && version < 4) {
        const double diameter = upgrader::realParam(m_params, "Tool Diameter", 0.5);
        m_params.setParam("Tool Length of Cut", 2.5 * diameter);
        m_params.setParam("Tool Overall Length", 3.0 * diameter);
    }
}

template <class Archive>
void Corvane2xOperation::serialize(Archive& ar, const unsigned int version)
{
    upgrader::refuseNewer(version, UPGRADER_VERSION_Corvane2xOperation, "Corvane2xOperation");
    // The base part has its own version and applies its own conversions before this returns. The
    // version tested below is that of the 2x class alone.
    ar& make_nvp("CorvaneOperation", base_object<CorvaneOperation>(*this));
    ar& make_nvp("chainIds", chainIds);
    ar& make_nvp("previousOperationId", previousOperationId);
    ar& make_nvp("stockSetting", stockSetting);
    // Version 0 gave the depth instead of the bottom height: a top of 1.0 and a depth of 0.25 give
    // a bottom of 0.75. No fallback is passed for either value here, unlike in realParam.
    if (Archive::is_loading::value && version < 1) {
        const double top = m_params.getParam<double>("Top Material Z");
        const double depth = m_params.getParam<double>("Total Depth");
        m_params.setParam("Bottom Material Z", top - depth);
    }
}

template <class Archive>
void Corvane3xOperation::serialize(Archive& ar, const unsigned int version)
{
    upgrader::refuseNewer(version, UPGRADER_VERSION_Corvane3xOperation, "Corvane3xOperation");
    ar& make_nvp("CorvaneOperation", base_object<CorvaneOperation>(*this));
    // Older records held one id of each; a test fixture writes the first.
    auto first = [](std::vector<ComponentId> const& ids) { return ids.empty() ? ComponentId(-1) : ids.front(); };
    // An empty list gives -1, which stands for no id. When a new object is loaded, all three start
    // at -1, and a field that the record lacks keeps that value.
    ComponentId partId = first(partIds), materialId = first(materialIds), checkId = first(checkIds);
    if (version >= 2) {
        ar& make_nvp("partIds", partIds);
        ar& make_nvp("materialIds", materialIds);
        ar& make_nvp("checkIds", checkIds);
    } else {
        ar& make_nvp("partId", partId);
        ar& make_nvp("materialId", materialId);
    }
    ar& make_nvp("previousOperationId", previousOperationId);
    ar& make_nvp("stockSetting", stockSetting);
    ar& make_nvp("overrideFinalStepHeight", overrideFinalStepHeight);
    // Only version 1 has a single check id, and it comes after the step height override. Version 0
    // has none, and from version 2 on the check list is read above.
    if (version == 1)
        ar& make_nvp("checkId", checkId);
    if (version >= 3)
        ar& make_nvp("containmentChainIds", containmentChainIds);
    if (version >= 4)
        ar& make_nvp("hitFlatsSetting", hitFlatsSetting);
    if (Archive::is_loading::value) {
        // Turns the single ids into lists. An id of -1 adds nothing, so part 7, material -1 and
        // check -1 give one part and two empty lists.
        if (version < 2) {
            if (partId != -1)
                partIds.push_back(partId);
            if (materialId != -1)
                materialIds.push_back(materialId);
            if (checkId != -1)
                checkIds.push_back(checkId);
        }
        // The single allowance becomes one for each direction with the same value: 0.02 gives 0.02
        // for both XY and Z, and an absent one gives 0.01.
        if (version < 5) {
            const double stock = upgrader::realParam(m_params, "Stock to Leave", 0.01);
            m_params.setParam("XY Stock to Leave", stock);
            m_params.setParam("Z Stock to Leave", stock);
        }
        // Must come after the split, which still reads the old parameter. Version 5 records skip
        // the split but have the old parameter removed too.
        if (version < 6)
            m_params.removeParam("Stock to Leave");
    }
}

template <class Archive>
void Corvane5xOperation::serialize(Archive& ar, const unsigned int version)
{
    upgrader::refuseNewer(version, UPGRADER_VERSION_Corvane5xOperation, "Corvane5xOperation");
    ar& make_nvp("CorvaneOperation", base_object<CorvaneOperation>(*this));
    // Floors are a list of lists from version 1 on. A version 0 record has one flat list, which
    // becomes the only group.
    if (version >= 1) {
        ar& make_nvp("floorIds", floorIds);
    } else {
        // One list of floors; a test fixture writes the first.
        std::vector<ComponentId> floors = floorIds.empty() ? std::vector<ComponentId>() : floorIds.front();
        ar& make_nvp("floorIds", floors);
        // Replaces whatever was there with exactly one group, even if the list read is empty. On a
        // save the member is left as it is.
        if (Archive::is_loading::value)
            floorIds.assign(1, floors);
    }
    ar& make_nvp("wallIds", wallIds);
    ar& make_nvp("checkIds", checkIds);
    // Stock ids were added in a later version than the boundary chains but come before them in the
    // record. Version 2 goes from the checks straight to the boundary chains; version 3 has the
    // stock in between, so the two tests must keep this order.
    if (version >= 3)
        ar& make_nvp("stockIds", stockIds);
    if (version >= 2)
        ar& make_nvp("boundaryChainIds", boundaryChainIds);
}

// As these bodies are templates local to this source file, each operation class needs its
// instantiation here and its export line below, so that it can be linked and loaded through a
// component pointer.
UPGRADER_INSTANTIATE_SERIALIZE(CorvaneOperation)
UPGRADER_INSTANTIATE_SERIALIZE(Corvane2xOperation)
UPGRADER_INSTANTIATE_SERIALIZE(Corvane3xOperation)
UPGRADER_INSTANTIATE_SERIALIZE(Corvane5xOperation)

BOOST_CLASS_EXPORT_IMPLEMENT(CorvaneOperation)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane2xOperation)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane3xOperation)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane5xOperation)
