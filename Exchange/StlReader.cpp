#include "Exchange/StlReader.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace exchange {

namespace {

typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> Mesh;

float readFloatLE(unsigned char const* b)
{
    std::uint32_t u = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                      (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

void addFacet(Mesh& mesh, geom::PointNd<3> const (&v)[3])
{
    topo::mesh::TriMeshFacet f;
    for (int k = 0; k < 3; ++k) {
        f.idx[k] = static_cast<std::int32_t>(mesh.vertices.size());
        mesh.vertices.push_back(v[k]);
    }
    mesh.faces.push_back(f);
}

// The bytes left from the current position, or -1 when the stream cannot tell.
long long bytesLeft(std::istream& in)
{
    std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1))
        return -1;
    in.seekg(0, std::ios::end);
    std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1))
        return -1;
    return static_cast<long long>(end - here);
}

}  // namespace

bool readBinarySTL(std::istream& in, StlMeshPtr& mesh)
{
    mesh = boost::make_shared<Mesh>();
    std::istream::pos_type start = in.tellg();
    char header[81] = {0};
    in.read(header, 80);
    std::string text(header, static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    if (text.find("solid") != std::string::npos) {
        in.clear();
        in.seekg(start);
        std::string head(1000, '\0');
        in.read(&head[0], 1000);
        head.resize(static_cast<std::size_t>(in.gcount()));
        in.clear();
        in.seekg(start);
        if (head.find("facet normal") != std::string::npos)
            return false;
        in.read(header, 80);
    }
    unsigned char countBytes[4];
    if (!in.read(reinterpret_cast<char*>(countBytes), 4))
        return true;
    std::uint32_t count = static_cast<std::uint32_t>(countBytes[0]) | (static_cast<std::uint32_t>(countBytes[1]) << 8) |
                          (static_cast<std::uint32_t>(countBytes[2]) << 16) |
                          (static_cast<std::uint32_t>(countBytes[3]) << 24);
    // A damaged count must not make us run on past the data.
    long long left = bytesLeft(in);
    if (left >= 0)
        count = static_cast<std::uint32_t>(std::min<long long>(count, left / 50));
    unsigned char facet[50];
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!in.read(reinterpret_cast<char*>(facet), 50))
            break;
        geom::PointNd<3> v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = geom::PointNd<3>(readFloatLE(facet + 12 + 12 * k), readFloatLE(facet + 16 + 12 * k),
                                    readFloatLE(facet + 20 + 12 * k));
        addFacet(*mesh, v);
    }
    return true;
}

bool readAsciiSTL(std::istream& in, StlMeshPtr& mesh)
{
    mesh = boost::make_shared<Mesh>();
    std::istream::pos_type start = in.tellg();
    std::string head(80, '\0');
    in.read(&head[0], 80);
    head.resize(static_cast<std::size_t>(in.gcount()));
    in.clear();
    in.seekg(start);
    if (head.find("solid") == std::string::npos)
        return false;
    std::string line;
    std::getline(in, line);  // "solid name"
    while (in.good()) {
        if (!std::getline(in, line) || line.find("end") != std::string::npos)
            break;
        std::getline(in, line);  // outer loop
        geom::PointNd<3> v[3];
        bool damaged = false;
        for (int k = 0; k < 3; ++k) {
            if (!std::getline(in, line))
                break;
            std::istringstream words(line);
            std::string word;
            double x = 0, y = 0, z = 0;
            // A vertex that does not read keeps 0 for what failed and ends the solid.
            if (!(words >> word >> x) || !(words >> y) || !(words >> z))
                damaged = true;
            v[k] = geom::PointNd<3>(x, y, z);
        }
        std::getline(in, line);  // endloop
        std::getline(in, line);  // endfacet
        addFacet(*mesh, v);
        if (damaged)
            break;
    }
    return true;
}

StlMeshPtr readStlFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open the mesh file '" + path + "'");
    StlMeshPtr mesh;
    if (!readBinarySTL(in, mesh)) {
        in.clear();
        readAsciiSTL(in, mesh);
    }
    return mesh;
}

}  // namespace exchange
