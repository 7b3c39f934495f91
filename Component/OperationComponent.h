// Base of every toolpath operation: the toolpath records and pre-drilled
// holes of the last regeneration, the flag that says they are out of date,
// and the geometry group the operation belongs to. The operation finds its
// coordinate system and geometry by walking that group and its ancestors by
// geometry type; the operation kinds of the operations plug-in derive from
// this class.
#pragma once

#include "Component/Component.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>

#include <ostream>
#include <vector>

namespace exchange {
struct ToolpathRecords;
struct CorvaneDrillHoles;
}  // namespace exchange

namespace component {

class OperationComponent : public Component {
public:
    // Geometry types with a fixed meaning for every operation.
    enum { AxesGeomType = 0, ChildrenGeomType = 6 };

    OperationComponent();
    // Copies share the records and holes objects.
    OperationComponent(OperationComponent const& other);
    OperationComponent& operator=(OperationComponent const& other);
    ~OperationComponent() override;

    LOKI_DEFINE_VISITABLE()

    void getParents(std::set<ComponentId>* parents) const override;
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;
    void buildModelGNode() override;
    void postAddCallback() override;

    virtual void edit();
    virtual int regenerate();
    // The list of the nearest group, from the operation's own upwards, that
    // has one; empty when the group chain is broken.
    virtual std::vector<ComponentId> const& getGeomIds(int geomType) const;
    // First coordinate system of getGeomIds(0), -1 when none.
    virtual ComponentId getAxesId() const;
    // Types whose change makes the toolpath out of date; kinds append theirs
    // after calling this one.
    virtual void getGoverningGeomTypes(std::vector<int>* types);

    boost::shared_ptr<exchange::ToolpathRecords const> getToolpathRecords() const { return m_pRecords; }
    boost::shared_ptr<exchange::ToolpathRecords>& getToolpathRecordsForWrite();
    void updateToolpathRecords(boost::shared_ptr<exchange::ToolpathRecords> const& records);

    boost::shared_ptr<exchange::CorvaneDrillHoles const> getPreDrilledHoles() const { return m_pPreDrilledHoles; }
    // Creates an empty holes object when there is none.
    boost::shared_ptr<exchange::CorvaneDrillHoles>& getPreDrilledHolesForWrite();
    void updatePreDrilledHoles(boost::shared_ptr<exchange::CorvaneDrillHoles> const& holes);
    int getNumberOfPreDrilledHoles() const;
    void dumpPreDrilledHoles(std::ostream& out) const;

    bool needsRegen() const { return m_needsRegen; }
    void setNeedsRegen(bool needsRegen);
    ComponentId getSetupId() const { return m_setupId; }
    void setSetupId(ComponentId id);
    // The group, from the operation's own upwards, whose list of the type
    // is not empty; -1 when none.
    ComponentId getIdOfGeomGroupProvider(int geomType) const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    // Moves the holes from the earlier coordinate system into the current
    // one; false when the current one cannot be inverted (holes unchanged).
    bool reexpressHoles(ComponentId earlierAxesId, ComponentId currentAxesId);

    ComponentId m_setupId;
    boost::shared_ptr<exchange::ToolpathRecords> m_pRecords;
    boost::shared_ptr<exchange::CorvaneDrillHoles> m_pPreDrilledHoles;
    bool m_needsRegen;
};

// Tells geometry groups which components are operations. Done when the
// library loads; callers that replaced the test put it back with this.
void registerOperationKindWithGeomGroups();

// Holes merge of a regeneration without optimal pre-drill points: every
// stored hole takes the greatest usable depth of the given holes within
// 1e-8 of its centre in XY, -1 when none; given holes that match no stored
// hole are dropped.
void mergePreDrilledHoleDepths(exchange::CorvaneDrillHoles& stored, exchange::CorvaneDrillHoles const& given);

}  // namespace component

BOOST_CLASS_VERSION(component::OperationComponent, 4)
BOOST_CLASS_TRACKING(component::OperationComponent, boost::serialization::track_always)
BOOST_CLASS_EXPORT_KEY2(component::OperationComponent, "component::OperationComponent")
