/*
 * Checks what a project holds after init and after becoming a new document, how the project
 * component's lists and identifiers pass through archives, and which graphics nodes it builds for
 * the axis triad. The tests address components by number, which works because identifiers are
 * handed out from 0 in the order of creation. A modification observer, registered before the
 * action under test, shows whether that action signals and what it lists. The archive test cuts
 * the current XML text down to older versions, so its expected strings have to match the written
 * format exactly.
 */
#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/LayerComponent.h"
#include "Component/NewDocument.h"
#include "Component/ProjectComponent.h"
#include "Component/ViewerComponent.h"
#include "Component/tests/StructureTestSupport.h"
#include "GeomImpl/TriMesh.h"

#include <gtest/gtest.h>

using component::AxesComponent;
using component::ComponentId;
using component::GeomGroupComponent;
using component::LayerComponent;
using component::Project;
using component::ProjectComponent;

namespace {

// The dynamic cast gives null for an unknown identifier as well as for a component of another
// type, so one check of the result proves both existence and type.
template <class T>
boost::shared_ptr<T> get(boost::shared_ptr<Project> const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<T>(project->getComponent(id));
}

// Dereferences c without a check, so callers first assert that the component exists.
std::string nameOf(boost::shared_ptr<component::Component> const& c)
{
    std::string name;
    c->getParams().getParam("Name", &name);
    return name;
}

}  // namespace

TEST(NewProjectTest, InitMakesFourComponentsWithoutHistory)
{
    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    int signals = 0;
    // Registered before init, so that a signal sent while init adds its components would be
    // counted.
    project->addProjectModificationObserver([&](component::ProjectModificationData const&) { ++signals; });
    project->init();

    EXPECT_EQ(project->getNumComponents(), 4);
    EXPECT_EQ(project->getNextId(), 4);
    EXPECT_EQ(project->getProjectComponentId(), 0);
    EXPECT_FALSE(project->canUndo());
    EXPECT_FALSE(project->canRedo());
    EXPECT_EQ(signals, 0);

    // Identifiers follow the creation order of init: 0 project component, 1 root group, 2 world
    // axes, 3 geometry group. A changed order in init breaks these lookups and the links checked
    // below.
    boost::shared_ptr<ProjectComponent> pc = get<ProjectComponent>(project, 0);
    boost::shared_ptr<GeomGroupComponent> root = get<GeomGroupComponent>(project, 1);
    boost::shared_ptr<AxesComponent> world = get<AxesComponent>(project, 2);
    boost::shared_ptr<GeomGroupComponent> geometry = get<GeomGroupComponent>(project, 3);
    // Has to be an ASSERT, as the lines below dereference all four pointers.
    ASSERT_TRUE(pc && root && world && geometry);

    EXPECT_EQ(pc->getRootGeomGroupId(), 1);
    EXPECT_EQ(pc->getActiveAxesId(), 2);
    EXPECT_EQ(pc->getWorldAxesId(), 2);
    // -1 stands for no component: there are no layers yet, so none can be active.
    EXPECT_EQ(pc->getActiveLayerId(), -1);
    EXPECT_TRUE(pc->getViewerIds().empty());
    EXPECT_TRUE(pc->getLayerIds().empty());

    EXPECT_EQ(root->getParentId(), -1);
    // Links are kept on both sides: the root lists group 3 under number 6 and group 3 names 1 as
    // its parent. The world axes 2 hang below the geometry group under number 0, not directly
    // below the root.
    EXPECT_EQ(root->getGeomIds(6), std::vector<ComponentId>{3});
    EXPECT_TRUE(world->isWorldCS());
    EXPECT_EQ(nameOf(world), "World");
    EXPECT_EQ(geometry->getParentId(), 1);
    EXPECT_EQ(geometry->getGeomIds(0), std::vector<ComponentId>{2});
    EXPECT_EQ(nameOf(geometry), "Geometry");
    EXPECT_EQ(project->getActiveGeomGroupId(), 3);

    // A second init starts over: same identifiers, no history.
    project->beginTransaction("change");
    // The write has to happen inside the transaction, otherwise there would be no undo step for
    // the second init to discard.
    world->getTransformForWrite()(0, 3) = 5;
    project->endTransaction();
    ASSERT_TRUE(project->canUndo());
    project->init();
    EXPECT_EQ(project->getNumComponents(), 4);
    EXPECT_EQ(project->getNextId(), 4);
    EXPECT_FALSE(project->canUndo());
}

