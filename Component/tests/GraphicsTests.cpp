/*
 * Checks the drawable node types and the drawer that turns a project into graphics, mainly through
 * what is shared, what is owned and what survives a copy, an archive or a move. Node tests work on
 * plain values, while drawer tests follow ids from being marked dirty or pre-highlighted to being
 * taken, cycled or cleared. Drawing itself goes through a back end installed for the whole
 * process, replaced here by one that records its calls. That back end, the profile settings and
 * the rapid-move switch outlive a single test, so a test that sets them puts them back before it
 * ends.
 */
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/FaceComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"

#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/TriMesh.h"
#include "GeomImpl/Transform.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include <unistd.h>

using component::ComponentId;

namespace {

// Follows Loki's acyclic visitor pattern: BaseVisitor is what Accept receives, and a Visitor base
// is added per node type of interest. The last template argument true selects the const form of
// Visit. Node types without such a base here leave count unchanged.
class PolylineCounter : public Loki::BaseVisitor, public Loki::Visitor<graphics::GPolyline, void, true> {
public:
    void Visit(graphics::GPolyline const&) override { ++count; }
    int count = 0;
};

}  // namespace

TEST(GNodeTest, DefaultsAndVisitors)
{
    // The constructor argument does not become the node's id, which stays -1 as do both list
    // numbers.
    graphics::GNode node(5);
    EXPECT_EQ(node.m_id, -1);
    EXPECT_EQ(node.m_flags, 0);
    EXPECT_EQ(node.m_lineList, -1);
    EXPECT_EQ(node.m_faceList, -1);

    graphics::GToolpath toolpath;
    EXPECT_FALSE(toolpath.m_records);
    EXPECT_EQ(toolpath.m_firstRecord, -1);
    EXPECT_EQ(toolpath.m_endRecord, -1);
    EXPECT_EQ(toolpath.m_highlightedRecord, -1);

    boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
    records->Records.resize(10);
    // The range is half open: ten records give first 0 and end 10, one past the last index.
    // Without records both ends are -1.
    graphics::GToolpath fromRecords(records);
    EXPECT_EQ(fromRecords.m_records, records);  // shared, not copied
    EXPECT_EQ(fromRecords.m_firstRecord, 0);
    EXPECT_EQ(fromRecords.m_endRecord, 10);
    EXPECT_EQ(fromRecords.m_highlightedRecord, -1);

    graphics::GMesh mesh;
    mesh.m_mesh = boost::make_shared<graphics::TriMesh3>();
    // Compares the pointers, not the triangles: the cloned node refers to the same mesh object, so
    // a change to that mesh shows in both nodes.
    EXPECT_EQ(boost::dynamic_pointer_cast<graphics::GMesh>(mesh.clone())->m_mesh, mesh.m_mesh);

    PolylineCounter counter;
    graphics::GPolyline line;
    graphics::GText text;
    // Three nodes accept the visitor but one is a polyline, hence a count of 1. The other two must
    // neither count nor fail.
    line.Accept(counter);
    text.Accept(counter);
    node.Accept(counter);
    EXPECT_EQ(counter.count, 1);
}

