// Height field over a regular xy grid: the simulated stock the engine library
// returns. Plain data shared by pointer; the engine fills this exact layout.
#pragma once

#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/Point.h"

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/vector.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace topo {
namespace mesh {

// Node (i, j) lies at bbox.min + (i * deltaX, j * deltaY) with height z[j][i];
// z holds numY rows of numX heights.
template <class T, class P>
class TriGridMesh {
public:
    std::int32_t numX = 0;
    std::int32_t numY = 0;
    double deltaX = 0.0;
    double deltaY = 0.0;
    geom::BoundingBox<P> bbox;
    std::vector<std::vector<T>> z;

    P nodePosition(int i, int j) const
    {
        P p = bbox.min;
        p[0] += i * deltaX;
        p[1] += j * deltaY;
        return p;
    }

    // Every reader walks numY rows of numX heights, so a grid whose heights
    // do not match its counts must never get in.
    void checkShape() const
    {
        if (numX < 0 || numY < 0)
            throw std::runtime_error("grid mesh: negative node count (" + std::to_string(numX) + " x "
                                     + std::to_string(numY) + ")");
        if (z.size() != static_cast<std::size_t>(numY))
            throw std::runtime_error("grid mesh: " + std::to_string(z.size()) + " rows of heights, expected "
                                     + std::to_string(numY));
        for (std::size_t j = 0; j < z.size(); ++j)
            if (z[j].size() != static_cast<std::size_t>(numX))
                throw std::runtime_error("grid mesh: row " + std::to_string(j) + " holds "
                                         + std::to_string(z[j].size()) + " heights, expected "
                                         + std::to_string(numX));
    }

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const
    {
        ar << boost::serialization::make_nvp("numX", numX);
        ar << boost::serialization::make_nvp("numY", numY);
        ar << boost::serialization::make_nvp("deltaX", deltaX);
        ar << boost::serialization::make_nvp("deltaY", deltaY);
        ar << boost::serialization::make_nvp("bbox", bbox);
        ar << boost::serialization::make_nvp("z", z);
    }

    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/)
    {
        ar >> boost::serialization::make_nvp("numX", numX);
        ar >> boost::serialization::make_nvp("numY", numY);
        ar >> boost::serialization::make_nvp("deltaX", deltaX);
        ar >> boost::serialization::make_nvp("deltaY", deltaY);
        ar >> boost::serialization::make_nvp("bbox", bbox);
        ar >> boost::serialization::make_nvp("z", z);
        checkShape();
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

typedef TriGridMesh<float, geom::PointNd<2>> TriGridMeshF2;

}  // namespace mesh
}  // namespace topo
