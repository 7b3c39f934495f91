/*
 * Tests how shells, faces, surface meshes and edge curves hold together when one of them is
 * deleted, and how a shell's shape passes through archives, undo snapshots and copies.
 * Dependencies are reported by getParents, and accept then decides from the modified and deleted
 * identifiers whether a component is untouched (0), modified (1) or deleted too (2). A shape is
 * opaque to the shell and can be stored only as text, which the CAD plug-in converts in both
 * directions. The tests therefore open a plug-in scope first, or explicitly one without plug-ins.
 */
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/GeomComponentTestSupport.h"
#include "Component/tests/ProjectTestSupport.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using component::ComponentId;
using component::FaceComponent;
using component::Project;
using component::ShellComponent;
using component::test::ids;
using component::test::PluginFolderScope;

namespace {

// Plain text plays the part of a shape. The shared pointer to void still destroys the string
// correctly, as its deleter was fixed on creation.
boost::shared_ptr<void> shape(std::string text) { return boost::make_shared<std::string>(std::move(text)); }

// The static cast is valid only for models that are strings, as made by shape or by the plug-in
// used in these tests.
std::string textOf(boost::shared_ptr<void> const& model)
{
    return model ? *boost::static_pointer_cast<std::string>(model) : std::string("<none>");
}

// Looks the shell up anew each time, because undo and redo can put another object under the same
// identifier.
boost::shared_ptr<ShellComponent> shellOf(boost::shared_ptr<Project> const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<ShellComponent>(project->getComponent(id));
}

class ShellTest : public ::testing::Test, public component::test::ProjectFixture {
protected:
    // An empty text leaves the shell without a model. Both writes come before the shell joins a
    // project, so no snapshot is taken.
    ComponentId addShell(std::string shapeText)
    {
        boost::shared_ptr<ShellComponent> shell = boost::make_shared<ShellComponent>();
        if (!shapeText.empty())
            shell->getModelForWrite() = shape(shapeText);
        shell->getTransformForWrite().setTranslation(geom::VecNd<3>(1, 2, 3));
        return project->addComponent(shell);
    }
};

}  // namespace

TEST(FaceComponentTest, DeletedWithItsSurfaceOrItsShell)
{
    FaceComponent face;
    face.setSurfaceId(12);
    std::set<ComponentId> parents;
    face.getParents(&parents);
    EXPECT_EQ(parents, (std::set<ComponentId>{12}));
    // The arguments are the modified set, then the deleted set. Deleting 30 has no effect yet,
    // because the shell link is set only further down.
    EXPECT_EQ(face.accept({}, {30, 5}, 0), 0);  // no shell: other deletions do not matter
    EXPECT_EQ(face.accept({12}, {}, 0), 0);     // a modified surface neither
    EXPECT_EQ(face.accept({}, {12}, 0), 2);

    face.setShellId(30);
    parents.clear();
    face.getParents(&parents);
    EXPECT_EQ(parents, (std::set<ComponentId>{12, 30}));
    // The same deletion of 30 now takes the face along, as the face is linked to that shell.
    EXPECT_EQ(face.accept({}, {30}, 0), 2);
    EXPECT_EQ(face.accept({30}, {}, 0), 0);

    // A face without any link still names its surface -1 as a parent.
    parents.clear();
    FaceComponent().getParents(&parents);
    EXPECT_EQ(parents, (std::set<ComponentId>{-1}));
}

TEST(FaceComponentTest, TagIsSetWithoutSnapshotAndArchived)
{
    EXPECT_EQ(FaceComponent().getTag(), 0);  // never undefined in an archive

    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    boost::shared_ptr<FaceComponent> face = boost::make_shared<FaceComponent>();
    project->addComponent(face);
    project->beginTransaction("tag");
    face->setTag(5);
    // setTag records no snapshot, so a changed tag alone gives undo nothing to restore. The
    // setters of the surface and the shell do record one.
    EXPECT_TRUE(project->getUndoStack().back().m_entries.empty());
    face->setSurfaceId(3);
    EXPECT_EQ(project->getUndoStack().back().m_entries.size(), 1u);
    project->endTransaction();
    // A new transaction is needed to see the snapshot of setShellId: the face already has its one
    // entry in the previous record.
    project->beginTransaction("shell");
    face->setShellId(4);
    EXPECT_EQ(project->getUndoStack().back().m_entries.size(), 1u);
    project->endTransaction();

    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        boost::shared_ptr<FaceComponent> loaded = component::test::roundTripComponent(kind, *face);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->getTag(), 5);
        EXPECT_EQ(loaded->getSurfaceId(), 3);
        EXPECT_EQ(loaded->getShellId(), 4);
        // The copy constructor has to carry the tag along too.
        EXPECT_EQ(FaceComponent(*loaded).getTag(), 5);
    }
}