TEST(NewProjectTest, NewDocumentAddsOneViewerAnd256LayersWithoutUndoStep)
{
    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    std::vector<component::ProjectModificationData> events;
    // The events are kept whole instead of being counted, because their identifier lists are
    // compared at the end.
    project->addProjectModificationObserver(
        [&](component::ProjectModificationData const& d) { events.push_back(d); });
    ComponentId viewerId = component::initNewDocumentProject(project);

    // init uses up 0 to 3, so the viewer, added first, gets 4.
    EXPECT_EQ(viewerId, 4);
    EXPECT_FALSE(project->canUndo());
    EXPECT_FALSE(project->canRedo());
    EXPECT_EQ(project->getNumComponents(), 4 + 1 + 256);

    boost::shared_ptr<ProjectComponent> pc = component::getProjectComponent(project);
    ASSERT_TRUE(pc);
    EXPECT_EQ(pc->getViewerIds(), std::vector<ComponentId>{viewerId});
    // An ASSERT, since the loop would prove nothing on an empty list.
    ASSERT_EQ(pc->getLayerIds().size(), 256u);
    for (std::size_t i = 0; i < pc->getLayerIds().size(); ++i) {
        ComponentId id = pc->getLayerIds()[i];
        // The layers follow the viewer without a gap: index 0 has identifier 5 and index 255 has
        // 260, which makes 261 components in all.
        EXPECT_EQ(id, ComponentId(5 + int(i)));
        boost::shared_ptr<LayerComponent> layer = get<LayerComponent>(project, id);
        ASSERT_TRUE(layer);
        EXPECT_TRUE(layer->getName().empty());
        EXPECT_TRUE(layer->isVisible());
        // The layer's own number is separate from its component identifier and stays -1 here,
        // although the component has 5 or above.
        EXPECT_EQ(layer->getLayerId(), -1);
    }
    // The first layer becomes the active one.
    EXPECT_EQ(pc->getActiveLayerId(), 5);

    boost::shared_ptr<component::ViewerComponent> viewer = get<component::ViewerComponent>(project, viewerId);
    ASSERT_TRUE(viewer && viewer->getDrawer());
    EXPECT_TRUE(viewer->isRegisteredAsProjectModificationObserver());

    // One commit signal listing the viewer and the layers as added and the
    // project component as modified.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1);
    // 257 is one viewer plus 256 layers. The project component is not among them: it existed
    // before and only its lists and active layer changed.
    EXPECT_EQ(events[0].addedIds.size(), 257u);
    EXPECT_EQ(events[0].modifiedIds, std::vector<ComponentId>{0});
}

TEST(ProjectComponentTest, ArchiveKeepsListsAndIdsAndOlderVersionsLeaveTheRestUnset)
{
    boost::shared_ptr<Project> project = component::test::makeInitialisedProject();
    boost::shared_ptr<ProjectComponent> pc = component::getProjectComponent(project);
    project->beginTransaction("fill");
    // Both lists are deliberately unsorted, so that an archive which sorted them would fail the
    // comparison.
    pc->getViewerIdsForWrite() = {9, 4};
    pc->getLayerIdsForWrite() = {7, 5, 6};
    pc->setActiveLayerId(5);
    pc->setActiveOperationSetupId(11);
    pc->setActiveAxesId(12);
    project->endTransaction();

    // The text of the current version 3 record; the older records below are cut from it.
    std::string xml = component::test::toXml(pc);
    for (boost::shared_ptr<ProjectComponent> back :
         {component::test::xmlRoundTrip(pc), component::test::binaryRoundTrip(pc)}) {
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getViewerIds(), (std::vector<ComponentId>{9, 4}));
        EXPECT_EQ(back->getLayerIds(), (std::vector<ComponentId>{7, 5, 6}));
        EXPECT_EQ(back->getActiveLayerId(), 5);
        EXPECT_EQ(back->getActiveOperationSetupId(), 11);
        EXPECT_EQ(back->getActiveAxesId(), 12);
        // The world axes and the root group were not set above, so 2 and 1 are the values that
        // init gave them.
        EXPECT_EQ(back->getWorldAxesId(), 2);
        EXPECT_EQ(back->getRootGeomGroupId(), 1);
    }

    // Older records: the elements they lack stay -1.
    struct Case {
        int version;
        std::vector<std::string> dropped;
        int setup, active, world, root;
    };
    // The elements are removed by text replacement, so tabs, line ends and values must equal what
    // the archive writes. Changing an identifier in the transaction above means changing it here
    // too.
    const std::string setup = "\t\t<activeOperationSetupId>\n\t\t\t<id>11</id>\n\t\t</activeOperationSetupId>\n";
    const std::string active = "\t\t<activeAxesId>\n\t\t\t<id>12</id>\n\t\t</activeAxesId>\n";
    const std::string world = "\t\t<worldAxesId>\n\t\t\t<id>2</id>\n\t\t</worldAxesId>\n";
    const std::string root = "\t\t<rootGeomGroupId>\n\t\t\t<id>1</id>\n\t\t</rootGeomGroupId>\n";
    // Version 1 lacks active, world and root, so only the setup keeps its 11 and the other three
    // load as -1. Version 2 lacks just the root, so 11, 12 and 2 come back.
    const Case cases[] = {
        {0, {setup, active, world, root}, -1, -1, -1, -1},
        {1, {active, world, root}, 11, -1, -1, -1},
        {2, {root}, 11, 12, 2, -1},
    };
    for (Case const& c : cases) {
        // The version has to be lowered together with the removal: Boost hands the stored number
        // to the loading code, which decides by it which elements to read. With 3 left in place it
        // would look for elements that are gone.
        std::string old = component::test::replaceOnce(
            xml, "class_name=\"component::ProjectComponent\" tracking_level=\"1\" version=\"3\"",
            "class_name=\"component::ProjectComponent\" tracking_level=\"1\" version=\"" +
                std::to_string(c.version) + "\"");
        for (std::string const& element : c.dropped)
            old = component::test::replaceOnce(old, element, "");
        boost::shared_ptr<ProjectComponent> back =
            boost::dynamic_pointer_cast<ProjectComponent>(component::test::fromXml(old));
        ASSERT_TRUE(back) << c.version;
        // The layer list and the active layer belong to the record in each of the three versions,
        // so they load unchanged.
        EXPECT_EQ(back->getLayerIds(), (std::vector<ComponentId>{7, 5, 6}));
        EXPECT_EQ(back->getActiveLayerId(), 5);
        EXPECT_EQ(back->getActiveOperationSetupId(), c.setup) << c.version;
        EXPECT_EQ(back->getActiveAxesId(), c.active) << c.version;
        EXPECT_EQ(back->getWorldAxesId(), c.world) << c.version;
        EXPECT_EQ(back->getRootGeomGroupId(), c.root) << c.version;
    }
}

