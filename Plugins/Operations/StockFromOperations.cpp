/*
 * Turns the toolpaths of 3-axis operations into a stock mesh in the project. selected3xOperations
 * and canCreateStockFromOperation read the selection, one for the ids to cut with, the other for
 * whether the command makes sense. createStockFromOperations takes such ids, gathers the first
 * operation's boundaries and the toolpath and tool of each, hands them to the engine and stores
 * the resulting grid. Where the boundaries hold no material mesh, computeMeshBounds and
 * createBoxMesh supply a box around the part.
 */
#include "Plugins/Operations/StockFromOperations.h"

#include "Component/AxesComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriGridMeshComponent.h"
#include "Exchange/CorvaneEngines.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace operations {

using component::ComponentId;

boost::shared_ptr<Mesh3> createBoxMesh(geom::PointNd<3> const& L, geom::PointNd<3> const& H)
{
    auto mesh = boost::make_shared<Mesh3>();
    // Vertices 0 to 3 run counterclockwise around the low Z face seen from above, and 4 to 7 lie
    // over them in the same order. The triangle table depends on this numbering.
    mesh->vertices = {{L[0], L[1], L[2]}, {H[0], L[1], L[2]}, {H[0], H[1], L[2]}, {L[0], H[1], L[2]},
                      {L[0], L[1], H[2]}, {H[0], L[1], H[2]}, {H[0], H[1], H[2]}, {L[0], H[1], H[2]}};
    // The winding gives the outward normal: 0, 1, 4 goes along +X and then up +Z, so its normal
    // points to -Y, away from the box. Swapping two indices would turn that facet inwards.
    int const tris[12][3] = {{0, 1, 4}, {1, 5, 4}, {1, 2, 5}, {2, 6, 5}, {2, 3, 6}, {3, 7, 6},
                             {3, 0, 7}, {0, 4, 7}, {4, 5, 7}, {5, 6, 7}, {3, 1, 0}, {3, 2, 1}};
    for (auto const& t : tris) {
        topo::mesh::TriMeshFacet f;
        f.idx[0] = t[0];
        f.idx[1] = t[1];
        f.idx[2] = t[2];
        mesh->faces.push_back(f);
    }
    return mesh;
}

std::pair<geom::PointNd<3>, geom::PointNd<3>> computeMeshBounds(Mesh3 const& mesh)
{
    // The limits start inverted so that the first vertex replaces both. Vertices (1, 2, 3) and (4,
    // 0, 3) give lo (1, 0, 3) and hi (4, 2, 3).
    geom::PointNd<3> lo(1e30, 1e30, 1e30), hi(-1e30, -1e30, -1e30);
    for (geom::PointNd<3> const& p : mesh.vertices)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    return {lo, hi};
}

std::vector<ComponentId> selected3xOperations(plugin::ProjectPtr const& project)
{
    std::vector<ComponentId> out;
    if (!project)
        return out;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
        auto setup = boost::dynamic_pointer_cast<component::OperationSetupComponent>(it->second);
        if (!setup)
            continue;
        for (ComponentId id : setup->getOpIds()) {
            auto op = boost::dynamic_pointer_cast<Corvane3xOperation>(project->getComponent(id));
            // Bit 0 of the display flags is what counts as selected here; ids that are not 3-axis
            // operations fail the cast and are passed over.
            if (op && (op->getDisplayFlags() & 1))
                out.push_back(id);
        }
    }
    return out;
}

bool canCreateStockFromOperation(plugin::ProjectPtr const& project)
{
    if (!project)
        return false;
    std::vector<boost::shared_ptr<component::Component>> selected;
    component::getSelectedComponents(project, &selected);
    bool found = false;
    ComponentId axes = -1;
    for (boost::shared_ptr<component::Component> const& c : selected) {
        auto op = boost::dynamic_pointer_cast<Corvane3xOperation>(c);
        if (!op)
            continue;
        found = true;
        // Axes ids 4 and 4 leave axes at 4 and enable the command; 4 and 7 reset it to -1, which
        // makes the result false although operations were found.
        if (axes != -1 && op->getAxesId() != axes) {
            axes = -1;
            break;
        }
        axes = op->getAxesId();
    }
    return found && axes != -1;
}

bool createStockFromOperations(plugin::ProjectPtr const& project, std::vector<ComponentId> const& ids,
                               double tolerance)
{
    if (!project || ids.empty())
        return false;
    auto first = boost::dynamic_pointer_cast<Corvane3xOperation>(project->getComponent(ids.front()));
    if (!first)
        return false;
    // The checks above return before anything is open. From here on, each return has to abort or
    // end the transaction first.
    project->beginTransaction("Create stock from operation");
    exchange::Corvane3dBoundaries boundaries;
    first->getBoundaries(&boundaries, nullptr);
    if (!boundaries.pPartMesh) {
        project->abortTransaction();
        return false;
    }
    // The box is built from the part mesh, so the part mesh must have been checked before this.
    if (!boundaries.pMaterialMesh) {
        auto bounds = computeMeshBounds(*boundaries.pPartMesh);
        boundaries.pMaterialMesh = createBoxMesh(bounds.first, bounds.second);
    }
    // records, radii and corners are parallel: index i in each describes the same operation. An id
    // that is no 3-axis operation adds to none of them, and an operation without records adds an
    // empty set, which keeps them aligned.
    std::vector<boost::shared_ptr<exchange::ToolpathRecords>> records;
    std::vector<double> radii, corners;
    double bottom = 1e30;
    for (ComponentId id : ids) {
        auto op = boost::dynamic_pointer_cast<Corvane3xOperation>(project->getComponent(id));
        if (!op)
            continue;
        boost::shared_ptr<exchange::ToolpathRecords const> r = op->getToolpathRecords();
        records.push_back(boost::make_shared<exchange::ToolpathRecords>(r ? *r : exchange::ToolpathRecords()));
        // These values stand for parameters that getParam does not fill in. The 1e30 for z never
        // wins the minimum, so such an operation does not affect bottom.
        double diameter = 0.5, corner = 0.0, z = 1e30;
        op->getParams().getParam("Tool Diameter", &diameter);
        op->getParams().getParam("Tool Corner Radius", &corner);
        op->getParams().getParam("Bottom Material Z", &z);
        radii.push_back(0.5 * diameter);
        corners.push_back(corner);
        bottom = std::min(bottom, z);
    }
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    // A tolerance of zero or below is raised to 0.0001 before it reaches the engine.
    progress->setJobId(exchange::submitStockRemoval3xJob(boundaries.pMaterialMesh, records, radii, corners, bottom,
                                                         std::max(0.0001, tolerance)));
    CorvaneResources::displayProgressDialog(progress);
    boost::shared_ptr<exchange::StockGridMesh> grid;
    // The job id stored in progress identifies the result, which is fetched only after the
    // progress dialog call has returned.
    if (exchange::getStockMesh(progress->getJobId(), grid, false) <= 0 || !grid) {
        project->abortTransaction();
        return false;
    }
    auto stock = boost::make_shared<component::TriGridMeshComponent>();
    project->addComponent(stock);
    // The new component takes the transform of the first operation's axes, so the ids passed in
    // should share one coordinate system, as canCreateStockFromOperation checks.
    if (auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(first->getAxesId())))
        stock->getTransformForWrite() = axes->getTransform();
    stock->getParamsForWrite().setParam("Z Min", bottom - 1e-8);
    stock->getMeshForWrite() = grid;
    // Clearing the selection before endTransaction keeps it in the same transaction as the new
    // component.
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    component::unselectComponents(project, selected);
    project->endTransaction(true);
    return true;
}

}  // namespace operations
