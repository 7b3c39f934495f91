// The simulation kernel's one entry point for the verification plug-in: a
// stock (with an optional fixture and target) cut by tools along moves,
// with collisions, gouges, step back, picking, parts, comparison with the
// target and the stock as a closed mesh. Everything below is in world
// coordinates and millimetres; the caller maps its records and options onto
// these calls.
//
// Made once per run: construct from the stock, add fixture, target, drilled
// holes and tools, then play moves. Not safe for use from several threads at
// once (it splits its own work over TBB threads inside).
#pragma once

#include "Platform/SimKit/DexelPick.h"
#include "Platform/SimKit/MeshRepair.h"
#include "Platform/SimKit/ToolShape.h"
#include "Platform/SimKit/TriDexel.h"

#include "GeomImpl/TriMesh.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace simkit {

// What a body of the scene is, for the collision pairs.
enum class Body { Stock, Fixture, Target, Tool, Shank, Holder };
char const* bodyName(Body b);

// Per move: remove material, or treat any contact as a collision (rapids,
// and feed moves the caller checks at high speed).
enum class Interaction { Cut, CollideOnly };

// A contact that should not happen. `fixed` is the body standing still
// (stock, fixture or target), `moving` the part of the tool (tool, shank or
// holder). `tip` and `axis` are the tool where the contact starts (found to
// a quarter cell along the move); `contact` is a point of the overlap there.
struct Collision {
    Body fixed = Body::Stock;
    Body moving = Body::Tool;
    V3 tip;
    V3 axis;
    V3 contact;
    std::int32_t cut = 0;
};

// A cut that went into the target deeper than the gouge tolerance: `place`
// is the deepest point of the target the cut removed, `depth` how deep it
// lay (the shortest removed run through it along the three axes), `tip`
// where the tool was when it first reached that point.
struct Gouge {
    V3 place;
    V3 tip;
    double depth = 0;
    std::int32_t cut = 0;
};

struct MoveResult {
    double removed = 0;  // stock volume this move removed
    std::vector<Collision> collisions;
    std::vector<Gouge> gouges;
};

// An end mill from its four numbers: flat (cornerRadius 0), bull-nose, or
// ball (cornerRadius >= diameter / 2, limited to it). The flutes cut from the
// tip up to lengthOfCut; the shank, as wide as the tool, runs from there to
// overallLength and only collides. The holder, when given, is an outline of
// (radius, height) points with heights measured from the tip; it only
// collides.
struct ToolSpec {
    double diameter = 0;
    double cornerRadius = 0;
    double lengthOfCut = 0;
    double overallLength = 0;
    std::vector<std::pair<double, double>> holderOutline;
};

struct SimulationSettings {
    // Contact deeper than this along a dexel line counts as a collision.
    // <= 0: a twentieth of the cell.
    double contactTolerance = 0;
    // A cut deeper than this into the target is a gouge. <= 0: one cell.
    double gougeTolerance = 0;
    // Largest error of arcs, helices and turning axes cut in straight steps,
    // and of faceted tool corners. <= 0: a quarter cell.
    double stepTolerance = 0;
    // Pieces kept for step back; the oldest goes first. 0 keeps none. A
    // piece holds the lines its move changed, as they were; past
    // historyBytes the oldest go too (the newest always stays).
    std::size_t historyCap = 1000;
    std::size_t historyBytes = std::size_t(256) << 20;
};

enum class PartRemoval { Missed, Removed, Hidden };

// Signed distance of the stock to the target per vertex of the stock mesh,
// which has vertices across its flat faces too for colouring (positive:
// material left over the target, negative: cut into it), and the band of
// each vertex: band i lies above tolerance i - 1 and up to tolerance i
// (band 0 below the first, band n above the last).
struct Comparison {
    topo::mesh::TriMesh3 mesh;
    std::vector<double> distance;
    std::vector<int> band;
    std::vector<Gouge> gouges;  // of the whole run so far
};

