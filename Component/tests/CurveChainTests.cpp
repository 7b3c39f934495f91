/*
 * Checks how a chain of curves is drawn, how it reacts to changes of its members, and how it is
 * archived. The fixture adds line curves and chains to a project, builds the chain's display group
 * and sorts the children into cones and polylines. Members appear as recoloured clones, touching
 * dashed members are merged into one polyline, and cones mark the start and the end of an open
 * chain. Further tests cover the arrow cone by itself and the older archive form.
 */
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/GeomComponentTestSupport.h"
#include "Component/tests/ProjectTestSupport.h"
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/TriMesh.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>

using component::ComponentId;
using component::CurveChainComponent;
using component::CurveComponent;
using component::test::ids;
using geom::PointNd;
using geom::VecNd;
using graphics::GMesh;
using graphics::GNode;
using graphics::GNodeVec;
using graphics::GPolyline;

namespace {

PointNd<3> p3(double x, double y, double z) { return PointNd<3>(x, y, z); }

const int Reversed = CurveChainComponent::Reversed;
const int Dashed = CurveChainComponent::DashedJoined;

class CurveChainTest : public ::testing::Test, public component::test::ProjectFixture {
protected:
    // Each line is a component of its own; the chain refers to it only through the identifier
    // returned here.
    ComponentId addLine(PointNd<3> a, PointNd<3> b)
    {
        boost::shared_ptr<CurveComponent> c = boost::make_shared<CurveComponent>();
        c->getCurveForWrite() = geom::createLine<3>(a, b);
        return project->addComponent(c);
    }

    // The flags belong to the members by position. Their lists may differ in length, which the
    // test with damaged lists makes use of. A chain is open here unless closed is given.
    boost::shared_ptr<CurveChainComponent> addChain(std::vector<ComponentId> members, std::vector<int> flags,
                                                    bool closed = false)
    {
        boost::shared_ptr<CurveChainComponent> chain = boost::make_shared<CurveChainComponent>();
        chain->getCurveIdsForWrite() = members;
        chain->getFlagsForWrite() = flags;
        chain->setClosed(closed);
        project->addComponent(chain);
        return chain;
    }

    // Builds the node directly instead of waiting for the project to do so. The result is null
    // when the model node is no group.
    static boost::shared_ptr<GNodeVec> draw(CurveChainComponent& chain)
    {
        chain.buildModelGNode();
        return boost::dynamic_pointer_cast<GNodeVec>(chain.getModelGNode());
    }

    static int colorOf(GNode const& node) { return node.m_params.getParam<int>("Color"); }

    // Cones among the children, in order: meshes drawn thick at constant size.
    static std::vector<boost::shared_ptr<GMesh>> cones(GNodeVec const& group)
    {
        std::vector<boost::shared_ptr<GMesh>> out;
        for (boost::shared_ptr<GNode> const& child : group.m_children) {
            boost::shared_ptr<GMesh> mesh = boost::dynamic_pointer_cast<GMesh>(child);
            // The exact flag comparison keeps meshes that are chain members out of the result,
            // since members are not drawn at constant size.
            if (mesh && mesh->m_flags == (graphics::Thick | graphics::ConstantSize))
                out.push_back(mesh);
        }
        return out;
    }

    // Collects members and merged dashed runs alike, in drawing order. Cones are meshes and drop
    // out.
    static std::vector<boost::shared_ptr<GPolyline>> polylines(GNodeVec const& group)
    {
        std::vector<boost::shared_ptr<GPolyline>> out;
        for (boost::shared_ptr<GNode> const& child : group.m_children)
            if (boost::shared_ptr<GPolyline> line = boost::dynamic_pointer_cast<GPolyline>(child))
                out.push_back(line);
        return out;
    }
};

void expectNear(PointNd<3> const& a, PointNd<3> const& b)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12) << "coordinate " << i;
}

}  // namespace

TEST_F(CurveChainTest, EmptyChainDrawsAThickEmptyGroup)
{
    boost::shared_ptr<GNodeVec> group = draw(*addChain({}, {}));
    ASSERT_TRUE(group);
    // The group exists even without members, so an empty chain still has a node that can carry
    // flags.
    EXPECT_EQ(group->m_flags, 8);
    EXPECT_TRUE(group->m_children.empty());
}

