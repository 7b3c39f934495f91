// Geometry parts of the job-input records handed to the engine library. The
// members, their order and their archive forms are shared with the engine
// library and with job files: change nothing without a new class version.
#pragma once

#include "GeomImpl/Curve.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/TriMesh.h"

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

namespace exchange {

class Corvane5xFloor;

typedef boost::shared_ptr<geom::ParametricCurve<2>> Curve2Ptr;
typedef boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> JobMeshPtr;

struct Corvane2dBoundaries {
    std::vector<Curve2Ptr> partBoundaries;
    std::vector<Curve2Ptr> materialBoundaries;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

struct Corvane3dBoundaries {
    JobMeshPtr pPartMesh;
    // For rest machining the remaining stock of earlier operations.
    JobMeshPtr pMaterialMesh;
    std::vector<Curve2Ptr> materialBoundaries;
    // The engine library's stock-removal cache; only held here. Archives
    // write an empty text in its place (see StockCacheText.h for reading).
    boost::shared_ptr<void> stockCache;
    JobMeshPtr pCheckMesh;
    Corvane2dBoundaries containmentBoundaries;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

struct Corvane5xFlankConstraint {
    geom::PointNd<3> startPt;
    geom::PointNd<3> endPt;
    geom::VecNd<3> normal;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("startPt", startPt);
        ar& boost::serialization::make_nvp("endPt", endPt);
        ar& boost::serialization::make_nvp("normal", normal);
    }
};

struct Corvane5xBoundaries {
    JobMeshPtr pPartMesh;
    JobMeshPtr pMaterialMesh;
    JobMeshPtr pCheckMesh;
    Corvane2dBoundaries containmentBoundaries;
    // One inner vector per chain, in chain order.
    std::vector<std::vector<Corvane5xFlankConstraint>> flankConstraintChains;
    // Never archived: loading leaves it as it was.
    boost::shared_ptr<Corvane5xFloor> pFloor;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

}  // namespace exchange

BOOST_CLASS_VERSION(exchange::Corvane2dBoundaries, 0)
BOOST_CLASS_VERSION(exchange::Corvane3dBoundaries, 3)
BOOST_CLASS_VERSION(exchange::Corvane5xFlankConstraint, 0)
BOOST_CLASS_VERSION(exchange::Corvane5xBoundaries, 0)
