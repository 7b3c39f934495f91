/*
 * Turns the project's chains into list rows and writes a row's selection back into the chain's
 * display flags. Both directions go through the same Selected bit, so rows built after a change
 * show it.
 */
#include "Plugins/Core/ChainManager.h"

#include "Component/CurveChainComponent.h"
#include "Component/Project.h"
#include "Component/Graphics/GNode.h"

#include <algorithm>

namespace krxcore {

using component::ComponentId;
using component::CurveChainComponent;

std::vector<ChainListRow> chainListRows(component::Project const& project)
{
    std::vector<ChainListRow> rows;
    for (auto it = project.getComponentBegin(); it != project.getComponentEnd(); ++it) {
        auto chain = boost::dynamic_pointer_cast<CurveChainComponent>(it->second);
        if (chain)
            rows.push_back({it->first, chain->getName(), chain->getCurveIds().size(),
                            (chain->getDisplayFlags() & graphics::Selected) != 0});
    }
    // Ids 4, 9 and 7 come out as 9, 7, 4, whatever order the project iterates in.
    std::sort(rows.begin(), rows.end(), [](ChainListRow const& a, ChainListRow const& b) { return a.id > b.id; });
    return rows;
}

bool setChainRowSelected(component::Project const& project, ComponentId chainId, bool selected)
{
    auto chain = boost::dynamic_pointer_cast<CurveChainComponent>(project.getComponent(chainId));
    if (!chain)
        return false;
    int flags = chain->getDisplayFlags();
    int wanted = selected ? (flags | graphics::Selected) : (flags & ~graphics::Selected);
    // Answering false for an unchanged flag word lets the caller skip its redraw.
    if (wanted == flags)
        return false;
    chain->setDisplayFlags(wanted);
    return true;
}

}  // namespace krxcore
