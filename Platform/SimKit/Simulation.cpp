#include "Platform/SimKit/Simulation.h"

#include "Platform/SimKit/DexelMesh.h"
#include "Platform/SimKit/DexelParts.h"
#include "Platform/SimKit/KeptBlocks.h"
#include "Platform/SimKit/MeshDistance.h"
#include "Platform/SimKit/MeshSolid.h"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <tuple>
#include <stdexcept>
#include <thread>

namespace simkit {

namespace {

constexpr double kPi = 3.14159265358979323846;

// p turned by `angle` radians about the unit axis k (right hand).
V3 rotate(V3 p, V3 k, double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    return c * p + s * cross(k, p) + ((1 - c) * dot(k, p)) * k;
}

// A cut's sweep gets its owners' count on the thread making the moves and
// loses it on whichever pass drops it last, one a move: kept for reuse, one
// store for each size.
template <std::size_t kSize>
KeptBlocks<4096> g_keptBlocks;

template <class T>
struct KeptAllocator {
    using value_type = T;
    KeptAllocator() = default;
    template <class U>
    KeptAllocator(KeptAllocator<U> const&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(g_keptBlocks<sizeof(T)>.allocate(n * sizeof(T), sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { g_keptBlocks<sizeof(T)>.release(p, n * sizeof(T), sizeof(T)); }
    template <class U>
    bool operator==(KeptAllocator<U> const&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(KeptAllocator<U> const&) const noexcept
    {
        return false;
    }
};

bool sameAxis(V3 a, V3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The way between two axes, in radians.
double angleBetween(V3 a, V3 b) { return std::atan2(norm(cross(a, b)), dot(a, b)); }

// The ranges of `before` that `after` no longer holds (both sorted and
// disjoint).
void removedRuns(Segment const* before, std::size_t nb, Segment const* after, std::size_t na,
                 std::vector<Range>& out)
{
    out.clear();
    std::size_t k = 0;
    for (std::size_t i = 0; i < nb; ++i) {
        double lo = before[i].lo, hi = before[i].hi;
        while (k < na && after[k].hi <= lo)
            ++k;
        std::size_t m = k;
        while (lo < hi) {
            if (m >= na || after[m].lo >= hi) {
                out.push_back(Range{lo, hi});
                break;
            }
            if (after[m].lo > lo)
                out.push_back(Range{lo, after[m].lo});
            lo = std::max(lo, after[m].hi);
            ++m;
        }
    }
}

// Whether the shape holds point p (asked on the z line through it).
bool covers(RayShape const& shape, V3 p)
{
    if (!(shape.bounds().lo.x <= p.x && p.x <= shape.bounds().hi.x && shape.bounds().lo.y <= p.y
          && p.y <= shape.bounds().hi.y))
        return false;
    std::vector<Range> r;
    shape.ranges(2, p.x, p.y, r);
    for (Range const& x : r)
        if (x.lo <= p.z && p.z <= x.hi)
            return true;
    return false;
}

// A body's mesh, repaired, as a solid; refused when it encloses nothing.
std::unique_ptr<MeshSolid> repairedSolid(topo::mesh::TriMesh3 mesh, RepairReport* report, char const* what,
                                         topo::mesh::TriMesh3* repaired = nullptr)
{
    RepairReport r = repairMesh(mesh);
    if (report)
        *report = r;
    if (mesh.faces.empty() || !(r.volume > 0))
        throw std::invalid_argument(std::string("simulation: the ") + what + " mesh encloses nothing");
    auto solid = std::make_unique<MeshSolid>(mesh);
    if (repaired)
        *repaired = std::move(mesh);
    return solid;
}

TriDexel stockModel(double cell, topo::mesh::TriMesh3 const& mesh, RepairReport* report)
{
    if (!(cell > 0) || !std::isfinite(cell))
        throw std::invalid_argument("simulation: the cell size must be positive");
    auto solid = repairedSolid(mesh, report, "stock");
    TriDexel model(solid->bounds(), cell);
    model.add(*solid, kInitialFace);
    return model;
}

V3 finitePoint(V3 p, char const* what)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        throw std::invalid_argument(std::string(what) + ": the point is not finite");
    return p;
}

V3 unitAxis(V3 axis, char const* what)
{
    if (!(norm(axis) > 1e-12) || !std::isfinite(norm(axis)))
        throw std::invalid_argument(std::string(what) + ": the axis has no direction");
    return normalized(axis);
}

// The shape a hair wider all round: the sweep of it along a straight move
// holds the sweep of the shape along any part of the way, though the two
// are worked out apart.
// Each worker thread allocates from a heap of its own, made when the thread
// first allocates; by default such a heap then grows a page at a time as
// the lines gain segments, every step a system call that holds the whole
// address space: on eight threads those took a sixth of the cutting. Heaps
// made after this reserve more room at once (pages are still only touched
// as used). Set as the library loads, before the threads start; the
// environment's pad, when given, stays.
struct PadThreadHeaps {
    PadThreadHeaps()
    {
#ifdef M_TOP_PAD
        char const* tunables = std::getenv("GLIBC_TUNABLES");
        if (!std::getenv("MALLOC_TOP_PAD_") && !(tunables && std::strstr(tunables, "malloc.top_pad")))
            mallopt(M_TOP_PAD, 16 << 20);
#endif
    }
} const padThreadHeaps;

RevolvedShape widened(RevolvedShape shape, double hair)
{
    for (Frustum& f : shape.frusta)
        f = Frustum{f.h0 - hair, f.h1 + hair, f.r0 + hair, f.r1 + hair};
    for (Ball& b : shape.balls)
        b.r += hair;
    return shape;
}

// Whether the shape widened by a hair holds itself moved up to that hair
// off its axis: so for straight sides and balls, not for tapers.
bool widensRound(RevolvedShape const& shape)
{
    for (Frustum const& f : shape.frusta)
        if (f.r0 != f.r1)
            return false;
    return true;
}

}  // namespace

char const* bodyName(Body b)
{
    switch (b) {
    case Body::Stock: return "stock";
    case Body::Fixture: return "fixture";
    case Body::Target: return "target";
    case Body::Tool: return "tool";
    case Body::Shank: return "shank";
    case Body::Holder: return "holder";
    }
    return "?";
}

struct Simulation::ThreadLimit {
    tbb::global_control control;
    explicit ThreadLimit(int n) : control(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(n)) {}
};

// The groups for the lines across z and the rapids asked there, as steps
// taken block by block of columns: a block takes the steps in order, one a
// task, so a step need not wait for the blocks the one before still takes
// elsewhere, and a thread that takes one while waiting for something else
// is held up by one block's step. A few thousand moves may wait (their
// sweeps stay a few MB), in any number of steps up to a bound: rapids
// asked in turn end many short groups. The chain outlives a run that
// asked it nothing: its last groups are cut beside the next run's start
// (at each run's end the threads waited for them with little else to do).
struct Simulation::AcrossChain {
    using Sweep = std::shared_ptr<RayShape const>;
    struct Group {
        std::vector<Sweep> keep;
        std::vector<RayShape const*> shapes;
        std::vector<std::int32_t> cuts;
        LineContacts* check = nullptr;  // asks keep[0] instead of cutting
        std::shared_ptr<TriDexel::AcrossStep> step;
        // A group's step is made in a task of the chain (on the calling
        // thread it held up the next stretch's turn while the others had
        // no work): blocks that reach it wait until it is.
        bool made = false;
        // Blocks yet to take it: the last one frees the sweeps, which else
        // all go at the end, one by one on the calling thread while the
        // others wait.
        std::size_t left = 0;
    };
    static constexpr std::size_t kMovesWaiting = 8 * 2048, kGroupsWaiting = 256;
    static constexpr int kStepsAtOnce = 8;

    TriDexel& stock;
    std::size_t const blocks;
    tbb::task_group task;
    std::mutex mutex;  // over all below but tidyDue
    // The steps from number `first` on (steps every block has passed are
    // let go); by block, the number of the next one it takes, and whether
    // a task of it is queued or running (a block without one has taken
    // all).
    std::deque<Group> steps;
    std::size_t first = 0;
    std::size_t movesWaiting = 0;
    std::vector<std::size_t> blockAt;
    std::vector<char> blockBusy;
    // Rapids' steps some block has yet to take. A thread waiting for them
    // all waits for `checksDone` in `checksWait`, run once none is left or
    // a task failed: it takes other tasks meanwhile.
    std::size_t checksOpen = 0;
    bool failed = false;
    tbb::task_group* checksWait = nullptr;
    tbb::task_handle checksDone;
    // The arena its tasks go to, held while they may run (the caller's
    // own arena may end with the run), and the thread that queued them: a
    // run elsewhere waits for them first.
    std::unique_ptr<tbb::task_arena> arena;
    std::thread::id caller;
    // The store's tidying waits for the chain: it moves the lines' blocks.
    bool tidyDue = false;
    std::mutex settling;  // over await() from readers

    explicit AcrossChain(TriDexel& s) : stock(s), blocks(s.acrossBlocks()), blockAt(blocks, 0), blockBusy(blocks, 0)
    {
    }
    ~AcrossChain()
    {
        try {
            task.wait();
        } catch (...) {
        }
    }
    Group& at(std::size_t k) { return steps[k - first]; }
    std::size_t end() const { return first + steps.size(); }
    // Under the lock: block b, at no step under way, passes the made steps
    // it does not reach; true where it stops at a made step to take.
    bool passBy(std::size_t b)
    {
        std::size_t& k = blockAt[b];
        while (k < end() && at(k).made && !stock.acrossReaches(*at(k).step, b))
            ++k;
        return k < end() && at(k).made;
    }
    // Block b takes its next steps, a few at most, then queues itself
    // again while it has more (steps it does not reach are passed by).
    void takeBlock(std::size_t b)
    {
        Group const* g = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            g = &at(blockAt[b]);
        }
        for (int taken = 1;; ++taken) {
            try {
                stock.takeAcross(*g->step, b);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                blockBusy[b] = 0;
                failed = true;
                tellChecks();
                throw;
            }
            bool more = false;
            std::vector<Sweep> done;
            {
                std::lock_guard<std::mutex> lock(mutex);
                std::size_t& k = blockAt[b];
                if (--at(k).left == 0) {
                    done.swap(at(k).keep);
                    if (at(k).check && --checksOpen == 0)
                        tellChecks();
                }
                ++k;
                more = passBy(b);
                blockBusy[b] = more;
                if (more)
                    g = &at(k);
            }
            if (!more)
                return;
            if (taken == kStepsAtOnce)
                break;
        }
        task.run([this, b] { takeBlock(b); });
    }
    // Under the lock, step k made: the blocks it reaches count, and the
    // blocks waiting for it pass it by or take it (in `start`).
    void stepMade(std::size_t k, std::vector<std::size_t>& start)
    {
        Group& g = at(k);
        for (std::size_t b = 0; b < blocks; ++b) {
            g.left += stock.acrossReaches(*g.step, b);
            if (!blockBusy[b] && blockAt[b] == k && passBy(b))
                blockBusy[b] = 1, start.push_back(b);
        }
    }
    // The group goes to the lines across z after the ones before; too many
    // waiting, this waits for them first.
    void queue(Group g)
    {
        if (!arena) {
            arena = std::make_unique<tbb::task_arena>(tbb::task_arena::attach());
            caller = std::this_thread::get_id();
        }
        bool full = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The steps every block has passed go (the ones before a block
            // busy or at an unmade step may not).
            std::size_t passed = end();
            for (std::size_t b = 0; b < blocks; ++b)
                passed = std::min(passed, blockAt[b]);
            for (; first < passed; ++first) {
                movesWaiting -= steps.front().shapes.size() + (steps.front().check ? 1 : 0);
                steps.pop_front();
            }
            full = movesWaiting >= kMovesWaiting || steps.size() >= kGroupsWaiting;
        }
        if (full)
            await();
        // A rapid's step (one shape) costs little: made here.
        if (g.check) {
            tbb::this_task_arena::isolate([&] { g.step = stock.acrossContacts(*g.keep[0], *g.check); });
            g.made = true;
        }
        bool const made = g.made;
        std::vector<std::size_t> start;
        Group* to = nullptr;
        std::size_t k = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            movesWaiting += g.shapes.size() + (g.check ? 1 : 0);
            steps.push_back(std::move(g));
            k = end() - 1;
            to = &steps.back();
            if (made)
                stepMade(k, start);
            checksOpen += to->check && to->left;
        }
        for (std::size_t b : start)
            task.run([this, b] { takeBlock(b); });
        if (made)
            return;
        task.run([this, k, to] {
            std::shared_ptr<TriDexel::AcrossStep> step;
            try {
                tbb::this_task_arena::isolate(
                    [&] { step = stock.acrossCut(to->shapes.data(), to->cuts.data(), to->shapes.size()); });
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                failed = true;
                tellChecks();
                throw;
            }
            std::vector<std::size_t> start;
            {
                std::lock_guard<std::mutex> lock(mutex);
                to->step = std::move(step);
                to->made = true;
                stepMade(k, start);
            }
            for (std::size_t b : start)
                task.run([this, b] { takeBlock(b); });
        });
    }
    // Queued from another thread.
    bool elsewhere() const { return arena && caller != std::this_thread::get_id(); }
    // Under way no more: every step made and taken (a task that took the
    // last may be about to return).
    bool quiet()
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t b = 0; b < blocks; ++b)
            if (blockBusy[b])
                return false;
        for (Group const& g : steps)
            if (!g.made)
                return false;
        return true;
    }
    // Under the lock: the thread waiting for the rapids' steps goes on.
    void tellChecks()
    {
        if (checksWait) {
            checksWait->run(std::move(checksDone));
            checksWait = nullptr;
        }
    }
    // Returns once every rapid's step is taken, the rest left to the
    // threads at work on them (a task that failed: once all are).
    void awaitChecks()
    {
        tbb::task_group wait;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (checksOpen == 0)
                return;
            if (!failed) {
                checksDone = wait.defer([] {});
                checksWait = &wait;
            }
        }
        wait.wait();
        bool open = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = checksOpen != 0;
        }
        if (open)
            await();
    }
    // Returns once every step is taken, the chain empty again (thrown out
    // of a step too: the rest may not have been taken).
    void await()
    {
        struct Empty {
            AcrossChain& c;
            ~Empty()
            {
                std::lock_guard<std::mutex> lock(c.mutex);
                c.steps.clear();
                c.first = c.movesWaiting = c.checksOpen = 0;
                c.failed = false;
                c.arena.reset();
                std::fill(c.blockAt.begin(), c.blockAt.end(), std::size_t(0));
                std::fill(c.blockBusy.begin(), c.blockBusy.end(), char(0));
            }
        };
        {
            Empty empty{*this};
            if (arena && arena->is_active())
                arena->execute([this] { task.wait(); });
            else
                task.wait();
        }
        if (tidyDue) {
            tidyDue = false;
            stock.tidy();
        }
    }
};

