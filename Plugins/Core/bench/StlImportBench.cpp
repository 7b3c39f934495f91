// The STL import as the program does it (read, weld, one mesh component in
// one transaction) on the files given, with the weld alone beside it:
//   StlImportBench [-n runs] [-i] file.stl ...
// (-i: the import alone, for timing the whole process from outside; no
// digest then).
// Prints per file the best and median of the runs in seconds, the welded
// vertex and facet counts and a digest of the welded mesh, so that a change
// of the weld can be checked to give the same mesh.
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/StlReader.h"
#include "Plugins/Core/GeometryImport.h"
#include "Plugins/Core/MeshWeld.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// FNV-1a over the vertices' bits and the facets' indices, in order.
std::uint64_t digest(topo::mesh::TriMesh3 const& mesh)
{
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](void const* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            h ^= static_cast<unsigned char const*>(data)[i];
            h *= 1099511628211ull;
        }
    };
    for (geom::PointNd<3> const& v : mesh.vertices)
        mix(v.coord, sizeof v.coord);
    for (topo::mesh::TriMeshFacet const& f : mesh.faces)
        mix(f.idx, sizeof f.idx);
    return h;
}

struct Figures {
    std::vector<double> runs;
    double best() const { return *std::min_element(runs.begin(), runs.end()); }
    double median() const
    {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    int first = 1;
    bool importOnly = false;
    if (argc > first + 1 && std::strcmp(argv[first], "-n") == 0) {
        runs = std::max(1, std::atoi(argv[first + 1]));
        first += 2;
    }
    if (argc > first && std::strcmp(argv[first], "-i") == 0) {
        importOnly = true;
        ++first;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: StlImportBench [-n runs] [-i] file.stl ...\n");
        return 2;
    }
    std::printf("%-28s %9s %9s %9s %9s %8s %8s %s\n", "file", "import", "(median)", "weld", "(median)", "vertices",
                "facets", "digest");
    for (int a = first; a < argc; ++a) {
        Figures import, weld;
        std::size_t vertices = 0, facets = 0;
        std::uint64_t hash = 0;
        for (int r = 0; r < runs; ++r) {
            auto project = boost::make_shared<component::Project>();
            auto start = std::chrono::steady_clock::now();
            const int id = krxcore::importStlFile(project, argv[a]);
            import.runs.push_back(seconds(start));
            if (id < 0) {
                std::fprintf(stderr, "%s: not imported\n", argv[a]);
                return 1;
            }
            auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id))->getMesh();
            vertices = mesh->vertices.size();
            facets = mesh->faces.size();
            if (importOnly) {
                // No digest either: the process's time is the import's.
                weld.runs.push_back(0);
                continue;
            }
            hash = digest(*mesh);

            exchange::StlMeshPtr read = exchange::readStlFile(argv[a]);
            start = std::chrono::steady_clock::now();
            krxcore::weldMeshVertices(*read, krxcore::stlWeldTolerance);
            weld.runs.push_back(seconds(start));
        }
        std::string name = argv[a];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%-28s %9.4f %9.4f %9.4f %9.4f %8zu %8zu %016llx\n", name.c_str(), import.best(), import.median(),
                    weld.best(), weld.median(), vertices, facets, static_cast<unsigned long long>(hash));
    }
    return 0;
}
