/*
 * Joins curves that meet end to end into ordered chains and tracks those chains as curves and
 * chains are deleted. The cache holds a sorted table of curve end points, the ids of its chains
 * and the candidates at an open fork. An interactive pass fills the table, adds an empty chain,
 * gives it a first curve and then extends it; these steps work on the last id in chainIds, so
 * their order matters. Extension follows single continuations and hands a fork back as branch ids,
 * until a later call names the chosen one. A separate one-shot path builds a chain from a given
 * table without the cache.
 */
#include "Plugins/Core/ChainCache.h"
#include "Plugins/Core/ChainManager.h"

#include "Common/Util/ArchiveTypes.h"
#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Plugins/Core/TransactionScope.h"

#include <boost/make_shared.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>

namespace krxcore {

using component::ComponentId;
using component::CurveChainComponent;
using component::CurveComponent;
using component::Project;
using geom::PointNd;
using geom::VecNd;

namespace {

// Orders by x, then y, then z, then id. With x as the leading key, a binary search can cut out a
// slab of x values. The comparison is exact because a tolerance here would break the strict weak
// ordering that sort and the searches rely on.
bool lessPointId(ChainInformationCache::PointIdPair const& a, ChainInformationCache::PointIdPair const& b)
{
    for (int i = 0; i < 3; ++i) {
        if (a.first[i] != b.first[i])
            return a.first[i] < b.first[i];
    }
    return a.second < b.second;
}

boost::shared_ptr<CurveComponent> curveOf(Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<CurveComponent>(project.getComponent(id));
}

boost::shared_ptr<CurveChainComponent> chainOf(Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<CurveChainComponent>(project.getComponent(id));
}

PointNd<3> pointAt(CurveComponent const& curve, double t)
{
    PointNd<3> p;
    curve.getCurve()->evaluate(t, p, 0, nullptr);
    return p;
}

// The end the member leaves from (start) or arrives at (end).
PointNd<3> memberEnd(CurveComponent const& curve, int flag, bool atStart)
{
    // A reversed member runs from parameter 1 to 0. With flag 0, the start is at 0 and the end at
    // 1; with ChainReversed set, the start is at 1 and the end at 0.
    bool reversed = (flag & ChainReversed) != 0;
    return pointAt(curve, atStart == reversed ? 1.0 : 0.0);
}

double squaredDistance(PointNd<3> const& a, PointNd<3> const& b)
{
    VecNd<3> d = a - b;
    return dot(d, d);
}

// The Hidden parameter set here is removed again in accept when the chain that owns the curve is
// deleted.
void hideCurve(CurveComponent& curve)
{
    curve.getParamsForWrite().setParam(util::paramNames::Hidden, 1);
    curve.clearGNodes();
}

VecNd<3> unitOrZero(VecNd<3> const& v)
{
    // A degenerate derivative skips the division, so callers need no check of their own.
    double len = v.length();
    return len > 0 ? v * (1.0 / len) : VecNd<3>();
}

// The active coordinate system's z axis, unnormalised; world z without one.
VecNd<3> planeNormal(Project const& project)
{
    auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
        project.getComponent(project.getProjectComponentId()));
    if (pc) {
        auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project.getComponent(pc->getActiveAxesId()));
        if (axes)
            return axes->getAxis(2);
    }
    return VecNd<3>(0, 0, 1);
}