class Simulation {
public:
    using Mesh = topo::mesh::TriMesh3;

    // The stock from a triangle mesh, repaired first (consistent
    // orientation, small gaps closed, self-intersections found): `report`
    // says what was found. Throws std::invalid_argument for a cell that is
    // not positive or a mesh that encloses nothing.
    Simulation(double cell, Mesh const& stock, RepairReport* report = nullptr,
               SimulationSettings const& settings = SimulationSettings());
    // The stock as a ready model (its cell is the simulation's).
    explicit Simulation(TriDexel stock, SimulationSettings const& settings = SimulationSettings());
    ~Simulation();
    Simulation(Simulation const&) = delete;
    Simulation& operator=(Simulation const&) = delete;

    double cell() const { return m_stock.cell(); }
    SimulationSettings const& settings() const { return m_settings; }

    // Bodies that only collide (fixture) or are compared with (target),
    // repaired as the stock is. The target counts only where it lies in the
    // stock. Throws std::invalid_argument for a mesh that encloses nothing.
    void setFixture(Mesh const& mesh, RepairReport* report = nullptr);
    void setTarget(Mesh const& mesh, RepairReport* report = nullptr);
    bool hasFixture() const { return m_hasFixture; }
    bool hasTarget() const { return m_hasTarget; }

    // Removes a solid of revolution from the stock as it is set up (drilled
    // holes): `profile` holds (radius, axial) points of its outline, axial
    // measured from `axisPoint` along `axisDirection`. Returns the volume
    // removed. The faces it makes count as the stock's own; it ends the
    // step-back history (meant for the set-up, before the first move).
    double subtractRevolved(std::vector<std::pair<double, double>> const& profile, V3 axisPoint, V3 axisDirection);

    // Tools: add returns the index that selectTool takes. Throws
    // std::invalid_argument for a tool with no diameter or no length.
    int addTool(ToolSpec const& spec);
    int toolCount() const { return static_cast<int>(m_tools.size()); }
    void selectTool(int index);
    int selectedTool() const { return m_current; }
    // Places the selected tool without cutting.
    void setPose(V3 tip, V3 axis);
    Pose pose() const { return m_pose; }

    // Moves of the selected tool. Faces made by a move carry `cut`. The
    // axis turns from the current one to `axis` along a linear move; an arc
    // turns the tip by `sweepDegrees` (right-handed about `arcAxis`: an arc
    // about +Z turns counter-clockwise seen from above) about the line
    // through `centre`, rising `heightChange` along `arcAxis`, and keeps
    // the tool axis.
    //
    // Cut: the flutes remove the stock they meet (and the target with it,
    // a gouge when deeper than the tolerance); the flutes touching the
    // fixture, and shank or holder touching the stock (as the flutes left
    // it) or the fixture, are collisions. CollideOnly: nothing is removed;
    // the flutes touching stock, target or fixture, and shank or holder
    // touching stock or fixture, are collisions. Each pair is reported once
    // a move, where its contact starts.
    MoveResult moveLinear(V3 tip, V3 axis, Interaction interaction, std::int32_t cut);
    MoveResult moveArc(V3 centre, V3 arcAxis, double sweepDegrees, double heightChange, Interaction interaction,
                       std::int32_t cut);

    // Fast forward: the motions in order, as moveLinear and moveArc one
    // after another would make them (the same stock, results and
    // collisions), but a run of cutting moves that can meet nothing but the
    // stock (no fixture, no target, no history kept, shank and holder clear
    // of the stock) is cut in one pass over the lines it reaches: the z
    // lines in turn (each move's removed volume), the lines across z once
    // for all such moves before the next move that may meet the stock
    // otherwise, each the union of what the moves reach on it. A straight
    // rapid among them is asked in turn, at its place in both passes, and
    // one straight up out of the cut before it with nothing of the stock
    // above is not asked at all.
    struct Motion {
        bool arc = false;
        V3 tip, axis{0, 0, 1};  // a linear move's end
        V3 centre, arcAxis{0, 0, 1};
        double sweepDegrees = 0, heightChange = 0;
        Interaction interaction = Interaction::Cut;
        std::int32_t cut = 0;
    };
    std::vector<MoveResult> moveRun(std::vector<Motion> const& motions);

