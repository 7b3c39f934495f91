/*
 * Exercises triangle-mesh and grid-mesh components: the graphics node they build, the link to an
 * owning face, what copies share and what archives restore. Components are filled from square() or
 * grid() and mostly added to the fixture's project; the drawing tests then call buildModelGNode()
 * and inspect what getModelGNode() returns. A node shares the mesh or grid with its component but
 * holds its own copy of a placement, so the tests compare pointers as well as values. A change to
 * a face reaches its mesh through a project transaction, so those checks come after
 * endTransaction().
 */
#include "Component/FaceComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/GeomComponentTestSupport.h"
#include "Component/tests/ProjectTestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>

using component::ComponentId;
using component::FaceComponent;
using component::TriGridMeshComponent;
using component::TriMeshComponent;
using component::test::ids;
using geom::PointNd;
using geom::VecNd;

namespace {

// A unit square in z = 0 as two facets facing +z, and a facet with two equal
// corners.
boost::shared_ptr<TriMeshComponent::Mesh> square(bool withDegenerateFacet = false)
{
    boost::shared_ptr<TriMeshComponent::Mesh> mesh = boost::make_shared<TriMeshComponent::Mesh>();
    mesh->vertices = {PointNd<3>(0, 0, 0), PointNd<3>(2, 0, 0), PointNd<3>(2, 2, 0), PointNd<3>(0, 2, 0)};
    auto facet = [](int a, int b, int c) {
        topo::mesh::TriMeshFacet f;
        f.idx[0] = a;
        f.idx[1] = b;
        f.idx[2] = c;
        return f;
    };
    // Both facets wind counter-clockwise seen from +z. For 0, 1, 2 the edges (2, 0, 0) and (2, 2,
    // 0) have the cross product (0, 0, 4), so an expected normal of (0, 0, 1) also shows that the
    // length was divided out.
    mesh->faces = {facet(0, 1, 2), facet(0, 2, 3)};
    // Corners 1, 1, 3 give the edges (0, 0, 0) and (-2, 2, 0), whose cross product is zero: this
    // facet has no direction to normalise.
    if (withDegenerateFacet)
        mesh->faces.push_back(facet(1, 1, 3));
    return mesh;
}

// The sizes must be kept in step by hand: z holds one row (numY) of two heights (numX), and the
// box is (2 - 1) * 1 = 1 wide and 0 deep. Each call makes a new grid, so tests can change heights
// without affecting one another.
boost::shared_ptr<TriGridMeshComponent::Grid> grid()
{
    boost::shared_ptr<TriGridMeshComponent::Grid> g = boost::make_shared<TriGridMeshComponent::Grid>();
    g->numX = 2;
    g->numY = 1;
    g->deltaX = 1;
    g->z = {{1.5f, 2.5f}};
    g->bbox.min = PointNd<2>(0, 0);
    g->bbox.max = PointNd<2>(1, 0);
    return g;
}

class MeshComponentTest : public ::testing::Test, public component::test::ProjectFixture {
protected:
    // Fills the component before it joins the project, so the project receives it complete. A face
    // of -1 means no owning face, and a null mesh is allowed, for the case that has nothing to
    // draw.
    boost::shared_ptr<TriMeshComponent> addMesh(boost::shared_ptr<TriMeshComponent::Mesh> mesh,
                                                std::vector<VecNd<3>> normals = {}, ComponentId face = -1)
    {
        boost::shared_ptr<TriMeshComponent> c = boost::make_shared<TriMeshComponent>();
        c->getMeshForWrite() = mesh;
        c->getNormalsForWrite() = normals;
        c->setOwningFaceId(face);
        project->addComponent(c);
        return c;
    }

    // Gives null both when there is no node and when the node is of another type, because the cast
    // passes a null pointer through. Check the result before using it where either can happen.
    static boost::shared_ptr<graphics::GMesh> nodeOf(component::Component const& c)
    {
        return boost::dynamic_pointer_cast<graphics::GMesh>(c.getModelGNode());
    }
};

}  // namespace

