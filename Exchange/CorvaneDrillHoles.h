// The pre-drilled holes of an operation: the second result of a job, carried
// back to the engine in the next job's input.
#pragma once

#include "GeomImpl/Point.h"

#include <boost/serialization/deque.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include <deque>

namespace exchange {

struct CorvaneDrillHole {
    geom::PointNd<2> center;   // axis of the hole in the operation's XY plane
    double usableDepth = 0.0;  // negative: no depth known
    bool through = false;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        ar& boost::serialization::make_nvp("center", center);
        ar& boost::serialization::make_nvp("usableDepth", usableDepth);
        // Holes stored before "through" existed load as blind holes.
        if (version >= 1)
            ar& boost::serialization::make_nvp("through", through);
        else
            through = false;
    }
};

struct CorvaneDrillHoles {
    std::deque<CorvaneDrillHole> Holes;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("Holes", Holes);
    }
};

}  // namespace exchange

BOOST_CLASS_VERSION(exchange::CorvaneDrillHole, 1)