TEST_F(CurveChainTest, MembersAreYellowThickClonesWithGreenStartAndRedEndCones)
{
    ComponentId a = addLine(p3(0, 0, 0), p3(1, 0, 0));
    ComponentId b = addLine(p3(1, 0, 0), p3(1, 2, 0));
    // The member curve is hidden itself; the chain shows it all the same.
    project->beginTransaction("hide");
    project->getComponent(b)->getParamsForWrite().setParam("Hidden", 1);
    project->endTransaction();
    // Rebuilding makes the curve's own node hidden. The pointer kept below lets the test show that
    // drawing the chain leaves that node alone.
    project->getComponent(b)->buildModelGNode();
    boost::shared_ptr<GNode> ownNode = project->getComponent(b)->getModelGNode();

    boost::shared_ptr<CurveChainComponent> open = addChain({a, b}, {0, 0});
    boost::shared_ptr<GNodeVec> group = draw(*open);
    // Two members come first, followed by the start cone and the end cone.
    ASSERT_EQ(group->m_children.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        GNode const& member = *group->m_children[std::size_t(i)];
        EXPECT_EQ(member.m_flags, 8);
        EXPECT_EQ(colorOf(member), 0xFFFF00);
        // Only dashed members carry this parameter, so it must be absent on these.
        EXPECT_FALSE(member.m_params.hasParam("Curve Type"));
    }
    // The chain recolours and shows clones; had it changed the curve's own node, the hidden flag
    // would be gone.
    EXPECT_EQ(ownNode->m_flags, graphics::Hidden);
    EXPECT_EQ(project->getComponent(b)->getModelGNode(), ownNode);

    std::vector<boost::shared_ptr<GMesh>> found = cones(*group);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(colorOf(*found[0]), 0x00FF00);
    EXPECT_EQ(colorOf(*found[1]), 0xFF0000);
    // Start cone at the start pointing along the first member, end cone at
    // the end pointing along the last.
    expectNear(found[0]->m_mesh->vertices[0], p3(0, 0, 0));
    expectNear(found[0]->m_mesh->vertices[1], p3(0.04, 0, 0));
    expectNear(found[1]->m_mesh->vertices[0], p3(1, 2, 0));
    // The second line is 2 long, yet the tip lies only 0.04 beyond its end: the cone's size does
    // not depend on the length of the member.
    expectNear(found[1]->m_mesh->vertices[1], p3(1, 2.04, 0));

    // Closed: no end cone. Open with one member: a start cone only.
    EXPECT_EQ(cones(*draw(*addChain({a, b}, {0, 0}, true))).size(), 1u);
    // With a single member, the start cone is the only one even though the chain is open.
    boost::shared_ptr<GNodeVec> single = draw(*addChain({a}, {0}));
    ASSERT_EQ(cones(*single).size(), 1u);
    EXPECT_EQ(colorOf(*cones(*single)[0]), 0x00FF00);
}

TEST_F(CurveChainTest, ReversedEndMembersPlaceTheirConesAlongTheChain)
{
    // Stored from (1,0,0) to (0,0,0) but flagged as reversed, this line starts the chain at
    // (0,0,0) and runs towards +x. The start cone's tip is thus at (0.04,0,0); ignoring the flag
    // would put the cone at (1,0,0), pointing to -x.
    ComponentId a = addLine(p3(1, 0, 0), p3(0, 0, 0));  // run backwards: starts at (0,0,0)
    ComponentId b = addLine(p3(1, 0, 0), p3(3, 0, 0));
    ComponentId c = addLine(p3(5, 0, 0), p3(3, 0, 0));  // run backwards: ends at (5,0,0)
    std::vector<boost::shared_ptr<GMesh>> found = cones(*draw(*addChain({a, b, c}, {Reversed, 0, Reversed})));
    ASSERT_EQ(found.size(), 2u);
    expectNear(found[0]->m_mesh->vertices[0], p3(0, 0, 0));
    expectNear(found[0]->m_mesh->vertices[1], p3(0.04, 0, 0));
    // The last line is reversed as well, so the chain leaves it at (5,0,0), its stored start, and
    // the tip lies at (5.04,0,0).
    expectNear(found[1]->m_mesh->vertices[0], p3(5, 0, 0));
    expectNear(found[1]->m_mesh->vertices[1], p3(5.04, 0, 0));
}