// Drops candidates that leave P like the incoming curve or like an earlier
// candidate: coincident copies of one another.
void removeBranchDuplicates(ChainInformationCache& cache, Project const& project, CurveComponent const& current,
                            int currentFlag, PointNd<3> const& p)
{
    // Slot 0 describes the incoming curve and slot j describes m_branchIds[j - 1], hence the n + 1
    // entries.
    std::size_t n = cache.m_branchIds.size();
    std::vector<VecNd<3>> tangents(n + 1), curvatures(n + 1);
    std::vector<bool> drop(n + 1, false);

    std::vector<VecNd<3>> d(2);
    PointNd<3> q;
    // Tangents are compared as directions pointing away from P. A reversed curve arrives at
    // parameter 0, where its derivative already points back into the curve; a forward one arrives
    // at 1, so its derivative is negated. The curvature vector does not change with that sign.
    if (currentFlag & ChainReversed) {
        current.getCurve()->evaluate(0.0, q, 2, &d);
    } else {
        current.getCurve()->evaluate(1.0, q, 2, &d);
        d[0] = -d[0];
    }
    // Nothing is erased until all tangents and curvatures are known, so an early return leaves the
    // candidate list as it was.
    if (!tangentAndCurvature(d[0], d[1], &tangents[0], &curvatures[0]))
        return;

    for (std::size_t j = 1; j <= n; ++j) {
        auto candidate = curveOf(project, cache.m_branchIds[j - 1]);
        if (!candidate || !candidate->getCurve())
            return;
        std::vector<VecNd<3>> d0(2), d1(2);
        PointNd<3> p0, p1;
        candidate->getCurve()->evaluate(0.0, p0, 2, &d0);
        candidate->getCurve()->evaluate(1.0, p1, 2, &d1);
        // Uses the candidate's end nearer to P; on a tie, as with a closed curve, the end at
        // parameter 1 is taken.
        std::vector<VecNd<3>>& use = squaredDistance(p1, p) > squaredDistance(p0, p) ? d0 : d1;
        if (&use == &d1)
            use[0] = -use[0];
        if (!tangentAndCurvature(use[0], use[1], &tangents[j], &curvatures[j]))
            return;
    }

    for (std::size_t j = 1; j <= n; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            // Both direction and bending must agree. A line and an arc leaving P tangentially
            // share a tangent, but an arc of radius 10 has curvature 0.1, well over the 0.02
            // limit, so both stay as real branches.
            if (dot(tangents[j], tangents[i]) > 0.99999 && (curvatures[j] - curvatures[i]).length() < 0.02)
                drop[j] = true;
        }
    }
    // Erasing from the back keeps the lower indices valid. Stopping at 1 spares slot 0, the
    // incoming curve, and keeps the unsigned index from wrapping.
    for (std::size_t j = n; j >= 1; --j) {
        if (drop[j])
            cache.m_branchIds.erase(cache.m_branchIds.begin() + std::ptrdiff_t(j - 1));
    }
}

}  // namespace

ChainInformationCache::ChainInformationCache() : m_chainTol(0.001) {}

ChainInformationCache::~ChainInformationCache() = default;

// Adds the chains to the caller's set without clearing it.
void ChainInformationCache::getParents(std::set<ComponentId>* parents) const
{
    parents->insert(chainIds.begin(), chainIds.end());
}

int ChainInformationCache::accept(std::set<ComponentId> const& /*modifiedIds*/,
                                  std::set<ComponentId> const& deletedIds, int)
{
    if (deletedIds.empty())
        return 1;
    // set_intersection needs sorted input. A copy is sorted because the order of chainIds carries
    // meaning: its last entry is the chain being built.
    std::vector<ComponentId> sorted(chainIds);
    std::sort(sorted.begin(), sorted.end());
    std::vector<ComponentId> gone;
    std::set_intersection(sorted.begin(), sorted.end(), deletedIds.begin(), deletedIds.end(),
                          std::back_inserter(gone));
    if (gone.empty())
        return 0;
    touch();
    boost::shared_ptr<Project> project = getProject();
    for (ComponentId id : gone) {
        if (project) {
            // Member curves were hidden when they joined, so they are shown again before the id is
            // forgotten. This needs the project to still return the deleted chain; if it does not,
            // just the id is dropped.
            if (auto chain = chainOf(*project, id)) {
                for (ComponentId curveId : chain->getCurveIds()) {
                    if (auto curve = project->getComponent(curveId)) {
                        curve->getParamsForWrite().removeParam(util::paramNames::Hidden);
                        curve->clearGNodes();
                    }
                }
            }
        }
        auto it = std::find(chainIds.begin(), chainIds.end(), id);
        if (it != chainIds.end())
            chainIds.erase(it);
    }
    return 1;
}

template <class Archive>
void ChainInformationCache::serialize(Archive& ar, const unsigned int /*version*/)
{
    using boost::serialization::make_nvp;
    // The order of these fields is the archive layout, and the names become tags in XML archives,
    // so changing either affects reading of stored data.
    ar& make_nvp("Component", boost::serialization::base_object<component::Component>(*this));
    ar& make_nvp("m_pointIdPairs", m_pointIdPairs);
    ar& make_nvp("chainIds", chainIds);
    ar& make_nvp("m_branchIds", m_branchIds);
    ar& make_nvp("m_chainTol", m_chainTol);
}

CORVANE_INSTANTIATE_SERIALIZE(ChainInformationCache)

