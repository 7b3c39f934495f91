#include "Plugins/Operations/ToolAxisDisplay.h"

#include "Component/CurveComponent.h"
#include "Component/Project.h"
#include "Exchange/StlReader.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Operations/OperationServices.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdlib>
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
    return boost::make_shared<topo::mesh::TriMeshFacets<geom::PointNd<3>>>();
}

}  // namespace

std::string toolAxisMeshPath(char const* name)
{
    char const* home = std::getenv("HOME");
    std::filesystem::path folder = home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
    return (folder / "corvane" / name).string();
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

}  // namespace operations