TEST_F(CurveChainTest, DashedMembersJoinWhereTheirEndsTouch)
{
    const PointNd<3> o = p3(0, 0, 0), x = p3(1, 0, 0), y = p3(0, 1, 0), z = p3(0, 0, 1);
    // Line a runs from a0 to a1 and line b from b0 to b1. The joined list gives the expected
    // points of the merged polyline.
    struct Case {
        const char* name;
        PointNd<3> a0, a1, b0, b1;
        std::vector<PointNd<3>> joined;  // empty: not joined
    };
    // Line b is added after a when it touches a's end, and before a when it touches a's start; it
    // is turned round where needed. In "start to start", b runs from o to z, is turned to z, o and
    // put in front, giving z, o, o, x. The shared point stays in the list twice. A gap of 0.9e-5
    // still joins, one of 1e-5 does not.
    const Case cases[] = {
        {"end to start", o, x, x, y, {o, x, x, y}},
        {"end to end", o, x, y, x, {o, x, x, y}},
        {"start to start", o, x, o, z, {z, o, o, x}},
        {"start to end", o, x, z, o, {z, o, o, x}},
        {"just within", o, x, p3(1 + 0.9e-5, 0, 0), y, {o, x, p3(1 + 0.9e-5, 0, 0), y}},
        {"gap of 1e-5", o, x, p3(1 + 1e-5, 0, 0), y, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentId a = addLine(c.a0, c.a1);
        ComponentId b = addLine(c.b0, c.b1);
        boost::shared_ptr<GNodeVec> group = draw(*addChain({a, b}, {Dashed, Dashed}));
        std::vector<boost::shared_ptr<GPolyline>> lines = polylines(*group);
        if (c.joined.empty()) {
            // Unjoined lines stay two polylines, and the second keeps its own points in their
            // stored order.
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1]->m_points, (std::vector<PointNd<3>>{c.b0, c.b1}));
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0]->m_points, c.joined);
        }
        for (boost::shared_ptr<GPolyline> const& line : lines) {
            // Merged or not, a dashed line carries the dashed curve type and the thick flag.
            EXPECT_EQ(line->m_params.getParam<int>("Curve Type"), 1);
            EXPECT_EQ(line->m_flags, 8);
        }
    }
}

TEST_F(CurveChainTest, ARunStaysOpenAcrossUnflaggedMembersAndClosesInPlace)
{
    ComponentId a = addLine(p3(0, 0, 0), p3(1, 0, 0));
    ComponentId plain = addLine(p3(5, 5, 0), p3(6, 5, 0));
    ComponentId b = addLine(p3(1, 0, 0), p3(2, 0, 0));
    ComponentId far = addLine(p3(9, 9, 0), p3(9, 8, 0));
    // Line a opens a run, and plain is drawn at once without ending it. Line b touches the run and
    // brings it to 4 points. The last line does not touch it, so the run is written out and a new
    // one begins, which is written at the end.
    boost::shared_ptr<GNodeVec> group = draw(*addChain({a, plain, b, far}, {Dashed, 0, Dashed, Dashed}));
    std::vector<boost::shared_ptr<GPolyline>> lines = polylines(*group);
    ASSERT_EQ(lines.size(), 3u);
    // The unflagged member first, then the run where it was closed, then
    // the run still open at the end.
    EXPECT_EQ(lines[0]->m_points.front(), p3(5, 5, 0));
    EXPECT_EQ(lines[1]->m_points.size(), 4u);
    EXPECT_EQ(lines[2]->m_points.front(), p3(9, 9, 0));
}

