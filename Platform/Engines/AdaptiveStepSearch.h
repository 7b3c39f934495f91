// The step search of the engagement-controlled planner: one path of tool
// steps from a start, each turned toward or away from the stock until the
// tool's rim in stock meets the aim, cut into the removal state as it goes.
// Holds only its settings; not installed.
#pragma once

#include "Platform/Engines/AdaptiveRemoval.h"

#include "Common/Util/MathConstants.h"

#include <cmath>
#include <vector>

namespace engine2d {
namespace adaptive {

// The heading a path starts on from q along stock at u, with the stock on
// the cutting side (ccw: on the left).
inline double headingAlong(P2 const& q, P2 const& u, bool ccw)
{
    double side = ccw ? 1.0 : -1.0;
    return std::atan2(u[1] - q[1], u[0] - q[0]) + side * (0.5 * util::pi - 0.3);
}

class StepSearch {
public:
    struct Settings {
        bool ccw = true;         // the cutting side: stock on the left going round
        double goal = 0;         // a straight cut's engagement at the stepover
        double stepMin = 0, stepMax = 0;
        double minRadius = 0;    // the tightest turn of a path
        // The tightest turn before a path takes stock, and where minRadius
        // would end it under load (0: minRadius).
        double approachRadius = 0;
    };

    StepSearch() = default;
    StepSearch(RemovalState& removal, Settings const& s) : m_removal(&removal), m_set(s) {}

    // Steps from `start` while stock is in reach, holding the rim in stock
    // at aim; returns whether any step took stock. path gets the start and
    // every step's end; taking, the number of steps that took stock.
    bool run(P2 start, double heading, double aim, std::vector<P2>* path, int* taking = nullptr)
    {
        return walk(start, heading, aim, path, taking, false);
    }
    // Whether a path from `start` would take any stock, found without
    // cutting: a start whose approach meets none costs a link for nothing.
    bool takesStock(P2 start, double heading, double aim)
    {
        std::vector<P2> path;
        return walk(start, heading, aim, &path, nullptr, true);
    }

private:
    // dry: nothing is cut, and the walk stops at the first step that takes stock.
    bool walk(P2 start, double heading, double aim, std::vector<P2>* path, int* taking, bool dry);

    RemovalState* m_removal = nullptr;
    Settings m_set;
};

}  // namespace adaptive
}  // namespace engine2d
