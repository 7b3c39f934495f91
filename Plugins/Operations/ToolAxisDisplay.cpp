/*
 * Carries the tool axes of a 5-axis toolpath to the screen through a pair of STL files.
 * writeToolAxisMeshes turns a move directly after a tool-axis record into two points, one per
 * mesh, and displayToolAxisVectors reads the meshes back and joins points of equal index. The
 * index is the sole link between the files, so whatever skips, thins or truncates must treat both
 * alike. The facets mean nothing in themselves; STL stores vertices only as corners of triangles.
 */
#include "Plugins/Operations/ToolAxisDisplay.h"

#include "Component/CurveComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Exchange/StlReader.h"
#include "Exchange/StlWriter.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Operations/OperationServices.h"

#include <boost/make_shared.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>
#include <filesystem>

namespace operations {

namespace {

exchange::StlMeshPtr readMeshOrEmpty(std::string const& path)
{
    try {
        if (exchange::StlMeshPtr mesh = exchange::readStlFile(path))
            return mesh;
    } catch (...) {
        // A missing or broken file shows as no lines.
    }
    // A null result from the reader ends here too, so the caller can dereference the mesh without
    // a test.
    return boost::make_shared<topo::mesh::TriMeshFacets<geom::PointNd<3>>>();
}

}  // namespace

std::string toolAxisMeshPath(char const* name)
{
    // Beside the program's other debug output, so the display finds what
    // regeneration wrote.
    return (std::filesystem::path(ProfileSettings::getProductCacheFolder(ProfileSettings::getDefaultRoots())) / name)
        .string();
}

int displayToolAxisVectors(plugin::ProjectPtr const& project, std::string const& floorMeshPath,
                           std::string const& axisMeshPath)
{
    if (!project)
        return 0;
    int lines = 0;
    project->beginTransaction("Display Tool Axis Vectors");
    try {
        exchange::StlMeshPtr floor = readMeshOrEmpty(floorMeshPath);
        exchange::StlMeshPtr axis = readMeshOrEmpty(axisMeshPath);
        std::size_t const n = std::min(floor->vertices.size(), axis->vertices.size());
        for (std::size_t i = 0; i < n; ++i) {
            geom::PointNd<3> const& p = floor->vertices[i];
            geom::VecNd<3> d = axis->vertices[i] - p;
            double const length = d.length();
            // Coincident points get a zero vector instead of a division by zero; their line has no
            // length but still counts.
            d = length > 0 ? d * (1.0 / length) : geom::VecNd<3>(0.0, 0.0, 0.0);
            auto curve = boost::make_shared<component::CurveComponent>();
            project->addComponent(curve);
            curve->getCurveForWrite() = geom::createLine<3>(p, p + d);
            ++lines;
        }
        project->endTransaction(true);
    } catch (...) {
        project->abortTransaction();
        lines = 0;
    }
    redrawActiveEditor();
    return lines;
}

std::size_t writeToolAxisMeshes(exchange::ToolpathRecords const& records, geom::Transform const& fromFrame,
                                std::string const& floorMeshPath, std::string const& axisMeshPath,
                                std::size_t maxPairs)
{
    // The moves that follow a tool-axis record, with that axis.
    std::vector<std::pair<geom::PointNd<3>, geom::VecNd<3>>> pairs;
    bool axisBefore = false;
    geom::VecNd<3> axis(0, 0, 1);
    for (exchange::ToolpathRecord const& r : records.Records) {
        if (r.which() == exchange::kToolAxis) {
            axis = boost::get<exchange::ToolAxis>(r).axis;
            axisBefore = true;
            continue;
        }
        geom::PointNd<3> end;
        if (axisBefore && exchange::recordEndPoint(r, &end))
            pairs.emplace_back(end, axis);
        // An axis serves just the record right after it: a record without an end point in between
        // also clears the flag, and the move behind it gives no pair.
        axisBefore = false;
    }
    // Rounding up keeps the result within maxPairs: 7000 pairs and a limit of 3000 give (7000 +
    // 2999) / 3000 = 3, so 2334 pairs stay. Without pairs, or with maxPairs 0, the step is 0 and
    // the loop is skipped.
    std::size_t const every = maxPairs > 0 ? (pairs.size() + maxPairs - 1) / maxPairs : 0;
    topo::mesh::TriMesh3 floor, along;
    for (std::size_t i = 0; every > 0 && i < pairs.size(); i += every) {
        geom::VecNd<3> d = fromFrame.transformVector(pairs[i].second);
        double const length = d.length();
        // Skipped before either push, so the two meshes stay in step; the negated test also
        // catches a length that is not a number.
        if (!(length > 0))
            continue;
        geom::PointNd<3> const p = fromFrame.transformPoint(pairs[i].first);
        floor.vertices.push_back(p);
        along.vertices.push_back(p + d * (1.0 / length));
    }
    std::size_t const n = floor.vertices.size() / 3 * 3;
    floor.vertices.resize(n);
    along.vertices.resize(n);
    for (std::size_t i = 0; i < n; i += 3) {
        topo::mesh::TriMeshFacet f;
        f.idx[0] = int(i);
        f.idx[1] = int(i + 1);
        f.idx[2] = int(i + 2);
        floor.faces.push_back(f);
        along.faces.push_back(f);
    }
    // The error-code overload does not throw for a folder that cannot be made; the failure shows
    // when the file is written.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(floorMeshPath).parent_path(), ec);
    std::filesystem::create_directories(std::filesystem::path(axisMeshPath).parent_path(), ec);
    exchange::writeBinaryStlFile(floorMeshPath, floor);
    exchange::writeBinaryStlFile(axisMeshPath, along);
    return n;
}

}  // namespace operations
