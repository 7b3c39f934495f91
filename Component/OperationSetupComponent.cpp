/*
 * Keeps a machining setup's lists of operations and stock free of deleted components and finds
 * stock by kind. Changes in the project arrive through accept, which snapshots when one of the
 * setup's own members is about to change. The setup's stock type and the type carried by each
 * stock component are separate values; the queries at the end read the latter.
 */
#include "Component/OperationSetupComponent.h"

#include "Common/Util/ParamNames.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <functional>

namespace component {

namespace {

// Removes the deleted ids, last position first; true when any went.
bool removeDeleted(std::vector<ComponentId>* ids, std::set<ComponentId> const& deletedIds,
                   std::function<void()> const& snapshot)
{
    bool removed = false;
    // Runs backwards, so that an erase shifts only positions already visited. Deleting 7 from {4,
    // 7, 7, 9} removes positions 2 and 1 and leaves {4, 9}.
    for (std::size_t i = ids->size(); i-- > 0;) {
        if (deletedIds.count((*ids)[i])) {
            // Called inside the test, so a list that loses nothing causes no snapshot.
            snapshot();
            ids->erase(ids->begin() + std::ptrdiff_t(i));
            removed = true;
        }
    }
    return removed;
}

}  // namespace

void OperationSetupComponent::getParents(std::set<ComponentId>* parents) const
{
    parents->insert(m_opIds.begin(), m_opIds.end());
    parents->insert(m_stockIds.begin(), m_stockIds.end());
    parents->insert(m_machiningAxesId);
}

int OperationSetupComponent::accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds,
                                    int)
{
    std::function<void()> snapshot = [this]() { preTouch(); };
    bool changed = removeDeleted(&m_opIds, deletedIds, snapshot);
    if (deletedIds.count(m_machiningAxesId)) {
        preTouch();
        m_machiningAxesId = -1;
        changed = true;
    } else if (modifiedIds.count(m_machiningAxesId)) {
        // The setup's own members stay as they were, so there is no snapshot; the result 1 reports
        // that its coordinate system changed.
        changed = true;
    }
    if (removeDeleted(&m_stockIds, deletedIds, snapshot)) {
        // With the last stock component gone the type returns to its default. A list that was
        // already empty does not get here, so a box or cylinder type set without components
        // survives.
        if (m_stockIds.empty()) {
            preTouch();
            m_stockType = GeometryStock;
        }
        changed = true;
    }
    return changed ? 1 : 0;
}

void OperationSetupComponent::postAddCallback()
{
    if (boost::shared_ptr<ProjectComponent> projectComponent = getProjectComponent(getProject()))
        setMachiningAxesId(projectComponent->getActiveAxesId());
}

std::vector<ComponentId>& OperationSetupComponent::getOpIdsForWrite()
{
    preTouch();
    return m_opIds;
}

void OperationSetupComponent::setMachiningAxesId(ComponentId id)
{
    preTouch();
    m_machiningAxesId = id;
}

std::vector<ComponentId>& OperationSetupComponent::getStockIdsForWrite()
{
    preTouch();
    return m_stockIds;
}

void OperationSetupComponent::setStockType(int stockType)
{
    preTouch();
    m_stockType = stockType;
}

void getStockComponentsOfType(boost::shared_ptr<OperationSetupComponent> const& setup, int stockType,
                              std::vector<boost::shared_ptr<Component>>* stock)
{
    if (!setup)
        return;
    boost::shared_ptr<Project> project = setup->getProject();
    if (!project)
        return;
    for (ComponentId id : setup->getStockIds()) {
        boost::shared_ptr<Component> component = project->getComponent(id);
        if (!component)
            continue;
        // Set afresh for each component, so one without the parameter counts as geometry stock
        // instead of taking over the previous one's type.
        int type = OperationSetupComponent::GeometryStock;
        component->getParams().getParam(util::paramNames::StockType, &type);
        if (type == stockType)
            stock->push_back(component);
    }
}

void getStockComponentIdsOfType(boost::shared_ptr<OperationSetupComponent> const& setup, int stockType,
                                std::vector<ComponentId>* ids)
{
    std::vector<boost::shared_ptr<Component>> stock;
    getStockComponentsOfType(setup, stockType, &stock);
    for (boost::shared_ptr<Component> const& component : stock)
        ids->push_back(component->getId());
}

}  // namespace component
