#include "Plugins/Operations/StockVerify.h"

#include "Common/Util/BinaryArchiveInput.h"
#include "Common/Util/ParamNames.h"
#include "Component/Project.h"
#include "Component/TriGridMeshComponent.h"
#include "Exchange/CorvaneEngines.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/StockFromOperations.h"
#include "Plugins/Operations/StockVerifyData.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace operations {

namespace {

double param(util::Parameterized const& params, char const* name, double fallback)
{
    double value = fallback;
    params.getParam(name, &value);
    return value;
}

}  // namespace

int createInitialStock(plugin::ProjectPtr const& project, StockVerifyData& data)
{
    if (!project || !data.m_pStockNode || data.m_currentOperation < 0 ||
        data.m_currentOperation >= static_cast<int>(data.m_operationIds.size()))
        return 1;
    boost::shared_ptr<component::Component> component =
        project->getComponent(data.m_operationIds[data.m_currentOperation]);
    exchange::StockCache cache;
    double zMin = 0.0;
    auto op5x = boost::dynamic_pointer_cast<Corvane5xOperation>(component);
    if (auto op3x = boost::dynamic_pointer_cast<Corvane3xOperation>(component)) {
        exchange::Corvane3dBoundaries boundaries;
        op3x->getBoundaries(&boundaries, nullptr);
        if (!boundaries.pPartMesh)
            return 1;
        std::pair<geom::PointNd<3>, geom::PointNd<3>> bounds;
        if (boundaries.pMaterialMesh) {
            bounds = computeMeshBounds(*boundaries.pMaterialMesh);
        } else {
            bounds = computeMeshBounds(*boundaries.pPartMesh);
            boundaries.pMaterialMesh = createBoxMesh(bounds.first, bounds.second);
        }
        double const floor = std::min(bounds.first[2], param(op3x->getParams(), "Bottom Material Z", 1e30));
        cache = exchange::createStockCacheFromMesh(boundaries.pMaterialMesh, floor, 0.0001);
        zMin = bounds.first[2] - 0.00001;
    } else if (op5x) {
        // The stock the 5-axis job starts from, seen from above as a height
        // field: what the operation's boundaries give it.
        exchange::Corvane5xBoundaries boundaries;
        op5x->getBoundaries(&boundaries, Corvane5xOperation::MaterialMeshBoundary |
                                             Corvane5xOperation::SetupStockBoundary);
        if (!boundaries.pMaterialMesh || boundaries.pMaterialMesh->faces.empty())
            return 1;
        std::pair<geom::PointNd<3>, geom::PointNd<3>> const bounds = computeMeshBounds(*boundaries.pMaterialMesh);
        cache = exchange::createStockCacheFromMesh(boundaries.pMaterialMesh, bounds.first[2], 0.0001);
        zMin = bounds.first[2] - 0.00001;
    } else if (auto op2x = boost::dynamic_pointer_cast<Corvane2xOperation>(component)) {
        exchange::Corvane2dBoundaries boundaries;
        op2x->getBoundaryChains(&boundaries);
        util::Parameterized const& p = op2x->getParams();
        double const bottom = param(p, "Bottom Material Z", 0.0);
        cache = exchange::createStockCacheFromExtrusion(boundaries, bottom, param(p, "Top Material Z", 0.0),
                                                        param(p, "Tool Diameter", 0.5) * 0.25, 0.0001);
        zMin = bottom - 0.00001;
    } else {
        return 1;
    }
    // No closed outline, or no height between the material levels: no
    // stock, and the bar keeps what it had.
    if (!cache)
        return 1;
    data.m_pStockCache = cache;
    data.m_pStockNode->m_mesh.reset();
    exchange::getStockMesh(cache, data.m_pStockNode->m_mesh);
    data.m_pStockNode->m_params.setParam(util::paramNames::StockZMin, zMin);
    return 0;
}