TEST_F(MeshComponentTest, VertexNormalsDrawSmoothWithOnlyTheColour)
{
    // Four normals for the four vertices: the matching count is what selects smooth drawing.
    std::vector<VecNd<3>> normals(4, VecNd<3>(0, 0, 1));
    boost::shared_ptr<TriMeshComponent> smooth = addMesh(square(), normals);
    smooth->getParamsForWrite().setParam("Color", 0x112233);
    // Set only to show that it is left out of the smooth node's parameters.
    smooth->getParamsForWrite().setParam("Name", std::string("part"));
    smooth->buildModelGNode();
    boost::shared_ptr<graphics::GMesh> node = nodeOf(*smooth);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->m_mesh, smooth->getMesh());  // shared, not copied
    EXPECT_EQ(node->m_normals, normals);
    EXPECT_EQ(node->m_id, smooth->getId());
    // The whole parameter sets are compared, so a leftover "Name" or a "Flat Shaded" entry would
    // fail the test as surely as a wrong colour.
    util::Parameterized onlyColor;
    onlyColor.setParam("Color", 0x112233);
    EXPECT_EQ(node->m_params, onlyColor);

    // An empty mesh has as many normals as vertices: none, and no flat shading.
    boost::shared_ptr<TriMeshComponent> empty = addMesh(boost::make_shared<TriMeshComponent::Mesh>());
    empty->buildModelGNode();
    EXPECT_TRUE(nodeOf(*empty)->m_normals.empty());
    EXPECT_FALSE(nodeOf(*empty)->m_params.hasParam("Flat Shaded"));
}

TEST_F(MeshComponentTest, WithoutUsableNormalsEachFacetGetsItsUnitNormal)
{
    // Neither count equals the four vertices. Three does equal the number of facets here, so it
    // also shows that stored normals are not taken for facet normals; they point along x, and one
    // that slipped through would be seen.
    for (std::size_t count : {0u, 3u}) {
        SCOPED_TRACE(count);
        boost::shared_ptr<TriMeshComponent> flat =
            addMesh(square(true), std::vector<VecNd<3>>(count, VecNd<3>(1, 0, 0)));
        flat->getParamsForWrite().setParam("Name", std::string("stock"));
        // The parameter must come out as the Hidden flag of the node, checked last below.
        flat->getParamsForWrite().setParam("Hidden", 1);
        flat->buildModelGNode();
        boost::shared_ptr<graphics::GMesh> node = nodeOf(*flat);
        ASSERT_TRUE(node);
        // One normal per facet, in facet order. The facet with two equal corners gets a zero
        // vector instead of the NaNs that a division by its zero length would give.
        EXPECT_EQ(node->m_normals,
                  (std::vector<VecNd<3>>{VecNd<3>(0, 0, 1), VecNd<3>(0, 0, 1), VecNd<3>(0, 0, 0)}));
        EXPECT_EQ(node->m_params.getParam<int>("Flat Shaded"), 1);
        // Unlike the smooth node, the flat one carries "Name" along. "Color" is missing below
        // because the component has none, and no default is put in its place.
        EXPECT_EQ(node->m_params.getParam<std::string>("Name"), "stock");
        EXPECT_FALSE(node->m_params.hasParam("Color"));
        EXPECT_EQ(node->m_flags, graphics::Hidden);
    }
}

TEST_F(MeshComponentTest, NoMeshNoNodeAndABrokenFacetDoesNotCrash)
{
    boost::shared_ptr<TriMeshComponent> none = addMesh(nullptr);
    none->buildModelGNode();
    EXPECT_FALSE(none->getModelGNode());

    boost::shared_ptr<TriMeshComponent::Mesh> broken = square();
    // Valid vertex indices are 0 to 3, so 17 points outside the list. The facet must still take
    // its place in the normals, as a zero vector, or the normals of later facets would shift.
    broken->faces[1].idx[2] = 17;
    boost::shared_ptr<TriMeshComponent> c = addMesh(broken);
    c->buildModelGNode();
    EXPECT_EQ(nodeOf(*c)->m_normals[1], VecNd<3>(0, 0, 0));
}

TEST_F(MeshComponentTest, OwningFaceLinksTheMeshToItsShell)
{
    boost::shared_ptr<TriMeshComponent> loose = addMesh(square());
    std::set<ComponentId> parents;
    loose->getParents(&parents);
    EXPECT_TRUE(parents.empty());
    EXPECT_EQ(loose->getShellId(), -1);
    // The list holds -1, the same value as an unset owning face. A loose mesh must not take that
    // for its own face, so the answer stays 0.
    EXPECT_EQ(loose->accept({}, {-1}, 0), 0);

    boost::shared_ptr<FaceComponent> face = boost::make_shared<FaceComponent>();
    face->setShellId(30);
    ComponentId faceId = project->addComponent(face);
    boost::shared_ptr<TriMeshComponent> meshed = addMesh(square(), {}, faceId);
    EXPECT_EQ(meshed->getShellId(), 30);
    // The set is still empty from the loose mesh, so exactly the face is expected in it.
    meshed->getParents(&parents);
    EXPECT_EQ(parents, (std::set<ComponentId>{faceId}));
    // Not a face, no such component, no project: no shell.
    EXPECT_EQ(addMesh(square(), {}, loose->getId())->getShellId(), -1);
    EXPECT_EQ(addMesh(square(), {}, 999)->getShellId(), -1);
    // The copy still names the face, but once the project is gone there is nowhere to look it up.
    // The reset comes last because addMesh() and the checks above need the fixture's project.
    TriMeshComponent orphan(*meshed);
    project.reset();
    EXPECT_EQ(orphan.getShellId(), -1);
}

