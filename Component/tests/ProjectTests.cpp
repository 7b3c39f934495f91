/*
 * Exercises transactions on a project: nesting, commit, abort, undo, suspension, failed commits,
 * and what loading does to identifiers. Most tests add their components outside a transaction,
 * which sends no signal and leaves no undo step, so the first recorded event belongs to the
 * transaction under test. Components are then looked up again by identifier after each undo or
 * abort, because the live object may have been replaced by its snapshot. Each signal carries a
 * type and three ascending lists of identifiers, which are compared exactly.
 */
#include "Common/Util/Assert.h"
#include "Component/Project.h"
#include "Component/tests/ProjectTestSupport.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <type_traits>

using component::ComponentId;
using component::PreTransactionStateScope;
using component::Project;
using component::ProjectModificationData;
using component::test::ids;
using component::test::TestComponent;

namespace {

// googletest builds a new object for each test, so every test starts with an empty project and no
// recorded events.
class ProjectTest : public ::testing::Test, public component::test::ProjectFixture {
};

// Compares whole vectors, so the order of the identifiers counts as well as their number.
void expectEvent(ProjectModificationData const& e, int type, std::vector<ComponentId> added,
                 std::vector<ComponentId> deleted, std::vector<ComponentId> modified)
{
    EXPECT_EQ(e.type, type);
    EXPECT_EQ(e.addedIds, added);
    EXPECT_EQ(e.deletedIds, deleted);
    EXPECT_EQ(e.modifiedIds, modified);
}

}  // namespace

TEST_F(ProjectTest, NestedTransactionsMakeOneUndoStepNamedAfterTheOuter)
{
    add("a");
    project->beginTransaction("outer");
    get(0)->setPayload("b");
    project->beginTransaction("inner");
    // Gets identifier 1 and is added in the inner transaction, while component 0 was changed in
    // the outer one; both must end up in the same event.
    add("c");
    project->endTransaction();
    EXPECT_TRUE(events.empty());  // nothing commits at the inner end
    EXPECT_EQ(project->getTransactionLevel(), 1);
    project->endTransaction();

    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], ProjectModificationData::Commit, ids({1}), {}, ids({0}));
    EXPECT_EQ(events[0].project, project);
    EXPECT_EQ(project->getUndoStack().size(), 1u);
    EXPECT_EQ(undoName(), "outer");

    project->undo();
    EXPECT_EQ(get(0)->getPayload(), "a");
    // Undoing the step removes what it added, in addition to restoring the payload of component 0.
    EXPECT_FALSE(project->getComponent(1));
    EXPECT_FALSE(project->canUndo());

    // An end without a transaction does nothing.
    project->endTransaction();
    // The commit and the undo; the surplus end added no third event.
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ProjectTest, TransactionsThatLeaveNoTrace)
{
    add("a");
    project->beginTransaction("first");
    get(0)->setPayload("b");
    project->endTransaction();
    project->undo();
    // Makes sure that undo really leaves something to redo, or the check that the redo history is
    // emptied would prove nothing.
    ASSERT_TRUE(project->canRedo());

    struct Case {
        const char* name;
        bool addAndDelete;
        bool keepUndo;
    };
    Case const cases[] = {{"add and delete", true, true}, {"nothing", false, true}, {"nothing, no undo", false, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first makes a step and undoes it, so that it starts with an empty undo stack
        // and one step to redo.
        project->beginTransaction("first");
        get(0)->setPayload("b");
        project->endTransaction();
        project->undo();
        // Drops the commit and undo events of the preparation, leaving only the event of the case
        // itself to count.
        events.clear();
        int const before = project->getNumComponents();

        project->beginTransaction(c.name);
        if (c.addAndDelete) {
            ComponentId id = add("gone")->getId();
            // The component was added in this same transaction, so adding and deleting cancel out:
            // it is listed neither as added nor as deleted.
            project->deleteComponent(id);
        }
        project->endTransaction(c.keepUndo);

        EXPECT_EQ(project->getNumComponents(), before);
        EXPECT_FALSE(project->canUndo());  // no step added, none lost
        EXPECT_FALSE(project->canRedo());  // the redo history is emptied all the same
        ASSERT_EQ(events.size(), 1u);
        expectEvent(events[0], ProjectModificationData::Commit, {}, {}, {});
    }
}

TEST_F(ProjectTest, EmptyTransactionLeavesThePreviousStepAlone)
{
    add("a");
    project->beginTransaction("change");
    get(0)->setPayload("b");
    project->endTransaction();
    project->beginTransaction("empty");
    // Nothing was changed and no step is wanted. Ending must drop only the transaction's own
    // record, not the step below it, so the stack stays at one step named "change".
    project->endTransaction(false);
    EXPECT_EQ(project->getUndoStack().size(), 1u);
    EXPECT_EQ(undoName(), "change");
}

TEST_F(ProjectTest, KeepUndoFalseKeepsTheChangesWithoutAStep)
{
    project->beginTransaction("setup");
    add("a");
    project->endTransaction(false);
    EXPECT_EQ(project->getNumComponents(), 1);
    EXPECT_FALSE(project->canUndo());
    // The dropped record must also be taken off the byte count, or the total would drift away from
    // what the stack holds.
    EXPECT_EQ(project->getUndoStack().getByteTotal(), 0);
    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], ProjectModificationData::Commit, ids({0}), {}, {});
}

