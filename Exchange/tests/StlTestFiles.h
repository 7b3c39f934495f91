// Hand-made STL files for the tests of the reader and of its users: the unit
// cube as twelve facets in either form, with the count, header and case
// chosen by the test.
#pragma once

#include <cctype>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace stltest {

struct Tri {
    float v[3][3];
};

// The unit cube as 12 facets, each corner repeated per facet.
inline std::vector<Tri> cubeFacets()
{
    static const float c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    static const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                 {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<Tri> tris;
    for (auto const& face : f) {
        Tri t;
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                t.v[k][a] = c[face[k]][a];
        tris.push_back(t);
    }
    return tris;
}

// The facet count written is the real one unless count is given.
inline std::string binaryStl(std::vector<Tri> const& tris, std::string header = std::string(),
                             std::int64_t givenCount = INT64_MIN)
{
    header.resize(80, ' ');
    std::string out = header;
    const std::int32_t count = givenCount == INT64_MIN ? std::int32_t(tris.size()) : std::int32_t(givenCount);
    out.append(reinterpret_cast<char const*>(&count), 4);
    for (Tri const& t : tris) {
        float normal[3] = {0, 0, 0};
        out.append(reinterpret_cast<char const*>(normal), 12);
        out.append(reinterpret_cast<char const*>(t.v), 36);
        out.append(2, '\0');
    }
    return out;
}

inline std::string asciiStl(std::vector<Tri> const& tris, bool upper = false, bool endsolid = true)
{
    std::ostringstream out;
    auto word = [&](std::string w) {
        if (upper)
            for (char& c : w)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        return w;
    };
    out << word("solid") << " cube\n";
    for (Tri const& t : tris) {
        out << "  " << word("facet normal") << " 0 0 0\n    " << word("outer loop") << "\n";
        for (auto const& v : t.v)
            out << "      " << word("vertex") << " " << v[0] << " " << v[1] << " " << v[2] << "\n";
        out << "    " << word("endloop") << "\n  " << word("endfacet") << "\n";
    }
    if (endsolid)
        out << word("endsolid") << " cube\n";
    return out.str();
}

}  // namespace stltest
