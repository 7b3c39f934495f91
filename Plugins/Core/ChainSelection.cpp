/*
 * Builds boundary chains click by click in small undoable transactions that end up as one step of
 * the caller's. start() opens a nested undo stack and adds the cache component. click() narrows
 * the picked ids to one target and begins or continues the last chain in the cache, while
 * reverse() and backUp() revise what has been built. finish() drops the chain under construction
 * and the cache, then merges the stack. The cache is looked up by its id on each call instead of
 * being held, because undo may change the project between calls.
 */
#include "Plugins/Core/ChainSelection.h"

#include "Common/Util/ParamNames.h"
#include "Common/Util/Params.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Plugins/Core/OptionsModel.h"
#include "Plugins/Core/TransactionScope.h"

#include <algorithm>
#include <stdexcept>

namespace krxcore {

using component::ComponentId;
using component::CurveChainComponent;
using component::Project;

char const* const selectBranchMessage = "Select one of the possible branches to continue the chain";
char const* const notOnContinuationMessage = "A continuation of the current chain will not pass through the selected curve";
char const* const discardOpenChainMessage = "One open chain will be discarded";

namespace {

boost::shared_ptr<CurveChainComponent> chainOf(Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<CurveChainComponent>(project.getComponent(id));
}

// Chains are drawn while they are being chosen, their curves afterwards.
void showChains(Project& project, std::vector<ComponentId> const& chainIds, bool chainsShown)
{
    for (ComponentId id : chainIds) {
        auto chain = chainOf(project, id);
        if (!chain)
            continue;
        chain->getParamsForWrite().setParam(util::paramNames::Hidden, chainsShown ? 0 : 1);
        chain->clearGNodes();
        for (ComponentId curveId : chain->getCurveIds()) {
            auto curve = project.getComponent(curveId);
            if (!curve)
                continue;
            // Hiding writes an explicit 1, but the way back removes the parameter, so the curve is
            // left without a Hidden entry of its own.
            if (chainsShown)
                curve->getParamsForWrite().setParam(util::paramNames::Hidden, 1);
            else
                curve->getParamsForWrite().removeParam(util::paramNames::Hidden);
            curve->clearGNodes();
        }
    }
}

}  // namespace

double chainingTolerance(util::Parameterized const& options)
{
    int units = 0;
    options.getParam<int>("Units", &units);
    // Units 0 start from 0.001 and other units from 0.02; the value is set first so that it stands
    // when the option is not stored. The option's name depends on the units too.
    double tolerance = units != 0 ? 0.02 : 0.001;
    options.getParam<double>(unitsParameterName("Chaining Tolerance", units), &tolerance);
    return tolerance;
}

ChainSelection::ChainSelection(boost::shared_ptr<Project> project, std::vector<ComponentId> initialIds)
    : m_pProject(std::move(project)), m_initialIds(std::move(initialIds))
{
}

// Null after finish(), which sets the id to -1, and when the id no longer names a cache in the
// project.
boost::shared_ptr<ChainInformationCache> ChainSelection::getCache() const
{
    return m_cacheId == ComponentId(-1)
               ? nullptr
               : boost::dynamic_pointer_cast<ChainInformationCache>(m_pProject->getComponent(m_cacheId));
}

void ChainSelection::start(double chainTol)
{
    // The whole selection folds into one step of the caller's.
    if (!m_pProject->isTransactionOpen())
        throw std::logic_error("a chain selection needs the caller's transaction open");
    // The nested stack has to exist before "Init" is committed, since the steps up to finish() are
    // collected on it.
    m_pProject->pushNewUndoStack();
    TransactionScope transaction(m_pProject, "Init");
    auto cache = boost::make_shared<ChainInformationCache>();
    m_cacheId = m_pProject->addComponent(cache);
    // With initial chains 5 and 6 the list ends up as 5, 6 and the new chain that startNewChain()
    // adds below; click() extends the last one.
    cache->chainIds = m_initialIds;
    cache->m_chainTol = chainTol;
    buildPointIdPairs(*cache, *m_pProject);
    showChains(*m_pProject, m_initialIds, true);
    startNewChain(*cache, *m_pProject);
    transaction.commit();
}

ChainClick ChainSelection::click(std::set<ComponentId> const& picked, ComponentId preHighlighted,
                                 geom::PointNd<3> const& clickPoint, WorldToScreen const& toScreen, ChainingMode mode)
{
    auto cache = getCache();
    if (picked.empty() || !cache || cache->chainIds.empty())
        return ChainClick::Ignored;
    const ComponentId current = cache->chainIds.back();

    // At a branch the candidates are selected: a click means one of them.
    std::vector<ComponentId> selected;
    component::getSelectedComponents(m_pProject, &selected);
    std::vector<ComponentId> pickedSelected;
    for (ComponentId id : selected)
        if (picked.count(id))
            pickedSelected.push_back(id);
    ComponentId target;
    // If candidates 12 and 15 are both selected and under the click, the pre-highlighted one wins,
    // otherwise 12 as the smaller id. With no selected component under the click, the current
    // chain goes before the pre-highlighted component.
    if (!pickedSelected.empty()) {
        target = std::find(pickedSelected.begin(), pickedSelected.end(), preHighlighted) != pickedSelected.end()
                     ? preHighlighted
                     : *std::min_element(pickedSelected.begin(), pickedSelected.end());
    } else {
        target = picked.count(current) ? current : preHighlighted;
    }
    // An id of -1 must stop here, because continueChain() is given -1 below to mean that no
    // particular curve was picked.
    if (target == ComponentId(-1))
        return ChainClick::Ignored;

    auto chain = chainOf(*m_pProject, current);
    if (!chain)
        return ChainClick::Ignored;
    TransactionScope transaction(m_pProject, "LeftButton");
    int w = 0;
    if (target == current) {
        if (chain->getCurveIds().empty())
            return ChainClick::Ignored;
        // The snapshot has to come before the clearing, or undo would bring back an empty
        // candidate list.
        cache->touch();
        cache->m_branchIds.clear();
        w = continueChain(*cache, *m_pProject, chain->getCurveIds().back(), chain->getFlags().back(), -1,
                          mode.material, mode.planar);
    } else if (chainOf(*m_pProject, target)) {
        return ChainClick::Ignored;
    } else if (!chain->getCurveIds().empty()) {
        std::vector<ComponentId> const& branches = cache->m_branchIds;
        // While two or more candidates wait, only one of them is accepted. With an empty list any
        // curve may be tried, and the membership test below decides.
        if (branches.size() >= 2 && std::find(branches.begin(), branches.end(), target) == branches.end())
            return ChainClick::NotABranch;
        cache->touch();
        cache->m_branchIds.clear();
        w = continueChain(*cache, *m_pProject, chain->getCurveIds().back(), chain->getFlags().back(), target,
                          mode.material, mode.planar);
        // The chain may have grown without reaching the target. Returning here leaves the step
        // uncommitted.
        std::vector<ComponentId> const& members = chain->getCurveIds();
        if (std::find(members.begin(), members.end(), target) == members.end())
            return ChainClick::NotOnContinuation;
    } else {
        // w stays 0 on this path, so a first curve whose own ends meet is closed straight away
        // below.
        beginChainWithCurve(*cache, *m_pProject, target, mode.material, clickPoint, toScreen);
    }

    // Selecting the candidates also prepares the next click, which looks for its target among the
    // selected components first.
    if (w < 2)
        component::unselectAllComponents(m_pProject);
    else
        component::unselectAllAndSelectComponents(m_pProject, cache->m_branchIds);
    // A chain with branches waiting is not tested for closure. Once closed it gets an empty
    // successor, so the last entry of chainIds is again an open chain to build on.
    if (w == 0 && isChainClosed(*chain, *m_pProject)) {
        chain->setClosed(true);
        startNewChain(*cache, *m_pProject);
    }
    transaction.commit();
    return ChainClick::Changed;
}

bool ChainSelection::reverse()
{
    auto cache = getCache();
    if (!cache || cache->chainIds.empty())
        return false;
    auto chain = chainOf(*m_pProject, cache->chainIds.back());
    // Right after a chain has closed, the current one is its empty successor, so the reversal goes
    // to the chain before it.
    if (chain && chain->getCurveIds().empty() && cache->chainIds.size() >= 2)
        chain = chainOf(*m_pProject, cache->chainIds[cache->chainIds.size() - 2]);
    if (!chain || chain->getCurveIds().empty())
        return false;
    TransactionScope transaction(m_pProject, "Reverse");
    // Curves 3, 8 with flags 0, 3 become 8, 3 with flags 2, 1: order and flags turn round
    // together, each direction bit flips and the material bit stays with its curve.
    std::vector<ComponentId>& ids = chain->getCurveIdsForWrite();
    std::reverse(ids.begin(), ids.end());
    std::vector<int>& flags = chain->getFlagsForWrite();
    std::reverse(flags.begin(), flags.end());
    for (int& flag : flags)
        flag ^= ChainReversed;
    chain->clearGNodes();
    transaction.commit();
    return true;
}

// "Init" is the step that added the cache and the first chain; undoing it would take away what the
// other methods work on.
bool ChainSelection::canBackUp() const
{
    std::string name;
    m_pProject->getUndoName(&name);
    return name != "Init";
}

bool ChainSelection::backUp()
{
    if (!canBackUp())
        return false;
    m_pProject->undo();
    return true;
}

// Also false just after a chain has closed, because the current chain is then the empty successor.
bool ChainSelection::currentChainHasCurves() const
{
    auto cache = getCache();
    if (!cache || cache->chainIds.empty())
        return false;
    auto chain = chainOf(*m_pProject, cache->chainIds.back());
    return chain && !chain->getCurveIds().empty();
}

std::string ChainSelection::progressText() const
{
    auto cache = getCache();
    return cache ? chainingProgressText(cache->chainIds.size(), cache->m_branchIds.size()) : std::string();
}

bool ChainSelection::finish(std::vector<ComponentId>* ids)
{
    component::unselectAllComponents(m_pProject);
    auto cache = getCache();
    if (!cache || cache->chainIds.empty())
        return false;
    {
        TransactionScope transaction(m_pProject, "Cleanup");
        // The list still holds the chain being built, so its curves lose their Hidden parameter
        // too before that chain is deleted.
        showChains(*m_pProject, cache->chainIds, false);
        // The chain being built is open: it never leaves the selection.
        cache->touch();
        ComponentId building = cache->chainIds.back();
        cache->chainIds.pop_back();
        if (m_pProject->getComponent(building))
            m_pProject->deleteComponent(building);
        *ids = cache->chainIds;
        // The caller's ids are copied out above, before the cache that holds them is deleted.
        m_pProject->deleteComponent(m_cacheId);
        transaction.commit();
    }
    // The merge waits until the scope has ended, so that "Cleanup" is already on the nested stack
    // when it is folded into the caller's step.
    m_pProject->popAndMergeUndoStack();
    // From here getCache() answers null, so a later click() is ignored and reverse() answers
    // false.
    m_cacheId = -1;
    return true;
}

}  // namespace krxcore
