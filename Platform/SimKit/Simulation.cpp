#include "Platform/SimKit/Simulation.h"

#include <tbb/global_control.h>

#include <cmath>
#include <stdexcept>

namespace simkit {

namespace {

constexpr double kPi = 3.14159265358979323846;

// p turned by `angle` radians about the unit axis k (right hand).
V3 rotate(V3 p, V3 k, double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    return c * p + s * cross(k, p) + ((1 - c) * dot(k, p)) * k;
}

// The way between two axes, in radians.
double angleBetween(V3 a, V3 b) { return std::atan2(norm(cross(a, b)), dot(a, b)); }

V3 unitAxis(V3 axis, char const* what)
{
    if (!(norm(axis) > 1e-12) || !std::isfinite(norm(axis)))
        throw std::invalid_argument(std::string(what) + ": the axis has no direction");
    return normalized(axis);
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

Simulation::Simulation(TriDexel stock, SimulationSettings const& settings)
    : m_settings(settings), m_stock(std::move(stock))
{
    if (m_stock.emptyGrid() || !(m_stock.cell() > 0))
        throw std::invalid_argument("simulation: the stock model has no lattice");
    init();
}

Simulation::~Simulation() = default;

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

void Simulation::dropHistory() { m_history.clear(); }

double Simulation::subtractRevolved(std::vector<std::pair<double, double>> const& profile, V3 axisPoint,
                                    V3 axisDirection)
{
    if (profile.size() < 2)
        throw std::invalid_argument("simulation: a solid of revolution needs an outline of two points or more");
    RevolvedShape shape = makeOutlineSolid(profile);
    if (shape.empty())
        return 0;
    Pose at{axisPoint, unitAxis(axisDirection, "solid of revolution")};
    auto solid = placeShape(shape, at);
    // The pieces kept for step back were taken before this material went.
    dropHistory();
    double removed = m_stock.subtract(*solid, kInitialFace);
    if (m_hasTarget)
        m_target.subtract(*solid, kInitialFace);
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
}

Simulation::Tool const& Simulation::tool() const
{
    if (m_current < 0)
        throw std::logic_error("simulation: no tool to move");
    return m_tools[m_current];
}

void Simulation::setPose(V3 tip, V3 axis) { m_pose = Pose{tip, unitAxis(axis, "tool")}; }

MoveResult Simulation::moveLinear(V3 tip, V3 axis, Interaction interaction, std::int32_t cut)
{
    Tool const& t = tool();
    Pose a = m_pose;
    Pose b{tip, unitAxis(axis, "tool")};
    double turn = angleBetween(a.axis, b.axis);
    double reach = std::max({t.cutter.top(), t.shank.empty() ? 0.0 : t.shank.top(),
                             t.holder.empty() ? 0.0 : t.holder.top()});
    Path path;
    path.length = norm(b.tip - a.tip) + turn * reach;
    path.at = [a, b](double s) {
        return Pose{a.tip + s * (b.tip - a.tip), normalized((1 - s) * a.axis + s * b.axis)};
    };
    double tol = m_settings.stepTolerance;
    path.sweep = [a, at = path.at, tol](RevolvedShape const& shape, double s) {
        return s <= 0 ? placeShape(shape, a) : sweepLinear(shape, a, at(s), tol);
    };
    MoveResult r = move(path, interaction, cut);
    m_pose = b;
    return r;
}

MoveResult Simulation::moveArc(V3 centre, V3 arcAxis, double sweepDegrees, double heightChange,
                               Interaction interaction, std::int32_t cut)
{
    Tool const& t = tool();
    V3 k = unitAxis(arcAxis, "arc");
    Pose a = m_pose;
    double angle = sweepDegrees * kPi / 180;
    V3 arm = a.tip - centre;
    arm = arm - dot(arm, k) * k;
    double reach = std::max({t.cutter.maxRadius(), t.shank.empty() ? 0.0 : t.shank.maxRadius(),
                             t.holder.empty() ? 0.0 : t.holder.maxRadius()});
    Path path;
    path.length = std::hypot(std::fabs(angle) * (norm(arm) + reach), heightChange);
    path.at = [a, centre, k, angle, heightChange](double s) {
        V3 p = centre + rotate(a.tip - centre, k, s * angle) + (s * heightChange) * k;
        return Pose{p, a.axis};
    };
    double tol = m_settings.stepTolerance;
    path.sweep = [a, centre, k, sweepDegrees, heightChange, tol](RevolvedShape const& shape, double s) {
        return s <= 0 ? placeShape(shape, a)
                      : sweepArc(shape, a, centre, k, s * sweepDegrees, s * heightChange, tol);
    };
    MoveResult r = move(path, interaction, cut);
    m_pose = path.at(1);
    return r;
}

double Simulation::firstContact(TriDexel const& body, RevolvedShape const& shape, Path const& path,
                                double tolerance, V3* where) const
{
    if (!body.touches(*path.sweep(shape, 1), tolerance, where))
        return -1;
    if (body.touches(*path.sweep(shape, 0), tolerance, where))
        return 0;
    // Contact starts in (lo, hi]; halve until hi is within a quarter cell of
    // travel of the true start.
    double lo = 0, hi = 1;
    double step = cell() / 4;
    while ((hi - lo) * path.length > step) {
        double mid = 0.5 * (lo + hi);
        V3 w;
        if (body.touches(*path.sweep(shape, mid), tolerance, &w)) {
            hi = mid;
            if (where)
                *where = w;
        } else {
            lo = mid;
        }
    }
    return hi;
}

void Simulation::checkContact(TriDexel const& body, Box3 const& bodyBounds, Body fixed, Body moving,
                              RevolvedShape const& shape, Path const& path, std::int32_t cut,
                              MoveResult& result) const
{
    if (shape.empty() || bodyBounds.empty())
        return;
    Box3 swept = path.sweep(shape, 1)->bounds();
    if (!swept.overlaps(bodyBounds))
        return;
    V3 where;
    double t = firstContact(body, shape, path, m_settings.contactTolerance, &where);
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
            V3 where;
            if (m_target.touches(*swept, m_settings.gougeTolerance, &where)) {
                V3 place = where;
                double s = firstContact(m_target, t.cutter, path, m_settings.gougeTolerance, &place);
                result.gouges.push_back(Gouge{place, path.at(std::max(s, 0.0)).tip, cut});
            }
            m_target.subtract(*swept, cut, keep ? &piece.target : nullptr);
        }
        if (reach.overlaps(m_stockBounds))
            result.removed = m_stock.subtract(*swept, cut, keep ? &piece.stock : nullptr);
        if (result.removed != 0) {
            m_totalRemoved += result.removed;
            m_removedByCut[cut] += result.removed;
        }
    } else {
        checkContact(m_stock, m_stockBounds, Body::Stock, Body::Tool, t.cutter, path, cut, result);
        if (m_hasTarget)
            checkContact(m_target, m_targetBounds, Body::Target, Body::Tool, t.cutter, path, cut, result);
        if (m_hasFixture)
            checkContact(m_fixture, m_fixtureBounds, Body::Fixture, Body::Tool, t.cutter, path, cut, result);
    }
    if (keep) {
        m_history.push_back(std::move(piece));
        while (m_history.size() > m_settings.historyCap)
            m_history.pop_front();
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
    if (m_history.empty())
        return false;
    Piece& p = m_history.back();
    m_stock.restore(p.stock);
    m_target.restore(p.target);
    m_totalRemoved -= p.stock.volume;
    auto it = m_removedByCut.find(p.cut);
    if (it != m_removedByCut.end())
        it->second -= p.stock.volume;
    m_history.pop_back();
    return true;
}

double Simulation::removedBy(std::int32_t cut) const
{
    auto it = m_removedByCut.find(cut);
    return it == m_removedByCut.end() ? 0.0 : it->second;
}

void Simulation::setThreadCount(int threads)
{
    m_threads.reset();
    if (threads > 0)
        m_threads = std::make_unique<ThreadLimit>(threads);
}

}  // namespace simkit
