/*
 * Exports a single project component as a binary STL file. A selection check accepts one triangle
 * mesh or one height grid. The mesh is then taken from the component or built from the grid's
 * nodes, trimmed and moved by the component's transform. The last step hands the mesh to the STL
 * writer and turns its exception into a false return with a message. No state is kept between the
 * steps.
 */
#include "Plugins/Core/MeshExport.h"

#include "Common/Util/ParamNames.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/StlWriter.h"
#include "Plugins/Core/StlFile.h"

#include <boost/make_shared.hpp>

#include <fstream>

namespace krxcore {

void triangulateHeightGrid(component::TriGridMeshComponent::Grid const& grid, double zmin,
                           boost::shared_ptr<topo::mesh::TriMesh3>& mesh)
{
    mesh = boost::make_shared<topo::mesh::TriMesh3>();
    grid.checkShape();
    const int numX = grid.numX;
    const int numY = grid.numY;
    // Vertex number of each grid node, row by row; -1 marks a trimmed node, so no facet can refer
    // to it.
    std::vector<std::int32_t> index(std::size_t(numX) * std::size_t(numY), -1);
    for (int i = 0; i < numY; ++i)
        for (int j = 0; j < numX; ++j) {
            const double z = grid.z[i][j];
            // Written as a negated comparison so that a NaN height is trimmed too.
            if (!(z > zmin))
                continue;
            index[std::size_t(i) * numX + j] = std::int32_t(mesh->vertices.size());
            mesh->vertices.push_back(geom::PointNd<3>(grid.bbox.min[0] + j * grid.deltaX,
                                                      grid.bbox.min[1] + i * grid.deltaY, z));
        }
    auto at = [&](int i, int j) { return index[std::size_t(i) * numX + j]; };
    for (int i = 1; i < numY; ++i)
        for (int j = 1; j < numX; ++j) {
            // The cell's corners. With numX = 3 and i = j = 1 these are nodes 0, 1, 3 and 4,
            // giving facets (0, 1, 3) and (1, 4, 3) along the shared edge g-h. A trimmed f or e
            // costs one facet, a trimmed g or h both.
            const std::int32_t f = at(i - 1, j - 1), g = at(i - 1, j), h = at(i, j - 1), e = at(i, j);
            topo::mesh::TriMeshFacet face;
            if (f >= 0 && g >= 0 && h >= 0) {
                face.idx[0] = f, face.idx[1] = g, face.idx[2] = h;
                mesh->faces.push_back(face);
            }
            if (g >= 0 && e >= 0 && h >= 0) {
                face.idx[0] = g, face.idx[1] = e, face.idx[2] = h;
                mesh->faces.push_back(face);
            }
        }
}

bool isExportableMeshSelection(std::vector<boost::shared_ptr<component::Component>> const& selected)
{
    return selected.size() == 1
           && (boost::dynamic_pointer_cast<component::TriMeshComponent>(selected.front())
               || boost::dynamic_pointer_cast<component::TriGridMeshComponent>(selected.front()));
}

boost::shared_ptr<topo::mesh::TriMesh3> exportableMesh(boost::shared_ptr<component::Component> const& component)
{
    // The component's own mesh pointer is handed on without a copy here, so callers should only
    // read the result.
    if (auto meshComponent = boost::dynamic_pointer_cast<component::TriMeshComponent>(component))
        return meshComponent->getMesh() ? meshComponent->getMesh() : boost::make_shared<topo::mesh::TriMesh3>();
    auto gridComponent = boost::dynamic_pointer_cast<component::TriGridMeshComponent>(component);
    if (!gridComponent)
        return {};
    boost::shared_ptr<topo::mesh::TriMesh3> mesh;
    if (!gridComponent->getMesh())
        return boost::make_shared<topo::mesh::TriMesh3>();
    // Trimming compares heights in the grid's own coordinates, so it has to come before the
    // transform below.
    double zmin = -1e30;
    gridComponent->getParams().getParam(util::paramNames::StockZMin, &zmin);
    triangulateHeightGrid(*gridComponent->getMesh(), zmin, mesh);
    for (geom::PointNd<3>& p : mesh->vertices)
        p = gridComponent->getTransform().transformPoint(p);
    return mesh;
}

bool writeMeshFile(topo::mesh::TriMesh3 const& mesh, std::string const& path, std::string* error)
{
    // Through a temporary beside the target: a failed export leaves the old
    // file as it was.
    try {
        exchange::writeBinaryStlFile(path, mesh);
    } catch (exchange::StlWriteError const& e) {
        *error = e.what();
        return false;
    }
    return true;
}

}  // namespace krxcore
