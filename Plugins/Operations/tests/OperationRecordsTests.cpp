// Records of older class versions are written by small writer classes that
// lay the items out as the older program did, then read into today's
// classes.
#include "Plugins/Operations/tests/OperationsTestSupport.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"

#include "Component/ExtraProjectSerializationData.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/tests/ArchiveRoundTrip.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

using archivetest::Kind;
using component::ComponentId;
using boost::serialization::make_nvp;

namespace fixture {

// "params", "id", "layerId".
struct RetiredComponent {
    util::Parameterized params;
    ComponentId id;
    ComponentId layerId;

    // The order of the items is the record layout: binary archives store no names, so a reader
    // gets the values by position. The names count in the XML archive, where Boost matches them
    // against the tags it reads.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& make_nvp("params", params);
        ar& make_nvp("id", id);
        ar& make_nvp("layerId", layerId);
    }
};

// W is the class version of the retired base record. It picks the items written here and, through
// the version specialization further down, the number stored in the archive, so the two cannot
// drift apart.
template <int W>
struct RetiredOperation {
    RetiredComponent component;
    // May stay null: Boost stores an empty shared_ptr as a null marker, so a record without a
    // toolpath still has this item in its place.
    boost::shared_ptr<exchange::ToolpathRecords> records;
    bool needsRegen = false;
    ComponentId setupId;
    ComponentId axesId;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& make_nvp("Component", component);
        ar& make_nvp("pRecords", records);
        ar& make_nvp("needsRegen", needsRegen);
        // A version 0 record ends after needsRegen. The test for it expects the loaded operation
        // to report setup -1.
        if (W >= 1)
            ar& make_nvp("setupId", setupId);
        if (W == 2)
            ar& make_nvp("axesId", axesId);
    }
};

// A CorvaneOperation record of version V; below 3 its base is the retired
// record of version W.
template <int V, int W = 2>
struct Operation {
    // Both bases exist for every V, but serialize writes just one of them. Fill base from version
    // 3 on and retired below it; values put in the other one never reach the archive.
    component::OperationComponent base;
    RetiredOperation<W> retired;
    // Five different values, so that a flag read from the wrong position shows up. For example,
    // overrideSlotFeedrate must come back as 4 and overrideRampSpindleSpeed as 5.
    std::int32_t flags[5] = {1, 2, 3, 4, 5};

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        // This is an ordinary if, so both branches compile for every V and both bases must be
        // serializable. The item is called "Base" either way; what lies inside it is told by the
        // version of the enclosing record.
        if (V >= 3)
            ar& make_nvp("Base", base);
        else
            ar& make_nvp("Base", retired);
        ar& make_nvp("sideMillOnly", flags[0]);
        ar& make_nvp("overrideSideMillStepover", flags[1]);
        ar& make_nvp("overrideSlotDepth", flags[2]);
        ar& make_nvp("overrideSlotFeedrate", flags[3]);
        // Version 0 stops after four flags, so the fifth value, 5, is absent from its record and
        // the loaded flag is expected to be 0.
        if (V >= 1)
            ar& make_nvp("overrideRampSpindleSpeed", flags[4]);
    }
};

// A 2-axis record with three independent versions: V for its own items, BaseV for the nested
// CorvaneOperation record and W for the retired base inside that. W has an effect on the bytes
// only when BaseV is below 3, since later bases do not write the retired part.
template <int V, int BaseV, int W = 2>
struct Op2x {
    Operation<BaseV, W> base;
    std::vector<ComponentId> chainIds;
    ComponentId previousOperationId;
    std::int32_t stockSetting = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& make_nvp("CorvaneOperation", base);
        // From version 2 on the chains are no longer part of this record, so chainIds set on such
        // a fixture is not written.
        if (V <= 1)
            ar& make_nvp("chainIds", chainIds);
        ar& make_nvp("previousOperationId", previousOperationId);
        ar& make_nvp("stockSetting", stockSetting);
    }
};

// A Corvane3xOperation record of version V as the program of that version wrote it.
template <int V, int BaseV = 8>
struct Op3x {
    // W keeps its default of 2 here, so a BaseV below 3 gives a retired base that has both a setup
    // and an axes id.
    Operation<BaseV> base;
    // The value -1 stands for no geometry: a record with materialId -1 must load into a group
    // whose material list is empty, not into a list holding -1.
    ComponentId partId = -1, materialId = -1, checkId = -1;
    std::vector<ComponentId> partIds, materialIds, checkIds, containmentIds;
    ComponentId previousOperationId = -1;
    std::int32_t stockSetting = 0, overrideFinalStepHeight = 0, hitFlatsSetting = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& make_nvp("CorvaneOperation", base);
        // Up to version 1 the record holds one part and one material; from version 2 lists take
        // their place at the same position. Only the members of the chosen form are written, so a
        // test must fill the ones that fit its V.
        if (V <= 1) {
            ar& make_nvp("partId", partId);
            ar& make_nvp("materialId", materialId);
        } else {
            ar& make_nvp("partIds", partIds);
            ar& make_nvp("materialIds", materialIds);
            ar& make_nvp("checkIds", checkIds);
        }
        ar& make_nvp("previousOperationId", previousOperationId);
        ar& make_nvp("stockSetting", stockSetting);
        ar& make_nvp("overrideFinalStepHeight", overrideFinalStepHeight);
        // The single check id belongs to version 1 alone. Version 0 has no check geometry, and
        // from version 2 on checkIds above carries it. It comes after overrideFinalStepHeight, not
        // beside the part, and that position is part of the layout.
        if (V == 1)
            ar& make_nvp("checkId", checkId);
        if (V >= 3)
            ar& make_nvp("containmentChainIds", containmentIds);
        if (V >= 4)
            ar& make_nvp("hitFlatsSetting", hitFlatsSetting);
    }
};

