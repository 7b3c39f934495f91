/*
 * Checks that a viewer's drawer hears of project changes through exactly one connection to the
 * project's modification signal, whatever happens to the viewer object. The fixture commits
 * changes, then compares the dirty and removed ids gathered by the drawer and counts the signal's
 * slots. The tests take viewers through abort, undo, redo, deletion, suspension and an XML round
 * trip, since several of these replace the viewer object and the connection has to follow the one
 * now in the project.
 */
#include "Component/Graphics/Drawer.h"
#include "Component/NewDocument.h"
#include "Component/ViewerComponent.h"
#include "Component/tests/StructureTestSupport.h"
#include "Component/tests/TestComponent.h"

#include <gtest/gtest.h>

using component::ComponentId;
using component::Project;
using component::ViewerComponent;
using component::test::TestComponent;

namespace {

// Vectors compare in order, so the expected lists also fix the sequence in which ids reach the
// drawer.
typedef std::vector<ComponentId> Ids;

// A new project with one viewer (4) and a test component (5).
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of these steps fixes the ids: the viewer is created first and gets 4, the test
        // component follows as 5, and the tests rely on both numbers.
        project = component::test::makeInitialisedProject();
        viewerId = ViewerComponent::createViewerComponent(project);
        component::getProjectComponent(project)->getViewerIdsForWrite().push_back(viewerId);
        project->addComponent(boost::make_shared<TestComponent>());
    }

    // Looks the viewer up on each call, because abort, undo and redo can put another object under
    // the same id. A pointer kept by a test may be the one swapped out.
    boost::shared_ptr<ViewerComponent> viewer() const
    {
        return boost::dynamic_pointer_cast<ViewerComponent>(project->getComponent(viewerId));
    }

    std::size_t slots() const { return project->getProjectModificationSignal().num_slots(); }

    // Changes the test component (and the viewer when asked) in one step.
    void change(bool touchViewer, bool commit = true)
    {
        project->beginTransaction("change");
        boost::dynamic_pointer_cast<TestComponent>(project->getComponent(5))->setPayload("x");
        if (touchViewer)
            viewer()->getParamsForWrite().setParam("Name", std::string("view"));
        // Without the commit the transaction stays open, and the caller has to end or abort it.
        if (commit)
            project->endTransaction();
    }

    // The live viewer's drawer saw the last signal (and only that one).
    void expectLiveDrawerSaw(Ids const& dirty, Ids const& removed = Ids())
    {
        boost::shared_ptr<graphics::Drawer> drawer = viewer()->getDrawer();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(drawer);
        EXPECT_EQ(drawer->getDirtyIds(), dirty);
        EXPECT_EQ(drawer->getRemovedIds(), removed);
        Ids taken, takenRemoved;
        // Taking the ids empties the drawer's lists; otherwise they would show up again in the
        // next check.
        drawer->takeDirtyIds(&taken, &takenRemoved);
    }

    boost::shared_ptr<Project> project;
    ComponentId viewerId;
};

}  // namespace

TEST_F(ViewerTest, NewViewerHasItsDrawerAndSeesTheNextCommit)
{
    EXPECT_EQ(viewerId, 4);
    ASSERT_TRUE(viewer()->getDrawer());
    EXPECT_EQ(viewer()->getDrawer()->getViewerId(), viewerId);
    EXPECT_EQ(viewer()->getTransform(), geom::Transform());
    // The one slot belongs to the fixture's viewer, connected on creation without a call from the
    // test.
    EXPECT_EQ(slots(), 1u);

    project->beginTransaction("add and change");
    ComponentId added = project->addComponent(boost::make_shared<TestComponent>());
    boost::dynamic_pointer_cast<TestComponent>(project->getComponent(5))->setPayload("x");
    project->endTransaction();
    expectLiveDrawerSaw({5, added});  // modified, then added

    project->beginTransaction("delete");
    project->deleteComponent(added);
    project->endTransaction();
    expectLiveDrawerSaw({}, {added});

    // A viewer without a drawer is skipped.
    boost::shared_ptr<ViewerComponent> bare = boost::make_shared<ViewerComponent>();
    project->addComponent(bare);
    // Registration works here because the viewer was added to the project first; the last check
    // shows that it throws for a viewer that belongs to none.
    bare->registerAsProjectModificationObserver();
    change(false);
    expectLiveDrawerSaw({5});
    EXPECT_THROW(ViewerComponent().registerAsProjectModificationObserver(), std::runtime_error);
}

