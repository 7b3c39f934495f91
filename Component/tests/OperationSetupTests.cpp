/*
 * Tests how an operation setup keeps its lists of operations and stock and its machining system in
 * step with the project. SetupFixture builds a setup over test components with known ids, and
 * change() deletes or edits them in one transaction. The results are read from the setup and from
 * the modification event that an observer receives. Further tests cover the system taken on
 * adding, the selection of stock by kind, and archives including the older form.
 */
#include "Component/OperationSetupComponent.h"
#include "Component/tests/StructureTestSupport.h"
#include "Component/tests/TestComponent.h"

#include <gtest/gtest.h>

using component::ComponentId;
using component::OperationSetupComponent;
using component::Project;
using component::test::TestComponent;

namespace {

typedef std::vector<ComponentId> Ids;

// A setup over three operations, two stock components and a coordinate
// system, all test components: 4 5 6 operations, 7 8 stock, 9 axes, 10 setup.
struct SetupFixture {
    // The initialised project already uses ids 0 to 3, so the first component added here gets 4.
    // The numbers written out in the tests rely on this order; adding anything earlier would shift
    // them.
    SetupFixture() : project(component::test::makeInitialisedProject())
    {
        for (int i = 0; i < 6; ++i)
            project->addComponent(boost::make_shared<TestComponent>());
        setup = boost::make_shared<OperationSetupComponent>();
        // Adding gives the setup the active coordinate system, so 9 is assigned only afterwards.
        project->addComponent(setup);
        project->beginTransaction("set up");
        setup->getOpIdsForWrite() = {4, 5, 6};
        setup->getStockIdsForWrite() = {7, 8};
        setup->setStockType(1);
        setup->setMachiningAxesId(9);
        project->endTransaction();
    }

    // Deletions and edits share one transaction, so observers see a single event. The ids to edit
    // must belong to test components, since the cast result is used without a check.
    void change(std::vector<int> const& deleted, std::vector<int> const& modified)
    {
        project->beginTransaction("change");
        for (int id : deleted)
            project->deleteComponent(id);
        for (int id : modified)
            boost::dynamic_pointer_cast<TestComponent>(project->getComponent(id))->setPayload("changed");
        project->endTransaction();
    }

    boost::shared_ptr<Project> project;
    boost::shared_ptr<OperationSetupComponent> setup;
};

}  // namespace

TEST(OperationSetupTest, AddedSetupTakesTheActiveCoordinateSystem)
{
    boost::shared_ptr<Project> project = component::test::makeInitialisedProject();
    boost::shared_ptr<OperationSetupComponent> setup = boost::make_shared<OperationSetupComponent>();
    EXPECT_EQ(setup->getMachiningAxesId(), -1);
    EXPECT_EQ(setup->getStockType(), 2);
    project->addComponent(setup);
    // The id of the coordinate system that is active in the initialised project.
    EXPECT_EQ(setup->getMachiningAxesId(), 2);

    // Without a project component nothing is taken.
    boost::shared_ptr<Project> bare = boost::make_shared<Project>();
    boost::shared_ptr<OperationSetupComponent> other = boost::make_shared<OperationSetupComponent>();
    bare->addComponent(other);
    EXPECT_EQ(other->getMachiningAxesId(), -1);
}