// A Corvane5xOperation record of version V as the program of that version wrote it.
template <int V, int BaseV = 8>
struct Op5x {
    Operation<BaseV> base;
    std::vector<std::vector<ComponentId>> floorIds;
    std::vector<ComponentId> wallIds, checkIds, stockIds, boundaryChainIds;
    std::int32_t stockSetting = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& make_nvp("CorvaneOperation", base);
        // Version 0 stores one flat list under the same name that later versions use for a list of
        // lists. The fixture writes its first list, so {{1, 2}, {3}} is saved as {1, 2}, and no
        // lists at all as an empty list.
        if (V == 0) {
            std::vector<ComponentId> only = floorIds.empty() ? std::vector<ComponentId>() : floorIds.front();
            ar& make_nvp("floorIds", only);
        } else {
            ar& make_nvp("floorIds", floorIds);
        }
        ar& make_nvp("wallIds", wallIds);
        ar& make_nvp("checkIds", checkIds);
        // The stock list came in a later version than the boundary chains but is written before
        // them. A version 2 record therefore goes from checkIds straight to boundaryChainIds.
        if (V >= 3)
            ar& make_nvp("stockIds", stockIds);
        if (V >= 2)
            ar& make_nvp("boundaryChainIds", boundaryChainIds);
        if (V >= 4)
            ar& make_nvp("stockSetting", stockSetting);
    }
};

}  // namespace fixture

namespace boost {
namespace serialization {
// Boost reads the class version to store from this trait. The BOOST_CLASS_VERSION macro names a
// single type, so templates need a partial specialization each. These must be seen before the
// first save of a fixture instantiates the trait; otherwise the general template's version 0 would
// be used.
template <int W>
struct version<fixture::RetiredOperation<W>> : mpl::int_<W> {};
template <int V, int W>
struct version<fixture::Operation<V, W>> : mpl::int_<V> {};
template <int V, int BaseV, int W>
struct version<fixture::Op2x<V, BaseV, W>> : mpl::int_<V> {};
template <int V, int BaseV>
struct version<fixture::Op3x<V, BaseV>> : mpl::int_<V> {};
template <int V, int BaseV>
struct version<fixture::Op5x<V, BaseV>> : mpl::int_<V> {};
}  // namespace serialization
}  // namespace boost

namespace {

const Kind kinds[] = {archivetest::Binary, archivetest::Xml, archivetest::PolyBinary};

// Writes one type and reads another. This works because the object is saved by value: no class
// name goes into the archive, just the version and the items, which the target reads as an old
// record of its own. Both sides must use the same item name, "op".
template <class Fixture, class Target>
void load(Kind kind, Fixture const& fixture, Target& target)
{
    archivetest::loadAs(kind, archivetest::saveAs(kind, fixture, "op"), target, "op");
}

// The values differ from what the conversions produce, so a conversion that was skipped or wrongly
// applied can be seen. A length of cut of 9.0, for example, must become 1.25 for an old record and
// stay 9.0 for a current one.
util::Parameterized baseParams()
{
    util::Parameterized p;
    p.setParam("Tool Diameter", 0.5);
    p.setParam("Tool Length of Cut", 9.0);
    p.setParam("Tool Overall Length", 9.0);
    // The literal's type is stored with the value. A count that is read as int must be set as int,
    // because a real under such a name makes the read throw boost::bad_get.
    p.setParam("Tool Num Flutes", 2);
    p.setParam("Drill Diameter", 6.0);
    p.setParam("Drill Point Range", 12.0);
    p.setParam("Smoothing Radius", 0.2);
    p.setParam("Top Material Z", 0.0);
    // With the top at 0.0 this depth lets a version 0 2-axis record yield a bottom of 0.0 - 1.0 =
    // -1.0.
    p.setParam("Total Depth", 1.0);
    return p;
}

// Returns the geometry ids of one type from the group that loading stored for operation id. As the
// tests use them, type 0 is axes, 1 parts or floors, 2 materials or stock, 3 checks, 4 chains and
// 5 walls. Call it while the test's ExtraProjectSerializationDataScope is still open.
std::vector<ComponentId> groupList(ComponentId id, int type)
{
    boost::shared_ptr<void> slot = component::getExtraProjectSerializationData(id, component::extraDataGeomGroupKey);
    // The single id -99 means that no group was stored at all. It keeps that case apart from a
    // stored group whose list is empty, and several tests depend on the difference.
    if (!slot)
        return {{-99}};
    // The slot is a shared_ptr<void>, so this cast checks nothing. It is valid as long as a
    // GeomGroupComponent is what gets stored under this key.
    return boost::static_pointer_cast<component::GeomGroupComponent>(slot)->getGeomIds(type);
}

}  // namespace