std::vector<ChainInformationCache::PointIdPair> curveEndTable(Project const& project)
{
    // Each usable curve gives two entries, one per end, so a lookup by point finds it from either
    // side. The table is a snapshot: curves moved or added later are not in it until it is built
    // again.
    std::vector<ChainInformationCache::PointIdPair> table;
    for (auto it = project.getComponentBegin(); it != project.getComponentEnd(); ++it) {
        auto curve = boost::dynamic_pointer_cast<CurveComponent>(it->second);
        if (!curve || !curve->getCurve())
            continue;
        table.emplace_back(pointAt(*curve, 0.0), it->first);
        table.emplace_back(pointAt(*curve, 1.0), it->first);
    }
    std::sort(table.begin(), table.end(), lessPointId);
    return table;
}

void buildPointIdPairs(ChainInformationCache& cache, Project& project)
{
    cache.touch();
    cache.m_pointIdPairs = curveEndTable(project);
}

// Starts at the picked curve's parameter 1 end and takes the first unused curve touching it in
// table order, so forks are not reported. The table must be sorted by lessPointId. Returns -1,
// before the project is changed, if the id is not a usable curve.
ComponentId followTouchingCurves(boost::shared_ptr<Project> const& project,
                                 std::vector<ChainInformationCache::PointIdPair> const& table, ComponentId pickedId)
{
    auto first = curveOf(*project, pickedId);
    if (!first || !first->getCurve())
        return -1;
    TransactionScope transaction(project, "Add chain");
    auto chain = boost::make_shared<CurveChainComponent>();
    ComponentId id = project->addComponent(chain);
    char name[32];
    std::snprintf(name, sizeof name, "Chain %d", int(id));
    chain->setName(name);
    chain->getCurveIdsForWrite().push_back(pickedId);
    chain->getFlagsForWrite().push_back(0);
    std::set<ComponentId> used{pickedId};
    PointNd<3> p = pointAt(*first, 1.0);
    for (;;) {
        // The search narrows by x alone, and the distance test below settles y and z. For p.x = 10
        // the slab runs from 9.999 to 10.001; the limit 1e-6 is 0.001 squared.
        auto lo = std::lower_bound(table.begin(), table.end(),
                                   ChainInformationCache::PointIdPair(PointNd<3>(p[0] - 0.001, p[1], p[2]), -1),
                                   lessPointId);
        auto hi = std::upper_bound(table.begin(), table.end(),
                                   ChainInformationCache::PointIdPair(PointNd<3>(p[0] + 0.001, p[1], p[2]), -1),
                                   lessPointId);
        auto next = std::find_if(lo, hi, [&](ChainInformationCache::PointIdPair const& e) {
            return squaredDistance(e.first, p) < 1e-6 && !used.count(e.second) && curveOf(*project, e.second);
        });
        if (next == hi)
            break;
        auto curve = curveOf(*project, next->second);
        PointNd<3> s = pointAt(*curve, 0.0), e = pointAt(*curve, 1.0);
        bool forward = squaredDistance(s, p) < squaredDistance(e, p);
        chain->getCurveIdsForWrite().push_back(next->second);
        chain->getFlagsForWrite().push_back(forward ? 0 : ChainReversed);
        // Marking the curve as used makes the loop end, even on a closed loop of curves, since
        // each pass consumes one id from a finite table.
        used.insert(next->second);
        p = forward ? e : s;
    }
    chain->buildModelGNode();
    component::selectComponent(project, id);
    component::unselectComponent(project, pickedId);
    transaction.commit();
    return id;
}

// The new id goes to the back of chainIds, which makes it the chain that beginChainWithCurve and
// continueChain work on.
ComponentId startNewChain(ChainInformationCache& cache, Project& project)
{
    auto chain = boost::make_shared<CurveChainComponent>();
    ComponentId id = project.addComponent(chain);
    chain->setClosed(false);
    chain->setChainTol(cache.m_chainTol);
    char name[32];
    std::snprintf(name, sizeof name, "Chain %d", int(id));
    chain->setName(name);
    cache.touch();
    cache.chainIds.push_back(id);
    return id;
}