TEST(ShellAcceptTest, DeletedFacesAndEdgesLeaveSortedListsAndAnEmptyShellGoes)
{
    // The lists before, the identifiers passed to accept, and the lists and result after it.
    struct Case {
        std::vector<int> faces, edges;
        std::set<ComponentId> modified, deleted;
        std::vector<int> facesAfter, edgesAfter;
        int result;
    };
    // Taking 9 out of {9, 4, 7} leaves {4, 7}, and taking out 4 leaves {7, 9}: a list that loses
    // an entry ends up sorted. Deleting 3, which is not listed, keeps the order 9, 4, 7 and gives
    // 0. The result is 2 only when the removal empties both lists, so a shell that was empty
    // before stays. From {4, 7, 4} one deletion removes a single 4.
    const Case cases[] = {
        {{9, 4, 7}, {}, {}, {9}, {4, 7}, {}, 1},
        {{9, 4, 7}, {}, {}, {4}, {7, 9}, {}, 1},
        {{5}, {6}, {}, {5}, {}, {6}, 1},
        {{}, {6}, {}, {6}, {}, {}, 2},
        {{9, 4, 7}, {2, 1}, {4, 1}, {3}, {9, 4, 7}, {2, 1}, 0},
        {{}, {}, {}, {3}, {}, {}, 0},
        {{4, 7, 4}, {}, {}, {4}, {4, 7}, {}, 1},
    };
    for (Case const& c : cases) {
        ShellComponent shell;
        shell.getFaceIdsForWrite().assign(c.faces.begin(), c.faces.end());
        shell.getEdgeIdsForWrite().assign(c.edges.begin(), c.edges.end());
        EXPECT_EQ(shell.accept(c.modified, c.deleted, 0), c.result);
        EXPECT_EQ(shell.getFaceIds(), std::vector<ComponentId>(c.facesAfter.begin(), c.facesAfter.end()));
        EXPECT_EQ(shell.getEdgeIds(), std::vector<ComponentId>(c.edgesAfter.begin(), c.edgesAfter.end()));
    }
}

// A solid as the CAD import leaves it: a shell with two faces, each with its
// surface mesh, and one edge curve.
TEST_F(ShellTest, FacesMeshesEdgesAndTheShellGoTogether)
{
    // Needed although nothing is saved here: changing the shell in a transaction takes a snapshot,
    // which writes its shape as text.
    PluginFolderScope plugins;
    ComponentId shellId = addShell("solid");
    // Mesh and face refer to each other, so both must be in the project and have their identifiers
    // before they can be linked.
    auto addFace = [&](int tag) {
        boost::shared_ptr<component::TriMeshComponent> mesh = boost::make_shared<component::TriMeshComponent>();
        ComponentId meshId = project->addComponent(mesh);
        boost::shared_ptr<FaceComponent> face = boost::make_shared<FaceComponent>();
        ComponentId faceId = project->addComponent(face);
        project->beginTransaction("link");
        face->setSurfaceId(meshId);
        face->setShellId(shellId);
        face->setTag(tag);
        mesh->setOwningFaceId(faceId);
        shellOf(project, shellId)->getFaceIdsForWrite().push_back(faceId);
        // The set-up leaves no undo step, so the single undo at the end of the test can only
        // concern the deletions.
        project->endTransaction(false);
        return std::make_pair(meshId, faceId);
    };
    std::pair<ComponentId, ComponentId> first = addFace(0);   // mesh 1, face 2
    std::pair<ComponentId, ComponentId> second = addFace(1);  // mesh 3, face 4
    boost::shared_ptr<component::CurveComponent> edge = boost::make_shared<component::CurveComponent>();
    // The curve names the shell itself as its owner, so it depends on the shell directly and not
    // through a face.
    edge->setOwningEdgeId(shellId);
    ComponentId edgeId = project->addComponent(edge);
    project->beginTransaction("edge");
    shellOf(project, shellId)->getEdgeIdsForWrite().push_back(edgeId);
    project->endTransaction(false);

    std::set<ComponentId> parents;
    boost::dynamic_pointer_cast<FaceComponent>(project->getComponent(first.second))->getParents(&parents);
    EXPECT_EQ(parents, (std::set<ComponentId>{first.first, shellId}));
    parents.clear();
    shellOf(project, shellId)->getParents(&parents);
    // The shell names its faces and edges as parents, while they name the shell: the dependency
    // runs both ways, and so does the deletion.
    EXPECT_EQ(parents, (std::set<ComponentId>{first.second, second.second, edgeId}));

    // One surface mesh goes: its face goes, the shell loses the face.
    project->beginTransaction("delete a surface");
    project->deleteComponent(first.first);
    project->endTransaction();
    // Mesh 1 takes face 2 along, since the face depends on its surface. The shell loses 2 from its
    // list but still has face 4 and the edge, so it is modified and stays.
    EXPECT_EQ(events.back().deletedIds, ids({first.first, first.second}));
    EXPECT_EQ(events.back().modifiedIds, ids({shellId}));
    EXPECT_EQ(shellOf(project, shellId)->getFaceIds(), ids({second.second}));
    // The mesh was only given its owning face, so it finds the shell by way of face 4.
    EXPECT_EQ(boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(second.first))->getShellId(),
              shellId);

    // The shell goes: its faces, their meshes and its edges go with it.
    project->beginTransaction("delete the shell");
    project->deleteComponent(shellId);
    project->endTransaction();
    // In ascending order 0, 3, 4 and 5: the shell, the second mesh with its face, and the edge.
    // With 1 and 2 gone before, the project is empty.
    EXPECT_EQ(events.back().deletedIds, ids({shellId, second.first, second.second, edgeId}));
    EXPECT_EQ(project->getNumComponents(), 0);

    // Undo brings the shell back with its shape read back from text.
    project->undo();
    ASSERT_TRUE(shellOf(project, shellId));
    EXPECT_EQ(textOf(shellOf(project, shellId)->getModel()), "solid");
}