// Saving through a pointer to the base class makes Boost write the class name and create the
// object from it on loading. The dynamic cast then proves that the derived type came back and not
// merely its base part.
TEST(OperationRecords, CurrentRecordsRoundTripByComponentPointer)
{
    boost::shared_ptr<Corvane2xOperation> op = boost::make_shared<Corvane2xOperation>();
    operations::setDefault2xParameters(op->getParamsForWrite());
    op->setPreviousOperationId(7);
    op->setStockSetting(1);
    op->overrideSlotDepth = 1;
    for (Kind kind : archivetest::allKinds) {
        boost::shared_ptr<component::Component> stored = op;
        boost::shared_ptr<component::Component> back = archivetest::roundTrip(kind, stored);
        boost::shared_ptr<Corvane2xOperation> back2x = boost::dynamic_pointer_cast<Corvane2xOperation>(back);
        ASSERT_TRUE(back2x) << archivetest::kindName(kind);
        EXPECT_EQ(op->getParams(), back2x->getParams());
        EXPECT_EQ(7, back2x->getPreviousOperationId());
        EXPECT_EQ(1, back2x->getStockSetting());
        EXPECT_EQ(1, back2x->overrideSlotDepth);
    }
    std::string const xml = archivetest::saveAs(archivetest::Xml, boost::shared_ptr<component::Component>(op));
    // The class name in the archive is what finds the type again when a file is loaded, so
    // changing it would cut off existing files. The base is searched with a trailing blank, which
    // matches its start tag with attributes, and chainIds must no longer be written.
    EXPECT_NE(std::string::npos, xml.find("class_name=\"Corvane2xOperation\""));
    EXPECT_NE(std::string::npos, xml.find("<CorvaneOperation "));
    EXPECT_EQ(std::string::npos, xml.find("chainIds"));
}

TEST(OperationRecords, RetiredBaseRecords)
{
    for (Kind kind : kinds) {
        // The group ids are the same for each archive kind, so every pass opens its own scope, and
        // groupList has to run before that scope ends.
        component::ExtraProjectSerializationDataScope scope;
        // Version 0 over a retired base of version 0.
        fixture::Operation<0, 0> v0;
        v0.retired.component.params = baseParams();
        v0.retired.component.id = 41;
        v0.retired.component.layerId = 3;
        v0.retired.needsRegen = true;
        CorvaneOperation op0;
        load(kind, v0, op0);
        EXPECT_EQ(41, op0.getId());
        EXPECT_EQ(3, op0.getLayerId());
        EXPECT_EQ(-1, op0.getSetupId());
        EXPECT_TRUE(op0.needsRegen());
        // The stored count of 2 comes back as 4 from a version 0 record, while the version 2
        // record below keeps its 2.
        EXPECT_EQ(4, op0.getParams().getParam<int>("Tool Num Flutes"));
        EXPECT_EQ(0, op0.overrideRampSpindleSpeed);
        EXPECT_EQ(4, op0.overrideSlotFeedrate);
        // The retired base of version 0 has no axes id, yet a group must exist for operation 41:
        // without one, groupList would return {-99} and this check would fail.
        EXPECT_TRUE(groupList(41, 0).empty());

        // Version 2 over a retired base of version 2 with axes.
        fixture::Operation<2, 2> v2;
        v2.retired.component.params = baseParams();
        v2.retired.component.id = 42;
        v2.retired.setupId = 9;
        v2.retired.axesId = 5;
        // One rapid move is enough to show that the toolpath behind the shared pointer is carried
        // over from the retired base.
        v2.retired.records = boost::make_shared<exchange::ToolpathRecords>();
        v2.retired.records->Records.push_back(exchange::RapidMove());
        CorvaneOperation op2;
        load(kind, v2, op2);
        EXPECT_EQ(42, op2.getId());
        EXPECT_EQ(9, op2.getSetupId());
        ASSERT_TRUE(op2.getToolpathRecords());
        EXPECT_EQ(1u, op2.getToolpathRecords()->Records.size());
        EXPECT_EQ(2, op2.getParams().getParam<int>("Tool Num Flutes"));
        EXPECT_EQ(5, op2.overrideRampSpindleSpeed);
        EXPECT_FALSE(op2.getPreDrilledHoles());
        // The single axes id of the old record becomes a one-element list of type 0 in the group
        // of operation 42.
        EXPECT_EQ((std::vector<ComponentId>{5}), groupList(42, 0));

        // axesId -1 leaves the group's coordinate systems empty.
        fixture::Operation<2, 2> none = v2;
        // The copy takes over all of v2, including the shared toolpath records. It gets an id of
        // its own so that its group cannot be confused with that of operation 42.
        none.retired.component.id = 43;
        none.retired.axesId = -1;
        CorvaneOperation op3;
        load(kind, none, op3);
        EXPECT_TRUE(groupList(43, 0).empty());
    }
}