TEST(GNodeTest, CloneOfAGroupOwnsItsSubtree)
{
    // The group gets a transform, a flag and two children so that the parts clone() shares can be
    // told from those it duplicates.
    graphics::GNodeVec group;
    group.m_transform = boost::make_shared<geom::Transform>();
    group.m_flags = graphics::Hidden;
    for (int i = 0; i < 2; ++i) {
        boost::shared_ptr<graphics::GPolyline> line = boost::make_shared<graphics::GPolyline>();
        line->m_points.push_back(geom::PointNd<3>(i, 0, 0));
        line->m_params.setParam("Color", 0xFF0000);
        // An arbitrary number that differs from the default -1, to see that clone() carries the
        // list number over as it is.
        line->m_lineList = 7;
        group.m_children.push_back(line);
    }
    boost::shared_ptr<graphics::GNodeVec> copy = boost::dynamic_pointer_cast<graphics::GNodeVec>(group.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_flags, graphics::Hidden);
    // Equal pointers: the transform is shared between group and clone, unlike the children.
    // Editing it in place through one would affect the other.
    EXPECT_EQ(copy->m_transform, group.m_transform);
    ASSERT_EQ(copy->m_children.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto source = boost::dynamic_pointer_cast<graphics::GPolyline>(group.m_children[i]);
        auto cloned = boost::dynamic_pointer_cast<graphics::GPolyline>(copy->m_children[i]);
        ASSERT_TRUE(cloned);
        // Different pointers with equal contents show that the child itself was duplicated, not
        // merely referred to.
        EXPECT_NE(cloned, source);
        EXPECT_EQ(cloned->m_points, source->m_points);
        EXPECT_EQ(cloned->m_params, source->m_params);
        EXPECT_EQ(cloned->m_lineList, 7);
        // Writing to the clone and then reading the source proves that the point vectors are
        // separate: the second source still starts at (1, 0, 0) after its clone was set to (9, 9,
        // 9).
        cloned->m_points[0] = geom::PointNd<3>(9, 9, 9);
        EXPECT_EQ(source->m_points[0], geom::PointNd<3>(i, 0, 0));
    }
    // A plain copy shares the children.
    graphics::GNodeVec shallow(group);
    EXPECT_EQ(shallow.m_children[0], group.m_children[0]);
}

TEST(GTableTest, CellAddressing)
{
    // Three columns by two rows. The argument order differs between methods: load and getCell take
    // column then row, getText takes row then column.
    graphics::GTable table(geom::PointNd<3>(1, 2, 3), 3, 2);
    EXPECT_EQ(table.getPositionType(), 15);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r) {
            graphics::GTableCell cell;
            cell.m_text = std::to_string(c) + "," + std::to_string(r);
            EXPECT_TRUE(table.load(c, r, cell));
        }
    // Filling is finished before reading starts, so a cell that overwrote another would show. The
    // cell in column 2, row 1 holds "2,1" and is read by getCell(2, 1) and getText(1, 2).
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r) {
            ASSERT_TRUE(table.getCell(c, r));
            EXPECT_EQ(table.getCell(c, r)->m_text, table.getText(r, c));
            EXPECT_EQ(table.getText(r, c), std::to_string(c) + "," + std::to_string(r));
        }
    struct Outside {
        int c, r;
    };
    // In each pair one index is valid and the other lies just outside, at 3 for columns, 2 for
    // rows or -1 for either. Both indices therefore need their own check at both ends.
    for (Outside o : {Outside{3, 0}, Outside{0, 2}, Outside{-1, 0}, Outside{0, -1}}) {
        EXPECT_FALSE(table.getCell(o.c, o.r));
        EXPECT_FALSE(table.load(o.c, o.r, graphics::GTableCell()));
        // An outside cell reads as an empty string, so callers of getText need no range check of
        // their own.
        EXPECT_EQ(table.getText(o.r, o.c), "");
    }
    EXPECT_EQ(table.getText(2, 0), "");  // (row 2, column 0) lies outside, (column 2, row 0) does not

    // One dimension is 0 and the other 4, so the table has no cells and even (0, 0) is outside.
    for (graphics::GTable const& empty : {graphics::GTable(geom::PointNd<3>(), 0, 4), graphics::GTable(geom::PointNd<3>(), 4, 0)}) {
        EXPECT_FALSE(empty.getCell(0, 0));
        EXPECT_EQ(empty.getText(0, 0), "");
    }
}

