// The request the operations plug-in hands, by name, to the verification
// plug-in's getMWRemainingStockData: the stock before the earlier
// operations goes in, the stock they leave comes back. Both plug-ins use
// this one declaration, held by shared pointer on both sides.
#pragma once

#include "Component/ComponentId.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <vector>

struct MWRemainingStockData {
    // In: the stock (world coordinates); out: the remaining stock, empty
    // after a cancel.
    boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> mesh;
    // The earlier operations, in the order they are machined.
    std::vector<component::ComponentId> operationIds;
    // Every tool grows by it on each side; the simulation runs at half of it.
    double tolerance = 0;
};