// Damaged files can hold lists of different lengths, missing members or
// members that draw no polyline.
TEST_F(CurveChainTest, DrawingNeverReadsPastEitherListAndSkipsWhatItCannotDraw)
{
    ComponentId a = addLine(p3(0, 0, 0), p3(1, 0, 0));
    ComponentId b = addLine(p3(1, 0, 0), p3(2, 0, 0));
    boost::shared_ptr<component::TriMeshComponent> mesh = boost::make_shared<component::TriMeshComponent>();
    // An empty mesh object is needed here, because a mesh component without one builds no node and
    // would leave nothing to draw.
    mesh->getMeshForWrite() = boost::make_shared<component::TriMeshComponent::Mesh>();
    ComponentId meshId = project->addComponent(mesh);

    // The two lines touch, so they would merge into one polyline if the missing second flag were
    // read as dashed.
    boost::shared_ptr<GNodeVec> shortFlags = draw(*addChain({a, b}, {Dashed}));
    EXPECT_EQ(polylines(*shortFlags).size(), 2u);  // the second counts as unflagged
    EXPECT_EQ(cones(*shortFlags).size(), 2u);

    // The surplus flags have no members. One line is drawn, and a single member gets no end cone.
    boost::shared_ptr<GNodeVec> longFlags = draw(*addChain({a}, {0, Reversed, Reversed}));
    EXPECT_EQ(polylines(*longFlags).size(), 1u);
    EXPECT_EQ(cones(*longFlags).size(), 1u);

    // A missing member and a dashed mesh inside an open run are left out; a
    // mesh is no curve, so it gets no cone.
    boost::shared_ptr<GNodeVec> odd = draw(*addChain({a, 999, meshId, b, meshId}, {Dashed, Dashed, Dashed, Dashed, 0}));
    std::vector<boost::shared_ptr<GPolyline>> lines = polylines(*odd);
    ASSERT_EQ(lines.size(), 1u);
    // Lines a and b still meet across the skipped members, giving 2 + 2 points in one run.
    EXPECT_EQ(lines[0]->m_points.size(), 4u);
    // The last member is the mesh, so the end cone is missing and only the start cone is left.
    EXPECT_EQ(cones(*odd).size(), 1u);
    EXPECT_EQ(odd->m_children.size(), 3u);  // the unflagged mesh, the run, the start cone
}

TEST_F(CurveChainTest, HiddenChainIsAnEmptyHiddenGroup)
{
    boost::shared_ptr<CurveChainComponent> chain = addChain({addLine(p3(0, 0, 0), p3(1, 0, 0))}, {0});
    project->beginTransaction("hide");
    chain->getParamsForWrite().setParam("Hidden", 1);
    project->endTransaction();
    boost::shared_ptr<GNodeVec> group = draw(*chain);
    EXPECT_TRUE(group->m_children.empty());
    // The flag is Hidden alone, without the thick flag that a shown group has.
    EXPECT_EQ(group->m_flags, graphics::Hidden);
}

TEST_F(CurveChainTest, DeletedWithAnyMemberRedrawnWhenOneChanges)
{
    ComponentId a = addLine(p3(0, 0, 0), p3(1, 0, 0));
    ComponentId b = addLine(p3(1, 0, 0), p3(2, 0, 0));
    boost::shared_ptr<CurveChainComponent> chain = addChain({a, b}, {0, 0});
    std::set<ComponentId> parents;
    chain->getParents(&parents);
    // The chain names every member as a parent, which ties it to their changes and deletions.
    EXPECT_EQ(parents, (std::set<ComponentId>{a, b}));
    draw(*chain);

    project->beginTransaction("change a member");
    project->getComponent(b)->getParamsForWrite().setParam("Color", 1);
    project->endTransaction();
    // Changing a member drops the chain's node so that it gets drawn afresh. The chain itself has
    // not changed, so the event lists only b.
    EXPECT_FALSE(chain->getModelGNode());
    EXPECT_EQ(events.back().modifiedIds, ids({b}));

    project->beginTransaction("delete a member");
    project->deleteComponent(a);
    project->endTransaction();
    // Deleting one member removes the whole chain, and the event reports both identifiers. The
    // test still holds the chain object, which is why its identifier can be read afterwards.
    EXPECT_FALSE(project->getComponent(chain->getId()));
    EXPECT_EQ(events.back().deletedIds, ids({a, chain->getId()}));
}