Simulation::Simulation(TriDexel stock, SimulationSettings const& settings)
    : m_settings(settings), m_stock(std::move(stock))
{
    if (m_stock.emptyGrid() || !(m_stock.cell() > 0))
        throw std::invalid_argument("simulation: the stock model has no lattice");
    init();
}

Simulation::Simulation(double cell, Mesh const& stock, RepairReport* report, SimulationSettings const& settings)
    : m_settings(settings), m_stock(stockModel(cell, stock, report))
{
    init();
}

Simulation::~Simulation()
{
    if (m_across) {
        try {
            m_across->await();
        } catch (...) {
        }
    }
}

void Simulation::settle() const
{
    if (m_across) {
        std::lock_guard<std::mutex> lock(m_across->settling);
        m_across->await();
    }
}

void Simulation::init()
{
    double c = m_stock.cell();
    if (m_settings.contactTolerance <= 0)
        m_settings.contactTolerance = c / 20;
    if (m_settings.gougeTolerance <= 0)
        m_settings.gougeTolerance = c;
    if (m_settings.stepTolerance <= 0)
        m_settings.stepTolerance = c / 4;
    m_stockBounds = m_stock.materialBounds();
    m_target = m_stock.emptyLike();
}

void Simulation::dropHistory()
{
    m_history.clear();
    m_historyBytes = 0;
}

