/*
 * Checks the undo and redo history of a project by committing small transactions on test
 * components and comparing payloads, object identity, record sizes and the emitted modification
 * events. Each change runs between beginTransaction and endTransaction, and setPayload calls
 * preTouch first, so the old state is captured before it is overwritten. Further tests cover what
 * an open transaction blocks, how old records give way to newer ones, and how a child history
 * folds into its outer transaction.
 */
#include "Component/Project.h"
#include "Component/tests/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using component::ComponentId;
using component::Project;
using component::ProjectModificationData;
using component::test::ids;
using component::test::TestComponent;

namespace {

// GoogleTest builds a new fixture for each test, so component ids start at 0 again and the literal
// ids below hold.
class UndoTest : public ::testing::Test, public component::test::ProjectFixture {
};

}  // namespace

TEST_F(UndoTest, TwoChangesInOneTransactionTakeOneSnapshot)
{
    add("first");
    project->beginTransaction("t");
    get(0)->setPayload("second");
    // Copied by value, because the record behind back() is compared with it after the next change.
    std::int64_t const afterOne = project->getUndoStack().back().m_byteSize;
    get(0)->setPayload("third");
    // Component 0 already has its entry in this record, so the second change adds neither an entry
    // nor bytes.
    EXPECT_EQ(project->getUndoStack().back().m_byteSize, afterOne);
    EXPECT_EQ(project->getUndoStack().back().m_entries.size(), 1u);
    project->endTransaction();
    EXPECT_EQ(project->getUndoStack().getByteTotal(), afterOne);

    project->undo();
    // The single snapshot predates both changes, so undo passes over "second" and lands on
    // "first".
    EXPECT_EQ(get(0)->getPayload(), "first");
    // The undone record no longer counts towards the undo total.
    EXPECT_EQ(project->getUndoStack().getByteTotal(), 0);
}

TEST_F(UndoTest, AddedComponentGoesAndComesBackAsTheSameObject)
{
    project->beginTransaction("add");
    boost::shared_ptr<TestComponent> added = add("a");
    project->endTransaction();

    project->undo();
    EXPECT_FALSE(project->getComponent(0));
    events.back().project.reset();
    EXPECT_EQ(events.back().type, ProjectModificationData::Undo);
    EXPECT_EQ(events.back().deletedIds, ids({0}));
    std::string name;
    project->getRedoName(&name);
    EXPECT_EQ(name, "add");

    project->redo();
    // Compares pointers: redo of an add puts the very object back, so a reference held since
    // before the undo is valid again.
    EXPECT_EQ(project->getComponent(0), added);
    EXPECT_EQ(events.back().type, ProjectModificationData::Redo);
    EXPECT_EQ(events.back().addedIds, ids({0}));
    EXPECT_TRUE(project->canUndo());
    EXPECT_FALSE(project->canRedo());
}

TEST_F(UndoTest, DeletedComponentComesBackAsItsSnapshot)
{
    boost::shared_ptr<TestComponent> original = add("a");
    project->beginTransaction("delete");
    project->deleteComponent(0);
    project->endTransaction();
    EXPECT_FALSE(project->getComponent(0));

    project->undo();
    ASSERT_TRUE(get(0));
    // Unlike a redone add, an undone delete yields another object with the same id and payload.
    // Pointers taken before the delete must therefore be looked up again.
    EXPECT_NE(get(0), original);
    EXPECT_EQ(get(0)->getId(), 0);
    EXPECT_EQ(get(0)->getPayload(), "a");
    EXPECT_EQ(events.back().addedIds, ids({0}));

    project->redo();
    EXPECT_FALSE(project->getComponent(0));
    EXPECT_EQ(events.back().deletedIds, ids({0}));
}

TEST_F(UndoTest, NewCommitAfterUndoEndsRedo)
{
    add("a");
    // Two commits take the payload from "a" through "b" to "c", so the undo below returns to "b"
    // and leaves "c" to redo.
    for (const char* payload : {"b", "c"}) {
        project->beginTransaction(payload);
        get(0)->setPayload(payload);
        project->endTransaction();
    }
    project->undo();
    EXPECT_TRUE(project->canRedo());
    project->beginTransaction("d");
    get(0)->setPayload("d");
    project->endTransaction();
    EXPECT_FALSE(project->canRedo());
    project->redo();  // nothing to redo: signal with empty lists
    EXPECT_EQ(events.back().type, ProjectModificationData::Redo);
    EXPECT_TRUE(events.back().modifiedIds.empty());
    EXPECT_EQ(get(0)->getPayload(), "d");
}

TEST_F(UndoTest, HistoryNamesAndEmptyQueries)
{
    std::string name = "unchanged";
    // With no step to name, the queries leave the output string as it was, so a caller has to
    // initialise it.
    project->getUndoName(&name);
    project->getRedoName(&name);
    EXPECT_EQ(name, "unchanged");
    std::vector<ComponentId> a, d, m;
    project->getUndoAffectedComponentIds(&a, &d, &m);
    project->getRedoAffectedComponentIds(&a, &d, &m);
    EXPECT_TRUE(a.empty() && d.empty() && m.empty());
    project->undo();
    // An undo with nothing to undo still emits one Undo event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, ProjectModificationData::Undo);
}