TEST(OperationRecords, ParameterConversionsByVersion)
{
    struct Check {
        int version;
        std::function<void(util::Parameterized const&)> check;
    };
    auto real = [](util::Parameterized const& p, char const* name) { return p.getParam<double>(name); };
    for (Kind kind : kinds) {
        CorvaneOperation v3;
        fixture::Operation<3> f3;
        // Version 3 writes the current base class, so the parameters go into base and not into
        // retired.
        f3.base.getParamsForWrite() = baseParams();
        load(kind, f3, v3);
        util::Parameterized const& p3 = v3.getParams();
        // Both tool lengths are replaced although the record had 9.0 for each: the length of cut
        // becomes 1.25 and the overall length 1.5 for a diameter of 0.5. The drill diameter of 6.0
        // stays, while the drill point range goes from 12 to 500.
        EXPECT_DOUBLE_EQ(1.25, real(p3, "Tool Length of Cut"));
        EXPECT_DOUBLE_EQ(1.5, real(p3, "Tool Overall Length"));
        EXPECT_DOUBLE_EQ(6.0, real(p3, "Drill Diameter"));
        EXPECT_DOUBLE_EQ(500.0, real(p3, "Drill Point Range"));
        EXPECT_DOUBLE_EQ(140.0, real(p3, "Drill Angle"));
        EXPECT_EQ(1, p3.getParam<int>("Detect Optimal Pre-Drill Points"));
        // The value is that of "Smoothing Radius", 0.2 in baseParams. The record without that
        // parameter further down gets 0.0 instead.
        EXPECT_DOUBLE_EQ(0.2, real(p3, "Minimum Pocket Radius"));
        EXPECT_EQ(1, p3.getParam<int>("Use Freeway Linking"));
        EXPECT_DOUBLE_EQ(0.0, real(p3, "Minimum Feed Rate"));
        EXPECT_DOUBLE_EQ(0.0, real(p3, "Repositioning Radius"));
        EXPECT_DOUBLE_EQ(8.0, real(p3, "Repositioning Tessellation Angle"));
        EXPECT_EQ(5, v3.overrideRampSpindleSpeed);

        // Without a tool diameter the lengths follow 0.5.
        CorvaneOperation noTool;
        fixture::Operation<3> fNoTool;
        // With the length of cut as the sole parameter, 7.0 must still be replaced by 1.25, the
        // same result as for a stored diameter of 0.5.
        fNoTool.base.getParamsForWrite().setParam("Tool Length of Cut", 7.0);
        load(kind, fNoTool, noTool);
        EXPECT_DOUBLE_EQ(1.25, real(noTool.getParams(), "Tool Length of Cut"));
        EXPECT_DOUBLE_EQ(0.0, real(noTool.getParams(), "Minimum Pocket Radius"));

        // Version 7 only gets the repositioning defaults.
        CorvaneOperation v7;
        fixture::Operation<7> f7;
        f7.base.getParamsForWrite() = baseParams();
        // A value that is already present shows that the defaults overwrite it: 0.4 must become
        // 0.0, not survive as it would if just missing parameters were filled in.
        f7.base.getParamsForWrite().setParam("Repositioning Radius", 0.4);
        load(kind, f7, v7);
        EXPECT_DOUBLE_EQ(9.0, real(v7.getParams(), "Tool Length of Cut"));
        EXPECT_DOUBLE_EQ(12.0, real(v7.getParams(), "Drill Point Range"));
        EXPECT_DOUBLE_EQ(0.0, real(v7.getParams(), "Repositioning Radius"));

        // The current version converts nothing.
        CorvaneOperation v8;
        fixture::Operation<8> f8;
        f8.base.getParamsForWrite() = baseParams();
        load(kind, f8, v8);
        // Comparing the whole set also catches a parameter that a conversion added, which checks
        // of single names would miss.
        EXPECT_EQ(baseParams(), v8.getParams());
    }
}

TEST(OperationRecords, Old2xRecords)
{
    for (Kind kind : kinds) {
        component::ExtraProjectSerializationDataScope scope;
        // Version 0 over a retired base: chains to the group, bottom from
        // the total depth, repositioning defaults.
        fixture::Op2x<0, 0, 2> f0;
        f0.base.retired.component.params = baseParams();
        f0.base.retired.component.id = 50;
        f0.base.retired.axesId = 2;
        // Chains 11 and 12 come from the 2-axis record and axes 2 from its retired base. Both must
        // end up in the one group of operation 50, under types 4 and 0, so neither step may
        // replace what the other stored.
        f0.chainIds = {11, 12};
        f0.previousOperationId = 49;
        f0.stockSetting = 1;
        Corvane2xOperation op0;
        load(kind, f0, op0);
        EXPECT_EQ(50, op0.getId());
        EXPECT_DOUBLE_EQ(-1.0, op0.getParams().getParam<double>("Bottom Material Z"));
        EXPECT_EQ(49, op0.getPreviousOperationId());
        EXPECT_EQ(1, op0.getStockSetting());
        EXPECT_DOUBLE_EQ(6.0, op0.getParams().getParam<double>("Repositioning Angle"));
        EXPECT_EQ((std::vector<ComponentId>{11, 12}), groupList(50, 4));
        EXPECT_EQ((std::vector<ComponentId>{2}), groupList(50, 0));

        // Version 0 without "Total Depth" fails the load.
        fixture::Op2x<0, 0, 2> broken = f0;
        // The bottom of the material is computed from this parameter, so a version 0 record cannot
        // be converted without it and loading has to throw.
        broken.base.retired.component.params.removeParam("Total Depth");
        Corvane2xOperation opBroken;
        EXPECT_THROW(load(kind, broken, opBroken), std::runtime_error);

        // Version 2 has no chains; version 3 keeps its repositioning values.
        fixture::Op2x<2, 8> f2;
        // The base record has version 8 and converts nothing itself. That the 0.3 becomes 0.0 is
        // therefore the work of the 2-axis version 2, and version 3 with the same base must keep
        // it.
        f2.base.base.getParamsForWrite().setParam("Repositioning Radius", 0.3);
        Corvane2xOperation op2;
        load(kind, f2, op2);
        EXPECT_DOUBLE_EQ(0.0, op2.getParams().getParam<double>("Repositioning Radius"));
        fixture::Op2x<3, 8> f3;
        f3.base = f2.base;
        Corvane2xOperation op3;
        load(kind, f3, op3);
        EXPECT_DOUBLE_EQ(0.3, op3.getParams().getParam<double>("Repositioning Radius"));
        // Equality of the full sets shows that neither the 2-axis class nor its base converts
        // anything at these versions.
        EXPECT_EQ(f3.base.base.getParams(), op3.getParams());
    }
}