TEST_F(ViewerTest, OneConnectionAcrossAbortUndoAndRedo)
{
    // Registering again ends the earlier connection.
    viewer()->registerAsProjectModificationObserver();
    viewer()->registerAsProjectModificationObserver();
    // The count shows what the dirty ids alone might hide: a leftover second connection to the
    // same viewer.
    EXPECT_EQ(slots(), 1u);
    change(false);
    expectLiveDrawerSaw({5});

    // Abort puts the viewer's snapshot in place of the live object; the
    // snapshot is told of the abort and of what follows.
    boost::shared_ptr<ViewerComponent> before = viewer();
    // The transaction stays open for the abort, and touching the viewer gives it a snapshot to be
    // restored from.
    change(true, false);
    project->abortTransaction();
    // Lets go of the swapped-out viewer, so the test itself does not keep it alive while the slots
    // are counted.
    before.reset();
    EXPECT_EQ(slots(), 1u);
    // The abort reports both restored components, the viewer itself (4) and the test component
    // (5).
    expectLiveDrawerSaw({4, 5});
    change(false);
    expectLiveDrawerSaw({5});

    // Undo and redo swap viewer objects too; the objects they swap out stay
    // alive in the history.
    change(true);
    expectLiveDrawerSaw({4, 5});
    project->undo();
    EXPECT_EQ(slots(), 1u);
    expectLiveDrawerSaw({4, 5});
    project->redo();
    expectLiveDrawerSaw({4, 5});
    project->undo();
    expectLiveDrawerSaw({4, 5});
    change(false);  // empties the redo history, freeing the objects held there
    EXPECT_EQ(slots(), 1u);
    expectLiveDrawerSaw({5});
    EXPECT_TRUE(viewer()->isRegisteredAsProjectModificationObserver());
}

TEST_F(ViewerTest, DeletedViewerKeepsItsConnectionOnlyWhileUndoCanBringItBack)
{
    project->beginTransaction("delete viewer");
    project->deleteComponent(viewerId);
    project->endTransaction();
    EXPECT_FALSE(viewer());
    EXPECT_EQ(slots(), 1u);  // the undo history holds the viewer

    project->undo();
    ASSERT_TRUE(viewer());
    change(false);
    // The drawer's lists were not taken after the undo, so the ids of both signals have added up.
    expectLiveDrawerSaw({4, 5});  // back by the undo, then the change

    project->beginTransaction("delete viewer for good");
    project->deleteComponent(viewerId);
    // Ended with false, the deletion is no step that undo can revert: the loop below runs the
    // history down and the viewer stays gone.
    project->endTransaction(false);
    while (project->canUndo())
        project->undo();
    ASSERT_FALSE(viewer());
    // The loop has moved steps to the redo history. This commit ends redo before the slots are
    // counted.
    change(false);
    EXPECT_EQ(slots(), 0u);

    // An aborted new viewer leaves no connection behind once it is clear
    // that no suspended transaction brings it back.
    project->beginTransaction("new viewer");
    ViewerComponent::createViewerComponent(project);
    // The new viewer is connected as soon as it is created, before its transaction is committed.
    EXPECT_EQ(slots(), 1u);
    project->abortTransaction();
    change(false);
    EXPECT_EQ(slots(), 0u);
}

TEST_F(ViewerTest, ViewerOfASuspendedTransactionIsToldAfterItsResumption)
{
    project->beginTransaction("new viewer");
    ComponentId second = ViewerComponent::createViewerComponent(project);
    // Suspending takes the new viewer out of the project; the memento is what brings it back on
    // resumption, so it must be kept until then.
    boost::shared_ptr<void> memento = project->suspendTransaction();
    EXPECT_FALSE(project->getComponent(second));
    project->resumeTransaction(memento);
    boost::dynamic_pointer_cast<TestComponent>(project->getComponent(5))->setPayload("x");
    project->endTransaction();
    EXPECT_EQ(slots(), 2u);
    boost::shared_ptr<ViewerComponent> v = boost::dynamic_pointer_cast<ViewerComponent>(project->getComponent(second));
    ASSERT_TRUE(v);
    // One commit reports the modified component before the added one, and the new viewer's drawer
    // hears of its own addition.
    EXPECT_EQ(v->getDrawer()->getDirtyIds(), (Ids{5, second}));
}

