/*
 * Checks what components do by themselves and together with a project: identifiers, display nodes,
 * visitors, changes, archives, deep copies and type filters. TestComponent stands for a concrete
 * kind, and OtherComponent for a second kind that filters and visitors must tell apart. Several
 * tests use components outside a project on purpose, as the setters have to work there too.
 */
#include "Component/Component.h"
#include "Component/ComponentFilter.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/tests/TestComponent.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sstream>

using component::Component;
using component::ComponentId;
using component::Project;
using component::test::OtherComponent;
using component::test::TestComponent;

namespace {

// Handles TestComponent alone, so the count stays unchanged when a component of another kind
// accepts it.
class CountingVisitor : public Loki::BaseVisitor, public Loki::Visitor<TestComponent> {
public:
    void Visit(TestComponent&) override { ++visits; }
    int visits = 0;
};

}  // namespace

TEST(ComponentIdTest, ArchivesAsOneIdElementAndOrdersByValue)
{
    std::ostringstream os;
    {
        // The inner scope destroys the archive before the text is read, because the XML archive
        // writes its closing tags in its destructor.
        boost::archive::xml_oarchive oa(os);
        ComponentId id(42);
        oa << boost::serialization::make_nvp("cid", id);
    }
    EXPECT_NE(os.str().find("<id>42</id>"), std::string::npos) << os.str();

    std::istringstream is(os.str());
    boost::archive::xml_iarchive ia(is);
    ComponentId back;
    // A default identifier is -1, so the 42 below can only come from the archive.
    EXPECT_EQ(back, -1);
    ia >> boost::serialization::make_nvp("cid", back);
    EXPECT_EQ(back, 42);
    // -1 sorts before the first real identifier, 0.
    EXPECT_LT(ComponentId(-1), ComponentId(0));
}

TEST(ComponentTest, NodeLookupFlagsAndHiddenParameter)
{
    TestComponent c;
    EXPECT_FALSE(c.getGNode(5));
    EXPECT_EQ(c.getDisplayFlags(), 0);
    c.setDisplayFlags(1);  // no model node: nothing to change
    // The flags live on the model node. Without one, setting them is lost and reading them gives
    // 0.
    EXPECT_EQ(c.getDisplayFlags(), 0);

    c.buildGNode(7);
    boost::shared_ptr<graphics::GNode> model = c.getModelGNode();
    ASSERT_TRUE(model);
    EXPECT_EQ(c.getGNode(5), model);  // falls back to the model node
    c.setDisplayFlags(graphics::Selected);
    EXPECT_EQ(model->m_flags, graphics::Selected);

    c.clearGNodes();
    // The flags vanish together with the node that held them.
    EXPECT_EQ(c.getDisplayFlags(), 0);

    TestComponent hidden;
    hidden.getParamsForWrite().setParam("Hidden", 1);  // outside a project: no snapshot, no crash
    hidden.buildModelGNode();
    EXPECT_EQ(hidden.getDisplayFlags() & graphics::Hidden, graphics::Hidden);

    TestComponent broken;
    // An int is accepted under this name just above. A double raises bad_get instead of being
    // converted or ignored.
    broken.getParamsForWrite().setParam("Hidden", 1.0);
    EXPECT_THROW(broken.buildModelGNode(), boost::bad_get);
}

TEST(ComponentTest, AcceptReachesOnlyVisitorsOfTheExactKind)
{
    TestComponent t;
    OtherComponent o;
    CountingVisitor v;
    t.Accept(v);
    // The visitor has no overload for this kind, so the call has to return without a visit and the
    // count stays at 1.
    o.Accept(v);
    EXPECT_EQ(v.visits, 1);
}

TEST(ComponentTest, ChangesWithoutProjectTakeNoSnapshot)
{
    // Neither owned by a shared pointer nor added: the setters just change.
    TestComponent loose;
    loose.setPayload("a");
    loose.setLayerId(3);
    EXPECT_EQ(loose.getPayload(), "a");
    EXPECT_EQ(loose.getLayerId(), 3);

    // Owned, and its project gone.
    boost::shared_ptr<TestComponent> orphan = boost::make_shared<TestComponent>();
    {
        // The project dies at the end of this scope although the component lives on: a component
        // does not keep its project alive.
        boost::shared_ptr<Project> project = boost::make_shared<Project>();
        project->addComponent(orphan);
    }
    EXPECT_FALSE(orphan->getProject());
    orphan->setPayload("b");
    EXPECT_EQ(orphan->getPayload(), "b");
}