TEST_F(UndoTest, UndoAndRedoWaitWhileATransactionIsOpen)
{
    add("a");
    project->beginTransaction("one");
    get(0)->setPayload("b");
    project->endTransaction();
    project->beginTransaction("two");
    get(0)->setPayload("c");
    project->endTransaction();
    // Leaves "one" to undo and "two" to redo, so the refusals below can only come from the open
    // transaction.
    project->undo();
    ASSERT_TRUE(project->canUndo());
    ASSERT_TRUE(project->canRedo());
    events.clear();

    // As while a modeless property sheet keeps its transaction open.
    project->beginTransaction("sheet");
    get(0)->setPayload("editing");
    EXPECT_FALSE(project->canUndo());
    EXPECT_FALSE(project->canRedo());
    project->undo();
    project->redo();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(get(0)->getPayload(), "editing");
    EXPECT_EQ(project->getTransactionLevel(), 1);

    // The abort restores "b", the state at the start of the sheet. Both histories survive, since
    // only a commit ends redo.
    project->abortTransaction();
    EXPECT_EQ(get(0)->getPayload(), "b");
    EXPECT_TRUE(project->canUndo());
    EXPECT_TRUE(project->canRedo());
    project->undo();
    EXPECT_EQ(get(0)->getPayload(), "a");
}

TEST_F(UndoTest, ByteBudgetKeepsTheNewestRecords)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> payloads;     // one committed transaction each
        std::vector<std::size_t> recordsAfter;  // undo steps after each commit
    };
    std::size_t const mb = 1000000;
    // Two records of 30 MB do not fit together, so each commit drops the one before, while three
    // of 10 MB do fit. A single record of 50 MB is kept.
    Case const cases[] = {
        {"three of 30 MB", {30 * mb, 30 * mb, 30 * mb}, {1, 1, 1}},
        {"one of 50 MB", {50 * mb}, {1}},
        {"small ones stay", {10 * mb, 10 * mb, 10 * mb}, {1, 2, 3}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate fixture per case starts with an empty history, so the counts do not carry
        // over.
        component::test::ProjectFixture f;
        // Each transaction snapshots a component holding the payload.
        for (std::size_t i = 0; i < c.payloads.size(); ++i) {
            boost::shared_ptr<TestComponent> holder = f.add(std::string(c.payloads[i], 'x'));
            f.project->beginTransaction(std::to_string(i));
            // The payload is in place before the transaction, so emptying it here leaves the large
            // old state in the snapshot and thus in the record's size.
            holder->setPayload(std::string());
            f.project->endTransaction();
            EXPECT_EQ(f.project->getUndoStack().size(), c.recordsAfter[i]) << "after commit " << i;
            EXPECT_EQ(f.undoName(), std::to_string(i));
        }
        Project::UndoStack const& stack = f.project->getUndoStack();
        std::int64_t sum = 0;
        for (Project::UndoRecord const& r : stack.getRecords()) {
            // The payload sizes within a case are equal, so the first one serves as lower bound
            // for each record; the archived object needs some bytes beyond its payload.
            EXPECT_GT(r.m_byteSize, std::int64_t(c.payloads.front()));
            sum += r.m_byteSize;
        }
        EXPECT_EQ(stack.getByteTotal(), sum);

        // The newest step stays undoable.
        f.project->undo();
        // Holders get their ids in order from 0: with three payloads the last one is component 2.
        ComponentId const last = ComponentId(int(c.payloads.size()) - 1);
        EXPECT_EQ(f.get(last)->getPayload().size(), c.payloads.back());
    }
}

TEST_F(UndoTest, ChildHistoryMergesIntoTheOuterTransaction)
{
    add("a");
    add("b");
    EXPECT_THROW(project->pushNewUndoStack(), std::runtime_error);  // needs an open transaction
    project->popAndMergeUndoStack();                                  // no child: nothing
    project->beginTransaction("outer");
    get(1)->setPayload("b outer");
    // The child history starts empty, which is why nothing can be undone right after it, although
    // the outer transaction has already changed component 1.
    project->pushNewUndoStack();
    EXPECT_FALSE(project->canUndo());

    project->beginTransaction("step 1");
    get(0)->setPayload("a1");
    // Becomes component 2, added in step 1 and deleted in step 2, so it exists neither before nor
    // after the child history.
    add("temp");
    project->endTransaction();
    project->beginTransaction("step 2");
    get(0)->setPayload("a2");
    project->deleteComponent(2);
    project->endTransaction();

    // The editing mode has undo steps of its own while the outer stays open.
    EXPECT_EQ(project->getUndoStack().size(), 2u);
    project->undo();
    EXPECT_EQ(get(0)->getPayload(), "a1");
    EXPECT_TRUE(project->getComponent(2));
    project->redo();
    EXPECT_EQ(get(0)->getPayload(), "a2");
    EXPECT_FALSE(project->getComponent(2));

    project->popAndMergeUndoStack();
    EXPECT_EQ(project->getTransactionLevel(), 1);
    Project::UndoRecord const& outer = project->getUndoStack().back();
    EXPECT_TRUE(outer.m_isOpen);
    EXPECT_EQ(outer.m_entries.size(), 2u);  // the temporary component leaves no entry
    // For component 0 the oldest snapshot wins: step 1 saved "a" and step 2 saved "a1", and
    // undoing the whole outer transaction has to reach "a". Component 1 keeps the entry the outer
    // transaction made itself.
    EXPECT_EQ(boost::dynamic_pointer_cast<TestComponent>(outer.m_entries.at(0))->getPayload(), "a");
    EXPECT_EQ(boost::dynamic_pointer_cast<TestComponent>(outer.m_entries.at(1))->getPayload(), "b");
    project->endTransaction();

    EXPECT_EQ(project->getUndoStack().size(), 1u);
    EXPECT_EQ(undoName(), "outer");
    // One undo now reverts the outer change and both child steps together.
    project->undo();
    EXPECT_EQ(get(0)->getPayload(), "a");
    EXPECT_EQ(get(1)->getPayload(), "b");
    EXPECT_FALSE(project->getComponent(2));
    EXPECT_EQ(events.back().modifiedIds, ids({0, 1}));
}