TEST_F(MeshComponentTest, DeletedWithItsFaceNotWhenTheFaceChanges)
{
    ComponentId faceId = project->addComponent(boost::make_shared<FaceComponent>());
    boost::shared_ptr<TriMeshComponent> mesh = addMesh(square(), {}, faceId);
    project->beginTransaction("tag");
    // An edit of the face alone: the mesh depends on it but has to survive, which the lookup after
    // the transaction confirms.
    boost::dynamic_pointer_cast<FaceComponent>(project->getComponent(faceId))->setShellId(4);
    project->endTransaction();
    EXPECT_TRUE(project->getComponent(mesh->getId()));

    project->beginTransaction("delete face");
    // Only the face is named for deletion. The mesh must follow because of its owning face id, and
    // be gone once the transaction has ended.
    project->deleteComponent(faceId);
    project->endTransaction();
    EXPECT_FALSE(project->getComponent(mesh->getId()));
}

TEST_F(MeshComponentTest, CopiesShareTheMeshArchivesDoNot)
{
    // The normals point along y while the facets face z, so equal normals after loading must be
    // the stored ones and not ones worked out from the mesh.
    boost::shared_ptr<TriMeshComponent> source = addMesh(square(), std::vector<VecNd<3>>(4, VecNd<3>(0, 1, 0)), 9);
    TriMeshComponent copy(*source);
    EXPECT_EQ(copy.getMesh(), source->getMesh());
    EXPECT_EQ(copy.getNormals(), source->getNormals());
    EXPECT_EQ(copy.getOwningFaceId(), 9);

    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        boost::shared_ptr<TriMeshComponent> loaded = component::test::roundTripComponent(kind, *source);
        ASSERT_TRUE(loaded && loaded->getMesh());
        // A loaded mesh is a new object with equal content, whereas the copy above holds the very
        // same pointer.
        EXPECT_NE(loaded->getMesh(), source->getMesh());
        EXPECT_EQ(loaded->getMesh()->vertices, source->getMesh()->vertices);
        EXPECT_EQ(loaded->getNormals(), source->getNormals());
        EXPECT_EQ(loaded->getOwningFaceId(), 9);
    }

    std::string xml = component::test::saveComponent(archivetest::Xml, *source);
    // A version 0 record has neither normals nor an owning face. Loading it must leave these at
    // their defaults, empty and -1, and still bring in the mesh with its two facets.
    std::string old =
        component::test::olderXmlRecord(xml, "component::TriMeshComponent", 0, {"normals", "owningFaceId"});
    boost::shared_ptr<TriMeshComponent> loaded =
        boost::dynamic_pointer_cast<TriMeshComponent>(component::test::loadComponent(archivetest::Xml, old));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->getNormals().empty());
    EXPECT_EQ(loaded->getOwningFaceId(), -1);
    EXPECT_EQ(loaded->getMesh()->faces.size(), 2u);
}

TEST_F(MeshComponentTest, AddingPutsMeshesOnTheActiveLayer)
{
    // The layer is taken when a component is added: nothing here sets one on the component itself,
    // and the scope object must live until both have been added.
    component::test::ActiveLayerScope active(7);
    EXPECT_EQ(addMesh(square())->getLayerId(), 7);
    boost::shared_ptr<TriGridMeshComponent> g = boost::make_shared<TriGridMeshComponent>();
    project->addComponent(g);
    EXPECT_EQ(g->getLayerId(), 7);
}