void Simulation::setFixture(Mesh const& mesh, RepairReport* report)
{
    settle();
    auto solid = repairedSolid(mesh, report, "fixture");
    TriDexel fixture(solid->bounds(), cell());
    fixture.add(*solid, kInitialFace);
    m_fixture = std::move(fixture);
    m_fixtureBounds = m_fixture.materialBounds();
    m_hasFixture = true;
}

void Simulation::setTarget(Mesh const& mesh, RepairReport* report)
{
    settle();
    Mesh repaired;
    auto solid = repairedSolid(mesh, report, "target", &repaired);
    // What of the target the stock no longer holds cannot be gouged again.
    TriDexel target = m_stock.emptyLike();
    target.add(*solid, kInitialFace);
    target.intersect(DexelShape(m_stock));
    m_target = std::move(target);
    m_targetBounds = m_target.materialBounds();
    m_targetMesh = std::move(repaired);
    m_hasTarget = true;
}

double Simulation::subtractRevolved(std::vector<std::pair<double, double>> const& profile, V3 axisPoint,
                                    V3 axisDirection)
{
    settle();
    if (profile.size() < 2)
        throw std::invalid_argument("simulation: a solid of revolution needs an outline of two points or more");
    RevolvedShape shape = makeOutlineSolid(profile);
    if (shape.empty())
        return 0;
    Pose at{finitePoint(axisPoint, "solid of revolution"), unitAxis(axisDirection, "solid of revolution")};
    auto solid = placeShape(shape, at);
    // The pieces kept for step back were taken before this material went.
    dropHistory();
    double removed = m_stock.subtract(*solid, kInitialFace);
    if (m_hasTarget)
        m_target.subtract(*solid, kInitialFace);
    if (removed != 0)
        m_changed.add(solid->bounds());
    return removed;
}

int Simulation::addTool(ToolSpec const& spec)
{
    if (!(spec.diameter > 0) || !std::isfinite(spec.diameter))
        throw std::invalid_argument("simulation: a tool needs a positive diameter");
    if (!(spec.overallLength > 0) || !std::isfinite(spec.overallLength))
        throw std::invalid_argument("simulation: a tool needs a positive overall length");
    Tool t;
    t.spec = spec;
    double r0 = spec.diameter / 2;
    t.spec.cornerRadius = std::min(std::max(spec.cornerRadius, 0.0), r0);
    double cutLength = spec.lengthOfCut > 0 ? std::min(spec.lengthOfCut, spec.overallLength) : spec.overallLength;
    t.spec.lengthOfCut = cutLength;
    t.cutter = makeEndMill(spec.diameter, t.spec.cornerRadius, cutLength, m_settings.stepTolerance);
    if (spec.overallLength > cutLength + 1e-9)
        t.shank = makeOutlineSolid({{0, cutLength}, {r0, cutLength}, {r0, spec.overallLength}, {0, spec.overallLength}});
    if (spec.holderOutline.size() >= 2)
        t.holder = makeOutlineSolid(spec.holderOutline);
    t.top = std::max({t.cutter.top(), t.shank.empty() ? 0.0 : t.shank.top(), t.holder.empty() ? 0.0 : t.holder.top()});
    t.maxRadius = std::max({t.cutter.maxRadius(), t.shank.empty() ? 0.0 : t.shank.maxRadius(),
                            t.holder.empty() ? 0.0 : t.holder.maxRadius()});
    m_tools.push_back(std::move(t));
    if (m_current < 0)
        m_current = 0;
    return static_cast<int>(m_tools.size()) - 1;
}

void Simulation::selectTool(int index)
{
    if (index < 0 || index >= toolCount())
        throw std::out_of_range("simulation: no tool " + std::to_string(index));
    m_current = index;
    m_startCut = m_startExact = false;
}

Simulation::Tool const& Simulation::tool() const
{
    if (m_current < 0)
        throw std::logic_error("simulation: no tool to move");
    return m_tools[m_current];
}

void Simulation::setPose(V3 tip, V3 axis)
{
    m_pose = Pose{finitePoint(tip, "tool"), unitAxis(axis, "tool")};
    m_startCut = m_startExact = false;
}

Pose Simulation::Path::at(double s) const
{
    if (arc) {
        V3 p = centre + rotate(a.tip - centre, k, s * angle) + (s * heightChange) * k;
        return Pose{p, a.axis};
    }
    return Pose{a.tip + s * (b.tip - a.tip), normalized((1 - s) * a.axis + s * b.axis)};
}

std::unique_ptr<RayShape> Simulation::Path::sweep(RevolvedShape const& shape, double s) const
{
    if (s <= 0)
        return placeShape(shape, a);
    if (arc)
        return sweepArc(shape, a, centre, k, s * sweepDegrees, s * heightChange, tolerance);
    return sweepLinear(shape, a, at(s), tolerance);
}

Box3 Simulation::Path::sweptBounds(RevolvedShape const& shape) const
{
    if (arc)
        return sweep(shape, 1)->bounds();
    return sweepLinearBounds(shape, a, at(1), tolerance);
}

Simulation::Path Simulation::linearPath(V3 tip, V3 axis, Pose* end) const
{
    Tool const& t = tool();
    Pose a = m_pose;
    Pose b{finitePoint(tip, "move"), unitAxis(axis, "move")};
    // Equal axes: exactly 0, without the atan2.
    double turn = sameAxis(a.axis, b.axis) ? 0 : angleBetween(a.axis, b.axis);
    double reach = t.top;
    Path path;
    path.length = norm(b.tip - a.tip) + turn * reach;
    path.a = a;
    path.b = b;
    path.tolerance = m_settings.stepTolerance;
    *end = b;
    return path;
}

MoveResult Simulation::moveLinear(V3 tip, V3 axis, Interaction interaction, std::int32_t cut)
{
    settle();
    Pose end;
    Path path = linearPath(tip, axis, &end);
    MoveResult r = move(path, interaction, cut);
    m_startCut = interaction == Interaction::Cut;
    m_startExact = m_startCut && sameAxis(m_pose.axis, end.axis);
    m_pose = end;
    return r;
}

Simulation::Path Simulation::arcPath(V3 centre, V3 arcAxis, double sweepDegrees, double heightChange,
                                     Pose* end) const
{
    Tool const& t = tool();
    V3 k = unitAxis(arcAxis, "arc");
    finitePoint(centre, "arc");
    Pose a = m_pose;
    double angle = sweepDegrees * kPi / 180;
    V3 arm = a.tip - centre;
    arm = arm - dot(arm, k) * k;
    double reach = t.maxRadius;
    Path path;
    path.length = std::hypot(std::fabs(angle) * (norm(arm) + reach), heightChange);
    path.arc = true;
    path.a = a;
    path.centre = centre;
    path.k = k;
    path.angle = angle;
    path.sweepDegrees = sweepDegrees;
    path.heightChange = heightChange;
    path.tolerance = m_settings.stepTolerance;
    *end = path.at(1);
    return path;
}