void beginChainWithCurve(ChainInformationCache& cache, Project& project, ComponentId curveId, bool material,
                         PointNd<3> const& click, WorldToScreen const& toScreen)
{
    if (cache.chainIds.empty())
        return;
    auto chain = chainOf(project, cache.chainIds.back());
    auto curve = curveOf(project, curveId);
    if (!chain || !curve)
        return;
    int flag = material ? ChainMaterial : 0;
    if (curve->getCurve()) {
        PointNd<3> s = pointAt(*curve, 0.0), e = pointAt(*curve, 1.0);
        // With a projection the ends are compared in its output space, so the click must be given
        // in that space too. Without one, all three points are compared untransformed.
        if (toScreen) {
            s = toScreen(s);
            e = toScreen(e);
        }
        // The chain starts at the end nearer the click and grows from the far one. A click 2 units
        // from the start and 1 from the end gives 4 > 1, so the curve is reversed.
        if (squaredDistance(click, s) > squaredDistance(click, e))
            flag |= ChainReversed;
    }
    // Ids and flags are parallel lists and must grow together.
    chain->getCurveIdsForWrite().push_back(curveId);
    chain->getFlagsForWrite().push_back(flag);
    hideCurve(*curve);
}

// Extends the last chain from the leaving end of lastCurveId while exactly one continuation
// remains. Returns the number of open branches: two or more is a fork to choose from, passed back
// as pickedId on a later call, and 0 means a dead end, a closed loop or a picked curve just
// appended. buildPointIdPairs must have filled the table first.
int continueChain(ChainInformationCache& cache, Project& project, ComponentId lastCurveId, int lastFlag,
                  ComponentId pickedId, bool material, bool planar)
{
    VecNd<3> normal = planeNormal(project);
    if (cache.chainIds.empty())
        return int(cache.m_branchIds.size());
    auto chain = chainOf(project, cache.chainIds.back());
    auto current = curveOf(project, lastCurveId);
    if (!chain || !current || !current->getCurve())
        return int(cache.m_branchIds.size());
    cache.touch();

    double t = chain->getChainTol();
    // Holds chain members and candidates already met, so a curve with both ends near P is offered
    // once and the walk cannot run in circles.
    std::set<ComponentId> visited(chain->getCurveIds().begin(), chain->getCurveIds().end());
    bool stop = false;
    int currentFlag = lastFlag;
    PointNd<3> p = memberEnd(*current, currentFlag, false);

    for (;;) {
        PointNd<3> lo(p.x() - t, p.y(), p.z()), hi(p.x() + t, p.y(), p.z());
        auto first = std::lower_bound(cache.m_pointIdPairs.begin(), cache.m_pointIdPairs.end(),
                                      ChainInformationCache::PointIdPair(lo, -1), lessPointId);
        auto last = std::upper_bound(cache.m_pointIdPairs.begin(), cache.m_pointIdPairs.end(),
                                     ChainInformationCache::PointIdPair(hi, -1), lessPointId);
        for (auto it = first; it < last; ++it) {
            if (!(squaredDistance(it->first, p) < t * t))
                continue;
            ComponentId id = it->second;
            if (visited.count(id)) {
                // Meeting the first member again closes the loop, and clearing the branches ends
                // the walk with a result of 0. At least two members are required because a lone
                // curve's own end lies at P.
                if (chain->getCurveIds().size() >= 2 && id == chain->getCurveIds().front()) {
                    cache.m_branchIds.clear();
                    stop = true;
                    break;
                }
                continue;
            }
            // The user's choice replaces all other candidates, so the fork is resolved. It is
            // appended below, and stop then ends the walk after this one step.
            if (id == pickedId) {
                cache.m_branchIds.assign(1, id);
                stop = true;
                break;
            }
            cache.m_branchIds.push_back(id);
            visited.insert(id);
        }

        if (planar) {
            // Keeps candidates whose tangents at both ends are perpendicular to the plane normal
            // within a small limit. The index runs downwards so that erasing does not skip an
            // entry.
            for (std::size_t k = cache.m_branchIds.size(); k-- > 0;) {
                auto candidate = curveOf(project, cache.m_branchIds[k]);
                if (!candidate || !candidate->getCurve())
                    continue;
                std::vector<VecNd<3>> d0(1), d1(1);
                PointNd<3> q;
                candidate->getCurve()->evaluate(0.0, q, 1, &d0);
                candidate->getCurve()->evaluate(1.0, q, 1, &d1);
                if (std::abs(dot(normal, unitOrZero(d0[0]))) > 5e-4 || std::abs(dot(normal, unitOrZero(d1[0]))) > 5e-4)
                    cache.m_branchIds.erase(cache.m_branchIds.begin() + std::ptrdiff_t(k));
            }
        }

        if (cache.m_branchIds.size() >= 2)
            removeBranchDuplicates(cache, project, *current, currentFlag, p);

        if (cache.m_branchIds.size() != 1)
            break;

        ComponentId nextId = cache.m_branchIds.front();
        auto next = curveOf(project, nextId);
        cache.m_branchIds.clear();
        if (!next || !next->getCurve())
            break;
        int flag = material ? ChainMaterial : 0;
        // The end nearer P becomes the entry. With the start on P and the end 5 away, 25 > 0 keeps
        // the curve forward; a tie counts as reversed.
        if (!(squaredDistance(pointAt(*next, 1.0), p) > squaredDistance(pointAt(*next, 0.0), p)))
            flag |= ChainReversed;
        chain->getCurveIdsForWrite().push_back(nextId);
        chain->getFlagsForWrite().push_back(flag);
        hideCurve(*next);
        p = memberEnd(*next, flag, false);
        current = next;
        currentFlag = flag;
        if (stop)
            break;
    }
    chain->clearGNodes();
    return int(cache.m_branchIds.size());
}