TEST_F(ProjectTest, AbortRestoresObjectsAndNeverReusesIdentifiers)
{
    add("a");
    add("b");
    // Held on purpose: it keeps the replaced object alive, so the comparison after the abort
    // cannot meet a new object at the same address.
    boost::shared_ptr<TestComponent> before = get(0);
    project->beginTransaction("t");
    project->beginTransaction("nested");
    get(0)->setPayload("changed");
    add("new1");
    add("new2");
    // A deletion is only a request until the transaction ends, which is why component 1 needs no
    // restoring on abort.
    project->deleteComponent(1);
    // One abort closes both levels, unlike an end, which closes one.
    project->abortTransaction();

    EXPECT_EQ(project->getTransactionLevel(), 0);
    EXPECT_FALSE(project->canUndo());
    ASSERT_TRUE(get(0));
    EXPECT_NE(get(0), before);  // the snapshot object is the live component now
    EXPECT_EQ(get(0)->getPayload(), "a");
    EXPECT_EQ(get(0)->getProject(), project);
    EXPECT_EQ(get(1)->getPayload(), "b");  // the deletion request is forgotten
    EXPECT_FALSE(project->getComponent(2));
    EXPECT_FALSE(project->getComponent(3));
    ASSERT_EQ(events.size(), 1u);
    // Seen by an observer, the abort deletes 2 and 3, which it had known as live, and modifies 0.
    // Component 1 is in no list, as its deletion was never carried out.
    expectEvent(events[0], ProjectModificationData::Abort, {}, ids({2, 3}), ids({0}));

    // 0 to 3 have been handed out, and the abort does not give 2 and 3 back.
    EXPECT_EQ(add("next")->getId(), 4);
    project->abortTransaction();  // nothing open: nothing happens
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ProjectTest, DependantsAreDeletedWithWhatTheyDependOnInOneCommit)
{
    // 0 <- 1 <- 2, 0 <- 3 (3 only affected), 4 independent.
    add("root");
    add("chain", {0});
    add("chain2", {1});
    boost::shared_ptr<TestComponent> affected = add("affected", {0});
    // Makes this component answer that it is affected rather than to be deleted with its parent,
    // so it stays and is listed as modified.
    affected->m_onParentDeleted = 1;
    add("free");
    // The counters are reached through the class and not through a component, so they may hold
    // calls from earlier work.
    TestComponent::acceptCalls().clear();

    project->beginTransaction("delete root");
    project->deleteComponent(0);
    EXPECT_TRUE(project->getComponent(0));  // stays usable until the end
    project->endTransaction();

    EXPECT_FALSE(project->getComponent(0));
    EXPECT_FALSE(project->getComponent(1));
    EXPECT_FALSE(project->getComponent(2));
    EXPECT_TRUE(project->getComponent(3));
    EXPECT_TRUE(project->getComponent(4));
    // Deletion spreads step by step: 0 takes 1 along, and 1 takes 2. Each dependant is still asked
    // just once, and component 4, which has no parents, is not asked at all.
    for (int id : {1, 2, 3})
        EXPECT_EQ(TestComponent::acceptCalls()[id], 1) << id;
    EXPECT_EQ(TestComponent::acceptCalls().count(4), 0u);
    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], ProjectModificationData::Commit, {}, ids({0, 1, 2}), ids({3}));
    EXPECT_EQ(project->getUndoStack().size(), 1u);

    project->undo();
    for (int id : {0, 1, 2})
        EXPECT_TRUE(project->getComponent(id)) << id;
    // Undo turns the lists round: what the commit deleted is now reported as added, while 3 is
    // again modified.
    expectEvent(events.back(), ProjectModificationData::Undo, ids({0, 1, 2}), {}, ids({3}));
}