// Boost throws unsupported_class_version when the stored version is higher than the one the
// reading class declares. Version 3 of the 2-axis record and version 8 of the base still load in
// other tests, so 4 and 9 are the first refused. Raising a class version means moving these
// numbers too.
TEST(OperationRecords, NewerVersionsAreRefused)
{
    for (Kind kind : kinds) {
        Corvane2xOperation op;
        try {
            load(kind, fixture::Op2x<4, 8>(), op);
            // Reached when nothing was thrown. ADD_FAILURE records the failure without leaving the
            // test, so the remaining kinds are still tried.
            ADD_FAILURE() << "a 2-axis record of version 4 was read";
        } catch (boost::archive::archive_exception const& e) {
            EXPECT_EQ(boost::archive::archive_exception::unsupported_class_version, e.code);
        }
        CorvaneOperation base;
        try {
            load(kind, fixture::Operation<9>(), base);
            ADD_FAILURE() << "an operation record of version 9 was read";
        } catch (boost::archive::archive_exception const& e) {
            EXPECT_EQ(boost::archive::archive_exception::unsupported_class_version, e.code);
        }
    }
}

// Here the operations are saved as parts of a whole project and looked up by id in the loaded one,
// so their ids, types, parameters and setup must all survive together.
TEST(OperationRecords, OperationsInAProjectFile)
{
    operations::test::OperationsProject p;
    boost::shared_ptr<Corvane2xOperation> op = p.add2x();
    op->setStockSetting(1);
    boost::shared_ptr<Corvane5xOperation> op5x = boost::make_shared<Corvane5xOperation>();
    operations::setDefaultCorvane5xParameters(op5x->getParamsForWrite());
    // The project is what gives the operation its id, so this comes before the lookups that use
    // getId.
    p.project->addComponent(op5x);
    op5x->setStockSetting(1);
    // A plain operation (an imported toolpath) after them, with the last id.
    boost::shared_ptr<component::OperationComponent> plain = boost::make_shared<component::OperationComponent>();
    plain->getParamsForWrite().setParam("Name", std::string("Imported Operation"));
    // An operation of the plain base class must come back as such next to the derived ones, and
    // the project's own component id must not change with it.
    p.project->addComponent(plain);
    for (Kind kind : archivetest::allKinds) {
        boost::shared_ptr<component::Project> loaded =
            component::test::loadProject(kind, component::test::saveProject(kind, p.project));
        boost::shared_ptr<Corvane2xOperation> back = component::test::as<Corvane2xOperation>(loaded, op->getId());
        ASSERT_TRUE(back) << archivetest::kindName(kind);
        EXPECT_EQ(1, back->getStockSetting());
        EXPECT_EQ(op->getParams(), back->getParams());
        boost::shared_ptr<Corvane5xOperation> back5x = component::test::as<Corvane5xOperation>(loaded, op5x->getId());
        ASSERT_TRUE(back5x) << archivetest::kindName(kind);
        EXPECT_EQ(1, back5x->getStockSetting());
        EXPECT_EQ(op5x->getParams(), back5x->getParams());
        EXPECT_EQ(op5x->getSetupId(), back5x->getSetupId());
        boost::shared_ptr<component::OperationComponent> backPlain =
            component::test::as<component::OperationComponent>(loaded, plain->getId());
        ASSERT_TRUE(backPlain) << archivetest::kindName(kind);
        EXPECT_EQ(plain->getParams(), backPlain->getParams());
        EXPECT_EQ(p.project->getProjectComponentId(), loaded->getProjectComponentId());
    }
}

