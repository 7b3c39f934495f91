/*
 * Merges mesh points in one pass, comparing each point with the points kept so far, and then
 * rewrites the facet indices through a table from old to new index.
 */
#include "Plugins/Operations/MeshWeld.h"

#include <map>
#include <tuple>
#include <vector>

namespace operations {

// Merged points do not pass their reach on: with d = 0.1 and x = 0, 0.08, 0.16 the second joins
// the first, but the third is kept, being 0.16 from it.
void weldMeshVertices(topo::mesh::TriMeshFacets<geom::PointNd<3>>& mesh, double d)
{
    typedef std::tuple<double, double, double> Key;
    std::map<Key, std::int32_t> kept;
    std::deque<geom::PointNd<3>> points;
    std::vector<std::int32_t> newIndex(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        geom::PointNd<3> const& p = mesh.vertices[i];
        // Candidates by x within d; the first within d in key order wins.
        auto it = kept.lower_bound(Key(p[0] - d, p[1], p[2]));
        // A point exactly d away in x can match only with equal y and z, so the key bounds lose no
        // match.
        auto end = kept.upper_bound(Key(p[0] + d, p[1], p[2]));
        std::int32_t found = -1;
        for (; it != end; ++it) {
            double dx = std::get<0>(it->first) - p[0], dy = std::get<1>(it->first) - p[1],
                   dz = std::get<2>(it->first) - p[2];
            if (dx * dx + dy * dy + dz * dz <= d * d) {
                found = it->second;
                break;
            }
        }
        if (found < 0) {
            found = static_cast<std::int32_t>(points.size());
            kept.emplace(Key(p[0], p[1], p[2]), found);
            points.push_back(p);
        }
        newIndex[i] = found;
    }
    mesh.vertices = points;
    // Facet indices outside the old point range stay as they are.
    for (topo::mesh::TriMeshFacet& f : mesh.faces)
        for (int k = 0; k < 3; ++k)
            if (f.idx[k] >= 0 && static_cast<std::size_t>(f.idx[k]) < newIndex.size())
                f.idx[k] = newIndex[f.idx[k]];
}

}  // namespace operations
