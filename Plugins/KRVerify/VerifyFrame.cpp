/*
 * Builds the pictures of a verification run and hands them from the thread that prepares them to
 * the one that draws. prepareVerifyFrame brings the brick cache up to date from the simulation's
 * changed box, remakes the comparison, fixture and tool outlines when they are out of date, and
 * publishes a new frame only if something visible differs. The mesh helpers turn triangles into
 * flat-shaded arrays with edge lines and trace each stock face back to its cut for its colour. All
 * of it shares one store, whose locks are taken in the order renderLock, work, lock.
 */
#include "Plugins/KRVerify/VerifyFrame.h"

#include "Platform/SimKit/DexelMesh.h"

#include <boost/make_shared.hpp>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <unordered_map>

namespace krverify {

namespace {

simkit::V3 v3(geom::PointNd<3> const& p)
{
    return simkit::V3(p[0], p[1], p[2]);
}

// The low byte is red, so the bytes come out in RGB order: 0x00C86432 gives 50, 100, 200.
void pushColour(std::vector<unsigned char>& out, unsigned bgr)
{
    out.push_back(static_cast<unsigned char>(bgr & 0xFF));
    out.push_back(static_cast<unsigned char>((bgr >> 8) & 0xFF));
    out.push_back(static_cast<unsigned char>((bgr >> 16) & 0xFF));
}

void pushPoint(std::vector<float>& out, simkit::V3 const& p)
{
    out.push_back(float(p.x));
    out.push_back(float(p.y));
    out.push_back(float(p.z));
}

// Exact equality on purpose of the caller's test: the smallest change of the tool's pose counts as
// movement and yields a new frame.
bool samePoint(simkit::V3 const& a, simkit::V3 const& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Faces meeting at more than this show an edge.
const double kEdgeCos = 0.866;

}  // namespace

// Each triangle gets its own three vertices, since flat normals and per-face colours cannot be
// shared between neighbours. Edges are gathered in a map during the same pass and written out at
// the end, when it is known how many faces meet at each and how sharply.
FrameMesh frameMeshOf(topo::mesh::TriMesh3 const& mesh,
                      std::function<std::array<unsigned, 3>(std::size_t face, simkit::V3 const* corners,
                                                            simkit::V3 const& normal)> const& colour,
                      bool openEdges)
{
    FrameMesh out;
    std::size_t const n = mesh.faces.size();
    out.positions.reserve(n * 9);
    out.normals.reserve(n * 9);
    out.colours.reserve(n * 9);
    struct EdgeSeen {
        simkit::V3 normal;
        int faces;
        bool sharp;
    };
    std::unordered_map<std::uint64_t, EdgeSeen> edges;
    edges.reserve(n * 2);
    for (std::size_t f = 0; f < n; ++f) {
        auto const& face = mesh.faces[f];
        simkit::V3 c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = v3(mesh.vertices[std::size_t(face.idx[k])]);
        simkit::V3 normal = simkit::cross(c[1] - c[0], c[2] - c[0]);
        double const length = simkit::norm(normal);
        // Written as a negation so that a NaN length is skipped as well as zero; the division
        // below needs a positive length. A skipped face adds nothing to the edge map either.
        if (!(length > 0))
            continue;
        normal = (1.0 / length) * normal;
        std::array<unsigned, 3> const rgb = colour(f, c, normal);
        for (int k = 0; k < 3; ++k) {
            pushPoint(out.positions, c[k]);
            pushPoint(out.normals, normal);
            pushColour(out.colours, rgb[std::size_t(k)]);
        }
        for (int k = 0; k < 3; ++k) {
            std::uint32_t a = std::uint32_t(face.idx[k]), b = std::uint32_t(face.idx[(k + 1) % 3]);
            // The smaller vertex index goes in the high half, so both directions of an edge share
            // one key: 3 to 7 and 7 to 3 both give 3 above and 7 below.
            std::uint64_t const key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
            auto it = edges.find(key);
            if (it == edges.end()) {
                edges.emplace(key, EdgeSeen{normal, 1, false});
            } else {
                // Later faces are measured against the normal of the first face seen on this edge.
                // Once marked sharp, the edge stays so.
                ++it->second.faces;
                if (simkit::dot(it->second.normal, normal) < kEdgeCos)
                    it->second.sharp = true;
            }
        }
    }
    for (auto const& e : edges) {
        // An edge seen once is an open border. Stock bricks are meshed separately, so their seams
        // would appear here as open edges; that is why they pass false for openEdges, while the
        // fixture passes true.
        if (!e.second.sharp && !(openEdges && e.second.faces == 1))
            continue;
        pushPoint(out.edges, v3(mesh.vertices[std::size_t(e.first >> 32)]));
        pushPoint(out.edges, v3(mesh.vertices[std::size_t(e.first & 0xFFFFFFFFu)]));
    }
    return out;
}

std::int32_t faceCutAt(simkit::TriDexel const& model, simkit::V3 const& point, simkit::V3 const& normal)
{
    // Picks the axis with the largest normal component, whatever its sign: (0.2, 0.9, -0.4) gives
    // axis 1. A tie keeps the lower axis. Lines along this axis cross the face most squarely, so
    // their ends lie closest to it.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(normal[a]) > std::fabs(normal[axis]))
            axis = a;
    int const a1 = simkit::nextAxis(axis), a2 = simkit::nextNextAxis(axis);
    // Clamped to the lattice, so a point at or beyond the rim still reads an existing line.
    int const p = std::max(0, std::min(model.count(a1) - 1, model.nearest(a1, point[a1])));
    int const q = std::max(0, std::min(model.count(a2) - 1, model.nearest(a2, point[a2])));
    std::size_t count = 0;
    simkit::Segment const* s = model.segments(axis, p, q, &count);
    // Stays the answer when the line holds no segments, so such a face takes the stock's own
    // colour.
    std::int32_t cut = simkit::kInitialFace;
    double best = std::numeric_limits<double>::infinity();
    double const c = point[axis];
    // Both ends of each segment compete for the smallest distance. With segments 0 to 4 and 6 to
    // 10 and the point at 5.8, the end at 4 is 1.8 away and the start at 6 only 0.2, so the second
    // segment's loCut wins. The early exit relies on segments in ascending order: once one starts
    // above the point, later ones lie farther off.
    for (std::size_t g = 0; g < count; ++g) {
        if (std::fabs(s[g].lo - c) < best)
            best = std::fabs(s[g].lo - c), cut = s[g].loCut;
        if (std::fabs(s[g].hi - c) < best)
            best = std::fabs(s[g].hi - c), cut = s[g].hiCut;
        if (s[g].lo > c)
            break;
    }
    return cut;
}

std::vector<FrameRevolved> toolOutlines(simkit::ToolSpec const& tool, unsigned toolColour, unsigned shankColour,
                                        unsigned holderColour, double tolerance)
{
    std::vector<FrameRevolved> out;
    double const r = tool.diameter / 2;
    if (!(r > 0))
        return out;
    // Limits the corner to the radius: 8 on a tool of diameter 10 becomes 5, a ball. The flute
    // length is then at least the corner, so the outline cannot turn back below the end of the
    // arc.
    double const corner = std::max(0.0, std::min(tool.cornerRadius, r));
    double const length = std::max(tool.lengthOfCut, corner);
    FrameRevolved flutes;
    flutes.colour = toolColour;
    flutes.outline.emplace_back(0.0, 0.0);
    if (corner > 0) {
        // A quarter circle about (r - corner, corner), from the bottom out.
        double const step = tolerance > 0 && tolerance < corner ? 2 * std::acos(1 - tolerance / corner) : 0.5;
        // The step is the angle whose chord strays from the arc by the tolerance. For a corner of
        // 5 and a tolerance of 0.05 it is 2 * acos(0.99), about 0.283, and a quarter circle needs
        // 5.55 steps, rounded up to 6. The limits 2 and 32 bound the point count for very coarse
        // or fine tolerances.
        int const n = std::max(2, std::min(32, int(std::ceil(M_PI / 2 / step))));
        // A ball's arc starts on the axis, at the tip itself.
        if (corner < r)
            flutes.outline.emplace_back(r - corner, 0.0);
        // Only the inner points: the arc's two ends are added exactly, outside the loop, so
        // rounding in the sine and cosine cannot shift them.
        for (int k = 1; k < n; ++k) {
            double const t = -M_PI / 2 + M_PI / 2 * k / n;
            flutes.outline.emplace_back(r - corner + corner * std::cos(t), corner + corner * std::sin(t));
        }
        flutes.outline.emplace_back(r, corner);
    } else {
        flutes.outline.emplace_back(r, 0.0);
    }
    flutes.outline.emplace_back(r, length);
    flutes.outline.emplace_back(0.0, length);
    out.push_back(flutes);
    double const top = tool.overallLength;
    if (top > length) {
        FrameRevolved shank;
        shank.colour = shankColour;
        shank.outline = {{0.0, length}, {r, length}, {r, top}, {0.0, top}};
        out.push_back(shank);
    }
    // The holder outline starts with the shank again: it is drawn from the
    // top of the shank on.
    FrameRevolved holder;
    holder.colour = holderColour;
    // Points below the shank's top are dropped, with a little slack for rounding. If the first
    // point kept lies off the axis, a point on the axis at its height is put before it to close
    // the underside. Fewer than two points make no outline.
    for (auto const& p : tool.holderOutline) {
        if (p.second < top - 1e-9)
            continue;
        if (holder.outline.empty() && p.first > 0)
            holder.outline.emplace_back(0.0, p.second);
        holder.outline.push_back(p);
    }
    if (holder.outline.size() >= 2)
        out.push_back(holder);
    return out;
}

// ----------------------------------------------------------- brick cache

void StockBrickCache::clear()
{
    m_simulation = nullptr;
    m_bricks.clear();
    m_bricksX = m_bricksY = 0;
    m_lastRemeshed = 0;
}

void StockBrickCache::remesh(simkit::TriDexel const& model, int brick,
                             std::function<unsigned(std::int32_t)> const& colourOfCut)
{
    // Atomic because bricks are remeshed in parallel. It is static and clear() leaves it alone, so
    // a serial is not used again for another brick's mesh.
    static std::atomic<std::uint64_t> serials{0};
    auto b = boost::make_shared<StockBrick>();
    int const bi = brick % m_bricksX, bj = brick / m_bricksX;
    b->i0 = bi * kStockBrickCubes;
    b->i1 = b->i0 + kStockBrickCubes;
    b->j0 = bj * kStockBrickCubes;
    b->j1 = b->j0 + kStockBrickCubes;
    b->serial = ++serials;
    topo::mesh::TriMesh3 const mesh = simkit::dexelMeshColumns(model, b->i0, b->i1, b->j0, b->j1);
    b->mesh = frameMeshOf(
        mesh,
        [&](std::size_t, simkit::V3 const* c, simkit::V3 const& normal) {
            // The triangle's centre stands for the whole face, so all three corners get one
            // colour.
            unsigned const colour = colourOfCut(faceCutAt(model, (1.0 / 3) * (c[0] + c[1] + c[2]), normal));
            return std::array<unsigned, 3>{colour, colour, colour};
        },
        false);
    // A new brick replaces the old one instead of changing it, because frames already handed out
    // still share the old pointer.
    m_bricks[std::size_t(brick)] = b;
}

void StockBrickCache::update(simkit::Simulation const& simulation, simkit::Box3 const& changed,
                             std::function<unsigned(std::int32_t)> const& colourOfCut)
{
    simkit::TriDexel const& model = simulation.stock();
    m_lastRemeshed = 0;
    // Cubes run between lattice nodes: one fewer than the lines.
    int const cubesX = std::max(0, model.count(0) - 1), cubesY = std::max(0, model.count(1) - 1);
    // Rounds up, so a partly filled brick at the far side counts: 70 cubes need (70 + 31) / 32 = 3
    // bricks.
    int const bx = (cubesX + kStockBrickCubes - 1) / kStockBrickCubes;
    int const by = (cubesY + kStockBrickCubes - 1) / kStockBrickCubes;
    // Another simulation object or another brick grid makes the kept bricks useless, and then the
    // changed box is ignored.
    bool const all = m_simulation != &simulation || bx != m_bricksX || by != m_bricksY;
    if (all) {
        m_simulation = &simulation;
        m_bricksX = bx;
        m_bricksY = by;
        m_bricks.assign(std::size_t(bx) * std::size_t(by), nullptr);
    }
    int bi0 = 0, bi1 = bx, bj0 = 0, bj1 = by;
    if (!all) {
        if (changed.empty())
            return;
        // A node's vertices look a few cells along the lines through it.
        int const margin = 4;
        // Widens the box by the margin before turning nodes into bricks. Changed nodes 40 to 61
        // become 36 to 65, so bi0 is 36 / 32 = 1 and bi1 is 65 / 32 + 1 = 3, which selects bricks
        // 1 and 2. The upper bounds are exclusive.
        int const i0 = model.nearest(0, changed.lo.x) - margin, i1 = model.nearest(0, changed.hi.x) + margin;
        int const j0 = model.nearest(1, changed.lo.y) - margin, j1 = model.nearest(1, changed.hi.y) + margin;
        bi0 = std::max(0, i0 / kStockBrickCubes), bi1 = std::min(bx, i1 / kStockBrickCubes + 1);
        bj0 = std::max(0, j0 / kStockBrickCubes), bj1 = std::min(by, j1 / kStockBrickCubes + 1);
    }
    // Bricks are numbered row by row along x, and remesh splits the number again: with three per
    // row, bi 2 and bj 1 make 5, and 5 % 3 and 5 / 3 give 2 and 1. No number appears twice, so
    // each parallel task writes its own slot.
    std::vector<int> todo;
    for (int bj = bj0; bj < bj1; ++bj)
        for (int bi = bi0; bi < bi1; ++bi)
            todo.push_back(bj * bx + bi);
    // Each brick is its own: they are meshed side by side.
    tbb::parallel_for(std::size_t(0), todo.size(), [&](std::size_t k) { remesh(model, todo[k], colourOfCut); });
    m_lastRemeshed = int(todo.size());
}

// ---------------------------------------------------------------- frames

namespace {

struct FrameStore {
    // Held while a frame is prepared or the cache emptied; `lock` only
    // guards `latest`.
    std::mutex work;
    std::mutex lock;
    boost::shared_ptr<VerifyFrame const> latest;
    StockBrickCache bricks;
    std::uint64_t generation = 0;
    std::uint64_t serial = 0;
    // The comparison, remade when the stock changed since.
    boost::shared_ptr<FrameMesh const> comparison;
    bool comparisonStale = true;
    std::chrono::steady_clock::time_point comparisonMade;
    boost::shared_ptr<FrameMesh const> fixture;
    // -2 matches no operation index, which forces the outlines to be made for the next tool shown.
    int toolOperation = -2;
    std::vector<FrameRevolved> tool;
};

FrameStore& store()
{
    static FrameStore s;
    return s;
}

// The comparison of a large stock takes a while: while the stock keeps
// changing it is remade at most this often.
const int kComparisonPeriodMs = 1000;

unsigned shankColourOf(unsigned bgr)
{
    // The shank in a darker shade of the tool.
    unsigned out = 0;
    // Scales each byte by itself so no channel spills into the next: 200, 100 and 50 become 120,
    // 60 and 30.
    for (int k = 0; k < 3; ++k)
        out |= (((bgr >> (8 * k)) & 0xFF) * 3 / 5) << (8 * k);
    return out;
}

}  // namespace

// Works out what changed, refreshes only those parts of the store, then compares the result with
// the latest frame. The answer is also true without a new frame when a comparison was put off, so
// the caller knows to come back for it.
bool prepareVerifyFrame(MWVerifyState& state, bool compare, int style)
{
    // renderLock keeps the simulation still while it is read. It is taken before the store's work
    // lock; any other code needing both must keep that order or risk a deadlock.
    std::lock_guard<std::mutex> guard(state.renderLock);
    FrameStore& s = store();
    std::lock_guard<std::mutex> working(s.work);
    simkit::Simulation* sim = state.simulation.get();
    boost::shared_ptr<VerifyFrame const> previous;
    {
        std::lock_guard<std::mutex> g(s.lock);
        previous = s.latest;
    }
    if (!sim) {
        // Nothing to draw before the scene exists.
        return false;
    }
    // A different generation means another scene, so everything derived from the old one is
    // dropped, including the fixture, which is built only here.
    bool const newScene = s.generation != state.simulationGeneration;
    if (newScene) {
        s.bricks.clear();
        s.generation = state.simulationGeneration;
        s.comparison.reset();
        s.comparisonStale = true;
        s.toolOperation = -2;
        s.fixture.reset();
        if (!state.fixtureSolid.faces.empty()) {
            unsigned const colour = state.fixtureMaterial;
            s.fixture = boost::make_shared<FrameMesh>(frameMeshOf(
                state.fixtureSolid,
                [&](std::size_t, simkit::V3 const*, simkit::V3 const&) {
                    return std::array<unsigned, 3>{colour, colour, colour};
                },
                true));
        }
    }

    // Faces of the stock as set up in the stock's colour; a cut's in the
    // cut colour of the operation that made it.
    std::vector<std::pair<int, int>> const starts = state.operationStarts;
    std::vector<unsigned> const cutColours = state.toolMaterials;
    unsigned const stockColour = state.stockMaterial;
    auto colourOfCut = [&](std::int32_t cut) -> unsigned {
        if (cut == simkit::kInitialFace || starts.empty() || cutColours.empty())
            return cut == simkit::kInitialFace || cutColours.empty() ? stockColour : cutColours.front();
        // Finds the last operation starting at or before the cut. With starts at 0, 100 and 250,
        // cut 100 lands on the entry for 250 and steps back to the one at 100, while cut 99 goes
        // to the first. A cut before all starts takes the first operation, and an operation
        // without a colour the front one. The list must be sorted by start.
        auto it = std::upper_bound(starts.begin(), starts.end(), cut,
                                   [](int c, std::pair<int, int> const& st) { return c < st.first; });
        int const op = it == starts.begin() ? starts.front().second : std::prev(it)->second;
        return op >= 0 && op < int(cutColours.size()) ? cutColours[std::size_t(op)] : cutColours.front();
    };
    simkit::Box3 const changed = sim->takeChangedBounds();
    s.bricks.update(*sim, changed, colourOfCut);
    bool const stockChanged = newScene || s.bricks.lastRemeshed() > 0;
    if (stockChanged)
        s.comparisonStale = true;

    // A list of limits bounds one more band than it has entries, so the comparison is shown only
    // when the colours number exactly one more than the tolerances.
    bool const showComparison = compare && sim->hasTarget() && state.comparisonTolerances.size() + 1 ==
                                                                  state.comparisonMaterials.size();
    bool comparisonMade = false;
    if (showComparison && (s.comparisonStale || !s.comparison)) {
        auto now = std::chrono::steady_clock::now();
        // The first comparison is made at once; later ones wait out the period since the last.
        // Until then the frame keeps the old one and the stale flag stays set.
        if (!s.comparison || now - s.comparisonMade >= std::chrono::milliseconds(kComparisonPeriodMs)) {
            // Distances beyond the outer bands need not be exact.
            double const reach = 2 * std::max(std::fabs(state.comparisonTolerances.front()),
                                              std::fabs(state.comparisonTolerances.back())) + sim->cell();
            // The reach is twice the larger outer limit plus one cell: limits of -0.5 and 0.5 with
            // a cell of 0.2 give 1.2.
            simkit::Comparison const c = sim->compare(state.comparisonTolerances, reach);
            std::vector<unsigned> const& bands = state.comparisonMaterials;
            s.comparison = boost::make_shared<FrameMesh>(frameMeshOf(
                c.mesh,
                [&](std::size_t f, simkit::V3 const*, simkit::V3 const&) {
                    std::array<unsigned, 3> rgb;
                    for (int k = 0; k < 3; ++k) {
                        // Bands belong to vertices, so a triangle's corners can differ in colour.
                        // The clamp keeps an index outside the table on the nearest end colour.
                        int band = c.band[std::size_t(c.mesh.faces[f].idx[k])];
                        rgb[std::size_t(k)] = bands[std::size_t(std::max(0, std::min(int(bands.size()) - 1, band)))];
                    }
                    return rgb;
                },
                false));
            s.comparisonMade = now;
            s.comparisonStale = false;
            comparisonMade = true;
        }
    }

    int const op = state.currentOperation;
    bool const hasTool = sim->selectedTool() >= 0 && op >= 0 && op < int(state.tools.size());
    // Outlines depend on the operation's tool and not on its pose, so they are kept until the
    // operation or the scene changes.
    if (hasTool && s.toolOperation != op) {
        s.tool = toolOutlines(state.tools[std::size_t(op)], state.toolMaterial, shankColourOf(state.toolMaterial),
                              state.holderMaterial, sim->cell() / 2);
        s.toolOperation = op;
    }

    auto frame = boost::make_shared<VerifyFrame>();
    frame->style = showComparison ? 6 : style;
    frame->stockHidden = sim->stockHidden();
    frame->bricks = s.bricks.bricks();
    frame->remeshed = s.bricks.lastRemeshed();
    if (showComparison)
        frame->comparison = s.comparison;
    frame->fixture = s.fixture;
    frame->hasTool = hasTool;
    if (hasTool) {
        frame->toolPose = sim->pose();
        frame->tool = s.tool;
    }
    frame->backgroundTop = state.backgroundTop;
    frame->backgroundBottom = state.backgroundBottom;

    // Shared meshes are compared by pointer, which is enough because a remade comparison is a new
    // object.
    if (previous && !stockChanged && !comparisonMade && previous->style == frame->style &&
        previous->stockHidden == frame->stockHidden && previous->hasTool == frame->hasTool &&
        previous->comparison == frame->comparison && previous->backgroundTop == frame->backgroundTop &&
        previous->backgroundBottom == frame->backgroundBottom &&
        (!hasTool || (samePoint(previous->toolPose.tip, frame->toolPose.tip) &&
                      samePoint(previous->toolPose.axis, frame->toolPose.axis) &&
                      previous->tool.size() == frame->tool.size())))
        return showComparison && s.comparisonStale;  // a comparison put off asks again
    frame->serial = ++s.serial;
    // The short lock covers only the swap of the pointer, so a reader in latestVerifyFrame does
    // not wait for meshing.
    std::lock_guard<std::mutex> g(s.lock);
    s.latest = frame;
    return true;
}

boost::shared_ptr<VerifyFrame const> latestVerifyFrame()
{
    FrameStore& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    return s.latest;
}

// Taking the work lock first waits for a frame in preparation to finish. A frame the view still
// holds lives on through its shared pointer, and the frame serial keeps counting, so later frames
// are not mistaken for earlier ones.
void clearVerifyFrames()
{
    FrameStore& s = store();
    std::lock_guard<std::mutex> working(s.work);
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.latest.reset();
    }
    s.bricks.clear();
    s.comparison.reset();
    s.fixture.reset();
    s.tool.clear();
    s.toolOperation = -2;
    s.generation = 0;
}

}  // namespace krverify