TEST(OperationRecords, Old3xRecords)
{
    for (Kind kind : kinds) {
        component::ExtraProjectSerializationDataScope scope;
        // Version 0: single part and material to the group, the stock to
        // leave split, stock setting 3 becomes 0, repositioning defaults.
        fixture::Op3x<0, 2> f0;
        f0.base.retired.component.params = baseParams();
        // One value becomes two: 0.05 is expected under both the XY and the Z name, and the old
        // name has to be gone.
        f0.base.retired.component.params.setParam("Stock to Leave", 0.05);
        f0.base.retired.component.id = 60;
        f0.partId = 7;
        // With no material given, the group of operation 60 must have an empty type 2 list, while
        // part 7 becomes the list {7} under type 1.
        f0.materialId = -1;
        f0.stockSetting = 3;
        f0.overrideFinalStepHeight = 1;
        Corvane3xOperation op0;
        load(kind, f0, op0);
        util::Parameterized const& p0 = op0.getParams();
        EXPECT_DOUBLE_EQ(0.05, p0.getParam<double>("XY Stock to Leave"));
        EXPECT_DOUBLE_EQ(0.05, p0.getParam<double>("Z Stock to Leave"));
        EXPECT_FALSE(p0.hasParam("Stock to Leave"));
        EXPECT_EQ(0, op0.getStockSetting());
        EXPECT_TRUE(op0.getOverrideFinalStepHeight());
        EXPECT_EQ((std::vector<ComponentId>{7}), groupList(60, 1));
        EXPECT_TRUE(groupList(60, 2).empty());
        EXPECT_DOUBLE_EQ(6.0, p0.getParam<double>("Repositioning Angle"));

        // Version 1 brings a single check part.
        fixture::Op3x<1, 2> f1;
        f1.base.retired.component.params = baseParams();
        f1.base.retired.component.id = 61;
        f1.partId = 8;
        // The single id 9 becomes the list {9} under type 3, the same type that the 5-axis records
        // use for their checks.
        f1.checkId = 9;
        Corvane3xOperation op1;
        load(kind, f1, op1);
        EXPECT_EQ((std::vector<ComponentId>{9}), groupList(61, 3));

        // Version 6: lists and containment chains to the group; version 7
        // keeps the group as it is and the hit-flats setting.
        fixture::Op3x<6, 2> f6;
        f6.base.retired.component.params = baseParams();
        f6.base.retired.component.id = 62;
        f6.partIds = {1, 2};
        f6.materialIds = {3};
        // Containment chains go under type 4, as the 2-axis chains do.
        f6.containmentIds = {4};
        f6.hitFlatsSetting = 2;
        f6.base.retired.component.params.setParam("Stock to Leave", 0.3);
        Corvane3xOperation op6;
        load(kind, f6, op6);
        EXPECT_EQ((std::vector<ComponentId>{1, 2}), groupList(62, 1));
        EXPECT_EQ((std::vector<ComponentId>{4}), groupList(62, 4));
        EXPECT_EQ(2, op6.getHitFlatsSetting());
        EXPECT_TRUE(op6.getParams().hasParam("Stock to Leave"));  // only versions up to 5 drop it
        fixture::Op3x<7, 2> f7;
        f7.base.retired.component.params = baseParams();
        f7.base.retired.component.id = 63;
        f7.partIds = {5};
        Corvane3xOperation op7;
        load(kind, f7, op7);
        // Part 5 is in the record but must not reach the group. The list is empty and not {-99},
        // because the retired base of version 2 still stores a group for operation 63.
        EXPECT_TRUE(groupList(63, 1).empty());
    }
}

TEST(OperationRecords, Current3xRecordRoundTripsAndNewerIsRefused)
{
    for (Kind kind : kinds) {
        Corvane3xOperation op;
        operations::setDefault3xParameters(op.getParamsForWrite());
        op.setStockSetting(2);
        Corvane3xOperation back;
        archivetest::loadAs(kind, archivetest::saveAs(kind, op, "op"), back, "op");
        EXPECT_EQ(op.getParams(), back.getParams());
        EXPECT_EQ(2, back.getStockSetting());
        try {
            // The version 9 fixture has the newest layout, so the version number alone causes the
            // refusal. The target is the object checked above, which is why those checks come
            // first.
            load(kind, fixture::Op3x<9>(), back);
            ADD_FAILURE() << "a 3-axis record of version 9 was read";
        } catch (boost::archive::archive_exception const& e) {
            EXPECT_EQ(boost::archive::archive_exception::unsupported_class_version, e.code);
        }
    }
}

namespace {

// One 5-axis record of version V with two floor lists, walls, checks,
// stock and chains, read into a new operation.
template <int V>
Corvane5xOperation load5x(Kind kind, util::Parameterized const& params, std::int32_t stockSetting = 1,
                          bool withStock = true)
{
    // All lists are filled whatever V is, and the fixture leaves out the ones its version did not
    // have. The same input thus gives different records: walls and checks in all of them, chains
    // from version 2 and stock from version 3.
    fixture::Op5x<V> f;
    // The fixture's base record has version 8, so the parameters pass through it unchanged and
    // every change seen after loading comes from the 5-axis class.
    f.base.base.getParamsForWrite() = params;
    f.floorIds = {{1, 2}, {3}};
    f.wallIds = {4};
    f.checkIds = {5};
    if (withStock)
        f.stockIds = {6};
    f.boundaryChainIds = {7};
    f.stockSetting = stockSetting;
    Corvane5xOperation op;
    load(kind, f, op);
    return op;
}

}  // namespace

