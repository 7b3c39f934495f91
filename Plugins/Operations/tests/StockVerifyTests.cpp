// The verify bar's stock: the initial cache of a 3-axis or 2-axis operation,
// cutting a toolpath into it step by step, and loading a stored cache.
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/StockVerify.h"
#include "Plugins/Operations/StockVerifyData.h"
#include "Platform/Engines/tests/MeshFixtures.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

// Drives the stock simulation through two C entry points that take the project and a
// shared_ptr<void> by address. requestFor fills one StockVerifyData, and that object carries the
// state between calls: the stock cache, the displayed grid, the tool position and the range of
// records already cut. The initial stock has to be made before steps can cut into it. A return of
// 0 means the call did its work, and 1 means it declined and left the earlier results in place. A
// stored cache goes another way, from an archive file into a new project component.
extern "C" int createInitialStockFromOperations(plugin::ProjectPtr const* project,
                                                boost::shared_ptr<void> const* request);
extern "C" int updateStockCacheFromOperation(plugin::ProjectPtr const* project, boost::shared_ptr<void> const* request);

using component::ComponentId;
using namespace operations;
using namespace operations::test;

namespace {

// The request the verify bar makes for one operation.
boost::shared_ptr<StockVerifyData> requestFor(boost::shared_ptr<component::OperationComponent> const& op)
{
    auto data = boost::make_shared<StockVerifyData>();
    data->m_pStockNode = boost::make_shared<graphics::GGridMesh>();
    data->m_operationIds = {op->getId()};
    auto node = boost::make_shared<graphics::GToolpath>();
    // The node gets its own copy of the records, so giving the operation another toolpath later
    // does not touch what is being replayed. Without a toolpath m_records stays null, and a step
    // call then returns 1.
    if (op->getToolpathRecords())
        node->m_records = boost::make_shared<exchange::ToolpathRecords>(*op->getToolpathRecords());
    node->m_firstRecord = node->m_endRecord = 0;
    data->m_toolpathNodes = {node};
    // Read once here, so the diameter has to be set before the request is made; 2.0 gives a radius
    // of 1.0.
    data->m_toolRadius = 0.5 * op->getParams().getParam<double>("Tool Diameter");
    return data;
}

float lowestHeight(graphics::TriGridMesh2 const& grid)
{
    // Starts above any height used here; a grid without cells would return 1e30 unchanged.
    float low = 1e30f;
    for (auto const& row : grid.z)
        for (float z : row)
            low = std::min(low, z);
    return low;
}

}  // namespace