    // Collisions and gouges as they happen: a callback, and a list kept
    // until drained.
    void setCollisionCallback(std::function<void(Collision const&)> callback) { m_onCollision = std::move(callback); }
    void setGougeCallback(std::function<void(Gouge const&)> callback) { m_onGouge = std::move(callback); }
    std::vector<Collision> takeCollisions();
    std::vector<Gouge> takeGouges();

    // Puts back exactly the material of the latest move still in the history
    // (and the target it gouged); every move keeps one piece, empty when it
    // removed nothing, so each step back undoes one move. The tool stays
    // where it is (the caller places it). False when the history is empty.
    bool stepBack();
    std::size_t historySize() const { return m_history.size(); }

    double volume() const
    {
        settle();
        return m_stock.volume();
    }
    double totalRemoved() const { return m_totalRemoved; }
    double removedBy(std::int32_t cut) const;

    // The first stock face along the ray, with the cut that made it. A
    // hidden stock is not hit.
    PickHit pick(V3 origin, V3 direction) const;

    // Separate parts of the stock. Removing the picked part takes out the
    // part the ray meets first; when the stock is one part it is hidden
    // instead. Removing a part ends the step-back history (the pieces kept
    // would bring back some of it).
    int partCount() const;
    PartRemoval removePickedPart(V3 origin, V3 direction);
    bool stockHidden() const { return m_hidden; }
    void setStockHidden(bool hidden) { m_hidden = hidden; }

    // The stock against the target, with the band tolerances in increasing
    // order; distances beyond maxDistance are given as +-maxDistance (a
    // band needs no more than its largest tolerance, and the search ends
    // sooner). Throws std::logic_error without a target.
    Comparison compare(std::vector<double> const& tolerances,
                       double maxDistance = std::numeric_limits<double>::infinity()) const;
    std::vector<Gouge> const& gouges() const { return m_gouges; }

    // The stock as a closed, consistently oriented triangle mesh, and that
    // mesh as binary STL (throws std::runtime_error naming the path when it
    // cannot be written).
    Mesh stockMesh() const;
    void writeStl(std::string const& path) const;

    // Where the stock changed (moves that removed material, step back, a
    // part removed, drilled holes) since the last call; empty when it did
    // not. A drawing that keeps the stock's mesh in pieces remeshes only
    // what lies there.
    Box3 takeChangedBounds();

    // Valid to read until the next change of the simulation (moveRun
    // among them: its lines across z may still be cut after it returns).
    TriDexel const& stock() const
    {
        settle();
        return m_stock;
    }

    // Worker threads for the work on the dexel lines (0: TBB's choice). The
    // limit is TBB's, so it holds for the whole process while this
    // simulation lives. Results do not depend on it.
    void setThreadCount(int threads);

private:
    struct Tool {
        ToolSpec spec;
        RevolvedShape cutter, shank, holder;
        // The highest point and the widest radius of all three, for the
        // length of each move's path.
        double top = 0, maxRadius = 0;
    };
    struct Piece {
        Removal stock, target;
        std::int32_t cut;
        std::size_t bytes() const { return stock.memoryBytes() + target.memoryBytes(); }
    };
    // A move as the bisection sees it: the tool at parameter t in [0, 1],
    // and a shape swept from the start to there.
    // Plain data rather than callables: a move's path is made for every
    // motion, and callables of this size each took a block of the heap.
    struct Path {
        bool arc = false;
        Pose a;     // the start
        Pose b;     // linear: the end
        V3 centre;  // arc: about the line through centre along the unit k
        V3 k;
        double angle = 0, sweepDegrees = 0, heightChange = 0;
        double tolerance = 0;  // of the sweeps' steps
        double length = 0;     // longest way any point of the tool travels
        Pose at(double s) const;
        std::unique_ptr<RayShape> sweep(RevolvedShape const& shape, double s) const;
        // sweep(shape, 1)'s bounds, without making it where it need not be.
        Box3 sweptBounds(RevolvedShape const& shape) const;
    };