TEST(OperationRecords, Old5xRecordsByVersion)
{
    util::Parameterized params = baseParams();
    params.setParam("Stock to Leave", 0.04);
    // Set next to "Stock to Leave" so that the split can be told from its absence: below version 6
    // the 0.04 overwrites this 0.5, and from version 6 on the 0.5 remains.
    params.setParam("XY Stock to Leave", 0.5);
    params.setParam("Repositioning Radius", 0.3);
    struct Row {
        int version;
        std::function<Corvane5xOperation(Kind)> read;
        bool groupFilled;  // below 5 the lists go to the group
        bool stockSplit;   // below 6 one stock to leave becomes two
        bool repositioned; // below 8 the repositioning defaults
    };
    // Turns a version into a table row. The version has to be a template argument for load5x, so
    // it arrives as an integral_constant, whose type carries the number. The inner lambda holds
    // params by reference, so params must outlive the rows.
    auto row = [&](auto v, bool group, bool split, bool repos) {
        constexpr int V = decltype(v)::value;
        return Row{V, [&](Kind kind) { return load5x<V>(kind, params); }, group, split, repos};
    };
    const Row rows[] = {row(std::integral_constant<int, 0>(), true, true, true),
                        row(std::integral_constant<int, 1>(), true, true, true),
                        row(std::integral_constant<int, 2>(), true, true, true),
                        row(std::integral_constant<int, 3>(), true, true, true),
                        row(std::integral_constant<int, 4>(), true, true, true),
                        row(std::integral_constant<int, 5>(), false, true, true),
                        row(std::integral_constant<int, 6>(), false, false, true),
                        row(std::integral_constant<int, 7>(), false, false, true),
                        row(std::integral_constant<int, 8>(), false, false, false)};
    for (Kind kind : kinds)
        for (Row const& r : rows) {
            // No row sets an operation id, so rows may share one. Each needs its own scope, or the
            // group stored for version 4 could be found by version 5, which expects none.
            component::ExtraProjectSerializationDataScope scope;
            SCOPED_TRACE(testing::Message() << archivetest::kindName(kind) << " version " << r.version);
            Corvane5xOperation op = r.read(kind);
            ComponentId const id = op.getId();
            util::Parameterized const& p = op.getParams();
            if (r.groupFilled) {
                // Version 0 knew one floor list; later ones lose all but the first.
                EXPECT_EQ((std::vector<ComponentId>{1, 2}), groupList(id, 1));
                EXPECT_EQ((std::vector<ComponentId>{4}), groupList(id, 5));
                EXPECT_EQ((std::vector<ComponentId>{5}), groupList(id, 3));
                EXPECT_EQ(r.version >= 3 ? std::vector<ComponentId>{6} : std::vector<ComponentId>{}, groupList(id, 2));
                EXPECT_EQ(r.version >= 2 ? std::vector<ComponentId>{7} : std::vector<ComponentId>{}, groupList(id, 4));
            } else {
                // From version 5 on the lists stay out of the group, and a base of version 8
                // stores none either, so the marker for a missing group is expected.
                EXPECT_EQ((std::vector<ComponentId>{{-99}}), groupList(id, 1));
            }
            // Before version 4 the stock setting follows from the lists:
            // stock 0, else chains 2, else 3, and 3 becomes 0.
            int const expectedSetting = r.version >= 4 ? 1 : r.version >= 2 && r.version < 3 ? 2 : 0;
            // Versions 0 and 1 have neither list, so 3 is chosen and turned into 0. Version 2 has
            // chains but no stock list and gives 2. Version 3 has stock 6 and gives 0. From
            // version 4 on the stored 1 is returned.
            EXPECT_EQ(expectedSetting, op.getStockSetting());
            EXPECT_EQ(!r.stockSplit, p.hasParam("Stock to Leave"));
            EXPECT_DOUBLE_EQ(r.stockSplit ? 0.04 : 0.5, p.getParam<double>("XY Stock to Leave"));
            EXPECT_DOUBLE_EQ(r.repositioned ? 0.0 : 0.3, p.getParam<double>("Repositioning Radius"));
            // The base record, of today's version, converts nothing.
            EXPECT_DOUBLE_EQ(9.0, p.getParam<double>("Tool Length of Cut"));
        }
}

TEST(OperationRecords, Old5xStockSettingsAndDefaults)
{
    for (Kind kind : kinds) {
        component::ExtraProjectSerializationDataScope scope;
        // Version 1 has neither stock nor chains: setting 3, then 0.
        EXPECT_EQ(0, load5x<1>(kind, baseParams()).getStockSetting());
        // Version 3 without stock but with chains: 2, kept.
        EXPECT_EQ(2, load5x<3>(kind, baseParams(), 0, false).getStockSetting());
        // Version 4 stores its setting; 3 still becomes 0 below version 5,
        // and stays from version 5 on.
        EXPECT_EQ(0, load5x<4>(kind, baseParams(), 3).getStockSetting());
        // The same stored 3 gives 0 when read from version 4, so this pair fixes the exact version
        // at which the replacement ends.
        EXPECT_EQ(3, load5x<5>(kind, baseParams(), 3).getStockSetting());
        // Without "Stock to Leave" both values become 0.01.
        util::Parameterized p = load5x<5>(kind, baseParams()).getParams();
        EXPECT_DOUBLE_EQ(0.01, p.getParam<double>("XY Stock to Leave"));
        EXPECT_DOUBLE_EQ(0.01, p.getParam<double>("Z Stock to Leave"));
    }
}

