// Routes of the engagement-controlled planner through cut area: a search
// over the raster's free cells (the tool disc without stock beyond a slack,
// the centre inside the area), shortened to the straight links the caller
// allows. Holds only its own scratch; not installed.
#pragma once

#include "Platform/Engines/AdaptiveRemoval.h"

#include <functional>
#include <utility>
#include <vector>

namespace engine2d {
namespace adaptive {

class RouteSearch {
public:
    // clear(x, y): whether the straight link from x to y is allowed.
    typedef std::function<bool(P2 const&, P2 const&)> LinkCheck;

    RouteSearch() = default;
    // r: the tool radius.
    RouteSearch(RemovalState& removal, double r) : m_removal(&removal), m_r(r) {}

    // A route of free cells from a to b, shortened to straight links.
    // Searched in a window about both ends first, then wider (local: only
    // there). strict: every link must pass clear, and far detours are not
    // sought; else a link beside either end may fail it.
    bool find(P2 const& a, P2 const& b, double slack, bool strict, bool local, LinkCheck const& clear,
              std::vector<P2>* route);

private:
    bool inWindow(P2 const& a, P2 const& b, int i0, int i1, int j0, int j1, double slack, bool strict,
                  LinkCheck const& clear, std::vector<P2>* route);

    // Whether cell goal of a window w cells wide and hgt high can be
    // reached from cell start over free cells (8 neighbours).
    template <class Free>
    bool reachable(int start, int goal, int w, int hgt, Free freeCell);

    RemovalState* m_removal = nullptr;
    double m_r = 0;
    std::vector<double> m_cost;
    std::vector<int> m_from;
    std::vector<std::vector<std::pair<double, int>>> m_buckets;
    std::vector<std::pair<double, int>> m_taking;
    std::vector<std::uint32_t> m_seen;
    std::uint32_t m_mark = 0;
    std::vector<int> m_todo, m_todoBack;
};

}  // namespace adaptive
}  // namespace engine2d
