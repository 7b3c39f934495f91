// What the operation manager shows and does, without windows: the tree of
// geometry groups and operations in their stored order, the toolbar's
// enabling, the move positions and the moves themselves.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace component {
class Component;
class Project;
struct ProjectModificationData;
}  // namespace component

namespace krxcore {

extern char const* const dragAndDropEditName;  // "Drag and drop edit"

// Images of the strip: out of date, current, their grey (hidden) twins, a
// folder.
enum OperationImage { ImageNeedsRegen = 0, ImageCurrent = 1, ImageHiddenOffset = 2, ImageFolder = 4 };

struct OperationTreeNode {
    component::ComponentId id;
    std::string text;
    int image = ImageFolder;
    int parent = -1;
    std::vector<int> children;
};

// Nodes in pre-order; node 0 is the root group. Empty without a project
// component or root group.
struct OperationTree {
    std::vector<OperationTreeNode> nodes;

    static OperationTree build(component::Project const& project);
    // -1 when no node shows the id.
    int find(component::ComponentId id) const;
};

std::string operationItemText(component::Component const& component, bool isRoot);
int operationItemImage(component::Component const& component);

struct MoveTarget {
    int reference = -1;
    bool after = false;
    bool exists() const { return reference >= 0; }
};
MoveTarget findMoveUpTarget(OperationTree const& tree, int node);
MoveTarget findMoveDownTarget(OperationTree const& tree, int node);

// The highlighted operations and groups in tree order.
struct OperationHighlight {
    std::vector<int> items;
    std::vector<component::ComponentId> operations;
    std::vector<component::ComponentId> groups;
    bool rootSelected = false;
    std::size_t count() const { return operations.size() + groups.size(); }
};
OperationHighlight collectHighlight(component::Project const& project, OperationTree const& tree,
                                    std::vector<int> const& highlighted);

struct OperationToolbarState {
    component::ComponentId activeGroup = -1;
    bool addGeometry = false, edit = false, regenerate = false, post = false, remove = false, hide = false,
         unhide = false, moveUp = false, moveDown = false;
};
// Derives the buttons from the highlighted nodes (tree order) and makes the
// group selected alone the project's active geometry group.
OperationToolbarState updateToolbarState(component::Project& project, OperationTree const& tree,
                                         std::vector<int> const& highlighted);

// After a rebuild: the item a committed change should highlight, -1 for
// none; the active geometry group is cleared when one is found.
component::ComponentId highlightChangedItem(component::Project& project, component::ProjectModificationData const& r);

// Moves x just before or after r in the children list of r's holder, as
// one "Drag and drop edit" step. False when either is not in the tree.
bool moveComponent(boost::shared_ptr<component::Project> const& project, component::ComponentId x,
                   component::ComponentId r, bool after);
// A drop of x on t: after t when t is an operation, at the end of t when t
// is a group.
void dropComponent(boost::shared_ptr<component::Project> const& project, component::ComponentId x,
                   component::ComponentId t);

}  // namespace krxcore