TEST(OperationRecords, Old5xRotaryRepeatsBecomeBlades)
{
    struct Case {
        int repeats;       // -1: absent
        double angle;      // 0: absent
        int totalBlades;   // -1: absent after loading
        int bladesToCut;
    };
    // The blades to cut are the repeats plus one, so 3 repeats give 4. The total follows from the
    // angle: 360 / 45 = 8, and 360 / 100 = 3.6 becomes 4. Without an angle, 3 repeats give a total
    // of 4. An angle of -5 gives 1, even though 3 blades are to be cut.
    const Case cases[] = {{3, 0, 4, 4}, {3, 100, 4, 4}, {3, 45, 8, 4}, {0, 360, 1, 1},
                          {2, -5, 1, 3}, {-1, 45, -1, -1}};
    for (Kind kind : kinds)
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << "repeats " << c.repeats << " angle " << c.angle);
            util::Parameterized params = baseParams();
            if (c.repeats >= 0)
                params.setParam("5X Rotary Number of Repeats", c.repeats);
            // Only an exact 0 leaves the parameter out, so the negative angle is really stored and
            // reaches the conversion.
            if (c.angle != 0)
                params.setParam("5X Rotary Repeat Angle", c.angle);
            component::ExtraProjectSerializationDataScope scope;
            util::Parameterized const p = load5x<6>(kind, params).getParams();
            // Without a repeat count nothing is converted: no blade total appears and the old
            // angle stays under its name.
            if (c.totalBlades < 0) {
                EXPECT_FALSE(p.hasParam("5X Rotary Total Number of Blades"));
                EXPECT_TRUE(p.hasParam("5X Rotary Repeat Angle"));
                continue;
            }
            EXPECT_EQ(c.totalBlades, p.getParam<int>("5X Rotary Total Number of Blades"));
            EXPECT_EQ(c.bladesToCut, p.getParam<int>("5X Rotary Number of Blades to Cut"));
            EXPECT_FALSE(p.hasParam("5X Rotary Number of Repeats"));
            EXPECT_FALSE(p.hasParam("5X Rotary Repeat Angle"));
        }
    // Version 7 keeps the old names as they are.
    util::Parameterized params = baseParams();
    params.setParam("5X Rotary Number of Repeats", 3);
    component::ExtraProjectSerializationDataScope scope;
    EXPECT_TRUE(load5x<7>(archivetest::Binary, params).getParams().hasParam("5X Rotary Number of Repeats"));
    // A repeat count stored as a real fails the load.
    params.setParam("5X Rotary Number of Repeats", 3.0);
    // Setting 3.0 replaces the stored int with a double. The conversion below version 7 asks for
    // an int, and the resulting boost::bad_get must leave the load instead of being swallowed.
    EXPECT_THROW(load5x<6>(archivetest::Binary, params), boost::bad_get);
}

TEST(OperationRecords, Current5xRecordRoundTripsAndNewerIsRefused)
{
    boost::shared_ptr<Corvane5xOperation> op = boost::make_shared<Corvane5xOperation>();
    operations::setDefaultCorvane5xParameters(op->getParamsForWrite());
    op->setStockSetting(1);
    // A flag of the CorvaneOperation base, set to show that the base part is saved and restored
    // along with the 5-axis items.
    op->sideMillOnly = 1;
    for (Kind kind : archivetest::allKinds) {
        boost::shared_ptr<component::Component> back =
            archivetest::roundTrip(kind, boost::shared_ptr<component::Component>(op));
        boost::shared_ptr<Corvane5xOperation> back5x = boost::dynamic_pointer_cast<Corvane5xOperation>(back);
        ASSERT_TRUE(back5x) << archivetest::kindName(kind);
        EXPECT_EQ(op->getParams(), back5x->getParams());
        EXPECT_EQ(1, back5x->getStockSetting());
        EXPECT_EQ(1, back5x->sideMillOnly);
    }
    // Written today: the base under "CorvaneOperation" and the lists empty.
    std::string const xml = archivetest::saveAs(archivetest::Xml, boost::shared_ptr<component::Component>(op));
    EXPECT_NE(std::string::npos, xml.find("class_name=\"Corvane5xOperation\""));
    // The list items must stay in the record even though they are empty, since the reader expects
    // them at their positions in the layout.
    EXPECT_NE(std::string::npos, xml.find("<floorIds"));
    EXPECT_NE(std::string::npos, xml.find("<boundaryChainIds"));
    for (Kind kind : kinds) {
        Corvane5xOperation back;
        try {
            // Version 8 is still read in the table test above, so 9 is the first version to be
            // refused.
            load(kind, fixture::Op5x<9>(), back);
            ADD_FAILURE() << "a 5-axis record of version 9 was read";
        } catch (boost::archive::archive_exception const& e) {
            EXPECT_EQ(boost::archive::archive_exception::unsupported_class_version, e.code);
        }
    }
}