TEST_F(ProjectTest, ModificationSignalListsAscendingIdsOfEachKind)
{
    for (int i = 0; i < 6; ++i)
        add(std::to_string(i));
    // The changes are made in the order 5, 4, 6, 1, 0, 3, so ascending lists can only come from
    // sorting and not from the order of the calls.
    project->beginTransaction("mixed");
    get(5)->setPayload("x");
    project->deleteComponent(4);
    add("new");
    get(1)->setPayload("y");
    project->deleteComponent(0);
    get(3)->getParamsForWrite().setParam("Name", std::string("n"));
    project->endTransaction();

    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], ProjectModificationData::Commit, ids({6}), ids({0, 4}), ids({1, 3, 5}));

    // The same three lists can be read back from the last undo step without undoing it.
    std::vector<ComponentId> added, deleted, modified;
    project->getUndoAffectedComponentIds(&added, &deleted, &modified);
    EXPECT_EQ(added, ids({6}));
    EXPECT_EQ(deleted, ids({0, 4}));
    EXPECT_EQ(modified, ids({1, 3, 5}));
}

TEST_F(ProjectTest, PreTransactionStateScopeShowsTheStateBefore)
{
    add("old");
    project->beginTransaction("t");
    get(0)->setPayload("new");
    add("added");
    {
        // Lookups return the earlier state as long as the scope object lives; the inner braces end
        // it, after which the changed state is seen again.
        PreTransactionStateScope scope(project);
        EXPECT_EQ(get(0)->getPayload(), "old");
        EXPECT_FALSE(project->getComponent(1));
    }
    EXPECT_EQ(get(0)->getPayload(), "new");
    EXPECT_TRUE(project->getComponent(1));
    // Reads the snapshot directly, without a scope. Component 1 has no earlier state in this
    // transaction, so the lookup gives null.
    EXPECT_EQ(boost::dynamic_pointer_cast<TestComponent>(project->getComponentFromUndo(0))->getPayload(), "old");
    EXPECT_FALSE(project->getComponentFromUndo(1));
    project->endTransaction();
    // Works on the open transaction only: after the end the result is null, although the undo step
    // exists.
    EXPECT_FALSE(project->getComponentFromUndo(0));
}

TEST_F(ProjectTest, SuspendAndResume)
{
    add("a");
    // With no transaction open there is nothing to put aside, so the memento is null.
    EXPECT_FALSE(project->suspendTransaction());
    project->beginTransaction("sheet");
    get(0)->setPayload("edited");
    boost::shared_ptr<TestComponent> edited = get(0);
    add("added");
    // Puts the changes into the memento and returns the project to its state before the
    // transaction; observers see this as an abort.
    boost::shared_ptr<void> memento = project->suspendTransaction();
    ASSERT_TRUE(memento);
    EXPECT_EQ(get(0)->getPayload(), "a");
    EXPECT_FALSE(project->getComponent(1));
    EXPECT_EQ(events.back().type, ProjectModificationData::Abort);

    std::size_t const eventCount = events.size();
    project->resumeTransaction(memento);
    EXPECT_EQ(events.size(), eventCount);  // no signal
    // The very object edited before comes back, not a copy, so pointers held across the suspension
    // are valid for further editing.
    EXPECT_EQ(get(0), edited);
    EXPECT_TRUE(project->getComponent(1));
    EXPECT_EQ(project->getTransactionLevel(), 1);
    project->endTransaction();
    // The resumed transaction commits as if it had never been interrupted: both changes from
    // before the suspension are in one event.
    expectEvent(events.back(), ProjectModificationData::Commit, ids({1}), {}, ids({0}));
    project->undo();
    EXPECT_EQ(get(0)->getPayload(), "a");
}

TEST_F(ProjectTest, FailedCommitAbortsAndRethrows)
{
    add("parent");
    boost::shared_ptr<TestComponent> child = add("child", {0});
    // The child depends on 0, so the commit asks it about the change of 0, and its exception comes
    // out of endTransaction.
    child->m_throwInAccept = true;

    project->beginTransaction("t");
    get(0)->setPayload("changed");
    add("added");
    EXPECT_THROW(project->endTransaction(), std::runtime_error);

    // The caller must not abort after a failed end: the transaction is already closed and its
    // changes are rolled back.
    EXPECT_EQ(project->getTransactionLevel(), 0);
    EXPECT_FALSE(project->getUndoStack().size());
    EXPECT_EQ(get(0)->getPayload(), "parent");
    EXPECT_FALSE(project->getComponent(2));
    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], ProjectModificationData::Abort, {}, ids({2}), ids({0}));

    // The project works on normally.
    get(1)->m_throwInAccept = false;
    project->beginTransaction("again");
    get(0)->setPayload("changed");
    project->endTransaction();
    EXPECT_TRUE(project->canUndo());
    // 2 went to the component added in the failed transaction and is not used again.
    EXPECT_EQ(add("next")->getId(), 3);
}