TEST(StockVerify, InitialStockOfEachOperationKind)
{
    OperationsProject p;
    // A 3-axis operation with a part but no stock: the box of the part.
    auto part = boost::make_shared<component::TriMeshComponent>();
    part->getMeshForWrite() = engine3d::fixtures::box(0, 0, 2, 10, 20, 5);
    p.geometry->getGeomIdsForWrite(1) = {p.project->addComponent(part)};
    auto op3x = boost::make_shared<Corvane3xOperation>();
    setDefault3xParameters(op3x->getParamsForWrite());
    p.project->addComponent(op3x);
    boost::shared_ptr<StockVerifyData> data = requestFor(op3x);
    // Both pointers share one object, so fields changed through data are seen by the entry points,
    // and their results can be read back through data.
    boost::shared_ptr<void> request = data;
    ASSERT_EQ(0, createInitialStockFromOperations(&p.project, &request));
    ASSERT_TRUE(data->m_pStockCache);
    ASSERT_TRUE(data->m_pStockNode->m_mesh);
    // The bottom of the stock lies 0.00001 under the part's lowest z, here 2 - 0.00001 = 1.99999.
    EXPECT_NEAR(2.0 - 0.00001, data->m_pStockNode->m_params.getParam<double>("Z Min"), 1e-12);
    graphics::TriGridMesh2 const& grid = *data->m_pStockNode->m_mesh;
    EXPECT_NEAR(10.0, grid.bbox.max[0] - grid.bbox.min[0], 0.5);
    EXPECT_NEAR(20.0, grid.bbox.max[1] - grid.bbox.min[1], 0.5);

    // A 2-axis operation: its boundary extruded between its heights.
    auto op2x = p.add2x();
    op2x->getParamsForWrite().setParam("Top Material Z", 1.0);
    op2x->getParamsForWrite().setParam("Bottom Material Z", -3.0);
    p.geometry->getGeomIdsForWrite(4) = {p.addRectangle(0, 0, 8, 4)};
    data->m_operationIds = {op3x->getId(), op2x->getId()};
    // An index into m_operationIds: 1 picks the 2-axis operation, and it has to go back to 0 when
    // the list shrinks to one id.
    data->m_currentOperation = 1;
    ASSERT_EQ(0, createInitialStockFromOperations(&p.project, &request));
    ASSERT_TRUE(data->m_pStockNode->m_mesh);
    EXPECT_NEAR(-3.0 - 0.00001, data->m_pStockNode->m_params.getParam<double>("Z Min"), 1e-12);
    // The grid covers the boundary; all of it stands at the top.
    EXPECT_FLOAT_EQ(1.0f, lowestHeight(*data->m_pStockNode->m_mesh));
    EXPECT_NEAR(8.0, data->m_pStockNode->m_mesh->bbox.max[0] - data->m_pStockNode->m_mesh->bbox.min[0], 0.5);

    // A 2-axis operation without an outline makes no stock: 1, the last
    // stock kept.
    p.geometry->getGeomIdsForWrite(4).clear();
    // Holding a reference keeps the old cache alive, so an equal address really means the same
    // object and not a new one in reused memory.
    boost::shared_ptr<void> const last = data->m_pStockCache;
    EXPECT_EQ(1, createInitialStockFromOperations(&p.project, &request));
    EXPECT_EQ(last, data->m_pStockCache);
    ASSERT_TRUE(data->m_pStockNode->m_mesh);

    // Another kind, or a 3-axis operation without part: nothing changes.
    auto op5x = boost::make_shared<Corvane5xOperation>();
    p.project->addComponent(op5x);
    boost::shared_ptr<void> const cache = data->m_pStockCache;
    data->m_operationIds = {op5x->getId()};
    data->m_currentOperation = 0;
    EXPECT_EQ(1, createInitialStockFromOperations(&p.project, &request));
    // The same 3-axis operation made a stock earlier; without the part in list 1 it must refuse.
    p.geometry->getGeomIdsForWrite(1).clear();
    data->m_operationIds = {op3x->getId()};
    EXPECT_EQ(1, createInitialStockFromOperations(&p.project, &request));
    EXPECT_EQ(cache, data->m_pStockCache);
}