TEST(DrawerTest, DefaultsAndDirtyLists)
{
    graphics::Drawer drawer(7);
    EXPECT_EQ(drawer.getViewerId(), 7);
    EXPECT_EQ(graphics::Drawer().getViewerId(), -1);
    // The 16 elements start as the identity: i % 5 is 0 for 0, 5, 10 and 15, the diagonal of a
    // flat 4x4 matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(drawer.getModelMatrix()[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    EXPECT_TRUE(drawer.getBoundingBox().isEmpty());
    EXPECT_EQ(drawer.getDrawingFlags(), 2);
    EXPECT_EQ(drawer.getSnapType(), 6);
    EXPECT_TRUE(drawer.isAllDirty());

    std::vector<ComponentId> added{1, 2}, deleted{2, 3}, modified{4};
    // Modified ids go in ahead of added ones, giving 4, 1, 2; the second call appends 1, 2 without
    // removing duplicates. Id 2 is both added and deleted here and stays in both lists, so a
    // reader has to cope with that.
    drawer.setComponentsDirty(added, deleted, modified);
    drawer.setComponentsDirty(added, {}, {});
    EXPECT_EQ(drawer.getDirtyIds(), (std::vector<ComponentId>{4, 1, 2, 1, 2}));
    EXPECT_EQ(drawer.getRemovedIds(), (std::vector<ComponentId>{2, 3}));

    // Gives the visible set an entry, so that finding it empty after clearGraphics() means
    // something.
    drawer.addVisibleIdSet(5);
    drawer.clearGraphics();
    EXPECT_TRUE(drawer.getDirtyIds().empty());
    EXPECT_TRUE(drawer.getRemovedIds().empty());
    EXPECT_TRUE(drawer.getVisibleIds().empty());
    // No drawing back end in the model library: drawing does nothing.
    drawer.drawProject(boost::shared_ptr<component::Project>());
}

namespace {

// Saves and reloads a drawer with a matching pair of archive types. The text handed back through
// the pointer lets the caller look at the stored form as well.
template <class OArchive, class IArchive>
boost::shared_ptr<graphics::Drawer> roundTrip(boost::shared_ptr<graphics::Drawer> const& drawer, std::string* text)
{
    std::stringstream s;
    {
        // The archive lives in its own block because its destructor completes the output, such as
        // the closing XML tag. Reading the stream before that would give an unfinished document.
        OArchive oa(s);
        oa << boost::serialization::make_nvp("drawer", drawer);
    }
    *text = s.str();
    // str() took a copy and left the stream's read position at the start, so loading sees
    // everything that was written.
    IArchive ia(s);
    boost::shared_ptr<graphics::Drawer> back;
    ia >> boost::serialization::make_nvp("drawer", back);
    return back;
}

}  // namespace

TEST(DrawerTest, PersistedStateRoundTrips)
{
    boost::shared_ptr<graphics::Drawer> drawer = boost::make_shared<graphics::Drawer>(3);
    // Sixteen different values from 0 to 7.5 reveal a swapped or skipped element. They are exact
    // in binary and in decimal, so comparing with EXPECT_EQ is sound.
    for (int i = 0; i < 16; ++i)
        drawer->getModelMatrix()[i] = i * 0.5;
    drawer->getBoundingBox().grow(geom::PointNd<3>(-1, -2, -3));
    drawer->getBoundingBox().grow(geom::PointNd<3>(4, 5, 6));
    drawer->getDrawingFlags() = 1;
    drawer->setSnapType(1);  // not persisted

    // Keeps its defaults, so its bounding box is still empty and that state has to survive the
    // archives too.
    boost::shared_ptr<graphics::Drawer> empty = boost::make_shared<graphics::Drawer>(4);
    // As earlier files hold it: a last row of 0 draws nothing and is read
    // back with its fourth diagonal element 1.
    boost::shared_ptr<graphics::Drawer> flat = boost::make_shared<graphics::Drawer>(5);
    flat->getModelMatrix()[0] = 2.0;
    flat->getModelMatrix()[13] = 7.0;
    flat->getModelMatrix()[15] = 0.0;
    for (boost::shared_ptr<graphics::Drawer> const& source : {drawer, empty, flat}) {
        std::string xml, binary;
        boost::shared_ptr<graphics::Drawer> a =
            roundTrip<boost::archive::xml_oarchive, boost::archive::xml_iarchive>(source, &xml);
        boost::shared_ptr<graphics::Drawer> b =
            roundTrip<boost::archive::binary_oarchive, boost::archive::binary_iarchive>(source, &binary);
        for (boost::shared_ptr<graphics::Drawer> const& back : {a, b}) {
            ASSERT_TRUE(back);
            EXPECT_EQ(back->getViewerId(), source->getViewerId());
            // Element 15 is 7.5 in the first drawer and 1 in the second and comes back unchanged;
            // the 0 in flat is the value that turns into 1. Its other elements, such as the 7 at
            // index 13, are kept.
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(back->getModelMatrix()[i], source == flat && i == 15 ? 1.0 : source->getModelMatrix()[i])
                    << i;
            EXPECT_EQ(back->getBoundingBox(), source->getBoundingBox());
            EXPECT_EQ(back->getDrawingFlags(), source->getDrawingFlags());
            // The first drawer was saved with snap type 1 and still comes back with 6, the value a
            // new drawer has.
            EXPECT_EQ(back->getSnapType(), 6);
        }
        // npos is the largest size_t, so a missing viewerId, matrix or bbox tag breaks the chain
        // of comparisons below. A missing last tag would not, which is why f is tested separately.
        std::size_t const v = xml.find("<viewerId"), m = xml.find("<matrix"), bb = xml.find("<bbox"),
                          f = xml.find("<drawingFlags");
        EXPECT_TRUE(v < m && m < bb && bb < f && f != std::string::npos) << xml;
    }
}