TEST_F(ShellTest, ShapeTravelsAsTextThroughTheCadPluginInEveryArchive)
{
    PluginFolderScope plugins;
    ComponentId id = addShell("solid 1");
    boost::shared_ptr<ShellComponent> shell = shellOf(project, id);
    project->beginTransaction("lists");
    shell->getFaceIdsForWrite() = ids({8, 9});
    shell->getEdgeIdsForWrite() = ids({10});
    project->endTransaction(false);

    // The copy constructor shares the shape with the original, whereas archives, undo and deepCopy
    // produce a separate object.
    ShellComponent sharing(*shell);
    EXPECT_EQ(sharing.getModel(), shell->getModel());

    // The project file. The loaded shapes are the plug-in's objects and
    // are destroyed after the calls released the module: it must stay mapped.
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        // Declared inside the loop, so each loaded project and its shapes are destroyed at the end
        // of the pass, while the test is still running.
        boost::shared_ptr<Project> loaded;
        archivetest::loadAs(kind, archivetest::saveAs(kind, project, "m_pProject"), loaded, "m_pProject");
        loaded->makeProjectPointersConsistent();
        boost::shared_ptr<ShellComponent> copy = shellOf(loaded, id);
        ASSERT_TRUE(copy);
        EXPECT_EQ(textOf(copy->getModel()), "solid 1");
        // A different object with the same text shows that the shape was converted and not shared.
        EXPECT_NE(copy->getModel(), shell->getModel());
        EXPECT_EQ(copy->getFaceIds(), ids({8, 9}));
        EXPECT_EQ(copy->getEdgeIds(), ids({10}));
        EXPECT_EQ(copy->getTransform(), shell->getTransform());
        // Stays empty when the conversion succeeds; it is used only for text that could not be
        // turned into a shape.
        EXPECT_TRUE(copy->getUnconvertedShapeText().empty());
    }

    // An undo snapshot: the shape comes back as a new object from its text.
    boost::shared_ptr<void> before = shell->getModel();
    project->beginTransaction("new shape");
    shell->getModelForWrite() = shape("solid 2");
    project->endTransaction();
    project->undo();
    EXPECT_EQ(textOf(shellOf(project, id)->getModel()), "solid 1");
    // The variable before keeps the old shape alive, so the restored one cannot have the same
    // address by chance.
    EXPECT_NE(shellOf(project, id)->getModel(), before);
    // Redo brings back the second shape, again compared by its text.
    project->redo();
    EXPECT_EQ(textOf(shellOf(project, id)->getModel()), "solid 2");

    // A deep copy.
    boost::shared_ptr<component::Component> deep;
    project->beginTransaction("copy");
    shellOf(project, id)->deepCopy(project, deep);
    project->endTransaction();
    boost::shared_ptr<ShellComponent> deepShell = boost::dynamic_pointer_cast<ShellComponent>(deep);
    ASSERT_TRUE(deepShell);
    EXPECT_EQ(textOf(deepShell->getModel()), "solid 2");
    EXPECT_NE(deepShell->getModel(), shellOf(project, id)->getModel());
}