TEST(StockVerify, StepsCutTheToolpathIntoTheStock)
{
    RecordingSink sink;
    OperationsProject p;
    auto op = boost::make_shared<Corvane3xOperation>();
    setDefault3xParameters(op->getParamsForWrite());
    op->getParamsForWrite().setParam("Tool Diameter", 2.0);
    auto part = boost::make_shared<component::TriMeshComponent>();
    part->getMeshForWrite() = engine3d::fixtures::box(0, 0, 0, 10, 10, 5);
    p.geometry->getGeomIdsForWrite(1) = {p.project->addComponent(part)};
    p.project->addComponent(op);
    // A rapid above, a plunge to z 3, a feed across the stock.
    auto records = boost::make_shared<exchange::ToolpathRecords>();
    exchange::RapidMove above;
    // x = -3 leaves the tool of radius 1 clear of a stock starting at x = 0, so the plunge to z 3
    // removes nothing; x = 13 likewise clears the far side at 10.
    above.endPt = geom::PointNd<3>(-3, 5, 8);
    exchange::LinearMove down, across;
    down.endPt = geom::PointNd<3>(-3, 5, 3);
    across.endPt = geom::PointNd<3>(13, 5, 3);
    // The feed rate counts as a record though it moves nothing, which makes four steps in all.
    records->Records = {above, down, exchange::FeedRate(), across};
    op->updateToolpathRecords(records);
    boost::shared_ptr<StockVerifyData> data = requestFor(op);
    // A move holds only its end point, so the position the first one starts from has to be given;
    // the step calls then keep it up to date.
    data->m_toolPosition = above.endPt;
    boost::shared_ptr<void> request = data;
    ASSERT_EQ(0, createInitialStockFromOperations(&p.project, &request));
    EXPECT_FLOAT_EQ(5.0f, data->m_pStockNode->m_mesh->z[50][50]);

    graphics::GToolpath& node = *data->m_toolpathNodes[0];
    // Covers the rapid and the plunge, taking the end from 0 to 2 with the whole stock still at
    // height 5.
    data->m_stepCount = 2;
    EXPECT_EQ(0, updateStockCacheFromOperation(&p.project, &request));
    EXPECT_EQ(2, node.m_endRecord);
    EXPECT_FLOAT_EQ(5.0f, lowestHeight(*data->m_pStockNode->m_mesh));
    // More steps than remain stop at the end; the node shows the cut.
    data->m_stepCount = 10;
    EXPECT_EQ(0, updateStockCacheFromOperation(&p.project, &request));
    EXPECT_EQ(4, node.m_endRecord);
    // The feed at z 3 takes the cells under the tool from 5 down to 3, and the end goes from 2 to
    // 4, not to 12.
    EXPECT_NEAR(3.0f, lowestHeight(*data->m_pStockNode->m_mesh), 1e-4);
    EXPECT_EQ(geom::PointNd<3>(13, 5, 3), data->m_toolPosition);
    EXPECT_EQ(0, data->m_collision);
    // At the end the range is empty.
    EXPECT_EQ(0, updateStockCacheFromOperation(&p.project, &request));
    EXPECT_EQ(4, node.m_endRecord);
    // A node never prepared starts at the first record.
    node.m_endRecord = -1;
    // With -1 taken as 0, one step ends the range at 1.
    data->m_stepCount = 1;
    EXPECT_EQ(0, updateStockCacheFromOperation(&p.project, &request));
    EXPECT_EQ(1, node.m_endRecord);
    // Without records nothing happens.
    node.m_records.reset();
    EXPECT_EQ(1, updateStockCacheFromOperation(&p.project, &request));
    EXPECT_EQ(1, node.m_endRecord);
}

TEST(StockVerify, LoadStockCacheFile)
{
    OperationsProject p;
    std::string const path = testing::TempDir() + "ops_stock.cache";
    {
        auto cache = boost::make_shared<StockCache>();
        cache->mesh = boost::make_shared<graphics::TriGridMesh2>();
        cache->mesh->numX = 2;
        cache->mesh->numY = 1;
        cache->mesh->deltaX = cache->mesh->deltaY = 1.0;
        // The outer list holds rows: a single row of two heights matches numX 2 and numY 1.
        cache->mesh->z = {{1.0f, 2.0f}};
        cache->value = 7;
        std::ofstream out(path, std::ios::binary);
        // Declared after the stream, so the archive is destroyed first, and the end of the block
        // flushes and closes the file before it is read.
        boost::archive::binary_oarchive archive(out);
        archive << cache;
    }
    int const components = p.project->getNumComponents();
    std::size_t const steps = p.project->getUndoStack().size();
    ASSERT_TRUE(loadStockCacheFile(p.project, path));
    EXPECT_EQ(components + 1, p.project->getNumComponents());
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    auto grid = boost::dynamic_pointer_cast<component::TriGridMeshComponent>((--p.project->getComponentEnd())->second);
    ASSERT_TRUE(grid && grid->getMesh());
    EXPECT_EQ(2, grid->getMesh()->numX);

    // A file that is not a cache, or none: nothing added, nothing open.
    std::ofstream(path, std::ios::binary) << "not an archive";
    EXPECT_FALSE(loadStockCacheFile(p.project, path));
    EXPECT_FALSE(loadStockCacheFile(p.project, path + ".none"));
    EXPECT_EQ(components + 1, p.project->getNumComponents());
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    EXPECT_FALSE(p.project->isTransactionOpen());
    std::remove(path.c_str());
}
