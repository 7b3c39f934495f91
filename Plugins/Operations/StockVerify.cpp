#include "Plugins/Operations/StockVerify.h"

#include "Common/Util/BinaryArchiveInput.h"
#include "Common/Util/ParamNames.h"
#include "Component/Project.h"
#include "Component/TriGridMeshComponent.h"
#include "Exchange/CorvaneEngines.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/StockFromOperations.h"
#include "Plugins/Operations/StockVerifyData.h"

#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <fstream>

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
        {
            util::BinaryArchiveInput archive(in);
            archive >> cache;
        }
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