TEST(OperationSetupTest, DeletionsAndChangesOfWhatTheSetupNames)
{
    struct Case {
        const char* what;
        std::vector<int> deleted, modified;
        bool setupModified;
        Ids ops, stock;
        ComponentId axes;
        int stockType;
    };
    // Editing an operation or stock does not touch the setup, but editing the machining system
    // marks it as modified although none of its fields change. Deletions drop the id from the
    // setup. Stock type 1 survives while one stock component is left and falls back to the default
    // 2 with the last one.
    const Case cases[] = {
        {"one of three operations", {5}, {}, true, {4, 6}, {7, 8}, 9, 1},
        {"edited operation", {}, {5}, false, {4, 5, 6}, {7, 8}, 9, 1},
        {"edited stock", {}, {7}, false, {4, 5, 6}, {7, 8}, 9, 1},
        {"one of two stock", {7}, {}, true, {4, 5, 6}, {8}, 9, 1},
        {"all stock", {7, 8}, {}, true, {4, 5, 6}, {}, 9, 2},
        {"edited machining system", {}, {9}, true, {4, 5, 6}, {7, 8}, 9, 1},
        {"deleted machining system", {9}, {}, true, {4, 5, 6}, {7, 8}, -1, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, because a deletion would otherwise carry over into the
        // next.
        SetupFixture f;
        // The observer is registered after the fixture has made its own transactions, so exactly
        // one event, that of change(), is expected.
        std::vector<component::ProjectModificationData> events;
        f.project->addProjectModificationObserver(
            [&](component::ProjectModificationData const& d) { events.push_back(d); });
        f.change(c.deleted, c.modified);
        ASSERT_EQ(events.size(), 1u);
        bool modified = std::count(events[0].modifiedIds.begin(), events[0].modifiedIds.end(), 10) != 0;
        EXPECT_EQ(modified, c.setupModified);
        EXPECT_EQ(f.setup->getOpIds(), c.ops);
        EXPECT_EQ(f.setup->getStockIds(), c.stock);
        EXPECT_EQ(f.setup->getMachiningAxesId(), c.axes);
        EXPECT_EQ(f.setup->getStockType(), c.stockType);
        EXPECT_TRUE(f.project->getComponent(10));  // a setup is never deleted with them
    }

    // Duplicates go together and the change is undone as one step.
    SetupFixture f;
    f.project->beginTransaction("dup");
    // Three entries of 5 among others: removing only the first would leave {4, 6, 5} or similar,
    // and undo must bring back the exact order with its repeats.
    f.setup->getOpIdsForWrite() = {5, 4, 5, 6, 5};
    f.project->endTransaction();
    f.change({5}, {});
    EXPECT_EQ(f.setup->getOpIds(), (Ids{4, 6}));
    f.project->undo();
    // Looked up again by id, so that the check applies to the object the project holds after undo,
    // whether or not it is still f.setup.
    boost::shared_ptr<OperationSetupComponent> back =
        boost::dynamic_pointer_cast<OperationSetupComponent>(f.project->getComponent(10));
    EXPECT_EQ(back->getOpIds(), (Ids{5, 4, 5, 6, 5}));
}

TEST(OperationSetupTest, StockOfOneKind)
{
    SetupFixture f;
    boost::shared_ptr<TestComponent> box = boost::dynamic_pointer_cast<TestComponent>(f.project->getComponent(7));
    f.project->beginTransaction("kinds");
    box->getParamsForWrite().setParam("Stock Type", 0);
    // A stock component without the parameter counts as kind 2, and an id without a component
    // belongs to no kind.
    f.setup->getStockIdsForWrite() = {7, 8, 999};  // 8 has no "Stock Type": geometry; 999 is gone
    f.project->endTransaction();

    struct Case {
        int kind;
        Ids expected;
    };
    const Case cases[] = {{0, {7}}, {1, {}}, {2, {8}}};
    for (Case const& c : cases) {
        // Starts with an entry of its own to show that matching ids are appended and the list is
        // not cleared first.
        Ids ids = {1};
        component::getStockComponentIdsOfType(f.setup, c.kind, &ids);
        Ids expected = c.expected;
        expected.insert(expected.begin(), 1);
        EXPECT_EQ(ids, expected) << c.kind;
        std::vector<boost::shared_ptr<component::Component>> stock;
        component::getStockComponentsOfType(f.setup, c.kind, &stock);
        // The size is asserted before indexing; it also shows that the missing 999 leaves no null
        // pointer in the list.
        ASSERT_EQ(stock.size(), c.expected.size());
        for (std::size_t i = 0; i < stock.size(); ++i)
            EXPECT_EQ(stock[i]->getId(), c.expected[i]);
    }
}

TEST(OperationSetupTest, ArchiveFormAndVersionZero)
{
    SetupFixture f;
    for (boost::shared_ptr<OperationSetupComponent> back :
         {component::test::xmlRoundTrip(f.setup), component::test::binaryRoundTrip(f.setup)}) {
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getOpIds(), (Ids{4, 5, 6}));
        EXPECT_EQ(back->getStockIds(), (Ids{7, 8}));
        EXPECT_EQ(back->getMachiningAxesId(), 9);
        EXPECT_EQ(back->getStockType(), 1);
    }

    // Version 0 knew only the operations.
    std::string xml = component::test::toXml(f.setup);
    // Cuts from the machining system up to the end of the record, which removes the stock fields
    // too because they are written after it. The tabs belong to the search text, so a change in
    // field order or nesting depth breaks this step.
    std::string::size_type from = xml.find("\t\t<machiningAxesId>");
    std::string::size_type to = xml.find("\t</px>");
    ASSERT_NE(from, std::string::npos);
    xml.erase(from, to - from);
    // The version must go down together with the fields: a record still marked version 1 would be
    // read as if they were there. With version 0 they keep the defaults of a new setup, -1, empty
    // and 2.
    xml = component::test::replaceOnce(
        xml, "class_name=\"component::OperationSetupComponent\" tracking_level=\"1\" version=\"1\"",
        "class_name=\"component::OperationSetupComponent\" tracking_level=\"1\" version=\"0\"");
    boost::shared_ptr<OperationSetupComponent> old =
        boost::dynamic_pointer_cast<OperationSetupComponent>(component::test::fromXml(xml));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->getOpIds(), (Ids{4, 5, 6}));
    EXPECT_EQ(old->getMachiningAxesId(), -1);
    EXPECT_TRUE(old->getStockIds().empty());
    EXPECT_EQ(old->getStockType(), 2);
}
