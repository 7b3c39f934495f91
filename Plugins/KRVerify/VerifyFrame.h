// What one picture of a verification run shows, prepared by the worker
// from the run's simulation and drawn by the view on the UI thread: the
// stock in bricks of lattice columns (each remeshed only when a cut
// reached it), the fixture, the current tool with its shank
// and holder where the simulation holds it, or the stock coloured by the
// comparison bands. No GL and no window here: a test checks what a frame
// holds without a display.
#pragma once

#include "Plugins/KRVerify/MWVerifyState.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace krverify {

// Triangles one after another (three vertices each, a flat normal per
// triangle), an RGB colour per vertex, and the edges to draw over the
// shading as line pairs.
struct FrameMesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<unsigned char> colours;
    std::vector<float> edges;
    std::size_t triangleCount() const { return positions.size() / 9; }
};

// One brick of the stock: the lattice cubes of columns [i0, i1) x [j0, j1).
// The serial changes whenever the brick is remeshed, so the view keeps
// what it uploaded for a serial it has seen.
struct StockBrick {
    int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    std::uint64_t serial = 0;
    FrameMesh mesh;
};

// A body of revolution drawn at a pose: the (radius, height) outline from
// the tip up, one colour (0x00BBGGRR).
struct FrameRevolved {
    std::vector<std::pair<double, double>> outline;
    unsigned colour = 0;
};

struct VerifyFrame {
    // Changes with every frame prepared.
    std::uint64_t serial = 0;
    // Kit display style: 5 shaded with edges, 4 shaded, 3 wireframe, 6
    // the comparison.
    int style = 4;
    bool stockHidden = false;
    std::vector<boost::shared_ptr<StockBrick const>> bricks;
    // The comparison picture (style 6): the stock coloured by band.
    boost::shared_ptr<FrameMesh const> comparison;
    // The fixture; the target is not shown (the stock holds it).
    boost::shared_ptr<FrameMesh const> fixture;
    // The selected tool where the simulation holds it: flutes, shank and
    // holder; empty without a selected tool.
    bool hasTool = false;
    simkit::Pose toolPose;
    std::vector<FrameRevolved> tool;
    unsigned backgroundTop = 6632243, backgroundBottom = 12889260;
    // Bricks this frame remeshed (the others come from the frame before).
    int remeshed = 0;
};

// Cubes along x and y of one brick.
const int kStockBrickCubes = 32;

// The stock's mesh kept in bricks of kStockBrickCubes columns. update()
// remeshes the bricks a changed box reaches (all of them for another
// simulation) and keeps the others as they were.
class StockBrickCache {
public:
    // colourOfCut: the colour (0x00BBGGRR) of a face made by that cut
    // (kInitialFace for the stock's own faces).
    void update(simkit::Simulation const& simulation, simkit::Box3 const& changed,
                std::function<unsigned(std::int32_t cut)> const& colourOfCut);
    void clear();
    std::vector<boost::shared_ptr<StockBrick const>> const& bricks() const { return m_bricks; }
    // Bricks remeshed by the latest update (tests, statistics).
    int lastRemeshed() const { return m_lastRemeshed; }

private:
    void remesh(simkit::TriDexel const& model, int brick, std::function<unsigned(std::int32_t)> const& colourOfCut);

    simkit::Simulation const* m_simulation = nullptr;
    int m_bricksX = 0, m_bricksY = 0;
    std::vector<boost::shared_ptr<StockBrick const>> m_bricks;
    int m_lastRemeshed = 0;
};

// The triangle soup of a mesh with flat normals, the colours of each
// triangle's corners from `colour` (given the face's index, its three
// vertices and its unit normal), and the edges between triangles meeting
// at more than 30 degrees (with the mesh's open edges when `openEdges`).
// Faces without area are left out.
FrameMesh frameMeshOf(topo::mesh::TriMesh3 const& mesh,
                      std::function<std::array<unsigned, 3>(std::size_t face, simkit::V3 const* corners,
                                                            simkit::V3 const& normal)> const& colour,
                      bool openEdges);

// The cut that made the face of `model` nearest to a point on it, seen
// along the lattice line of the axis closest to the face's normal.
std::int32_t faceCutAt(simkit::TriDexel const& model, simkit::V3 const& point, simkit::V3 const& normal);

// The outlines of a tool from its four numbers: the flutes (flat, bull-nose
// or ball, arcs in steps of about `tolerance`), the shank above them, and
// the holder outline as it is.
std::vector<FrameRevolved> toolOutlines(simkit::ToolSpec const& tool, unsigned toolColour, unsigned shankColour,
                                        unsigned holderColour, double tolerance);

// Prepares the run's next picture under the state's renderLock and makes it
// the latest; false (and the latest frame kept) when nothing it shows
// changed since and no comparison is put off. compare selects the comparison picture; style is the kit
// display style for the plain one.
bool prepareVerifyFrame(MWVerifyState& state, bool compare, int style);
// The latest frame prepared; empty before the first and after
// clearVerifyFrames.
boost::shared_ptr<VerifyFrame const> latestVerifyFrame();
// Forgets the frames and the brick cache (the run ended).
void clearVerifyFrames();

}  // namespace krverify
