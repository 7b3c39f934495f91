// The chain manager's logic: its rows (newest chain first) and its Add
// command, which follows touching end points from one picked curve.
#pragma once

#include "Component/ComponentId.h"
#include "Plugins/Core/ChainCache.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace component {
class Project;
}

namespace krxcore {

struct ChainListRow {
    component::ComponentId id;
    std::string name;
    std::size_t curveCount;
    bool selected;
};

// The project's chains in descending id order.
std::vector<ChainListRow> chainListRows(component::Project const& project);

// A row's selection is the chain's selected display flag; not undoable.
// Answers whether the flag changed.
bool setChainRowSelected(component::Project const& project, component::ComponentId chainId, bool selected);

// Both ends of every curve, sorted by x, y, z, then id.
std::vector<ChainInformationCache::PointIdPair> curveEndTable(component::Project const& project);

// "Add chain": a new chain starting with the picked curve and running on
// through the first unused curve (in table order) whose end touches within
// 0.001. Returns the chain's id, or -1 when the pick is not a curve.
component::ComponentId followTouchingCurves(boost::shared_ptr<component::Project> const& project,
                                            std::vector<ChainInformationCache::PointIdPair> const& table,
                                            component::ComponentId pickedId);

}  // namespace krxcore
