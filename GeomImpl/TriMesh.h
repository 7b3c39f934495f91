// Triangle mesh as plain data: a list of corner points and a list of
// triangles indexing into it. Shared by pointer between components, scene
// nodes, job inputs and the engine library, which reads this exact layout.
#pragma once

#include "GeomImpl/Point.h"

#include <boost/serialization/array.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

namespace topo {
namespace mesh {

// Corner indices counted from 0. The facet faces along (B - A) x (C - A) for
// the corners A, B, C named by idx[0], idx[1], idx[2].
struct TriMeshFacet {
    std::int32_t idx[3] = {0, 0, 0};

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("idx", idx);
    }
};

template <class P>
struct TriMeshFacets {
    std::deque<P> vertices;
    std::deque<TriMeshFacet> faces;

    // Readers index vertices without checking, so a mesh read from a file must
    // name only existing vertices.
    void checkFacetIndices() const
    {
        const std::size_t n = vertices.size();
        for (std::size_t f = 0; f < faces.size(); ++f)
            for (int k = 0; k < 3; ++k) {
                std::int32_t i = faces[f].idx[k];
                if (i < 0 || static_cast<std::size_t>(i) >= n)
                    throw std::runtime_error("triangle mesh: facet " + std::to_string(f) + " names vertex "
                                             + std::to_string(i) + ", but the mesh has " + std::to_string(n)
                                             + " vertices");
            }
    }

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const
    {
        ar << boost::serialization::make_nvp("vertices", vertices);
        ar << boost::serialization::make_nvp("faces", faces);
    }

    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/)
    {
        ar >> boost::serialization::make_nvp("vertices", vertices);
        ar >> boost::serialization::make_nvp("faces", faces);
        checkFacetIndices();
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

typedef TriMeshFacets<geom::PointNd<3>> TriMesh3;

}  // namespace mesh
}  // namespace topo