bool isChainClosed(CurveChainComponent const& chain, Project const& project)
{
    std::vector<ComponentId> const& ids = chain.getCurveIds();
    if (ids.empty())
        return false;
    auto first = curveOf(project, ids.front());
    auto last = curveOf(project, ids.back());
    if (!first || !last || !first->getCurve() || !last->getCurve())
        return false;
    // A missing flag is read as forward, so a flag list shorter than the id list is tolerated.
    std::vector<int> const& flags = chain.getFlags();
    int firstFlag = flags.empty() ? 0 : flags.front();
    int lastFlag = flags.size() < ids.size() ? 0 : flags.back();
    // A gap the chaining itself bridged must count as closed too.
    double tol = std::max(0.001, chain.getChainTol());
    return geom::distance(memberEnd(*first, firstFlag, true), memberEnd(*last, lastFlag, false)) <= tol;
}

// The curvature vector has length |d1 x d2| / |d1|^3 and points to the side the curve bends to.
// For d1 = (2,0,0) and d2 = (0,4,0), c is (0,0,8), m is (0,16,0) and the result is (0,1,0), a
// radius of 1. The outputs count only when true is returned, as the tangent may already be written
// on failure.
bool tangentAndCurvature(VecNd<3> const& d1, VecNd<3> const& d2, VecNd<3>* tangent, VecNd<3>* curvature)
{
    double len = d1.length();
    // Written as a negated comparison so that a NaN length is rejected as well.
    if (!(len > 1e-5))
        return false;
    *tangent = d1 * (1.0 / len);
    VecNd<3> c = cross(d1, d2);
    VecNd<3> m = cross(c, d1);
    double mLen = m.length();
    if (mLen > 1e-8) {
        *curvature = m * (c.length() / (len * len * len) / mLen);
        return true;
    }
    // A vanishing second derivative, as on a uniformly parameterised line, means zero curvature.
    if (d2.length() < 1e-5) {
        *curvature = VecNd<3>();
        return true;
    }
    return false;
}

int removeSelectedChains(boost::shared_ptr<Project> const& project)
{
    // The selection is collected before anything is deleted, so the loop does not walk a list that
    // deletion could change.
    std::vector<boost::shared_ptr<component::Component>> selected;
    component::getSelectedComponents(project, &selected);
    TransactionScope transaction(project, "Remove chain");
    int removed = 0;
    for (auto const& c : selected) {
        if (boost::dynamic_pointer_cast<CurveChainComponent>(c)) {
            project->deleteComponent(c->getId());
            ++removed;
        }
    }
    // With no chain in the selection, the transaction is left uncommitted.
    if (removed > 0)
        transaction.commit();
    return removed;
}

bool isSingleChainSelection(std::vector<boost::shared_ptr<component::Component>> const& selected)
{
    // The size test comes first because front() on an empty vector is undefined.
    return selected.size() == 1 && boost::dynamic_pointer_cast<CurveChainComponent>(selected.front());
}

std::string chainingProgressText(std::size_t chainCount, std::size_t branchCount)
{
    char text[96];
    // Fewer than two branches is no choice, so the count is left out. Chain 2 with 3 branches
    // reads "Selecting chain #2: 3 branches found".
    if (branchCount < 2)
        std::snprintf(text, sizeof text, "Selecting chain #%d", int(chainCount));
    else
        std::snprintf(text, sizeof text, "Selecting chain #%d: %d branches found", int(chainCount), int(branchCount));
    return text;
}

}  // namespace krxcore

// Registers the class with Boost.Serialization so that it can be stored and loaded through a base
// class pointer. It belongs in a single source file.
BOOST_CLASS_EXPORT_IMPLEMENT(krxcore::ChainInformationCache)