int updateStockCache(StockVerifyData& data)
{
    if (data.m_currentOperation < 0 || data.m_currentOperation >= static_cast<int>(data.m_toolpathNodes.size()))
        return 1;
    boost::shared_ptr<graphics::GToolpath> const& node = data.m_toolpathNodes[data.m_currentOperation];
    if (!node || !node->m_records)
        return 1;
    std::deque<exchange::ToolpathRecord> const& records = node->m_records->Records;
    // A node that was never prepared (-1) or a negative step cuts nothing
    // instead of running off the records.
    long const count = static_cast<long>(records.size());
    long const from = std::min(std::max<long>(node->m_endRecord, 0), count);
    long const to = std::max(from, std::min(from + data.m_stepCount, count));
    int const consumed = exchange::updateStockCache(data.m_pStockCache, records.begin() + from,
                                                    records.begin() + to, data.m_toolRadius, data.m_cornerRadius,
                                                    data.m_highFeedRate, &data.m_toolPosition, &data.m_engineState,
                                                    &data.m_collision);
    if (consumed > 0)
        node->m_endRecord = static_cast<int>(from) + consumed;
    // Our engine hands out a copy of the stock: the node takes the cut one.
    if (data.m_pStockNode && consumed > 0)
        exchange::getStockMesh(data.m_pStockCache, data.m_pStockNode->m_mesh);
    return 0;
}

namespace {

// The bytes a stock cache file begins with, up to the first value of the
// grid (or, without a grid, up to the 4-byte value): the archive header and
// the class, tracking, version and object records of the cache and its
// grid, as this program writes them. boost indexes its tables with those
// records unchecked, so a file whose records differ is refused before
// boost reads it; the lengths after them are bounded by the bytes left.
std::string cacheFileStart(bool withGrid)
{
    std::uint32_t const marker = 0x7A5A7A5A;
    std::ostringstream out;
    {
        boost::archive::binary_oarchive archive(out);
        boost::shared_ptr<StockCache> cache = boost::make_shared<StockCache>();
        cache->value = marker;
        if (withGrid) {
            cache->mesh = boost::make_shared<topo::mesh::TriGridMesh<float, geom::PointNd<2>>>();
            cache->mesh->numX = static_cast<int>(marker);
        }
        archive << cache;
    }
    std::string const bytes = out.str();
    std::string const mark(reinterpret_cast<char const*>(&marker), sizeof marker);
    return bytes.substr(0, bytes.find(mark));
}

bool startsAsAStockCacheFile(std::istream& in)
{
    static std::string const starts[] = {cacheFileStart(true), cacheFileStart(false)};
    std::string head(starts[0].size(), '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    in.clear();
    in.seekg(0);
    for (std::string const& start : starts)
        if (head.compare(0, start.size(), start) == 0)
            return true;
    return false;
}

}  // namespace

void readStockCacheFile(std::istream& in, boost::shared_ptr<StockCache>& cache)
{
    if (!startsAsAStockCacheFile(in))
        throw std::runtime_error("the file is no stock cache of this program, or its records are damaged");
    util::BinaryArchiveInput archive(in);
    archive >> cache;
}

bool loadStockCacheFile(plugin::ProjectPtr const& project, std::string const& path)
{
    if (!project)
        return false;
    project->beginTransaction("Load stock cache");
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("the file cannot be opened");
        boost::shared_ptr<StockCache> cache;
        readStockCacheFile(in, cache);
        auto grid = boost::make_shared<component::TriGridMeshComponent>();
        project->addComponent(grid);
        grid->getMeshForWrite() = cache ? cache->mesh : nullptr;
        project->endTransaction(true);
        return true;
    } catch (std::exception const& e) {
        project->abortTransaction();
        showResourceMessage(MessageKind::Error, "Cannot load the stock cache \"" + path + "\": " + e.what());
        return false;
    } catch (...) {
        project->abortTransaction();
        showResourceMessage(MessageKind::Error, "Cannot load the stock cache \"" + path + "\"");
        return false;
    }
}

}  // namespace operations