MoveResult Simulation::moveArc(V3 centre, V3 arcAxis, double sweepDegrees, double heightChange,
                               Interaction interaction, std::int32_t cut)
{
    settle();
    Pose end;
    Path path = arcPath(centre, arcAxis, sweepDegrees, heightChange, &end);
    MoveResult r = move(path, interaction, cut);
    m_pose = end;
    m_startCut = m_startExact = interaction == Interaction::Cut;
    return r;
}

std::vector<MoveResult> Simulation::moveRun(std::vector<Motion> const& motions)
{
    std::vector<MoveResult> results(motions.size());
    using Sweep = std::shared_ptr<RayShape const>;
    // The cutting moves waiting to be cut together along z, in order.
    std::vector<Sweep> swept;
    std::vector<std::int32_t> cuts;
    std::vector<std::size_t> index;
    std::vector<char> startCut;
    // The moves since the last group went to the lines across z: a group
    // takes them all at once (each line the union of their reach). Groups
    // end where the run asks what the lines hold, and every kAcrossGroup
    // moves between.
    constexpr std::size_t kAcrossGroup = 2048;
    std::vector<Sweep> group;
    std::vector<std::int32_t> groupCuts;
    // Both passes run in tasks of their own: the z lines of a batch while
    // the next batch's sweeps are made, the lines across z group after
    // group in a chain beside them. The passes share no line, so each
    // one's last blocks leave no thread waiting while the other has work,
    // and the sweeps made in turn wait for no pass. Whatever reads the
    // lines waits for the tasks cutting them. A thread waiting for the
    // last blocks of its own loop takes no other work meanwhile
    // (isolate): one that took up the chain there would hold up its pass
    // for the whole chain.
    // On one thread each pass's work is done in turn: no task would run
    // beside the one at work.
    bool const oneThread = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) == 1;
    // The z pass in batches, cut one after another in order. Each batch is
    // made ready (its rows gathered: that reads the sweeps and the lattice,
    // no line) while the one before still cuts, and cuts once both are
    // done, started by whichever is done last: the z pass sets the pace,
    // and the making ready held it up at every batch. Two batches wait at
    // most; what a batch removed goes to the results once it is done,
    // batch by batch in order. On one thread a batch is done before the
    // next is made: both take the one room (the other's pages would be
    // faulted in for nothing).
    struct ZBatch {
        std::vector<Sweep> keep;
        std::vector<RayShape const*> shapes;
        std::vector<std::int32_t> cuts;
        std::vector<std::size_t> index;
        std::unique_ptr<bool[]> from;
        std::vector<LineContacts*> contacts;
        std::vector<double> removed;
        std::shared_ptr<TriDexel::InTurnBatch>& ready;
        bool asks = false;
    } zBatches[2] = {{{}, {}, {}, {}, {}, {}, {}, m_zRoom[0]},
                     {{}, {}, {}, {}, {}, {}, {}, m_zRoom[oneThread ? 0 : 1]}};
    // Batch i lies in zBatches[i % 2], its tasks in zMake[i % 2] and
    // zCut[i % 2].
    tbb::task_group zMake[2], zCut[2];
    std::size_t zArmed = 0, zAwaited = 0;  // batches handed to the pass, and taken back
    std::mutex zMutex;                     // over zArmed's writes, zCutDone, zMade and zStop
    std::size_t zCutDone = 0;              // batches cut
    bool zMade[2] = {false, false};
    bool zStop = false;  // thrown out of the run: no batch starts cutting
    // A batch's making ready and its cut go to the first thread out of
    // work of its own, from the arena's queue, ahead of stealing (spawned
    // they would wait behind the chain's blocks queued before them: thieves
    // take the oldest first). The thread that waits for the batch takes
    // them back when none has: a thread in a task or an isolated region
    // takes nothing from that queue, and the arena's other threads may all
    // be held elsewhere. Whoever takes a task first runs it; the queued
    // task outlives the run when it loses.
    struct ZClaim {
        tbb::task_handle task;
        std::atomic<bool> taken{false};
        tbb::task_handle take() { return taken.exchange(true) ? tbb::task_handle() : std::move(task); }
    };
    std::shared_ptr<ZClaim> zClaim[2], zCutClaim[2];
    auto queueIn = [](tbb::task_group& group, std::shared_ptr<ZClaim>& claim, std::function<void()> task) {
        claim = std::make_shared<ZClaim>();
        claim->task = group.defer(std::move(task));
        tbb::this_task_arena::enqueue([claim, &group] {
            if (tbb::task_handle t = claim->take())
                group.run(std::move(t));
        });
    };
    auto takeBack = [](tbb::task_group& group, std::shared_ptr<ZClaim>& claim) {
        if (claim) {
            if (tbb::task_handle t = claim->take())
                group.run(std::move(t));
            claim.reset();
        }
    };
    std::function<void(std::size_t)> cutBatch;
    auto queueCut = [&](std::size_t i) { queueIn(zCut[i % 2], zCutClaim[i % 2], [&, i] { cutBatch(i); }); };
    cutBatch = [&](std::size_t i) {
        ZBatch& z = zBatches[i % 2];
        tbb::this_task_arena::isolate([&] {
            if (oneThread)
                z.ready = m_stock.inTurnBatch(z.shapes.data(), z.cuts.data(), z.shapes.size(), z.from.get(), true,
                                              std::move(z.ready));
            m_stock.cutInTurn(*z.ready, z.removed.data(), z.asks ? z.contacts.data() : nullptr);
        });
        if (oneThread)
            return;
        bool next = false;
        {
            std::lock_guard<std::mutex> lock(zMutex);
            zCutDone = i + 1;
            next = !zStop && zArmed > i + 1 && zMade[(i + 1) % 2];
        }
        if (next)
            queueCut(i + 1);
    };
    auto makeBatch = [&](std::size_t i) {
        ZBatch& z = zBatches[i % 2];
        tbb::this_task_arena::isolate([&] {
            z.ready = m_stock.inTurnBatch(z.shapes.data(), z.cuts.data(), z.shapes.size(), z.from.get(), true,
                                          std::move(z.ready));
        });
        bool cut = false;
        {
            std::lock_guard<std::mutex> lock(zMutex);
            zMade[i % 2] = true;
            cut = !zStop && zCutDone == i;
        }
        if (cut)
            queueCut(i);
    };
    // Rapids asked in turn: the z lines in the z pass at their place, the
    // lines across z in the chain after the group before them. Each one's
    // result is made once both have answered, before anything after it is
    // told (in order with the rapids asked at once).
    struct RapidCheck {
        std::size_t index;
        Path path;
        std::int32_t cut;
        LineContacts contacts;
    };
    std::deque<std::unique_ptr<RapidCheck>> checks;
    std::vector<LineContacts*> zContacts;  // by waiting move: none for a cut
    bool anyCheck = false;                 // among the waiting moves
    // Waits for batch zAwaited (the batches before it are done), and takes
    // its results.
    auto awaitZ = [&] {
        std::size_t const i = zAwaited++;
        takeBack(zMake[i % 2], zClaim[i % 2]);
        zMake[i % 2].wait();
        // Made ready, the batch cuts once the one before has: that was
        // waited for, so its cut is queued by now.
        takeBack(zCut[i % 2], zCutClaim[i % 2]);
        zCut[i % 2].wait();
        ZBatch& z = zBatches[i % 2];
        for (std::size_t k = 0; k < z.shapes.size(); ++k) {
            results[z.index[k]].removed = z.removed[k];
            if (z.removed[k] != 0) {
                m_changed.add(z.shapes[k]->bounds());
                m_totalRemoved += z.removed[k];
                m_removedByCut.add(z.cuts[k], z.removed[k]);
            }
        }
        z.keep.clear();
    };
    // The lines across z: the chain kept from the run before, for the
    // stock's lattice.
    if (!m_across || m_across->blocks != m_stock.acrossBlocks()) {
        settle();
        m_across = std::make_unique<AcrossChain>(m_stock);
    }
    AcrossChain& across = *m_across;
    // The store is tidied once the chain is quiet; on one thread the steps
    // are taken in turn, not beside the chain; a run on another thread
    // starts on its own.
    if (oneThread || across.elsewhere() || (across.tidyDue && across.quiet()))
        across.await();
    using AcrossGroup = AcrossChain::Group;
    auto awaitAcross = [&] { across.await(); };
    // Ends the group: its moves go to the lines across z, after the groups
    // before.
    // On one thread each step is taken at once, the whole pass.
    auto queueAcross = [&](AcrossGroup g) {
        if (oneThread) {
            if (g.check)
                m_stock.contactsAcross(*g.keep[0], *g.check);
            else
                m_stock.subtractAcross(g.shapes.data(), g.cuts.data(), g.shapes.size());
            return;
        }
        across.queue(std::move(g));
    };
    auto endGroup = [&] {
        if (group.empty())
            return;
        AcrossGroup g;
        g.keep.swap(group);
        g.cuts.swap(groupCuts);
        group.clear();
        groupCuts.clear();
        for (Sweep const& s : g.keep)
            g.shapes.push_back(s.get());
        queueAcross(std::move(g));
    };
    // The rapids asked in turn, once every line has answered: firstHit over
    // the lines they met, as the stock then held them.
    auto answerChecks = [&] {
        for (; !checks.empty(); checks.pop_front()) {
            RapidCheck& c = *checks.front();
            if (c.contacts.lines.empty())
                continue;
            V3 where;
            double at = firstHit(tool().cutter, c.path,
                                 [&](RayShape const& swept) { return m_stock.touches(c.contacts, swept, &where); });
            if (at < 0)
                continue;
            Pose p = c.path.at(at);
            MoveResult& r = results[c.index];
            r.collisions.push_back(Collision{Body::Stock, Body::Tool, p.tip, p.axis, where, c.cut});
            publish(r);
        }
    };
    // The z lines less the waiting moves (in a task). With `acrossToo` the
    // group ends too, and with `wait` this returns once every line is cut;
    // with `leaveAcross` too, once the z lines are and the rapids' steps
    // across z taken.
    auto flush = [&](bool acrossToo, bool wait, bool leaveAcross = false) {
        // The group goes to the lines across z first: they share nothing
        // with the z batch still cutting, so its tail need not hold them up.
        if (acrossToo)
            endGroup();
        if (!swept.empty()) {
            // The batch two before leaves the z lines first (and its sweeps
            // stay until it has); on one thread the one before.
            while (zAwaited + (oneThread ? 0 : 1) < zArmed)
                awaitZ();
            std::size_t const i = zArmed;
            ZBatch& z = zBatches[i % 2];
            z.from.reset(new bool[swept.size()]);
            for (std::size_t k = 0; k < swept.size(); ++k)
                z.from[k] = startCut[k] != 0;
            z.removed.assign(swept.size(), 0.0);
            z.keep.swap(swept);
            z.shapes.clear();
            for (Sweep const& s : z.keep)
                z.shapes.push_back(s.get());
            z.cuts.swap(cuts);
            z.index.swap(index);
            z.contacts.swap(zContacts);
            z.asks = anyCheck;
            swept.clear();
            cuts.clear();
            index.clear();
            startCut.clear();
            zContacts.clear();
            anyCheck = false;
            {
                std::lock_guard<std::mutex> lock(zMutex);
                zMade[i % 2] = false;
                zArmed = i + 1;
            }
            // On one thread, an enqueued task would call up a worker; the
            // cut makes its batch ready itself.
            if (oneThread) {
                zCut[i % 2].run([&, i] { cutBatch(i); });
            } else {
                queueIn(zMake[i % 2], zClaim[i % 2], [&, i] { makeBatch(i); });
            }
        }
        if (wait) {
            while (zAwaited < zArmed)
                awaitZ();
            if (leaveAcross && !oneThread) {
                if (!checks.empty())
                    across.awaitChecks();
                answerChecks();
                across.tidyDue = true;
                return;
            }
            awaitAcross();
            answerChecks();
            m_stock.tidy();
        }
    };
    // Thrown out of the loop, the tasks still end before their sweeps go:
    // no batch starts cutting any more, what is queued is taken back, and
    // every task is waited for (a cut already under way when the run threw
    // may queue one more: the cuts are taken back twice).
    int const leaving = std::uncaught_exceptions();
    struct AwaitTasks {
        std::function<void()> await;
        ~AwaitTasks()
        {
            try {
                await();
            } catch (...) {
            }
        }
    } awaitOnLeaving{[&] {
        {
            std::lock_guard<std::mutex> lock(zMutex);
            zStop = true;
        }
        auto quietly = [](auto&& f) {
            try {
                f();
            } catch (...) {
            }
        };
        for (int k = 0; k < 2; ++k)
            quietly([&] { takeBack(zMake[k], zClaim[k]); });
        for (int k = 0; k < 2; ++k)
            quietly([&] { zMake[k].wait(); });
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < 2; ++k) {
                quietly([&] { takeBack(zCut[k], zCutClaim[k]); });
                quietly([&] { zCut[k].wait(); });
            }
        // Left on a return, the chain's steps of this run's rapids are all
        // taken.
        if (std::uncaught_exceptions() > leaving)
            quietly([&] { across.await(); });
    }};
    bool alone = !m_hasFixture && !m_hasTarget && m_settings.historyCap == 0;
    RevolvedShape wideCutter;  // the selected tool's, for the rapids asked in turn
    // A stretch of motions at a time: their paths in turn (each starts where
    // the one before ends), then the cutter's sweeps of those that may be cut
    // together, made in parallel (each depends on its path alone). The next
    // stretch's paths are made, and its sweeps begun, before a stretch is
    // taken in turn.
    constexpr std::size_t kStretch = 256;
    struct Stretch {
        std::size_t from = 0, to = 0;
        std::vector<Path> paths;
        std::vector<Pose> ends;
        std::vector<std::unique_ptr<RayShape>> sweeps;
        // A motion whose path can't be made ends the run there: the ones
        // before it in the stretch are still cut, as one by one, before
        // its error goes on.
        std::exception_ptr failed;
    } stretches[2];
    // The stretch's paths from `at`, the pose the run will have reached.
    auto pathsOf = [&](Stretch& st, std::size_t from, Pose const& at) {
        Pose const now = m_pose;
        m_pose = at;
        st.from = from;
        st.to = std::min(motions.size(), from + kStretch);
        st.failed = nullptr;
        st.paths.resize(st.to - from);
        st.ends.resize(st.to - from);
        for (std::size_t i = from; i < st.to; ++i) {
            Motion const& m = motions[i];
            try {
                st.paths[i - from] = m.arc ? arcPath(m.centre, m.arcAxis, m.sweepDegrees, m.heightChange,
                                                     &st.ends[i - from])
                                           : linearPath(m.tip, m.axis, &st.ends[i - from]);
            } catch (...) {
                st.failed = std::current_exception();
                st.to = i;
                break;
            }
            m_pose = st.ends[i - from];
        }
        m_pose = now;
    };
    if (motions.empty()) {
        flush(true, true);
        return results;
    }
    Tool const& t = tool();
    // A stretch's sweeps are made by whichever threads run out of work
    // while the stretch before is taken in turn, then by this one for the
    // rest. Made in a parallel loop when wanted, this thread made nearly
    // all of them alone: the others keep to the passes' tasks they spawn
    // for themselves, and this one's turn waited for it. A sweep at a time
    // is claimed from a count; helpers late to it claim none and touch
    // nothing of the run.
    struct SweepShare {
        std::atomic<std::size_t> next{0}, done{0};
        std::size_t n = 0;
        std::function<void(std::size_t)> make;
        std::mutex mutex;
        std::exception_ptr error;  // the first sweep's to fail
        std::size_t errorAt = 0;
    };
    auto shareWork = [](SweepShare& sh) {
        for (std::size_t j; (j = sh.next.fetch_add(1, std::memory_order_relaxed)) < sh.n;) {
            try {
                sh.make(j);
            } catch (...) {
                std::lock_guard<std::mutex> lock(sh.mutex);
                if (!sh.error || j < sh.errorAt)
                    sh.error = std::current_exception(), sh.errorAt = j;
            }
            sh.done.fetch_add(1, std::memory_order_release);
        }
    };
    // No sweep is claimed any more; returns once those claimed are made.
    auto shareEnd = [](SweepShare& sh) {
        std::size_t const claimed = std::min(sh.n, sh.next.exchange(sh.n, std::memory_order_relaxed));
        while (sh.done.load(std::memory_order_acquire) < claimed)
            std::this_thread::yield();
    };
    std::shared_ptr<SweepShare> sharing;  // the next stretch's, begun
    // Thrown out of the loop, no sweep is begun any more, and the ones under
    // way are waited for: they write to the stretch.
    struct EndShare {
        std::function<void()> end;
        ~EndShare() { end(); }
    } endShareOnLeaving{[&] {
        if (sharing)
            shareEnd(*sharing);
    }};
    auto startSweeps = [&](Stretch& st) {
        st.sweeps.clear();
        st.sweeps.resize(st.to - st.from);
        if (!alone || st.to == st.from)
            return;
        auto sh = std::make_shared<SweepShare>();
        sh->n = st.to - st.from;
        sh->make = [&, of = &st](std::size_t k) {
            std::size_t const i = of->from + k;
            Path const& path = of->paths[k];
            // Shank and holder whose sweeps miss the stock's bounds meet nothing.
            auto clear = [&](RevolvedShape const& shape) {
                return shape.empty() || !path.sweptBounds(shape).overlaps(m_stockBounds);
            };
            if (motions[i].interaction == Interaction::Cut && clear(t.shank) && clear(t.holder))
                of->sweeps[k] = path.sweep(t.cutter, 1);
        };
        sharing = sh;
        if (!oneThread) {
            std::size_t const threads =
                tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
            std::size_t const helpers = std::min(threads - 1, sh->n);
            for (std::size_t h = 0; h < helpers; ++h)
                tbb::this_task_arena::enqueue([sh, shareWork] { shareWork(*sh); });
        }
    };
    auto awaitSweeps = [&] {
        if (!sharing)
            return;
        std::shared_ptr<SweepShare> sh = std::move(sharing);
        shareWork(*sh);
        shareEnd(*sh);
        if (sh->error)
            std::rethrow_exception(sh->error);
    };
    // Thrown out of the loop, what came before the motion that failed is
    // cut and its rapids told, as one by one.
    struct FinishOnThrow {
        std::function<void()> finish;
        int const entered = std::uncaught_exceptions();
        ~FinishOnThrow()
        {
            if (std::uncaught_exceptions() > entered) {
                try {
                    finish();
                } catch (...) {
                }
            }
        }
    } finishOnThrow{[&] { flush(true, true); }};
    pathsOf(stretches[0], 0, m_pose);
    startSweeps(stretches[0]);
    for (std::size_t at = 0;; ++at) {
        Stretch& cur = stretches[at % 2];
        awaitSweeps();
        std::size_t const from = cur.from, to = cur.to;
        // The next stretch's sweeps are made while this one is taken.
        bool const more = !cur.failed && to < motions.size();
        if (more) {
            Stretch& next = stretches[(at + 1) % 2];
            pathsOf(next, to, cur.ends[to - 1 - from]);
            startSweeps(next);
        }
        std::vector<Path> const& paths = cur.paths;
        std::vector<Pose> const& ends = cur.ends;
        std::vector<std::unique_ptr<RayShape>>& cutterSweeps = cur.sweeps;
        std::exception_ptr const failed = cur.failed;
        for (std::size_t i = from; i < to; ++i) {
            Motion const& m = motions[i];
            if (auto& s = cutterSweeps[i - from]) {
                if (s->bounds().overlaps(m_stockBounds)) {
                    Sweep shared(s.release(), std::default_delete<RayShape const>(), KeptAllocator<char>());
                    swept.push_back(shared);
                    cuts.push_back(m.cut);
                    index.push_back(i);
                    startCut.push_back(m_startCut);
                    zContacts.push_back(nullptr);
                    group.push_back(std::move(shared));
                    groupCuts.push_back(m.cut);
                    // Enough to share out over many rows; each line takes
                    // all the batch's moves that reach it at one visit, and
                    // every batch costs the threads a meeting.
                    if (swept.size() >= 1024)
                        flush(false, false);
                    if (group.size() >= kAcrossGroup)
                        endGroup();
                }
            } else {
                Path const& path = paths[i - from];
                auto clear = [&](RevolvedShape const& shape) {
                    return shape.empty() || !path.sweptBounds(shape).overlaps(m_stockBounds);
                };
                bool const quiet = alone && m.interaction == Interaction::CollideOnly && clear(t.shank) &&
                                   clear(t.holder);
                std::shared_ptr<RayShape const> cutter = quiet ? path.sweep(t.cutter, 1) : nullptr;
                if (quiet && !cutter->bounds().overlaps(m_stockBounds)) {
                    // A rapid whose sweeps all miss the stock's bounds meets
                    // no line: the lines across z may wait for it.
                    results[i] = move(path, m.interaction, m.cut);
                } else if (quiet && !m.arc && retractsClear(m.tip, m.axis)) {
                    // Nothing to ask of the lines; the group ends here as
                    // it would for a rapid that asks them, so that every
                    // line takes the same unions.
                    endGroup();
                } else if (quiet && !m.arc && sameAxis(m_pose.axis, ends[i - from].axis)) {
                    // Asked in turn without stopping the passes: a straight
                    // rapid's sweeps along part of its way (the bisection's)
                    // lie within its whole sweep a hair wider, so the lines
                    // that meets are all any of them can meet.
                    auto c = std::make_unique<RapidCheck>();
                    c->index = i;
                    c->path = path;
                    c->cut = m.cut;
                    c->contacts.tolerance = m_settings.contactTolerance;
                    if (wideCutter.empty())
                        wideCutter = widened(t.cutter, 1e-6);
                    Sweep wide = path.sweep(wideCutter, 1);
                    // Along its axis but for a hair off it (an arc's end,
                    // rounded), the rapid's lines across z would each be
                    // asked alone. They take instead the tool moved straight
                    // along the axis, wider by that hair, the wide sweep's
                    // and one more for rounding: it holds the whole sweep,
                    // so it meets every line that can.
                    Sweep across = wide;
                    {
                        Pose const& a = m_pose;
                        V3 const delta = ends[i - from].tip - a.tip;
                        double const rise = dot(delta, a.axis);
                        double const off = norm(delta - rise * a.axis);
                        if (off > 0 && off <= 1e-3 * cell() && widensRound(t.cutter))
                            across = sweepLinear(widened(t.cutter, off + 2e-6), a,
                                                 Pose{a.tip + rise * a.axis, a.axis}, m_settings.stepTolerance);
                    }
                    swept.push_back(wide);
                    cuts.push_back(m.cut);
                    index.push_back(i);
                    startCut.push_back(false);
                    zContacts.push_back(&c->contacts);
                    anyCheck = true;
                    endGroup();
                    AcrossGroup g;
                    g.keep.push_back(std::move(across));
                    g.check = &c->contacts;
                    queueAcross(std::move(g));
                    checks.push_back(std::move(c));
                    if (swept.size() >= 1024)
                        flush(false, false);
                } else {
                    flush(true, true);
                    results[i] = move(path, m.interaction, m.cut);
                }
            }
            m_startCut = m.interaction == Interaction::Cut;
            m_startExact = m_startCut && (m.arc || sameAxis(m_pose.axis, ends[i - from].axis));
            m_pose = ends[i - from];
        }
        if (failed)
            std::rethrow_exception(failed);
        if (!more)
            break;
    }
    flush(true, true, true);
    return results;
}

