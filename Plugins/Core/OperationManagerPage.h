// The "Toolpath Mgr" page of the left panel: the project's geometry groups
// and operations as a tree with status images, kept in step with the
// project and its selection, with a toolbar whose buttons follow the
// highlight, Move Up and Move Down, and dragging items to a new place.
#pragma once

#include "Client/PluginInterface.h"
#include "Client/TreeCtrlX.h"
#include "Plugins/Core/OperationTreeModel.h"

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

class wxToolBar;
class wxImageList;
class wxMenu;
class wxKeyEvent;

namespace krxcore {

class OperationManagerDialog;

class OperationManagerTreeCtrl : public mfcutil::CTreeCtrlX {
public:
    OperationManagerTreeCtrl(wxWindow* parent, OperationManagerDialog& page);

    wxTreeItemId m_hRememberedItem;

protected:
    void OnItemMoved(wxTreeItemId dragged, wxTreeItemId target) override;

private:
    OperationManagerDialog& m_page;
};

class OperationManagerDialog : public plugin::LeftPanelPage {
public:
    // Toolbar commands, in button order.
    enum Command {
        ID_ADD_GEOMETRY = 6127,
        ID_EDIT = 6086,
        ID_REGENERATE = 6087,
        ID_POST = 6088,
        ID_DELETE = 6089,
        ID_HIDE = 6090,
        ID_UNHIDE = 6091,
        ID_MOVE_UP = 6092,
        ID_MOVE_DOWN = 6093
    };
    // Context-menu entries: the program's 32782 and up, less 20000, as the
    // toolkit takes menu ids below 32767 only.
    enum MenuCommand {
        ID_MENU_EDIT = 12782,
        ID_MENU_REGENERATE = 12783,
        ID_MENU_POST = 12784,
        ID_MENU_DELETE = 12785,
        ID_MENU_HIDE = 12788,
        ID_MENU_UNHIDE = 12789,
        ID_MENU_BACKPLOT = 12795,
        ID_MENU_VERIFY = 12798,
        ID_MENU_ADD_GEOMETRY = 12806,
        ID_MENU_DELETE_GROUP = 12809,
        ID_MENU_EDIT_GROUP = 12810,
        ID_MENU_COPY = 12813,
        ID_MENU_PASTE = 12814
    };

    explicit OperationManagerDialog(boost::shared_ptr<component::Project> const& project);
    ~OperationManagerDialog() override;

    std::string getTitle() const override { return "Toolpath Mgr"; }
    wxWindow* createWindow(wxWindow* parent) override;

    void onProjectPtrChanged(boost::shared_ptr<component::Project> const& project);
    // Full rebuild after a committed change, undo or redo.
    void onProjectModified(component::ProjectModificationData const& record);
    void onSelectionChanged();
    void updateToolbarState();
    // Highlights only the item of id and gives it the focus.
    void selectItemById(component::ComponentId id);

    void OnMoveUp();
    void OnMoveDown();
    void OnEdit();
    void OnEditGroup();
    void OnRegenerate();
    void OnPost();
    void OnDelete();
    void OnHide();
    void OnUnhide();
    void OnAddGeometry();
    void OnBackplot();
    void OnVerify();
    // Runs a toolbar or context-menu command by its identifier.
    void runCommand(int id);
    // The context menu of the item: 6005 for a group, 6006 for an
    // operation, with its entries enabled; null for anything else.
    wxMenu* contextMenuFor(wxTreeItemId item);
    void onItemMoved(wxTreeItemId dragged, wxTreeItemId target);

    OperationManagerTreeCtrl* getTree() const { return m_pTree; }
    wxToolBar* getToolBar() const { return m_pToolBar; }
    boost::shared_ptr<component::Project> const& getProject() const { return m_pProject; }
    // Highlighted items in tree order, as node indices of the last rebuild.
    std::vector<int> highlightedNodes() const;
    OperationTree const& getModel() const { return m_tree; }
    // The item showing id; not ok when none does.
    wxTreeItemId itemOf(component::ComponentId id) const;

private:
    void connectProject();
    void move(bool up);
    void finishCommand();
    void callOperationsPlugin(char const* module, char const* name);
    void onDoubleClick(wxTreeItemId item);
    void onKeyDown(wxKeyEvent& event);
    void selectionFromTree();
    wxTreeItemId itemOfNode(int node) const;
    int nodeOfItem(wxTreeItemId item) const;

    boost::shared_ptr<component::Project> m_pProject;
    boost::signals2::connection m_projectPtr;
    boost::signals2::connection m_modified;
    boost::signals2::connection m_selection;
    wxToolBar* m_pToolBar = nullptr;
    OperationManagerTreeCtrl* m_pTree = nullptr;
    wxImageList* m_pImages = nullptr;
    OperationTree m_tree;
    std::vector<wxTreeItemId> m_items;
};

boost::shared_ptr<plugin::LeftPanelPage> operationManagerPage();
void registerOperationManagerPage();
// A page on project in a window of its own (no parent), shown and given
// the focus; the page lives as long as the window.
wxWindow* createOperationManagerDialog(boost::shared_ptr<component::Project> const& project);

}  // namespace krxcore