TEST_F(ShellTest, WithoutTheCadPluginAShapeIsNeverLost)
{
    ComponentId id = addShell("solid");
    std::string file;
    {
        // The plug-in is present only inside this block, to obtain a good file before the test
        // goes on without it.
        PluginFolderScope plugins;
        file = archivetest::saveAs(archivetest::Xml, project, "m_pProject");
    }

    PluginFolderScope noPlugins(false);
    // Saving would drop the solid: it fails, with the reason.
    try {
        // Reaching the next line means that the save passed, so FAIL stands there. The message
        // must name the missing plug-in and say that saving is impossible.
        archivetest::saveAs(archivetest::Xml, project, "m_pProject");
        FAIL() << "saved a shell whose shape cannot be written";
    } catch (std::runtime_error const& e) {
        EXPECT_NE(std::string(e.what()).find("ShapeBridge"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("cannot be saved"), std::string::npos) << e.what();
    }
    // The refused save leaves the shape in memory as it was.
    EXPECT_EQ(textOf(shellOf(project, id)->getModel()), "solid");

    // Opened without the plug-in, the text stays and is written back.
    boost::shared_ptr<Project> opened;
    archivetest::loadAs(archivetest::Xml, file, opened, "m_pProject");
    boost::shared_ptr<ShellComponent> shell = shellOf(opened, id);
    ASSERT_TRUE(shell);
    EXPECT_FALSE(shell->getModel());
    // With no plug-in the model stays null, and the text from the file is kept beside it.
    EXPECT_EQ(shell->getUnconvertedShapeText(), "solid");
    // Saving now works without the plug-in, because the kept text is written as it is and nothing
    // has to be converted.
    std::string again = archivetest::saveAs(archivetest::Xml, opened, "m_pProject");
    EXPECT_NE(again.find("<m_model>solid</m_model>"), std::string::npos);

    // With the plug-in back the shape returns.
    PluginFolderScope plugins;
    boost::shared_ptr<Project> reopened;
    archivetest::loadAs(archivetest::Xml, again, reopened, "m_pProject");
    EXPECT_EQ(textOf(shellOf(reopened, id)->getModel()), "solid");
    // Once the shape has been converted the kept text is empty, so the two are not held side by
    // side.
    EXPECT_TRUE(shellOf(reopened, id)->getUnconvertedShapeText().empty());
}

TEST_F(ShellTest, ConversionFailuresEndTheArchiveOperation)
{
    PluginFolderScope plugins;
    // The text makes the plug-in's conversion fail. Adding the shell still works, as that needs no
    // text of the shape.
    ComponentId id = addShell("<throw>");
    EXPECT_THROW(archivetest::saveAs(archivetest::Binary, project, "m_pProject"), std::runtime_error);
    // An undo snapshot cannot be taken either: the change is refused.
    project->beginTransaction("move");
    // The snapshot is taken before the reference for writing is handed out, so its failure comes
    // before anything has changed.
    EXPECT_THROW(shellOf(project, id)->getTransformForWrite(), std::runtime_error);
    // The exception leaves the transaction open, so it has to be closed by hand, unlike after a
    // failed endTransaction.
    project->abortTransaction();
    EXPECT_EQ(textOf(shellOf(project, id)->getModel()), "<throw>");
}

TEST_F(ShellTest, EmptyShapeAndOlderRecords)
{
    PluginFolderScope noPlugins(false);  // an empty shape needs no plug-in
    ShellComponent empty;
    empty.getFaceIdsForWrite() = ids({1});
    std::string xml = component::test::saveComponent(archivetest::Xml, empty);
    EXPECT_NE(xml.find("<m_model></m_model>"), std::string::npos);
    // The order of the elements is part of the format, as the archive reads them in the sequence
    // in which they were written.
    EXPECT_LT(xml.find("<edgeIds"), xml.find("<trf"));
    EXPECT_LT(xml.find("<trf"), xml.find("<m_model"));
    boost::shared_ptr<ShellComponent> loaded = component::test::roundTripComponent(archivetest::Binary, empty);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->getModel());
    EXPECT_TRUE(loaded->getUnconvertedShapeText().empty());

    // Moves the shell first, so that the default transform found after loading cannot be the
    // stored one.
    empty.getTransformForWrite().setTranslation(geom::VecNd<3>(0, 0, 1));
    // Makes a version 0 record by taking out the transform. The shell must then load with the
    // default transform and keep its face list.
    std::string old = component::test::olderXmlRecord(component::test::saveComponent(archivetest::Xml, empty),
                                                      "component::ShellComponent", 0, {"trf"});
    loaded = boost::dynamic_pointer_cast<ShellComponent>(component::test::loadComponent(archivetest::Xml, old));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getTransform(), geom::Transform());
    EXPECT_EQ(loaded->getFaceIds(), ids({1}));
}