TEST_F(ViewerTest, ProjectFileKeepsTheDrawerStateAndReconnectsTheViewer)
{
    boost::shared_ptr<graphics::Drawer> drawer = viewer()->getDrawer();
    // Gives sixteen distinct values from -1 to 2.75 in steps of a quarter. They are exact in
    // binary, so they can be compared for equality after the trip through text, and swapped
    // elements would show.
    for (int i = 0; i < 16; ++i)
        drawer->getModelMatrix()[i] = 0.25 * i - 1;
    drawer->getBoundingBox().grow(geom::PointNd<3>(-1, -2, -3));
    drawer->getBoundingBox().grow(geom::PointNd<3>(4, 5, 6));
    drawer->getDrawingFlags() = 1;
    drawer->setSnapType(1);  // not persisted

    // The second round repeats the trip with a default-constructed box, which no point has grown.
    for (bool emptyBox : {false, true}) {
        if (emptyBox)
            drawer->getBoundingBox() = geom::BoundingBox<geom::PointNd<3>>();
        std::stringstream s;
        {
            // The inner scope matters: the archive writes its closing tags when destroyed, and the
            // stream must be complete before it is read.
            boost::archive::xml_oarchive oa(s);
            oa << boost::serialization::make_nvp("m_pProject", project);
        }
        boost::shared_ptr<Project> loaded;
        {
            boost::archive::xml_iarchive ia(s);
            ia >> boost::serialization::make_nvp("m_pProject", loaded);
        }
        ASSERT_TRUE(loaded);
        loaded->makeProjectPointersConsistent();

        boost::shared_ptr<ViewerComponent> back =
            boost::dynamic_pointer_cast<ViewerComponent>(loaded->getComponent(viewerId));
        ASSERT_TRUE(back && back->getDrawer());
        boost::shared_ptr<graphics::Drawer> d = back->getDrawer();
        EXPECT_EQ(d->getViewerId(), viewerId);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(d->getModelMatrix()[i], drawer->getModelMatrix()[i]);
        EXPECT_EQ(d->getBoundingBox(), drawer->getBoundingBox());
        EXPECT_EQ(d->getDrawingFlags(), 1);
        // The 1 set above does not travel with the file, so the loaded drawer reports 6 instead.
        EXPECT_EQ(d->getSnapType(), 6);
        EXPECT_EQ(back->getTransform(), geom::Transform());

        // The loaded project has a signal of its own, and its viewer is connected there without a
        // register call in the test.
        EXPECT_EQ(loaded->getProjectModificationSignal().num_slots(), 1u);
        loaded->beginTransaction("change");
        boost::dynamic_pointer_cast<TestComponent>(loaded->getComponent(5))->setPayload("y");
        loaded->endTransaction();
        // Only the change made after loading is listed, so loading itself leaves no dirty ids
        // behind.
        EXPECT_EQ(d->getDirtyIds(), Ids{5});
        EXPECT_TRUE(drawer->getDirtyIds().empty());  // the original project's drawer is not told
    }
}

TEST(NewDocumentViewerTest, TheViewOfANewDocumentFindsItsDrawer)
{
    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    // Starts from a bare Project without calling init() and relies on the returned id to find the
    // viewer, so no fixed number is assumed here.
    ComponentId viewerId = component::initNewDocumentProject(project);
    boost::shared_ptr<ViewerComponent> viewer =
        boost::dynamic_pointer_cast<ViewerComponent>(project->getComponent(viewerId));
    ASSERT_TRUE(viewer && viewer->getDrawer());
    EXPECT_EQ(viewer->getDrawer()->getViewerId(), viewerId);
    EXPECT_EQ(project->getProjectModificationSignal().num_slots(), 1u);
}
