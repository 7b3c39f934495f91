// The upgrader's toolpath operation records: the base operation and its
// three kinds at the class versions of the older build. Reading an older
// version also brings the operation's parameter set up to date.
#pragma once

#include "Upgrader/OlderModel.h"

#include <cstdint>
#include <vector>

// Defines the operation records that Boost.Serialization reads from and writes to project
// archives. The base class holds settings common to the operations, and each derived class adds
// the ids of the components it works from. They are ids rather than pointers, so they have to be
// looked up in the project's component map. Each serialize() gets the class version of the record
// at hand, so one function can deal with several stored layouts.
class CorvaneOperation : public component::OperationComponent {
public:
    std::int32_t sideMillOnly = 0;
    std::int32_t overrideSideMillStepover = 0;
    std::int32_t overrideSlotDepth = 0;
    std::int32_t overrideSlotFeedrate = 0;
    // Records of version 0 carry no value for this, so it is 0 after reading one.
    std::int32_t overrideRampSpindleSpeed = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class Corvane2xOperation : public CorvaneOperation {
public:
    std::vector<component::ComponentId> chainIds;
    // As with other component ids, -1 means that none is set.
    component::ComponentId previousOperationId = -1;
    std::int32_t stockSetting = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class Corvane3xOperation : public CorvaneOperation {
public:
    std::vector<component::ComponentId> partIds;
    std::vector<component::ComponentId> materialIds;
    std::vector<component::ComponentId> checkIds;
    component::ComponentId previousOperationId = -1;
    std::int32_t stockSetting = 0;
    std::int32_t overrideFinalStepHeight = 0;
    std::vector<component::ComponentId> containmentChainIds;
    std::int32_t hitFlatsSetting = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

class Corvane5xOperation : public CorvaneOperation {
public:
    // One inner list per group: {{3, 4}} is one group of two ids, not the same as {{3}, {4}}.
    std::vector<std::vector<component::ComponentId>> floorIds;
    std::vector<component::ComponentId> wallIds;
    std::vector<component::ComponentId> checkIds;
    std::vector<component::ComponentId> stockIds;
    std::vector<component::ComponentId> boundaryChainIds;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

// The version is stored with the records on saving. The export keys identify derived types saved
// through base pointers, so changing a key makes existing archives unreadable.
BOOST_CLASS_VERSION(CorvaneOperation, UPGRADER_VERSION_CorvaneOperation)
BOOST_CLASS_VERSION(Corvane2xOperation, UPGRADER_VERSION_Corvane2xOperation)
BOOST_CLASS_VERSION(Corvane3xOperation, UPGRADER_VERSION_Corvane3xOperation)
BOOST_CLASS_VERSION(Corvane5xOperation, UPGRADER_VERSION_Corvane5xOperation)
BOOST_CLASS_EXPORT_KEY2(CorvaneOperation, "CorvaneOperation")
BOOST_CLASS_EXPORT_KEY2(Corvane2xOperation, "Corvane2xOperation")
BOOST_CLASS_EXPORT_KEY2(Corvane3xOperation, "Corvane3xOperation")
BOOST_CLASS_EXPORT_KEY2(Corvane5xOperation, "Corvane5xOperation")