namespace {

// Stands in for real drawing and notes the calls the test cares about; the remaining overrides do
// nothing, so no graphics context is needed.
struct RecordingBackend : graphics::DrawerBackend {
    void computeBoundingBox(graphics::Drawer&, boost::shared_ptr<component::Project> const&) override {}
    // The flag tells the two entry points apart: drawProject arrives with true,
    // drawProjectSystemComponents with false.
    void drawProject(graphics::Drawer&, boost::shared_ptr<component::Project> const&, bool full) override
    {
        draws.push_back(full);
    }
    void deleteLists(std::vector<int> const& lists) override
    {
        // Appends across calls, so both the order of deletion and a second deletion of the same
        // list stay visible.
        deleted.insert(deleted.end(), lists.begin(), lists.end());
    }
    void deleteQueries(std::vector<unsigned>&) override {}
    void openPickWindow(graphics::Drawer&, double, double, double, double) override {}
    void closePickWindow(graphics::Drawer&) override {}
    std::vector<bool> draws;
    std::vector<int> deleted;
};

}  // namespace

TEST(DrawerTest, BackendDrawsAndDisplayDataFreesItsListsOnce)
{
    boost::shared_ptr<RecordingBackend> backend = boost::make_shared<RecordingBackend>();
    graphics::setDrawerBackend(backend);
    {
        // The drawer lives in an inner block so that its destructor, and that of its display data,
        // runs while the back end is still installed and recording.
        graphics::Drawer drawer(1);
        drawer.drawProject(boost::shared_ptr<component::Project>());
        drawer.drawProjectSystemComponents(boost::shared_ptr<component::Project>());
        EXPECT_EQ(backend->draws, (std::vector<bool>{true, false}));

        boost::shared_ptr<graphics::GNodeVec> group = boost::make_shared<graphics::GNodeVec>();
        group->m_children.push_back(boost::make_shared<graphics::GPolyline>());
        // The nodes carry the same numbers, 11 and 12, that are entered in the display data's
        // lists, so freeing has to deal with both places.
        group->m_children[0]->m_lineList = 11;
        group->m_children.push_back(boost::make_shared<graphics::GMesh>());
        group->m_children[1]->m_faceList = 12;
        graphics::DisplayData& data = drawer.getDisplayDataMap()[3];
        data.setModelGNode(group);
        *data.getLists() = {11, 12};
        // Moving hands over responsibility for the lists and leaves the source with none. If both
        // kept them, each would free them on destruction.
        graphics::DisplayData moved(std::move(data));
        EXPECT_TRUE(data.getLists()->empty());
        moved.freeLists();
        EXPECT_EQ(backend->deleted, (std::vector<int>{12, 11}));  // last made, first deleted
        // Freeing also resets the numbers held in the nodes, found through the group's children,
        // so that no node still names a deleted list.
        EXPECT_EQ(group->m_children[1]->m_faceList, -1);
        EXPECT_EQ(group->m_children[0]->m_lineList, -1);
        // Puts the freed data back under key 3, so the drawer's destructor passes over an entry
        // that has already been freed.
        drawer.getDisplayDataMap()[3] = std::move(moved);
    }
    // By now the moved-from objects, the map entry and the drawer are gone, and the count is still
    // the two from freeLists().
    EXPECT_EQ(backend->deleted.size(), 2u);  // nothing freed twice
    // The back end is shared by the whole process; leaving it in place would break tests that
    // expect drawing to do nothing.
    graphics::setDrawerBackend(boost::shared_ptr<graphics::DrawerBackend>());
}