bool Simulation::retractsClear(V3 tip, V3 axis) const
{
    if (!m_startExact)
        return false;
    Pose const& a = m_pose;
    V3 const b = finitePoint(tip, "move");
    if (!sameAxis(unitAxis(axis, "move"), a.axis))
        return false;
    V3 const delta = b - a.tip;
    double const rise = dot(delta, a.axis);
    if (!(rise >= 0) || norm(delta - rise * a.axis) > 1e-9)
        return false;
    // An end mill widens upwards (or keeps its width), so each height of
    // it moving up stays within what it held at the start, up to its top;
    // there the cut left nothing. Above the top it sweeps a cylinder of
    // its widest radius: material can stand there (an overhang of a mesh
    // stock) unless that lies off the stock as it was set up.
    RevolvedShape const& cutter = tool().cutter;
    double const top = cutter.top(), r = cutter.maxRadius();
    Box3 above;
    above.add(a.tip + top * a.axis);
    above.add(a.tip + (top + rise) * a.axis);
    above.grow(r + cell());
    return !above.overlaps(m_stockBounds);
}

double Simulation::firstHit(RevolvedShape const& shape, Path const& path,
                            std::function<bool(RayShape const&)> const& hits) const
{
    if (!hits(*path.sweep(shape, 1)))
        return -1;
    if (hits(*path.sweep(shape, 0)))
        return 0;
    // The first hit lies in (lo, hi]; halve until hi is within a quarter
    // cell of travel of it.
    double lo = 0, hi = 1;
    double step = cell() / 4;
    while ((hi - lo) * path.length > step) {
        double mid = 0.5 * (lo + hi);
        if (hits(*path.sweep(shape, mid)))
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

bool Simulation::deepestGouge(Removal const& cut, V3* place, double* depth) const
{
    // A thin layer taken off a face is long along the lines that run in the
    // face and short across it: the depth at a lattice node is the shortest
    // of the three removed runs through it.
    std::map<std::tuple<int, int, int>, std::size_t> touched;
    for (std::size_t k = 0; k < cut.lines.size(); ++k)
        touched[std::make_tuple(int(cut.lines[k].axis), int(cut.lines[k].p), int(cut.lines[k].q))] = k;
    std::vector<Range> runs;
    auto runThrough = [&](int axis, int p, int q, double c) {
        auto it = touched.find(std::make_tuple(axis, p, q));
        if (it == touched.end())
            return 0.0;
        Removal::Line const& line = cut.lines[it->second];
        std::size_t na = 0;
        Segment const* after = m_target.segments(axis, p, q, &na);
        removedRuns(cut.segments.data() + line.first, line.count, after, na, runs);
        for (Range const& r : runs)
            if (r.lo <= c && c <= r.hi)
                return r.hi - r.lo;
        return 0.0;
    };
    bool found = false;
    *depth = 0;
    std::vector<Range> zRuns;
    for (Removal::Line const& line : cut.lines) {
        if (line.axis != 2)
            continue;
        int i = line.p, j = line.q;
        std::size_t na = 0;
        Segment const* after = m_target.segments(2, i, j, &na);
        removedRuns(cut.segments.data() + line.first, line.count, after, na, zRuns);
        for (Range const& r : zRuns) {
            if (r.hi - r.lo <= *depth)
                continue;
            for (int k = std::max(0, m_target.nearest(2, r.lo) - 1);
                 k <= std::min(m_target.count(2) - 1, m_target.nearest(2, r.hi) + 1); ++k) {
                double z = m_target.coord(2, k);
                if (z < r.lo || z > r.hi)
                    continue;
                double x = m_target.coord(0, i), y = m_target.coord(1, j);
                double d = std::min({r.hi - r.lo, runThrough(0, j, k, x), runThrough(1, k, i, y)});
                if (d > *depth) {
                    *depth = d;
                    *place = V3(x, y, z);
                    found = true;
                }
            }
        }
    }
    return found;
}

void Simulation::checkContact(TriDexel const& body, Box3 const& bodyBounds, Body fixed, Body moving,
                              RevolvedShape const& shape, Path const& path, std::int32_t cut,
                              MoveResult& result) const
{
    if (shape.empty() || bodyBounds.empty())
        return;
    Box3 swept = path.sweptBounds(shape);
    if (!swept.overlaps(bodyBounds))
        return;
    V3 where;
    double tol = m_settings.contactTolerance;
    double t = firstHit(shape, path, [&](RayShape const& swept) { return body.touches(swept, tol, &where); });
    if (t < 0)
        return;
    Pose p = path.at(t);
    result.collisions.push_back(Collision{fixed, moving, p.tip, p.axis, where, cut});
}

MoveResult Simulation::move(Path const& path, Interaction interaction, std::int32_t cut)
{
    Tool const& t = tool();
    MoveResult result;
    // Every move keeps a piece, empty for one that removed nothing, so a
    // step back always matches one move.
    bool keep = m_settings.historyCap > 0;
    Piece piece{Removal(), Removal(), cut};
    if (interaction == Interaction::Cut) {
        auto swept = path.sweep(t.cutter, 1);
        Box3 reach = swept->bounds();
        if (m_hasFixture)
            checkContact(m_fixture, m_fixtureBounds, Body::Fixture, Body::Tool, t.cutter, path, cut, result);
        if (m_hasTarget && reach.overlaps(m_targetBounds)) {
            // Most cuts leave the target alone; one that changed it is
            // measured for depth.
            m_target.subtract(*swept, cut, &piece.target);
            Gouge g;
            g.cut = cut;
            if (!piece.target.empty() && deepestGouge(piece.target, &g.place, &g.depth)
                && g.depth > m_settings.gougeTolerance) {
                double s = firstHit(t.cutter, path, [&](RayShape const& shape) { return covers(shape, g.place); });
                g.tip = path.at(std::max(s, 0.0)).tip;
                result.gouges.push_back(g);
            }
        }
        if (reach.overlaps(m_stockBounds))
            result.removed = m_stock.subtract(*swept, cut, keep ? &piece.stock : nullptr, m_startCut);
        if (result.removed != 0) {
            m_changed.add(reach);
            m_totalRemoved += result.removed;
            m_removedByCut.add(cut, result.removed);
        }
    } else {
        checkContact(m_stock, m_stockBounds, Body::Stock, Body::Tool, t.cutter, path, cut, result);
        if (m_hasTarget)
            checkContact(m_target, m_targetBounds, Body::Target, Body::Tool, t.cutter, path, cut, result);
        if (m_hasFixture)
            checkContact(m_fixture, m_fixtureBounds, Body::Fixture, Body::Tool, t.cutter, path, cut, result);
    }
    if (keep) {
        m_historyBytes += piece.bytes();
        m_history.push_back(std::move(piece));
        while (m_history.size() > m_settings.historyCap
               || (m_history.size() > 1 && m_historyBytes > m_settings.historyBytes)) {
            m_historyBytes -= m_history.front().bytes();
            m_history.pop_front();
        }
    }
    // The parts above the flutes never cut; on a cutting move they meet
    // what the flutes left.
    checkContact(m_stock, m_stockBounds, Body::Stock, Body::Shank, t.shank, path, cut, result);
    checkContact(m_stock, m_stockBounds, Body::Stock, Body::Holder, t.holder, path, cut, result);
    if (m_hasFixture) {
        checkContact(m_fixture, m_fixtureBounds, Body::Fixture, Body::Shank, t.shank, path, cut, result);
        checkContact(m_fixture, m_fixtureBounds, Body::Fixture, Body::Holder, t.holder, path, cut, result);
    }
    publish(result);
    return result;
}

void Simulation::publish(MoveResult const& r)
{
    for (Collision const& c : r.collisions) {
        m_pendingCollisions.push_back(c);
        if (m_onCollision)
            m_onCollision(c);
    }
    for (Gouge const& g : r.gouges) {
        m_gouges.push_back(g);
        m_pendingGouges.push_back(g);
        if (m_onGouge)
            m_onGouge(g);
    }
}

std::vector<Collision> Simulation::takeCollisions()
{
    std::vector<Collision> out;
    out.swap(m_pendingCollisions);
    return out;
}

std::vector<Gouge> Simulation::takeGouges()
{
    std::vector<Gouge> out;
    out.swap(m_pendingGouges);
    return out;
}

bool Simulation::stepBack()
{
    settle();
    if (m_history.empty())
        return false;
    Piece& p = m_history.back();
    // The material comes back between the first and the last place where
    // a line's old segments differ from its segments now.
    for (Removal::Line const& line : p.stock.lines) {
        std::size_t n = 0;
        Segment const* now = m_stock.segments(line.axis, line.p, line.q, &n);
        Segment const* old = &p.stock.segments[line.first];
        std::size_t const m = line.count;
        auto same = [](Segment const& a, Segment const& b) { return a.lo == b.lo && a.hi == b.hi; };
        std::size_t head = 0;
        while (head < n && head < m && same(now[head], old[head]))
            ++head;
        if (head == n && head == m)
            continue;
        std::size_t tail = 0;
        while (tail < n - head && tail < m - head && same(now[n - 1 - tail], old[m - 1 - tail]))
            ++tail;
        double from, to;
        if (head < n && head < m) {
            Segment const &a = now[head], &b = old[head];
            from = a.lo != b.lo ? std::min(a.lo, b.lo) : std::min(a.hi, b.hi);
        } else {
            from = head < n ? now[head].lo : old[head].lo;
        }
        std::size_t const i = n - 1 - tail, j = m - 1 - tail;
        if (tail < n - head && tail < m - head) {
            Segment const &a = now[i], &b = old[j];
            to = a.hi != b.hi ? std::max(a.hi, b.hi) : std::max(a.lo, b.lo);
        } else {
            to = tail < n - head ? now[i].hi : old[j].hi;
        }
        V3 lo, hi;
        int const a1 = nextAxis(line.axis), a2 = nextNextAxis(line.axis);
        lo[a1] = hi[a1] = m_stock.coord(a1, line.p);
        lo[a2] = hi[a2] = m_stock.coord(a2, line.q);
        lo[line.axis] = from;
        hi[line.axis] = to;
        m_changed.add(lo);
        m_changed.add(hi);
    }
    m_stock.restore(p.stock);
    m_target.restore(p.target);
    m_totalRemoved -= p.stock.volume;
    if (double* byCut = m_removedByCut.find(p.cut))
        *byCut -= p.stock.volume;
    m_historyBytes -= p.bytes();
    m_history.pop_back();
    m_startCut = m_startExact = false;
    return true;
}

double* Simulation::RemovedByCut::find(std::int32_t cut)
{
    if (!inOrder.empty() && inOrder.back().first == cut)
        return &inOrder.back().second;
    auto at = std::lower_bound(inOrder.begin(), inOrder.end(), cut,
                               [](std::pair<std::int32_t, double> const& e, std::int32_t c) { return e.first < c; });
    if (at != inOrder.end() && at->first == cut)
        return &at->second;
    auto it = rest.find(cut);
    return it == rest.end() ? nullptr : &it->second;
}

void Simulation::RemovedByCut::add(std::int32_t cut, double volume)
{
    // A cut past every one in order cannot be in the map: all there lie
    // below the array's end.
    if (inOrder.empty() || inOrder.back().first < cut) {
        inOrder.emplace_back(cut, 0.0);
        inOrder.back().second += volume;
    } else if (double* v = find(cut)) {
        *v += volume;
    } else {
        rest[cut] += volume;
    }
}

double Simulation::removedBy(std::int32_t cut) const
{
    double const* v = m_removedByCut.find(cut);
    return v ? *v : 0.0;
}

PickHit Simulation::pick(V3 origin, V3 direction) const
{
    settle();
    if (m_hidden)
        return PickHit();
    return pickRay(m_stock, finitePoint(origin, "pick"), unitAxis(direction, "pick"));
}

int Simulation::partCount() const
{
    settle();
    return countParts(m_stock);
}

PartRemoval Simulation::removePickedPart(V3 origin, V3 direction)
{
    settle();
    PickHit hit = pick(origin, direction);
    if (!hit.hit)
        return PartRemoval::Missed;
    TriDexel rest;
    {
        DexelParts parts(m_stock);
        if (parts.count() <= 1) {
            m_hidden = true;
            return PartRemoval::Hidden;
        }
        int k = parts.partOf(hit);
        if (k < 0)
            return PartRemoval::Missed;
        rest = parts.without(k);
    }
    m_changed.add(m_stock.materialBounds());
    m_stock = std::move(rest);
    if (m_hasTarget)
        m_target.intersect(DexelShape(m_stock));
    // The pieces kept would bring back some of the part where they meet it.
    dropHistory();
    return PartRemoval::Removed;
}

Comparison Simulation::compare(std::vector<double> const& tolerances, double maxDistance) const
{
    settle();
    if (!m_hasTarget)
        throw std::logic_error("simulation: there is no target to compare the stock with");
    if (!std::is_sorted(tolerances.begin(), tolerances.end()))
        throw std::invalid_argument("simulation: the comparison tolerances must be in increasing order");
    Comparison c;
    // Merged flat faces keep their outline's corners only; colours per
    // vertex need the vertices across the faces too.
    DexelMeshOptions dense;
    dense.mergeFlat = false;
    c.mesh = dexelMesh(m_stock, dense);
    c.gouges = m_gouges;
    std::size_t n = c.mesh.vertices.size();
    c.distance.resize(n);
    c.band.resize(n);
    MeshDistance target(m_targetMesh);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](tbb::blocked_range<std::size_t> const& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            auto const& v = c.mesh.vertices[k];
            double d = target.signedDistance(V3(v[0], v[1], v[2]), maxDistance);
            c.distance[k] = d;
            c.band[k] = static_cast<int>(std::lower_bound(tolerances.begin(), tolerances.end(), d) - tolerances.begin());
        }
    });
    return c;
}

Box3 Simulation::takeChangedBounds()
{
    Box3 changed = m_changed;
    m_changed = Box3();
    return changed;
}

Simulation::Mesh Simulation::stockMesh() const
{
    settle();
    return dexelMesh(m_stock);
}

void Simulation::writeStl(std::string const& path) const
{
    settle();
    writeDexelStl(m_stock, path);
}

void Simulation::setThreadCount(int threads)
{
    settle();
    m_threads.reset();
    if (threads > 0)
        m_threads = std::make_unique<ThreadLimit>(threads);
}

}  // namespace simkit
