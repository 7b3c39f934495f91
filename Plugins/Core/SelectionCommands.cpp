/*
 * Applies delete, type swap and layer move to the project's current selection, and answers whether
 * a given selection suits a command. The commands read the selection themselves, change it inside
 * a TransactionScope and commit only when there was something to change. The filters work only on
 * the list passed to them and touch no project.
 */
#include "Plugins/Core/SelectionCommands.h"

#include "Common/Util/ParamNames.h"
#include "Component/CurveComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/TransactionScope.h"

#include <memory>

namespace krxcore {

// These serve as the names of the transactions below. A const pointer at namespace scope is
// private to its source file by default; the extern declarations in the included header make it
// visible elsewhere.
char const* const deleteObjectsName = "Delete selected objects";
char const* const togglePartMaterialName = "Toggle Part/Material";
char const* const moveToLayerName = "Change Layer Visibility";

bool canDelete(Selection const& selected)
{
    return !selected.empty();
}

bool isSingleSelection(Selection const& selected)
{
    return selected.size() == 1;
}

bool canMoveToLayer(Selection const& selected)
{
    // Mixed selections pass as long as each component is one of the three types; the first other
    // one refuses the whole selection.
    for (auto const& c : selected)
        if (!boost::dynamic_pointer_cast<component::TriMeshComponent>(c)
            && !boost::dynamic_pointer_cast<component::CurveComponent>(c)
            && !boost::dynamic_pointer_cast<component::TriGridMeshComponent>(c))
            return false;
    return true;
}

bool isCurveSelection(Selection const& selected)
{
    for (auto const& c : selected)
        if (!boost::dynamic_pointer_cast<component::CurveComponent>(c))
            return false;
    return true;
}

int deleteSelectedComponents(boost::shared_ptr<component::Project> const& project)
{
    TransactionScope transaction(project, deleteObjectsName);
    std::vector<component::ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    // Leaves before the commit, so the scope ends uncommitted.
    if (selected.empty())
        return 0;
    for (component::ComponentId id : selected)
        project->deleteComponent(id);
    transaction.commit();
    return int(selected.size());
}

int toggleSelectedPartMaterial(boost::shared_ptr<component::Project> const& project)
{
    int changed = 0;
    {
        TransactionScope transaction(project, togglePartMaterialName);
        Selection selected;
        component::getSelectedComponents(project, &selected);
        for (auto const& c : selected) {
            auto curve = boost::dynamic_pointer_cast<component::CurveComponent>(c);
            if (!curve)
                continue;
            int type = 0;
            curve->getParams().getParam(util::paramNames::CurveType, &type);
            // Type 0 becomes 1, and anything else becomes 0, so a value of 2 would also turn into
            // 0.
            curve->getParamsForWrite().setParam(util::paramNames::CurveType, type == 0 ? 1 : 0);
            curve->clearGNodes();
            ++changed;
        }
        if (changed)
            transaction.commit();
    }
    // Runs after the inner block has closed the transaction, so unselecting is not part of it.
    component::unselectAllComponents(project);
    return changed;
}

int moveSelectionToLayer(boost::shared_ptr<component::Project> const& project, component::ComponentId layerId)
{
    Selection selected;
    component::getSelectedComponents(project, &selected);
    int moved = 0;
    boost::shared_ptr<void> suspended;
    std::unique_ptr<TransactionScope> transaction;
    for (auto const& c : selected) {
        // A layer id of -1 marks a component without a layer, which is left alone. For layers -1,
        // 4 and 2 moved to layer 4 the result is 2, as one already there still counts.
        if (c->getLayerId() == -1)
            continue;
        // Opened at the first component that qualifies, so a selection without any neither
        // suspends nor starts a transaction.
        if (!transaction) {
            suspended = project->suspendTransaction();
            transaction.reset(new TransactionScope(project, moveToLayerName));
        }
        c->setLayerId(layerId);
        ++moved;
    }
    if (transaction) {
        transaction->commit();
        // The scope must be gone before the suspended transaction is resumed, so it is destroyed
        // here and not at the end of the function.
        transaction.reset();
        project->resumeTransaction(suspended);
    }
    return moved;
}

}  // namespace krxcore