namespace {

// Notes each report and returns, so the failing code carries on after it. Only the expression text
// and the fatal flag are kept.
struct RecordingHandler : util::AssertionHandler {
    void report(std::string const&, const char* text, unsigned, bool fatal) override
    {
        reports.push_back(std::make_pair(std::string(text), fatal));
    }
    std::vector<std::pair<std::string, bool>> reports;
};

}  // namespace

TEST_F(ProjectTest, ChangesOutsideATransaction)
{
    boost::shared_ptr<RecordingHandler> handler = boost::make_shared<RecordingHandler>();
    // The handler is shared by the whole process and is therefore taken out again below. The
    // checks in between are EXPECTs, so a failure does not skip that.
    util::setAssertionHandler(handler);
    add("a");
    get(0)->setPayload("b");  // reported, not recorded, done
    EXPECT_THROW(project->deleteComponent(0), std::runtime_error);
    util::setAssertionHandler(boost::shared_ptr<util::AssertionHandler>());

    EXPECT_EQ(get(0)->getPayload(), "b");
    EXPECT_FALSE(project->canUndo());
    // The payload change gives the first report, which is not fatal, so the change still happens.
    // The deletion gives the second, which is fatal and comes with the exception.
    ASSERT_EQ(handler->reports.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // rfind with position 0 matches only at the start, so this tests the beginning of the text
        // and leaves open what follows it.
        EXPECT_EQ(handler->reports[i].first.rfind(
                      "Expression 'm_pUndoStack->size() && m_pUndoStack->back().m_isOpen' failed in '", 0),
                  0u);
        EXPECT_EQ(handler->reports[i].second, i == 1);
    }
    EXPECT_FALSE(project->getComponent(-1));
    EXPECT_FALSE(project->getComponent(99));
}

namespace {

std::string saveProject(boost::shared_ptr<Project> const& project)
{
    std::ostringstream os;
    {
        // The inner block matters: the XML archive writes its closing tag in its destructor, so it
        // has to be gone before the text is taken.
        boost::archive::xml_oarchive oa(os);
        oa << boost::serialization::make_nvp("m_pProject", project);
    }
    return os.str();
}

boost::shared_ptr<Project> loadProject(std::string const& text)
{
    std::istringstream is(text);
    boost::archive::xml_iarchive ia(is);
    boost::shared_ptr<Project> project;
    ia >> boost::serialization::make_nvp("m_pProject", project);
    // Needed after loading, so that the components refer to the loaded project.
    project->makeProjectPointersConsistent();
    return project;
}

}  // namespace

TEST_F(ProjectTest, LoadKeepsComponentsAndNeverHandsOutAStoredId)
{
    add("a");
    add("b");
    add("c");
    project->setProjectComponentId(1);
    std::string text = saveProject(project);

    // A damaged file whose next identifier lies below its stored keys.
    std::size_t next = text.find("<nextId");
    ASSERT_NE(next, std::string::npos);
    // The search starts at nextId, so that an equal identifier stored earlier in the file is not
    // changed instead. The 10 below is the length of the element it replaces.
    std::size_t value = text.find("<id>3</id>", next);
    ASSERT_NE(value, std::string::npos);
    std::string damaged = text;
    damaged.replace(value, 10, "<id>1</id>");

    // The stored keys are 0, 1 and 2, so the next identifier must be 3. The damaged file says 1,
    // and taking that would let the new component overwrite component 1.
    for (std::string const& file : {text, damaged}) {
        boost::shared_ptr<Project> loaded = loadProject(file);
        ASSERT_EQ(loaded->getNumComponents(), 3);
        EXPECT_EQ(loaded->getProjectComponentId(), 1);
        EXPECT_EQ(loaded->getNextId(), 3);
        EXPECT_EQ(loaded->getActiveGeomGroupId(), -1);
        boost::shared_ptr<TestComponent> b = boost::dynamic_pointer_cast<TestComponent>(loaded->getComponent(1));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->getPayload(), "b");
        EXPECT_EQ(b->getProject(), loaded);
        ComponentId id = loaded->addComponent(boost::make_shared<TestComponent>("d"));
        EXPECT_EQ(id, 3);
        EXPECT_EQ(boost::dynamic_pointer_cast<TestComponent>(loaded->getComponent(1))->getPayload(), "b");
        EXPECT_FALSE(loaded->canUndo());
    }
}

// Checked by the compiler, so a change of type stops the build. A 32-bit count would overflow once
// the snapshots pass 2147483647 bytes.
TEST(ProjectTypesTest, ByteCountsAre64Bit)
{
    static_assert(std::is_same<decltype(Project::UndoRecord::m_byteSize), std::int64_t>::value, "record size");
    static_assert(std::is_same<decltype(Project::UndoStack::m_byteTotal), std::int64_t>::value, "stack total");
}