TEST(ComponentTest, ArchiveFormOfTheBase)
{
    TestComponent c("x");
    c.getParamsForWrite().setParam("Name", std::string("n"));
    std::ostringstream os;
    {
        boost::archive::xml_oarchive oa(os);
        // Saving through a base pointer makes the archive write the registered class name, which
        // the first check looks for.
        Component const* p = &c;
        oa << boost::serialization::make_nvp("c", p);
    }
    std::string const xml = os.str();
    EXPECT_NE(xml.find("component::test::TestComponent"), std::string::npos);
    std::size_t params = xml.find("<params");
    // Each search starts at the previous match, so the test checks the order params, id, layerId
    // and not just their presence.
    std::size_t id = xml.find("<id", params);
    std::size_t layer = xml.find("<layerId", id);
    EXPECT_NE(params, std::string::npos);
    EXPECT_NE(id, std::string::npos);
    EXPECT_NE(layer, std::string::npos);
}

TEST(ComponentTest, DeepCopyIsIndependentWithFreshIdAndNoLayer)
{
    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    boost::shared_ptr<TestComponent> source = boost::make_shared<TestComponent>("payload");
    // This filler takes identifier 0 and the source 1, so the copy must get 2 and cannot pass by
    // keeping the source's identifier.
    project->addComponent(boost::make_shared<TestComponent>());
    project->addComponent(source);
    // The source gets a layer and a parameter first, to show that the copy takes over the
    // parameters but not the layer.
    project->beginTransaction("layer");
    source->setLayerId(7);
    source->getParamsForWrite().setParam("Name", std::string("a"));
    project->endTransaction();

    project->beginTransaction("copy");
    boost::shared_ptr<Component> copy;
    source->deepCopy(project, copy);
    project->endTransaction();

    ASSERT_TRUE(copy);
    boost::shared_ptr<TestComponent> typed = boost::dynamic_pointer_cast<TestComponent>(copy);
    ASSERT_TRUE(typed);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->getId(), 2);
    EXPECT_EQ(copy->getLayerId(), -1);
    EXPECT_EQ(copy->getProject(), project);
    EXPECT_EQ(copy->getParams(), source->getParams());
    EXPECT_EQ(typed->getPayload(), "payload");
    EXPECT_TRUE(copy->getModelGNode());
    // The copy has a display node of its own; sharing one would let flags set on the copy show on
    // the source.
    EXPECT_NE(copy->getModelGNode(), source->getModelGNode());

    // The copy is one undo step: undo removes it.
    project->undo();
    EXPECT_FALSE(project->getComponent(2));
}

TEST(ComponentFilterTest, TypeFilters)
{
    boost::shared_ptr<Component> t = boost::make_shared<TestComponent>();
    boost::shared_ptr<Component> o = boost::make_shared<OtherComponent>();
    boost::shared_ptr<Component> base = boost::make_shared<Component>();

    struct Case {
        component::ComponentFilter const* filter;
        bool test, other, plain;
    };
    component::ComponentTypeFilter<TestComponent> onlyTest;
    // A filter for the base class accepts every kind, as each component is a Component.
    component::ComponentTypeFilter<Component> any;
    component::ComponentTypeFilter2<TestComponent, OtherComponent> both;
    // Naming one type twice must behave like a filter for that single type.
    component::ComponentTypeFilter2<OtherComponent, OtherComponent> onlyOther;
    Case const cases[] = {
        {&onlyTest, true, false, false},
        {&any, true, true, true},
        {&both, true, true, false},
        {&onlyOther, false, true, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.filter->matches(t), c.test);
        EXPECT_EQ(c.filter->matches(o), c.other);
        EXPECT_EQ(c.filter->matches(base), c.plain);
    }
}
