// Small pockets shared by the engine tests.
#pragma once

#include "Platform/Engines/Corvane2dFileJob.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/RemovalSim.h"

#include <cmath>
#include <string>
#include <vector>

namespace engine2d {
namespace fixtures {

inline BoundaryLoop rect(double x0, double y0, double x1, double y1, int type = kPartLoop)
{
    BoundaryLoop l;
    l.type = type;
    l.points = {geom::PointNd<2>(x0, y0), geom::PointNd<2>(x1, y0), geom::PointNd<2>(x1, y1), geom::PointNd<2>(x0, y1)};
    return l;
}

inline BoundaryLoop circle(double cx, double cy, double r, int n, int type = kPartLoop)
{
    BoundaryLoop l;
    l.type = type;
    for (int i = 0; i < n; ++i) {
        double a = 2 * 3.141592653589793 * i / n;
        l.points.push_back(geom::PointNd<2>(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    return l;
}

// An L-shaped pocket: its inner corner is where offsets pinch.
inline BoundaryLoop lShape()
{
    BoundaryLoop l;
    l.points = {geom::PointNd<2>(0, 0), geom::PointNd<2>(3, 0), geom::PointNd<2>(3, 1.2),
                geom::PointNd<2>(1.2, 1.2), geom::PointNd<2>(1.2, 3), geom::PointNd<2>(0, 3)};
    return l;
}

// The parameters of a small inch job: 0.5 tool, 0.15 stepover, two levels.
inline util::Parameterized baseParams()
{
    util::Parameterized p;
    p.setParam("Tool Diameter", 0.5);
    p.setParam("Side-mill Stepover", 0.15);
    p.setParam("Top Material Z", 0.0);
    p.setParam("Bottom Material Z", -0.5);
    p.setParam("Depth of Cut", 0.25);
    p.setParam("Slot Depth of Cut", 0.25);
    p.setParam("Z Stock to Leave", 0.0);
    p.setParam("XY Stock to Leave", 0.01);
    p.setParam("Smoothing Radius", 0.0);
    p.setParam("Ramp Angle", 3.0);
    p.setParam("Cut Tolerance", 0.002);
    p.setParam("Rapid Plane Z", 1.0);
    return p;
}

// The removal simulation's settings for judging coverage and faults (no
// engagement) of a job cut at `levels`.
inline SimSettings coverageSettings(PocketParams const& p, std::vector<double> const& levels)
{
    SimSettings st;
    st.toolRadius = p.toolRadius();
    st.cellSize = p.toolDiameter / 60;
    st.window = p.toolRadius();
    st.topZ = p.topZ;
    st.levels = levels;
    st.engagement = false;
    return st;
}

struct Case {
    std::string name;
    std::vector<BoundaryLoop> loops;
};

inline std::vector<Case> propertyCases()
{
    std::vector<Case> cases;
    cases.push_back({"rectangle with island", {rect(0, 0, 4, 3), rect(1.5, 1, 2.5, 2)}});
    cases.push_back({"L shape", {lShape()}});
    cases.push_back({"narrow slot", {rect(0, 0, 3, 0.56)}});
    cases.push_back({"circle with round island", {circle(0, 0, 1.6, 90), circle(0.3, 0, 0.4, 40)}});
    cases.push_back({"open pocket around a boss", {rect(0, 0, 3, 2, kMaterialLoop), circle(1.5, 1, 0.4, 40)}});
    cases.push_back({"two separate pockets", {rect(0, 0, 1.5, 1.5), rect(3, 0, 4.2, 1.2)}});
    // Islands close to the wall pinch the passes: links must lift there.
    cases.push_back({"islands pinching the passes",
                     {rect(0, 0, 6, 4), rect(1, 1, 2.25, 1.75), circle(4, 2.5, 0.6, 60), rect(3, 0.5, 5, 0.9)}});
    return cases;
}

// The bundled sample job: a 6 mm tool in a rounded pocket with a boss.
// False when this build reads no DXF files.
inline bool loadSample(std::vector<BoundaryLoop>* loops, util::Parameterized* params)
{
    std::string dir = std::string(CORVANE_SOURCE_DIR) + "/samples/";
    *params = engine::readParamsXml(dir + "pocket2x_params.xml");
    PocketParams p = readPocketParams(*params);
    try {
        *loops = engine::chainPieces(engine::readDxfPieces(dir + "pocket2x.dxf", p.tolerance()), 0.001, false);
    } catch (std::exception const&) {
        return false;
    }
    return !loops->empty();
}

}  // namespace fixtures
}  // namespace engine2d
