// Fuzz entry point: bytes through the STL reader as every job and the import
// read a file. A refusal is expected; a mesh that is read must be whole: three
// new vertices per facet, all of them finite.
#include "Exchange/StlReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    exchange::StlMeshPtr mesh;
    try {
        mesh = exchange::readSTL(in, "fuzz.stl");
    } catch (exchange::StlReadError const&) {
        return 0;
    }
    if (!mesh || mesh->faces.empty() || mesh->vertices.size() != 3 * mesh->faces.size())
        std::abort();
    for (std::size_t f = 0; f < mesh->faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            if (mesh->faces[f].idx[k] != std::int32_t(3 * f + std::size_t(k)))
                std::abort();
    for (auto const& v : mesh->vertices)
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            std::abort();
    return 0;
}