namespace {

// Candidates [A1, A2, B1, C]: A1 and A2 are meshes of shell A's faces, B1
// of shell B's, C belongs to no shell.
struct PreHighlightScene {
    PreHighlightScene() : project(boost::make_shared<component::Project>())
    {
        ComponentId a = shell(), b = shell();
        candidates = {mesh(a), mesh(a), mesh(b), project->addComponent(boost::make_shared<component::TriMeshComponent>())};
    }
    ComponentId shell() { return project->addComponent(boost::make_shared<component::ShellComponent>()); }
    // Builds the chain from which a mesh's shell is found: the mesh names its owning face, and the
    // face names the shell. Both links are ids, so the face must be added first to obtain one.
    ComponentId mesh(ComponentId shellId)
    {
        auto face = boost::make_shared<component::FaceComponent>();
        face->setShellId(shellId);
        ComponentId faceId = project->addComponent(face);
        auto m = boost::make_shared<component::TriMeshComponent>();
        m->setOwningFaceId(faceId);
        return project->addComponent(m);
    }
    boost::shared_ptr<component::Project> project;
    std::vector<ComponentId> candidates;
};

}  // namespace

TEST(DrawerTest, PreHighlightCyclesThroughStackedComponentsGroupedByShell)
{
    PreHighlightScene scene;
    std::vector<ComponentId> const& c = scene.candidates;
    graphics::Drawer drawer(1);
    drawer.getPreHighlightedIds() = c;
    std::set<ComponentId> ids;

    // Body selection groups the faces of one shell.
    drawer.setSnapType(2);
    // Index 1 is A2, but the index settles on 0, the first candidate of the same shell. A group is
    // thus represented by its first member.
    drawer.setPreHighlightedIndex(scene.project, 1);
    EXPECT_EQ(drawer.getPreHighlightedIndex(), 0);
    drawer.getPreHighlightedId(scene.project, &ids);
    EXPECT_EQ(ids, (std::set<ComponentId>{c[0], c[1]}));
    std::vector<int> order;
    // Starting at 0, the steps go to B1 at 2, skipping A2, then to C at 3, then wrap to 0 and on
    // to 2.
    for (int i = 0; i < 4; ++i) {
        drawer.setNextPreHighlightedIndex(scene.project);
        order.push_back(drawer.getPreHighlightedIndex());
    }
    EXPECT_EQ(order, (std::vector<int>{2, 3, 0, 2}));
    // C has no shell and forms a group of its own. The set still holds A1 and A2 from the call
    // above, so getting C alone shows that the old contents are replaced.
    drawer.setPreHighlightedIndex(scene.project, 3);
    drawer.getPreHighlightedId(scene.project, &ids);
    EXPECT_EQ(ids, std::set<ComponentId>{c[3]});

    // Without grouping every candidate counts alone.
    drawer.setSnapType(4);
    // The same index 1 now stays where it was put, and four steps pass through 2, 3 and 0 back to
    // 1.
    drawer.setPreHighlightedIndex(scene.project, 1);
    EXPECT_EQ(drawer.getPreHighlightedIndex(), 1);
    order.clear();
    for (int i = 0; i < 4; ++i) {
        drawer.setNextPreHighlightedIndex(scene.project);
        order.push_back(drawer.getPreHighlightedIndex());
    }
    EXPECT_EQ(order, (std::vector<int>{2, 3, 0, 1}));
    drawer.getPreHighlightedId(scene.project, &ids);
    EXPECT_EQ(ids, std::set<ComponentId>{c[1]});

    // No candidates: nothing moves, nothing is returned.
    drawer.clearPreHighlightedIds();
    drawer.setNextPreHighlightedIndex(scene.project);
    EXPECT_EQ(drawer.getPreHighlightedIndex(), -1);
    drawer.getPreHighlightedId(scene.project, &ids);
    EXPECT_TRUE(ids.empty());
    // An id the project does not contain yields -1 rather than an error.
    EXPECT_EQ(graphics::getOwningShellId(scene.project, 999), -1);
}