TEST(ProjectComponentTest, SettersOutsideATransactionStillChangeTheValue)
{
    boost::shared_ptr<Project> project = component::test::makeInitialisedProject();
    boost::shared_ptr<ProjectComponent> pc = component::getProjectComponent(project);
    // No transaction is open, so there is no undo record to take a snapshot into; the value
    // changes at once and cannot be undone.
    pc->setActiveAxesId(42);
    EXPECT_EQ(pc->getActiveAxesId(), 42);
    EXPECT_FALSE(project->canUndo());
}

TEST(ProjectComponentTest, TriadIsAnchoredToTheLowerLeftCorner)
{
    boost::shared_ptr<Project> project = component::test::makeInitialisedProject();
    boost::shared_ptr<ProjectComponent> pc = component::getProjectComponent(project);
    project->beginTransaction("hide");
    pc->getParamsForWrite().setParam("Hidden", 1);  // the triad ignores it
    project->endTransaction();
    // Built after Hidden was set, so that a triad which heeded the parameter would show it in the
    // flags below.
    pc->buildGNode(-1);

    // Two nested nodes: the outer one carries flags but no transform, the inner one places the
    // triad.
    boost::shared_ptr<graphics::GNodeVec> outer = boost::dynamic_pointer_cast<graphics::GNodeVec>(pc->getModelGNode());
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->m_flags, 32);
    EXPECT_FALSE(outer->m_transform);
    ASSERT_EQ(outer->m_children.size(), 1u);
    boost::shared_ptr<graphics::GNodeVec> inner = boost::dynamic_pointer_cast<graphics::GNodeVec>(outer->m_children[0]);
    ASSERT_TRUE(inner && inner->m_transform);
    EXPECT_EQ(inner->m_flags, 184);
    // Rows of a 4 by 4 matrix: scale 0.5, then shift by -0.9 in x and y. The tip of the X cone at
    // (0.2, 0, 0) lands at 0.2 * 0.5 - 0.9 = -0.8 in x and at -0.9 in y.
    const double expected[16] = {0.5, 0, 0, -0.9, 0, 0.5, 0, -0.9, 0, 0, 0.5, 0, 0, 0, 0, 1};
    EXPECT_EQ(*inner->m_transform, geom::Transform(expected));

    // Three children per axis in the order X, Y, Z: the cone is at 3 * axis and the label at 3 *
    // axis + 2, so Z has its cone at 6 and its label at 8.
    ASSERT_EQ(inner->m_children.size(), 9u);
    const char* labels[3] = {"X", "Y", "Z"};
    const int colors[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int axis = 0; axis < 3; ++axis) {
        boost::shared_ptr<graphics::GMesh> cone = boost::dynamic_pointer_cast<graphics::GMesh>(inner->m_children[3 * axis]);
        ASSERT_TRUE(cone);
        EXPECT_EQ(cone->m_flags, 168);
        EXPECT_EQ(cone->m_params.getParam<int>("Color"), colors[axis]);
        // Vertex 1 of the cone mesh is its tip, 0.2 along the cone's own axis: for axis 1 that is
        // (0, 0.2, 0).
        geom::PointNd<3> tip(0, 0, 0);
        tip[std::size_t(axis)] = 0.2;
        EXPECT_EQ(cone->m_mesh->vertices[1], tip);
        boost::shared_ptr<graphics::GNodeVec> label =
            boost::dynamic_pointer_cast<graphics::GNodeVec>(inner->m_children[3 * axis + 2]);
        ASSERT_TRUE(label && label->m_children.size() == 1u);
        EXPECT_EQ(boost::dynamic_pointer_cast<graphics::GText>(label->m_children[0])->m_text, labels[axis]);
    }
}