TEST(CurveChainArrowTest, ConeAroundItsDirection)
{
    const PointNd<3> base = p3(1, 2, 3);
    boost::shared_ptr<GMesh> cone = CurveChainComponent::createArrowGNode(base, VecNd<3>(0, 0, 1));
    EXPECT_EQ(cone->m_flags, 24);
    // The vertices are the base at 0, the tip at 1 and eleven ring points at 2 to 12, the last of
    // which repeats the first to close the ring.
    ASSERT_EQ(cone->m_mesh->vertices.size(), 13u);
    ASSERT_EQ(cone->m_normals.size(), 13u);
    ASSERT_EQ(cone->m_mesh->faces.size(), 10u);
    expectNear(cone->m_mesh->vertices[1], p3(1, 2, 3.04));
    // Along z the first side vector is y x z = x, the second z x x = y.
    expectNear(cone->m_mesh->vertices[2], p3(1.02, 2, 3));
    expectNear(cone->m_mesh->vertices[12], p3(1.02, 2, 3));
    // Ten steps make a full circle, so a is 36 degrees and the second ring point lies near
    // (1.0162, 2.0118, 3). This also fixes the direction in which the ring runs.
    double a = 2 * 3.141592653589793 / 10;
    expectNear(cone->m_mesh->vertices[3], p3(1 + 0.02 * std::cos(a), 2 + 0.02 * std::sin(a), 3));
    EXPECT_EQ(cone->m_normals[0], VecNd<3>(0, 0, 1));
    // Each facet is the tip with two neighbouring ring points, from 1, 2, 3 up to 1, 11, 12.
    for (int i = 0; i < 10; ++i) {
        topo::mesh::TriMeshFacet const& f = cone->m_mesh->faces[std::size_t(i)];
        EXPECT_EQ(f.idx[0], 1);
        EXPECT_EQ(f.idx[1], i + 2);
        EXPECT_EQ(f.idx[2], i + 3);
    }

    // Off the z axis the first side vector is z x D.
    boost::shared_ptr<GMesh> sideways = CurveChainComponent::createArrowGNode(base, VecNd<3>(1, 0, 0));
    // For direction x, z x x gives y, so the first ring point moves from (1,2,3) to (1,2.02,3).
    expectNear(sideways->m_mesh->vertices[2], p3(1, 2.02, 3));

    // A zero direction collapses every vertex onto the base.
    boost::shared_ptr<GMesh> flat = CurveChainComponent::createArrowGNode(base, VecNd<3>());
    // The comparison is exact: tip offset and side vectors are all zero, so nothing is added to
    // the base.
    for (PointNd<3> const& v : flat->m_mesh->vertices)
        EXPECT_EQ(v, base);
}

TEST(CurveChainArchiveTest, FieldsRoundTripAndVersionZeroKeepsTheDefaultTolerance)
{
    CurveChainComponent chain;
    // These are the defaults. The values set below differ from them, so a field lost in the
    // archive would show up as its default.
    EXPECT_TRUE(chain.isClosed());
    EXPECT_EQ(chain.getChainTol(), 0.001);
    // The identifiers are out of numeric order on purpose, since the order of members is the order
    // of the chain and has to survive.
    chain.getCurveIdsForWrite() = ids({3, 1});
    chain.getFlagsForWrite() = {2, 1};
    chain.setClosed(false);
    chain.setName("pocket");
    chain.setChainTol(0.5);
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        boost::shared_ptr<CurveChainComponent> loaded = component::test::roundTripComponent(kind, chain);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->getCurveIds(), ids({3, 1}));
        EXPECT_EQ(loaded->getFlags(), (std::vector<int>{2, 1}));
        EXPECT_FALSE(loaded->isClosed());
        EXPECT_EQ(loaded->getName(), "pocket");
        EXPECT_EQ(loaded->getChainTol(), 0.5);
    }
    std::string xml = component::test::saveComponent(archivetest::Xml, chain);
    // The record is turned into version 0 without its tolerance. The chain was saved with 0.5, so
    // reading 0.001 shows that the default stays when the field is absent.
    std::string old = component::test::olderXmlRecord(xml, "component::CurveChainComponent", 0, {"chainTol"});
    boost::shared_ptr<CurveChainComponent> loaded =
        boost::dynamic_pointer_cast<CurveChainComponent>(component::test::loadComponent(archivetest::Xml, old));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getChainTol(), 0.001);
    // Leaving out one field must not disturb the reading of the others.
    EXPECT_EQ(loaded->getName(), "pocket");

    CurveChainComponent copy(chain);
    EXPECT_EQ(copy.getCurveIds(), chain.getCurveIds());
    // Copying has to carry over the tolerance too, not reset it to 0.001.
    EXPECT_EQ(copy.getChainTol(), 0.5);
}
