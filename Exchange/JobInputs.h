// One input record per kind of job, passed by constant reference to the
// engine library and written to job files. Serialization bodies live in
// JobInputs.cpp (one copy for every deliverable) and are instantiated for the
// binary, XML and polymorphic archives. Records of a class version newer
// than the body knows fail the load (unsupported_class_version).
#pragma once

#include "Common/Util/Params.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/JobBoundaries.h"
#include "GeomImpl/Point.h"

#include <boost/serialization/version.hpp>

#include <vector>

namespace exchange {

struct Corvane2dInput {
    Corvane2dBoundaries boundaries;
    util::Parameterized parameters;
    CorvaneDrillHoles preDrilledHoles;
    std::vector<geom::PointNd<2>> holderProfile;  // the tool holder's profile

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

struct Corvane3dInput {
    Corvane3dBoundaries boundaries;
    util::Parameterized parameters;
    CorvaneDrillHoles preDrilledHoles;
    std::vector<geom::PointNd<2>> holderProfile;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

// The current version (0) has no holes in its archive form: saving drops
// them; records declaring version 1 are read with their holes.
struct Corvane5xInput {
    Corvane5xBoundaries boundaries;
    util::Parameterized parameters;
    CorvaneDrillHoles preDrilledHoles;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

}  // namespace exchange

BOOST_CLASS_VERSION(exchange::Corvane2dInput, 2)
BOOST_CLASS_VERSION(exchange::Corvane3dInput, 2)
BOOST_CLASS_VERSION(exchange::Corvane5xInput, 0)