TEST_F(MeshComponentTest, GridNodeSharesTheGridUnderACopyOfThePlacement)
{
    boost::shared_ptr<TriGridMeshComponent> c = boost::make_shared<TriGridMeshComponent>();
    c->getMeshForWrite() = grid();
    c->getTransformForWrite().setTranslation(VecNd<3>(0, 0, 5));
    project->addComponent(c);
    project->beginTransaction("params");
    c->getParamsForWrite().setParam("Color", 0x808080);
    c->getParamsForWrite().setParam("Hidden", 1);
    project->endTransaction();

    c->buildModelGNode();
    boost::shared_ptr<graphics::GNodeVec> group = boost::dynamic_pointer_cast<graphics::GNodeVec>(c->getModelGNode());
    ASSERT_TRUE(group && group->m_transform);
    EXPECT_EQ(group->m_flags, graphics::Hidden);
    EXPECT_EQ(*group->m_transform, c->getTransform());
    // Equal values at different addresses: the group owns its copy of the placement, so a later
    // edit of the component cannot move what is already built.
    EXPECT_NE(group->m_transform.get(), &c->getTransform());
    ASSERT_EQ(group->m_children.size(), 1u);
    boost::shared_ptr<graphics::GGridMesh> node = boost::dynamic_pointer_cast<graphics::GGridMesh>(group->m_children[0]);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->m_mesh, c->getMesh());
    // The grid node gets the whole parameter set, "Hidden" included, while the flag itself sits on
    // the group above it.
    EXPECT_EQ(node->m_params, c->getParams());
    EXPECT_TRUE(node->m_normals.empty());

    // Heights changed in the grid show at once; a new placement only after
    // a rebuild.
    c->getMesh()->z[0][0] = 9.0f;
    EXPECT_EQ(node->m_mesh->z[0][0], 9.0f);
    // The group keeps the shift of 5 in z that was current when it was built, so it now differs
    // from the component's identity.
    c->getTransformForWrite().setIdentity();
    EXPECT_NE(*group->m_transform, c->getTransform());
}

// The view's bounding box needs a grid in every grid node.
TEST_F(MeshComponentTest, GridComponentWithoutAGridHasNoNode)
{
    boost::shared_ptr<TriGridMeshComponent> c = boost::make_shared<TriGridMeshComponent>();
    c->getMeshForWrite() = grid();
    project->addComponent(c);
    // Built once with a grid so that a node exists. The second build must then clear that node,
    // not merely refrain from making one.
    c->buildModelGNode();
    ASSERT_TRUE(c->getModelGNode());
    c->getMeshForWrite().reset();
    c->buildModelGNode();
    EXPECT_FALSE(c->getModelGNode());
}

TEST_F(MeshComponentTest, GridGettersTakeNoSnapshot)
{
    boost::shared_ptr<TriGridMeshComponent> c = boost::make_shared<TriGridMeshComponent>();
    // Added before the transaction begins, so that the addition cannot appear among the entries
    // examined below.
    project->addComponent(c);
    project->beginTransaction("playback");
    c->getMeshForWrite() = grid();
    c->getTransformForWrite().setTranslation(VecNd<3>(1, 0, 0));
    // Writing through the grid and placement getters records nothing for undo, so the open step
    // stays empty and, once closed, leaves nothing to undo. Changes made this way cannot be taken
    // back by undo().
    EXPECT_TRUE(project->getUndoStack().back().m_entries.empty());
    project->endTransaction();
    EXPECT_FALSE(project->canUndo());
}

TEST_F(MeshComponentTest, GridCopiesShareArchivesDoNot)
{
    TriGridMeshComponent source;
    source.getMeshForWrite() = grid();
    source.getTransformForWrite().setTranslation(VecNd<3>(0, 0, 2));
    TriGridMeshComponent copy(source);
    // Written through the copy and read through the source: both hold the same grid.
    copy.getMesh()->z[0][1] = 7.0f;
    EXPECT_EQ(source.getMesh()->z[0][1], 7.0f);

    // Has no grid at all; a null pointer must come back from the archive as null, not as an empty
    // grid.
    TriGridMeshComponent empty;
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        boost::shared_ptr<TriGridMeshComponent> loaded = component::test::roundTripComponent(kind, source);
        ASSERT_TRUE(loaded && loaded->getMesh());
        EXPECT_NE(loaded->getMesh(), source.getMesh());
        EXPECT_EQ(loaded->getMesh()->z, source.getMesh()->z);
        EXPECT_EQ(loaded->getTransform(), source.getTransform());
        EXPECT_FALSE(component::test::roundTripComponent(kind, empty)->getMesh());
    }

    std::string xml = component::test::saveComponent(archivetest::Xml, source);
    // A version 0 record without the placement. The source is shifted by 2 in z, so equality with
    // a default transform shows that loading falls back to the default.
    std::string old = component::test::olderXmlRecord(xml, "component::TriGridMeshComponent", 0, {"trf"});
    boost::shared_ptr<TriGridMeshComponent> loaded =
        boost::dynamic_pointer_cast<TriGridMeshComponent>(component::test::loadComponent(archivetest::Xml, old));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getTransform(), geom::Transform());
}
