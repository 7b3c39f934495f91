/*
 * Checks how layers are looked up, reused or created, and archived, using a project in which
 * layers and other components are mixed. The fixture adds six components in a fixed order, and
 * since ids count up from 0 the tests can name layers by number. Changes to layers already in the
 * project are made inside transactions, which is what lets undo() bring back their earlier state.
 */
#include "Component/LayerComponent.h"
#include "Component/Layers.h"
#include "Component/tests/ProjectTestSupport.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <gtest/gtest.h>

#include <sstream>

using component::Component;
using component::ComponentId;
using component::LayerComponent;
using component::test::ids;

namespace {

// Layers: 1 "a" visible, 2 "" hidden, 4 "a" visible, 5 "" visible; 0 and 3
// are other components.
class LayerTest : public ::testing::Test, public component::test::ProjectFixture {
protected:
    void SetUp() override
    {
        add("not a layer");
        addLayer("a", true);
        addLayer("", false);
        add("not a layer");
        addLayer("a", true);
        addLayer("", true);
    }

    // The layer joins the project first; its name and flag are then set inside a transaction, as
    // for other changes to a component the project holds.
    void addLayer(std::string name, bool visible)
    {
        boost::shared_ptr<LayerComponent> layer = boost::make_shared<LayerComponent>();
        project->addComponent(layer);
        project->beginTransaction("set up");
        layer->setName(name);
        layer->setVisible(visible);
        project->endTransaction(false);
    }
};

}  // namespace

TEST_F(LayerTest, Lookups)
{
    // The 9 is there beforehand to show that the ids found are added to the caller's list.
    std::vector<ComponentId> visible = ids({9});
    component::getLayerComponentIds(project, true, &visible);
    EXPECT_EQ(visible, ids({1, 4, 5, 9}));  // appended, then sorted as a whole
    std::vector<ComponentId> all;
    component::getLayerComponentIds(project, false, &all);
    EXPECT_EQ(all, ids({1, 2, 4, 5}));
    // Without layers the list is not even sorted: 9, 3 keeps its order.
    std::vector<ComponentId> untouched = ids({9, 3});
    component::getLayerComponentIds(boost::make_shared<component::Project>(), false, &untouched);
    EXPECT_EQ(untouched, ids({9, 3}));

    std::vector<boost::shared_ptr<LayerComponent>> layers;
    component::getLayerComponents(project, true, &layers);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[2]->getId(), 5);

    std::map<std::string, boost::shared_ptr<LayerComponent>> byName;
    // operator[] inserts this key with a null pointer. The size of 2 below shows that the map,
    // unlike the id list, is emptied first.
    byName["stale"];
    component::getLayerComponents(project, false, &byName);
    ASSERT_EQ(byName.size(), 2u);
    // Layers 1 and 4 share the name "a", and 2 and 5 the empty name; the lower id wins in both
    // cases.
    EXPECT_EQ(byName["a"]->getId(), 1);
    EXPECT_EQ(byName[""]->getId(), 2);
}

TEST_F(LayerTest, GetOrCreateEmptyLayer)
{
    project->beginTransaction("name layer");
    // Layer 2 is unnamed and hidden, so taking it into use both names it and makes it visible.
    boost::shared_ptr<LayerComponent> reused = component::getOrCreateEmptyLayerComponent(project, "b");
    project->endTransaction();
    EXPECT_EQ(reused->getId(), 2);  // the free layer with the lowest id
    EXPECT_EQ(reused->getName(), "b");
    EXPECT_TRUE(reused->isVisible());

    project->beginTransaction("name layer");
    EXPECT_EQ(component::getOrCreateEmptyLayerComponent(project, "b")->getId(), 5);  // no lookup by name
    // Layers 2 and 5 now have names, so no free one is left and a new component is added with the
    // next id, 6.
    boost::shared_ptr<LayerComponent> created = component::getOrCreateEmptyLayerComponent(project, "c");
    project->endTransaction();
    EXPECT_EQ(created->getId(), 6);
    EXPECT_EQ(created->getLayerId(), -1);
    EXPECT_EQ(created->getName(), "c");
    EXPECT_TRUE(created->isVisible());

    // One undo reverts the whole second transaction: layer 6 disappears and layer 5 loses its
    // name.
    project->undo();
    EXPECT_FALSE(project->getComponent(6));
    EXPECT_EQ(boost::dynamic_pointer_cast<LayerComponent>(project->getComponent(5))->getName(), "");
    project->undo();
    // Looked up again in the project after the undo; the hidden flag has to return along with the
    // empty name.
    boost::shared_ptr<LayerComponent> restored = boost::dynamic_pointer_cast<LayerComponent>(project->getComponent(2));
    EXPECT_EQ(restored->getName(), "");
    EXPECT_FALSE(restored->isVisible());
}

TEST(LayerComponentTest, AddedLayerHasNoLayerAndArchivesNameAndFlag)
{
    boost::shared_ptr<LayerComponent> layer = boost::make_shared<LayerComponent>();
    layer->setLayerId(4);  // before adding: no project, no snapshot
    layer->setVisible(false);
    boost::shared_ptr<component::Project> project = boost::make_shared<component::Project>();
    project->addComponent(layer);
    // Adding the layer discards the 4 set earlier, because a layer does not itself lie on a layer.
    EXPECT_EQ(layer->getLayerId(), -1);
    EXPECT_FALSE(layer->getModelGNode());

    std::ostringstream os;
    {
        // Closing the block destroys the archive, which writes the final tags before the text is
        // read.
        boost::archive::xml_oarchive oa(os);
        // Saving through a base class pointer makes the archive record the actual class, so that
        // loading can create a LayerComponent again.
        Component const* p = layer.get();
        oa << boost::serialization::make_nvp("layer", p);
    }
    std::string const xml = os.str();
    EXPECT_LT(xml.find("<Component"), xml.find("<name"));
    EXPECT_LT(xml.find("<name"), xml.find("<isVisible"));
    std::istringstream is(xml);
    boost::archive::xml_iarchive ia(is);
    Component* raw = nullptr;
    ia >> boost::serialization::make_nvp("layer", raw);
    // Loading into a raw pointer allocates the object and leaves it to the caller, so the shared
    // pointer takes ownership at once.
    boost::shared_ptr<Component> back(raw);
    boost::shared_ptr<LayerComponent> typed = boost::dynamic_pointer_cast<LayerComponent>(back);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->getName(), "");
    EXPECT_FALSE(typed->isVisible());
    EXPECT_EQ(typed->getId(), 0);
}
