// The request that the post processor's verify bar hands, by name, to the
// operations plug-in's createInitialStockFromOperations and
// updateStockCacheFromOperation. Both plug-ins use this one declaration;
// the bar owns the record and keeps it between calls.
#pragma once

#include "Component/ComponentId.h"
#include "Component/Graphics/GNode.h"
#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

struct StockVerifyData {
    // The group the bar puts its stock and tool nodes in.
    boost::shared_ptr<graphics::GNodeVec> m_pParentNode;
    boost::shared_ptr<graphics::GNodeVec> m_pToolNode;
    // Made by the bar; its grid and "Z Min" are set here.
    boost::shared_ptr<graphics::GGridMesh> m_pStockNode;
    // The engine's stock cache, opaque.
    boost::shared_ptr<void> m_pStockCache;
    // One per operation, in the order of m_operationIds; m_endRecord of
    // the current one counts the records cut so far.
    std::vector<boost::shared_ptr<graphics::GToolpath>> m_toolpathNodes;
    std::vector<component::ComponentId> m_operationIds;
    std::int32_t m_currentOperation = 0;
    double m_toolRadius = 0.0;
    double m_cornerRadius = 0.0;
    // Records one update may cut.
    std::int32_t m_stepCount = 0;
    // Carried from call to call by the engine.
    geom::PointNd<3> m_toolPosition{0.0, 0.0, 0.0};
    double m_engineState = 0.0;
    std::int32_t m_stopOnCollision = 1;
    std::int32_t m_stopAtOperationEnd = 0;
    // 0 when within 0.0001 of the feed rate.
    double m_highFeedRate = 0.0;
    // Non-zero after a cut that collided.
    std::int32_t m_collision = 0;
};