    void init();
    Tool const& tool() const;
    // The path of a move from the current pose, and the pose it ends in.
    Path linearPath(V3 tip, V3 axis, Pose* end) const;
    Path arcPath(V3 centre, V3 arcAxis, double sweepDegrees, double heightChange, Pose* end) const;
    MoveResult move(Path const& path, Interaction interaction, std::int32_t cut);
    // Whether the cutter, taken from the current pose straight up its axis
    // to (tip, axis), provably meets no stock: it stands in what the cut
    // that brought it there took away, and what it reaches above its top
    // lies off the stock's bounds.
    bool retractsClear(V3 tip, V3 axis) const;
    void checkContact(TriDexel const& body, Box3 const& bodyBounds, Body fixed, Body moving,
                      RevolvedShape const& shape, Path const& path, std::int32_t cut, MoveResult& result) const;
    // The smallest t (to a quarter cell of travel) at which the shape swept
    // from the start to t hits, or -1 when the whole sweep does not.
    double firstHit(RevolvedShape const& shape, Path const& path,
                    std::function<bool(RayShape const&)> const& hits) const;
    // The deepest node of target material a cut took (its Removal and the
    // target after it).
    bool deepestGouge(Removal const& cut, V3* place, double* depth) const;
    void publish(MoveResult const& r);
    // Waits for the lines across z a run left cutting.
    void settle() const;
    void dropHistory();

    SimulationSettings m_settings;
    TriDexel m_stock;
    // The lines across z cut group after group in tasks of their own; a
    // run returns once its rapids' steps are taken, without waiting for
    // the rest, and whatever reads or changes the stock waits (settle)
    // before it does.
    struct AcrossChain;
    std::unique_ptr<AcrossChain> m_across;
    // Fast forward's two z batches' lists, kept from run to run for their
    // room (allocating and faulting them in anew each run cost more than
    // making them).
    std::shared_ptr<TriDexel::InTurnBatch> m_zRoom[2];
    Box3 m_stockBounds;  // of the stock as set up: material only shrinks
    TriDexel m_fixture, m_target;
    Box3 m_fixtureBounds, m_targetBounds;
    bool m_hasFixture = false, m_hasTarget = false;
    Mesh m_targetMesh;

    std::vector<Tool> m_tools;
    int m_current = -1;
    Pose m_pose;
    // The selected tool as it stands was cut away by the move that brought
    // it there: the next cut need not revisit its start.
    bool m_startCut = false;
    // And by a sweep that holds the tool where it ends exactly (its axis
    // kept: a turning axis is swept in steps, each with its middle's axis).
    bool m_startExact = false;

    std::deque<Piece> m_history;
    std::size_t m_historyBytes = 0;
    double m_totalRemoved = 0;
    // The volume each cut removed. Cuts come mostly in increasing order, a
    // new one a move: those go on the end of a sorted array (no node of a
    // map a move), any other in the map.
    struct RemovedByCut {
        std::vector<std::pair<std::int32_t, double>> inOrder;
        std::map<std::int32_t, double> rest;
        double* find(std::int32_t cut);
        double const* find(std::int32_t cut) const { return const_cast<RemovedByCut*>(this)->find(cut); }
        void add(std::int32_t cut, double volume);
    } m_removedByCut;
    std::vector<Collision> m_pendingCollisions;
    std::vector<Gouge> m_pendingGouges, m_gouges;
    std::function<void(Collision const&)> m_onCollision;
    std::function<void(Gouge const&)> m_onGouge;
    bool m_hidden = false;
    Box3 m_changed;
    struct ThreadLimit;
    std::unique_ptr<ThreadLimit> m_threads;
};

}  // namespace simkit
