/*
 * Edits one operation setup, its coordinate system and its stock, inside a project transaction.
 * SetupEdit::begin opens the transaction, the choose methods write each choice to the setup at
 * once, and finish or the destructor closes it, with m_open ensuring that only one of them does.
 * The free functions list the coordinate systems, swap the stock ids of the current type and reach
 * the dimension dialogs in another module by export name.
 */
#include "Plugins/Core/SetupEdit.h"

#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Plugins/Core/StockBodies.h"

#include <algorithm>

namespace krxcore {

using component::ComponentId;
using component::OperationSetupComponent;

char const* const editSetupParametersName = "Edit Setup Parameters";

std::vector<AxesChoice> coordinateSystemChoices(component::Project const& project)
{
    std::vector<AxesChoice> choices;
    for (component::ListedAxes const& axes : component::listCoordinateSystems(project))
        choices.push_back({axes.name, axes.id});
    return choices;
}

// Returns the first match. An unknown id gives 0 as well, so the result alone does not tell "first
// entry" from "not found", and for an empty list it is no valid index.
int choiceIndexOf(std::vector<AxesChoice> const& choices, ComponentId id)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].id == id)
            return int(i);
    return 0;
}

void replaceStockOfCurrentType(boost::shared_ptr<component::Project> const& project, ComponentId setupId,
                               std::vector<ComponentId> const& picked)
{
    auto setup = boost::dynamic_pointer_cast<OperationSetupComponent>(project->getComponent(setupId));
    if (!setup)
        return;
    project->beginTransaction("update");
    std::vector<ComponentId> current;
    // Taken before the stock list is changed, and sorted because binary_search below requires it.
    component::getStockComponentIdsOfType(setup, setup->getStockType(), &current);
    std::sort(current.begin(), current.end());
    std::vector<ComponentId>& stock = setup->getStockIdsForWrite();
    std::sort(stock.begin(), stock.end());
    // Removes only ids of the current type; the others stay, in ascending order after the sort.
    // With stock 7, 3, 5, of which 3 and 5 are of the current type, and 9 picked, the result is 7,
    // 9. The picked ids are appended as given, without a check for type or duplicates.
    stock.erase(std::remove_if(stock.begin(), stock.end(),
                               [&](ComponentId id) { return std::binary_search(current.begin(), current.end(), id); }),
                stock.end());
    stock.insert(stock.end(), picked.begin(), picked.end());
    project->endTransaction(true);
}

namespace {

char const* const postProcessorModule = "PathKit.dll";

char const* stockDimensionsExport(int stockType)
{
    return stockType == OperationSetupComponent::BoxStock        ? "updateRectangularStock"
           : stockType == OperationSetupComponent::CylinderStock ? "updateCylindricalStock"
                                                                 : nullptr;
}

}  // namespace

bool canEditStockOfType(int stockType)
{
    if (stockType == OperationSetupComponent::GeometryStock)
        return true;
    char const* exportName = stockDimensionsExport(stockType);
    // A type other than box or cylinder has no export name and is refused before the module is
    // asked. The other two can be edited only if the module offers the function.
    return exportName && hasPluginFunction(postProcessorModule, exportName);
}

int openStockDimensionsDialog(boost::shared_ptr<component::Project> const& project, ComponentId setupId,
                              int stockType)
{
    char const* exportName = stockDimensionsExport(stockType);
    auto setup = boost::dynamic_pointer_cast<OperationSetupComponent>(project->getComponent(setupId));
    // Geometry stock has no export either, so it also gives -1 here, although canEditStockOfType
    // accepts it.
    if (!exportName || !setup)
        return -1;
    // The function receives addresses of these two shared pointers, so they are locals that live
    // until the call returns. It has to expect exactly these types, as the setup travels as a
    // pointer to void.
    boost::shared_ptr<component::Project> projectArg = project;
    boost::shared_ptr<void> setupArg = setup;
    return callPluginFunction2(postProcessorModule, exportName, &projectArg, &setupArg);
}

std::unique_ptr<SetupEdit> SetupEdit::begin(boost::shared_ptr<component::Project> const& project, ComponentId setupId)
{
    // Checked before the transaction begins, so a null result leaves nothing open.
    if (!project || !boost::dynamic_pointer_cast<OperationSetupComponent>(project->getComponent(setupId)))
        return nullptr;
    project->beginTransaction(editSetupParametersName);
    return std::unique_ptr<SetupEdit>(new SetupEdit(project, setupId));
}

// The axes are listed through the member because the parameter has already been moved from;
// m_pProject must therefore be declared before m_axes in the class. The list is read once and not
// refreshed during the edit.
SetupEdit::SetupEdit(boost::shared_ptr<component::Project> project, ComponentId setupId)
    : m_pProject(std::move(project)), m_setupId(setupId), m_axes(coordinateSystemChoices(*m_pProject))
{
}

SetupEdit::~SetupEdit()
{
    if (!m_open)
        return;
    m_open = false;
    // An exception leaving a destructor would end the program, so it is swallowed here.
    try {
        m_pProject->endTransaction(true);
    } catch (...) {
    }
}

// Looked up by id on each call instead of being kept, so the result can be null and the callers
// test it.
boost::shared_ptr<OperationSetupComponent> SetupEdit::setup() const
{
    return boost::dynamic_pointer_cast<OperationSetupComponent>(m_pProject->getComponent(m_setupId));
}

ComponentId SetupEdit::axesIdAt(int index) const
{
    // An index outside the list, such as the -1 of an empty selection, gives the id -1.
    return index >= 0 && std::size_t(index) < m_axes.size() ? m_axes[std::size_t(index)].id : ComponentId(-1);
}

int SetupEdit::initialAxesIndex() const
{
    auto s = setup();
    return s ? choiceIndexOf(m_axes, s->getMachiningAxesId()) : 0;
}

int SetupEdit::initialStockType() const
{
    auto s = setup();
    return s ? s->getStockType() : int(OperationSetupComponent::GeometryStock);
}

void SetupEdit::chooseAxes(int index)
{
    if (auto s = setup())
        s->setMachiningAxesId(axesIdAt(index));
}

void SetupEdit::chooseStockType(int stockType)
{
    if (auto s = setup()) {
        s->setStockType(stockType);
        // Follows the stored type, so applyStockType already sees the new one on the setup.
        applyStockType(s, stockType);
    }
}

std::vector<ComponentId> SetupEdit::geometryStock() const
{
    std::vector<ComponentId> ids;
    if (auto s = setup())
        component::getStockComponentIdsOfType(s, OperationSetupComponent::GeometryStock, &ids);
    return ids;
}

void SetupEdit::finish(int stockType, int axesIndex)
{
    if (!m_open)
        return;
    if (auto s = setup()) {
        s->setStockType(stockType);
        s->setMachiningAxesId(axesIdAt(axesIndex));
    }
    // Cleared before the transaction ends, so if ending it throws, the destructor does not try a
    // second time. A repeated finish returns at the top.
    m_open = false;
    m_pProject->endTransaction(true);
}

}  // namespace krxcore