TEST(DrawerTest, DirtyListsTakeIdsFromOtherThreadsWithoutLosingAny)
{
    graphics::Drawer drawer(1);
    std::vector<ComponentId> taken, removed, all, allRemoved;
    // Empties the lists first, so that the totals below come from the worker alone.
    drawer.takeDirtyIds(&taken, &removed);
    // Each pass reports one id as both added and deleted and sets the all-dirty flag, while the
    // main thread keeps taking. Reporting and taking must therefore exclude each other inside the
    // drawer.
    std::thread worker([&drawer] {
        for (int i = 0; i < 2000; ++i) {
            drawer.setComponentsDirty({i}, {i}, {});
            drawer.setAllDirty();
        }
    });
    for (int round = 0; round < 200; ++round) {
        // Each take replaces the contents of both vectors and empties the drawer's lists. Were old
        // contents kept, ids would be collected twice and the totals would exceed 2000.
        drawer.takeDirtyIds(&taken, &removed);
        all.insert(all.end(), taken.begin(), taken.end());
        allRemoved.insert(allRemoved.end(), removed.begin(), removed.end());
    }
    worker.join();
    // How much the 200 rounds catch depends on timing. This last take, after the join, collects
    // whatever the worker added since.
    drawer.takeDirtyIds(&taken, &removed);
    all.insert(all.end(), taken.begin(), taken.end());
    allRemoved.insert(allRemoved.end(), removed.begin(), removed.end());
    ASSERT_EQ(all.size(), 2000u);
    ASSERT_EQ(allRemoved.size(), 2000u);
    // With a single writer the ids must come out in the order 0 to 1999. Together with the size
    // check this rules out lost, repeated and reordered ids.
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(all[std::size_t(i)], i);
    // Returns whether the flag was set before clearing it. It is still set here, so the take after
    // the join did not clear it.
    EXPECT_TRUE(drawer.clearAllDirty());
    EXPECT_FALSE(drawer.isAllDirty());
}

TEST(DrawerTest, NewDrawerTakesTheHideRapidMovesSwitchOfTheDebugSettings)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // directories.
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("drawer-debug-" + std::to_string(::getpid()));
    ProfileSettings::Roots roots{(root / "config").string(), (root / "machine").string(), (root / "cache").string()};
    boost::shared_ptr<ProfileSettings> settings = boost::make_shared<ProfileSettings>(roots);
    settings->setProfile("Default");
    util::Parameterized debug;
    debug.setParam("Hide Rapid Moves", 1);
    ASSERT_TRUE(settings->writeParams("Debug", debug));
    setProfileSettings(settings);
    // Cleared right before the drawer is built, so the 1 read afterwards can only come from its
    // constructor reading the settings.
    graphics::setHideRapidMoves(0);
    graphics::Drawer drawer(1);
    EXPECT_EQ(graphics::getHideRapidMoves(), 1);
    // The switch and the settings are global, so both are reset for later tests before the
    // directory is removed.
    graphics::setHideRapidMoves(0);
    setProfileSettings(boost::shared_ptr<ProfileSettings>());
    std::filesystem::remove_all(root);
}
