/*
 * Shows the project's operations as a tree with a toolbar and context menus, and turns clicks,
 * keys and menu choices into commands on the project. Project changes come back through observers:
 * a modification rebuilds the whole tree, and a selection change only updates the highlight. Tree
 * items carry an index into the node list built with them, so indices are good until the next
 * rebuild and component ids are used to carry anything across one. Most commands end in
 * finishCommand, which forgets the double-clicked item and refreshes the toolbar. The page can
 * outlive its window, so methods check the window pointers, which are cleared when the panel is
 * destroyed.
 */
#include "Plugins/Core/OperationManagerPage.h"

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/Editor.h"
#include "Client/KrxRunnable.h"
#include "Client/WxComponentClipboard.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/PluginCall.h"
#include "Plugins/Core/EditGeometryDialog.h"
#include "Plugins/Core/OperationManagerCommands.h"
#include "Component/Project.h"
#include "Component/Selection.h"

#include <boost/make_shared.hpp>

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

namespace krxcore {

using component::ComponentId;

namespace {

// The tree's six images: the "no" sign and the check mark in colour and in
// grey, a folder and a milling tool.
wxBitmap drawImage(int index)
{
    wxBitmap bitmap(16, 16, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // Images 2 and 3 repeat the shapes of 0 and 1 in grey.
    const bool grey = index == 2 || index == 3;
    const wxColour red = grey ? wxColour(150, 150, 150) : wxColour(210, 0, 0);
    const wxColour green = grey ? wxColour(150, 150, 150) : wxColour(0, 160, 0);
    switch (index) {
    case 0:
    case 2:
        dc.SetPen(wxPen(red, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(8, 8, 6);
        dc.DrawLine(4, 4, 12, 12);
        break;
    case 1:
    case 3:
        dc.SetPen(wxPen(green, 3));
        dc.DrawLine(3, 8, 7, 12);
        dc.DrawLine(7, 12, 13, 3);
        break;
    case 4:
        dc.SetPen(wxPen(wxColour(160, 120, 0)));
        dc.SetBrush(wxBrush(wxColour(240, 200, 80)));
        dc.DrawRectangle(1, 4, 14, 10);
        dc.DrawRectangle(1, 2, 6, 3);
        break;
    default:
        dc.SetPen(wxPen(wxColour(90, 90, 90)));
        dc.SetBrush(wxBrush(wxColour(180, 180, 180)));
        dc.DrawRectangle(6, 1, 4, 14);
        break;
    }
    // The bitmap must be released from the DC before it is used elsewhere, as wxWidgets requires.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

struct ToolButton {
    int id;
    char const* tip;
    wxArtID art;
};

// The order here is the order on the toolbar. An entry only creates the button: its handler is
// bound by id in createWindow, and its enabling is set in updateToolbarState.
ToolButton const toolButtons[] = {
    {OperationManagerDialog::ID_ADD_GEOMETRY, "Add Geometry...", wxART_PLUS},
    {OperationManagerDialog::ID_EDIT, "Edit...", wxART_EDIT},
    {OperationManagerDialog::ID_REGENERATE, "Regenerate", wxART_REDO},
    {OperationManagerDialog::ID_POST, "Post", wxART_NORMAL_FILE},
    {OperationManagerDialog::ID_DELETE, "Delete", wxART_DELETE},
    {OperationManagerDialog::ID_HIDE, "Hide", wxART_MINUS},
    {OperationManagerDialog::ID_UNHIDE, "Unhide", wxART_TIP},
    {OperationManagerDialog::ID_MOVE_UP, "Move Up", wxART_GO_UP},
    {OperationManagerDialog::ID_MOVE_DOWN, "Move Down", wxART_GO_DOWN},
};

// Ties a tree item to its index in m_tree.nodes. The tree control owns the object and deletes it
// together with the item.
class ItemId : public wxTreeItemData {
public:
    explicit ItemId(int node) : m_node(node) {}
    int m_node;
};

// Deferred toolbar refresh. It holds a plain reference, so the page has to be alive when it runs.
class UpdateToolbar : public KrxRunnable {
public:
    explicit UpdateToolbar(OperationManagerDialog& page) : m_page(page) {}
    void run() override { m_page.updateToolbarState(); }

private:
    OperationManagerDialog& m_page;
};

// While a label is edited, Enter and Esc both end the edit keeping the text.
class LabelEditor : public editor::Editor {
public:
    explicit LabelEditor(wxTreeCtrl* tree) : m_pTree(tree) {}
    int PreTranslateMessage(wxEvent& event) override
    {
        if (event.GetEventType() != wxEVT_KEY_DOWN)
            return 0;
        int key = static_cast<wxKeyEvent&>(event).GetKeyCode();
        // Returning 0 passes the event on, and 1 keeps it from going further. The three keys are
        // kept back even when no edit control is open.
        if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER && key != WXK_ESCAPE)
            return 0;
        wxTreeItemId item = m_pTree->GetFocusedItem();
        if (m_pTree->GetEditControl() && item.IsOk())
            m_pTree->EndEditLabel(item, false);
        return 1;
    }

private:
    wxTreeCtrl* m_pTree;
};

// Null when the running application is of another type; callers skip the editor handling then.
boost::shared_ptr<editor::EditorManager> editorManager()
{
    auto* app = dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp);
    return app ? app->getEditorManager() : boost::shared_ptr<editor::EditorManager>();
}

// Hands a command to the main window (copy, paste, undo, redo).
void sendToMainWindow(int id)
{
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!main)
        return;
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(main);
    // ProcessEvent runs the handler at once, so the command has finished when this returns.
    main->GetEventHandler()->ProcessEvent(event);
}

// Commands gated off while an editor runs, on again on every way out.
class CommandsOff {
public:
    CommandsOff() { editor::disableCommands(false); }
    ~CommandsOff() { editor::enableCommands(false); }
};

}  // namespace

OperationManagerTreeCtrl::OperationManagerTreeCtrl(wxWindow* parent, OperationManagerDialog& page)
    : CTreeCtrlX(parent, 6012, wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS), m_page(page)
{
    // No type-ahead search.
    Bind(wxEVT_CHAR, [](wxKeyEvent&) {});
}

void OperationManagerTreeCtrl::OnItemMoved(wxTreeItemId dragged, wxTreeItemId target)
{
    m_page.onItemMoved(dragged, target);
}

// The given project serves until the observer reports another one; the tree is filled only once
// createWindow has run.
OperationManagerDialog::OperationManagerDialog(boost::shared_ptr<component::Project> const& project)
    : m_pProject(project)
{
    addProjectPtrChangedObserver(
        [this](boost::shared_ptr<component::Project> const& p) { onProjectPtrChanged(p); }, &m_projectPtr);
}

OperationManagerDialog::~OperationManagerDialog()
{
    // The observers capture this, so they are disconnected before anything else goes.
    m_projectPtr.disconnect();
    m_modified.disconnect();
    m_selection.disconnect();
    // SetImageList leaves ownership with the caller, unlike AssignImageList, so the list is
    // deleted here.
    delete m_pImages;
}

wxWindow* OperationManagerDialog::createWindow(wxWindow* parent)
{
    auto* panel = new wxPanel(parent);
    setWindow(panel);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_pToolBar = new wxToolBar(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
    for (ToolButton const& button : toolButtons)
        m_pToolBar->AddTool(button.id, button.tip, wxArtProvider::GetBitmap(button.art, wxART_TOOLBAR, wxSize(24, 24)),
                            button.tip);
    m_pToolBar->Realize();
    // The two move buttons have handlers of their own because runCommand does not know their ids.
    m_pToolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnMoveUp(); }, ID_MOVE_UP);
    m_pToolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnMoveDown(); }, ID_MOVE_DOWN);
    column->Add(m_pToolBar, 0, wxEXPAND);

    m_pTree = new OperationManagerTreeCtrl(panel, *this);
    // Kept across windows: a second createWindow on the same page uses the same list.
    if (!m_pImages) {
        m_pImages = new wxImageList(16, 16, true, 6);
        // The position in the list is the image number that the tree nodes refer to, so the order
        // must match drawImage.
        for (int i = 0; i < 6; ++i)
            m_pImages->Add(drawImage(i), wxColour(0xFE, 0xFE, 0xFE));
    }
    m_pTree->SetImageList(m_pImages);
    column->Add(m_pTree, 1, wxEXPAND);
    panel->SetSizer(column);

    m_pTree->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        // Put off until the tree has handled the click itself; read now, the highlight could still
        // be the old one.
        m_pTree->CallAfter([this] {
            selectionFromTree();
            updateToolbarState();
        });
    });
    m_pTree->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
        event.Skip();
        if (event.GetKeyCode() == WXK_UP || event.GetKeyCode() == WXK_DOWN) {
            wxTreeItemId focused = m_pTree->GetFocusedItem();
            if (focused.IsOk()) {
                // The arrow keys have moved the focus by the time the key is released; highlight
                // and project selection follow it to that one node.
                m_pTree->SelectItem(focused);
                int node = nodeOfItem(focused);
                if (node >= 0 && m_pProject)
                    component::unselectAllAndSelectComponent(m_pProject, m_tree.nodes[std::size_t(node)].id);
                editor::redrawActiveEditor();
                updateToolbarState();
            }
        }
    });
    m_pTree->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [this](wxTreeEvent& event) {
        // Cleared before the item is looked up, so a click that hits no known node leaves nothing
        // highlighted, and otherwise the clicked item ends up as the only one.
        m_pTree->ClearSelection();
        int node = nodeOfItem(event.GetItem());
        if (node < 0)
            return;
        m_pTree->SelectItem(event.GetItem());
        updateToolbarState();
        if (m_pProject && m_tree.nodes[std::size_t(node)].id != -1)
            component::unselectAllAndSelectComponent(m_pProject, m_tree.nodes[std::size_t(node)].id);
        editor::redrawActiveEditor();
        // While commands are off the click still selects the item, but no menu opens.
        if (!editor::areCommandsEnabled())
            return;
        // contextMenuFor passes ownership to its caller, and the menu has to live until the choice
        // has been made.
        std::unique_ptr<wxMenu> menu(contextMenuFor(event.GetItem()));
        if (!menu)
            return;
        int chosen = m_pTree->GetPopupMenuSelectionFromUser(*menu, event.GetPoint());
        if (chosen != wxID_NONE) {
            runCommand(chosen);
        } else {
            // A dismissed menu runs no command, so an item remembered from a double click is
            // dropped here.
            m_pTree->m_hRememberedItem = wxTreeItemId();
            updateToolbarState();
        }
    });
    m_pTree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) { onDoubleClick(event.GetItem()); });
    m_pTree->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) { onKeyDown(event); });
    // The label editor is on the editor stack only while a label is being edited, so that it sees
    // Enter and Esc first.
    m_pTree->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent&) {
        if (auto editors = editorManager())
            editors->pushEditor(boost::make_shared<LabelEditor>(m_pTree));
    });
    m_pTree->Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& event) {
        auto editors = editorManager();
        // Popped only when it is on top; another editor that has become active stays in place.
        if (editors && boost::dynamic_pointer_cast<LabelEditor>(editors->getActiveEditor()))
            editors->popEditor();
        // The rebuild shows the new name; the tree keeps none of its own.
        event.Veto();
        int node = nodeOfItem(event.GetItem());
        if (node < 0 || !m_pProject || event.IsEditCancelled())
            return;
        ComponentId id = m_tree.nodes[std::size_t(node)].id;
        std::string text(event.GetLabel().utf8_str());
        // Renaming can rebuild the tree, which must not happen inside the tree's own event. The id
        // and text are captured by value because item and event are gone by then, and m_pProject
        // is tested again because it may have changed.
        m_pTree->CallAfter([this, id, text] {
            if (m_pProject && renameComponent(m_pProject, id, text))
                selectItemById(id);
        });
    });
    // The id is captured by value: each handler outlives the loop variable.
    for (int id : {ID_ADD_GEOMETRY, ID_EDIT, ID_REGENERATE, ID_POST, ID_DELETE, ID_HIDE, ID_UNHIDE})
        m_pToolBar->Bind(wxEVT_TOOL, [this, id](wxCommandEvent&) { runCommand(id); }, id);
    panel->Bind(wxEVT_DESTROY, [this, panel](wxWindowDestroyEvent& event) {
        // Destroy events of child windows travel up to the panel as well; only the panel's own one
        // means that the page has lost its window.
        if (event.GetWindow() == panel) {
            setWindow(nullptr);
            m_pTree = nullptr;
            m_pToolBar = nullptr;
            m_items.clear();
        }
        event.Skip();
    });

    connectProject();
    // An empty record fills the tree for the first time without pointing at a changed component.
    onProjectModified(component::ProjectModificationData());
    return panel;
}

void OperationManagerDialog::connectProject()
{
    // Dropped first, even when there is no new project: otherwise a replaced project would go on
    // calling this page. createWindow also comes through here, and the old connections make way
    // for the new ones.
    m_modified.disconnect();
    m_selection.disconnect();
    if (!m_pProject)
        return;
    m_modified = m_pProject->addProjectModificationObserver(
        [this](component::ProjectModificationData const& record) { onProjectModified(record); });
    m_selection = m_pProject->addProjectSelectionObserver(
        [this](std::vector<ComponentId> const&) { onSelectionChanged(); });
}

void OperationManagerDialog::onProjectPtrChanged(boost::shared_ptr<component::Project> const& project)
{
    m_pProject = project;
    // Connected before the rebuild, so that later changes to the new project are noticed.
    connectProject();
    onProjectModified(component::ProjectModificationData());
}

void OperationManagerDialog::onProjectModified(component::ProjectModificationData const& record)
{
    if (!m_pTree || !m_pProject)
        return;
    // The focus is kept as a component id, because node numbers shift in a rebuild: a component at
    // node 3 may be at node 5 once others are added above it. It has to be read while m_tree still
    // matches the items.
    ComponentId focused = -1;
    int focusedNode = nodeOfItem(m_pTree->GetFocusedItem());
    if (focusedNode >= 0)
        focused = m_tree.nodes[std::size_t(focusedNode)].id;

    m_pTree->DeleteAllItems();
    m_items.clear();
    // m_tree and m_items are replaced together and stay parallel: item i shows node i.
    m_tree = OperationTree::build(*m_pProject);
    m_items.resize(m_tree.nodes.size());
    for (std::size_t i = 0; i < m_tree.nodes.size(); ++i) {
        OperationTreeNode const& node = m_tree.nodes[i];
        wxString text = wxString::FromUTF8(node.text);
        // Nodes are in pre-order, so a parent's item already exists when its children are
        // appended.
        if (node.parent < 0)
            m_items[i] = m_pTree->AddRoot(text, node.image, node.image, new ItemId(int(i)));
        else
            m_items[i] = m_pTree->AppendItem(m_items[std::size_t(node.parent)], text, node.image, node.image,
                                             new ItemId(int(i)));
    }
    // Runs from the last node to the first, so inner groups are open before the ones that hold
    // them. With three nodes i takes the values 2, 1, 0.
    for (std::size_t i = m_tree.nodes.size(); i-- > 0;) {
        if (!m_tree.nodes[i].children.empty())
            m_pTree->Expand(m_items[i]);
    }

    m_pTree->ClearSelection();
    // The changed component is tried first and the earlier focus second. As selectItemById clears
    // the highlight each time, the focused component wins when it is still in the tree.
    ComponentId changed = highlightChangedItem(*m_pProject, record);
    if (changed != -1)
        selectItemById(changed);
    if (focused != -1)
        selectItemById(focused);
    updateToolbarState();
}

// Copies the project's selection, bit 0 of the display flags, to the tree's highlight. Nodes whose
// component no longer exists are skipped; the next rebuild removes them.
void OperationManagerDialog::onSelectionChanged()
{
    if (!m_pTree || !m_pProject)
        return;
    for (std::size_t i = 0; i < m_tree.nodes.size(); ++i) {
        auto component = m_pProject->getComponent(m_tree.nodes[i].id);
        if (component)
            m_pTree->SelectItem(m_items[i], (component->getDisplayFlags() & 1) != 0);
    }
}

// The opposite direction to onSelectionChanged: the tree's highlight becomes the project's
// selection. An empty highlight passes an empty list.
void OperationManagerDialog::selectionFromTree()
{
    if (!m_pProject)
        return;
    std::vector<ComponentId> ids;
    for (int node : highlightedNodes())
        ids.push_back(m_tree.nodes[std::size_t(node)].id);
    component::unselectAllAndSelectComponents(m_pProject, ids);
    editor::redrawActiveEditor();
}

void OperationManagerDialog::updateToolbarState()
{
    if (!m_pToolBar || !m_pProject)
        return;
    // Qualified because the member function of the same name hides the free one that works out the
    // state.
    OperationToolbarState s = krxcore::updateToolbarState(*m_pProject, m_tree, highlightedNodes());
    m_pToolBar->EnableTool(ID_ADD_GEOMETRY, s.addGeometry);
    m_pToolBar->EnableTool(ID_EDIT, s.edit);
    m_pToolBar->EnableTool(ID_REGENERATE, s.regenerate);
    m_pToolBar->EnableTool(ID_POST, s.post);
    m_pToolBar->EnableTool(ID_DELETE, s.remove);
    m_pToolBar->EnableTool(ID_HIDE, s.hide);
    m_pToolBar->EnableTool(ID_UNHIDE, s.unhide);
    m_pToolBar->EnableTool(ID_MOVE_UP, s.moveUp);
    m_pToolBar->EnableTool(ID_MOVE_DOWN, s.moveDown);
}

// Makes the component the only highlighted and focused item. An id that is not in the tree leaves
// nothing highlighted, as the clearing comes before the lookup.
void OperationManagerDialog::selectItemById(ComponentId id)
{
    if (!m_pTree)
        return;
    m_pTree->ClearSelection();
    int node = m_tree.find(id);
    if (node < 0)
        return;
    m_pTree->SelectItem(m_items[std::size_t(node)]);
    m_pTree->SetFocusedItem(m_items[std::size_t(node)]);
}

std::vector<int> OperationManagerDialog::highlightedNodes() const
{
    std::vector<int> nodes;
    if (!m_pTree)
        return nodes;
    // Pre-order is node order.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].IsOk() && m_pTree->IsSelected(m_items[i]))
            nodes.push_back(int(i));
    }
    return nodes;
}

// An invalid item when the id has no node, or when the items have been cleared with the window
// while m_tree remains.
wxTreeItemId OperationManagerDialog::itemOf(ComponentId id) const
{
    int node = m_tree.find(id);
    return node >= 0 && std::size_t(node) < m_items.size() ? m_items[std::size_t(node)] : wxTreeItemId();
}

// The way from an item back to its node, or -1 for an invalid item, one without data, or an index
// past the end of the current list. Callers must test for -1 before they index m_tree.nodes.
int OperationManagerDialog::nodeOfItem(wxTreeItemId item) const
{
    if (!m_pTree || !item.IsOk())
        return -1;
    auto* data = dynamic_cast<ItemId*>(m_pTree->GetItemData(item));
    return data && data->m_node < int(m_tree.nodes.size()) ? data->m_node : -1;
}

void OperationManagerDialog::OnMoveUp() { move(true); }
void OperationManagerDialog::OnMoveDown() { move(false); }

void OperationManagerDialog::move(bool up)
{
    if (!m_pTree || !m_pProject)
        return;
    // Moves go by the focused item, not by the highlight, which may hold several.
    int node = nodeOfItem(m_pTree->GetFocusedItem());
    if (node < 0)
        return;
    MoveTarget target = up ? findMoveUpTarget(m_tree, node) : findMoveDownTarget(m_tree, node);
    if (!target.exists())
        return;
    m_pTree->ClearSelection();
    // Taken before the move, since the move may rebuild the tree and leave node pointing at
    // something else. The same id finds the component again afterwards.
    ComponentId id = m_tree.nodes[std::size_t(node)].id;
    moveComponent(m_pProject, id, m_tree.nodes[std::size_t(target.reference)].id, target.after);
    selectItemById(id);
    // Queued rather than called directly, so the toolbar is refreshed again after the current
    // event.
    runOnUIThread(boost::make_shared<UpdateToolbar>(*this));
}

// Both items are turned into component ids, and a drop that involves an unknown item is ignored.
void OperationManagerDialog::onItemMoved(wxTreeItemId dragged, wxTreeItemId target)
{
    int from = nodeOfItem(dragged), to = nodeOfItem(target);
    if (from < 0 || to < 0 || !m_pProject)
        return;
    dropComponent(m_pProject, m_tree.nodes[std::size_t(from)].id, m_tree.nodes[std::size_t(to)].id);
}

// Builds the menu for a group or an operation; null for anything else. The caller owns the result.
wxMenu* OperationManagerDialog::contextMenuFor(wxTreeItemId item)
{
    int node = nodeOfItem(item);
    if (node < 0 || !m_pProject)
        return nullptr;
    auto component = m_pProject->getComponent(m_tree.nodes[std::size_t(node)].id);
    bool isGroup = boost::dynamic_pointer_cast<component::GeomGroupComponent>(component) != nullptr;
    bool isOperation = boost::dynamic_pointer_cast<component::OperationComponent>(component) != nullptr;
    if (!isGroup && !isOperation)
        return nullptr;
    client::WxComponentClipboard clipboard;
    // The clipboard is opened only for this test and closed before the menu appears, so it is not
    // held while the user chooses.
    bool paste = clipboard.open() && clipboard.hasComponentBlock();
    clipboard.close();
    // The enabling follows the highlight, while the item decides only which of the two menus is
    // built.
    OperationMenuState state =
        operationMenuState(m_pProject, collectHighlight(*m_pProject, m_tree, highlightedNodes()), paste);
    auto* menu = new wxMenu;
    auto add = [menu](int id, char const* text, bool enabled) { menu->Append(id, text)->Enable(enabled); };
    if (isGroup) {
        add(ID_MENU_EDIT_GROUP, "Edit...", state.edit);
        add(ID_MENU_POST, "Post Process...", state.several);
        add(ID_MENU_COPY, "Copy", state.copy);
        add(ID_MENU_PASTE, "Paste", state.paste);
        add(ID_MENU_DELETE_GROUP, "Delete Group", state.remove);
        add(ID_MENU_ADD_GEOMETRY, "Add Geometry...", state.addGeometry);
    } else {
        editor::redrawActiveEditor();
        add(ID_MENU_EDIT, "Edit...", state.edit);
        add(ID_MENU_REGENERATE, "Regenerate", state.several);
        add(ID_MENU_BACKPLOT, "Backplot...", state.backplot);
        add(ID_MENU_VERIFY, "Verify...", state.verify);
        add(ID_MENU_POST, "Post Process...", state.several);
        add(ID_MENU_COPY, "Copy", state.copy);
        add(ID_MENU_PASTE, "Paste", state.paste);
        add(ID_MENU_DELETE, "Delete", state.remove);
        add(ID_MENU_HIDE, "Hide", state.several);
        add(ID_MENU_UNHIDE, "Unhide", state.several);
    }
    return menu;
}

// Toolbar and menu ids of the same command meet here. Deleting a group needs no path of its own,
// because OnDelete handles whatever is highlighted. Copy and paste are left to the main window,
// and unknown ids do nothing.
void OperationManagerDialog::runCommand(int id)
{
    switch (id) {
    case ID_ADD_GEOMETRY:
    case ID_MENU_ADD_GEOMETRY:
        OnAddGeometry();
        break;
    case ID_EDIT:
    case ID_MENU_EDIT:
        OnEdit();
        break;
    case ID_MENU_EDIT_GROUP:
        OnEditGroup();
        break;
    case ID_REGENERATE:
    case ID_MENU_REGENERATE:
        OnRegenerate();
        break;
    case ID_POST:
    case ID_MENU_POST:
        OnPost();
        break;
    case ID_DELETE:
    case ID_MENU_DELETE:
    case ID_MENU_DELETE_GROUP:
        OnDelete();
        break;
    case ID_HIDE:
    case ID_MENU_HIDE:
        OnHide();
        break;
    case ID_UNHIDE:
    case ID_MENU_UNHIDE:
        OnUnhide();
        break;
    case ID_MENU_BACKPLOT:
        OnBackplot();
        break;
    case ID_MENU_VERIFY:
        OnVerify();
        break;
    case ID_MENU_COPY:
        sendToMainWindow(wxID_COPY);
        break;
    case ID_MENU_PASTE:
        sendToMainWindow(wxID_PASTE);
        break;
    default:
        break;
    }
}

// Forgets the double-clicked item, so that the next Edit goes by the highlight again. It also
// works once the window is gone, when both pointers are null.
void OperationManagerDialog::finishCommand()
{
    if (m_pTree)
        m_pTree->m_hRememberedItem = wxTreeItemId();
    updateToolbarState();
}

void OperationManagerDialog::OnEdit()
{
    if (!m_pProject) {
        finishCommand();
        return;
    }
    ComponentId target = -1;
    // Set by onDoubleClick. A remembered item takes precedence over the highlight, even when it no
    // longer leads to a node.
    bool remembered = m_pTree && m_pTree->m_hRememberedItem.IsOk();
    if (remembered) {
        int node = nodeOfItem(m_pTree->m_hRememberedItem);
        if (node >= 0)
            target = m_tree.nodes[std::size_t(node)].id;
    } else {
        OperationHighlight h = collectHighlight(*m_pProject, m_tree, highlightedNodes());
        // Without a double click, Edit needs exactly one highlighted component. With one group and
        // no operation highlighted, the group is the target; with two of anything, target stays -1
        // and nothing opens.
        if (h.count() == 1)
            target = h.operations.empty() ? h.groups.front() : h.operations.front();
    }
    if (auto operation = boost::dynamic_pointer_cast<component::OperationComponent>(m_pProject->getComponent(target)))
        operation->edit();
    // The click before a double click has made the clicked group active.
    else if (remembered)
        OnEditGroup();
    else if (target != -1)
        editGeometry(m_pProject, target);
    finishCommand();
}

void OperationManagerDialog::OnEditGroup()
{
    if (m_pProject)
        editGeometry(m_pProject, m_pProject->getActiveGeomGroupId());
}

void OperationManagerDialog::OnRegenerate()
{
    if (m_pProject) {
        // The inner scope ends before finishCommand, so commands are on again when the toolbar is
        // refreshed.
        CommandsOff off;
        regenerateOperations(m_pProject);
    }
    finishCommand();
}

void OperationManagerDialog::callOperationsPlugin(char const* module, char const* name)
{
    if (m_pProject) {
        // The plug-in receives the address of this local pointer. It keeps the project alive
        // during the call, and a plug-in that assigns to it does not change the page's own
        // pointer.
        boost::shared_ptr<component::Project> project = m_pProject;
        // A missing plug-in or export leaves everything as it is.
        callPluginFunction1(module, name, &project);
    }
    finishCommand();
}

void OperationManagerDialog::OnPost() { callOperationsPlugin("PathKit.dll", "postOperation"); }

void OperationManagerDialog::OnBackplot() { callOperationsPlugin(backplotExport.module, backplotExport.name); }

void OperationManagerDialog::OnVerify()
{
    callOperationsPlugin(verifyExport.module, verifyExport.name);
    // Redrawn whether or not the plug-in was found.
    editor::redrawActiveEditor();
}

void OperationManagerDialog::OnDelete()
{
    if (m_pProject) {
        CommandsOff off;
        // The highlight is gathered in full before the first deletion, so it does not depend on
        // the tree, which may be rebuilt meanwhile.
        deleteHighlighted(m_pProject, collectHighlight(*m_pProject, m_tree, highlightedNodes()));
        editor::redrawActiveEditor();
    }
    finishCommand();
}

void OperationManagerDialog::OnHide()
{
    // The view is redrawn only when at least one operation changed; hiding operations that are
    // already hidden need not cost a redraw.
    if (m_pProject && setOperationsHidden(m_pProject, m_tree,
                                          collectHighlight(*m_pProject, m_tree, highlightedNodes()), true) > 0)
        editor::redrawActiveEditor();
    finishCommand();
}

void OperationManagerDialog::OnUnhide()
{
    if (m_pProject && setOperationsHidden(m_pProject, m_tree,
                                          collectHighlight(*m_pProject, m_tree, highlightedNodes()), false) > 0)
        editor::redrawActiveEditor();
    finishCommand();
}

void OperationManagerDialog::OnAddGeometry()
{
    // The new group itself: the tree's rebuild may have moved the active one.
    if (m_pProject)
        editGeometry(m_pProject, addGeometryGroup(m_pProject));
}

// Remembers the item for OnEdit. A double-clicked operation also becomes the project's only
// selected component, while for a group the selection is left as the click made it.
void OperationManagerDialog::onDoubleClick(wxTreeItemId item)
{
    int node = nodeOfItem(item);
    if (node < 0 || !m_pProject)
        return;
    m_pTree->m_hRememberedItem = item;
    updateToolbarState();
    ComponentId id = m_tree.nodes[std::size_t(node)].id;
    if (id != -1 && boost::dynamic_pointer_cast<component::OperationComponent>(m_pProject->getComponent(id))) {
        component::unselectAllAndSelectComponent(m_pProject, id);
        editor::redrawActiveEditor();
    }
    // With commands off nothing is edited, but the remembered item still has to be dropped, or a
    // later Edit from the toolbar would open it.
    if (editor::areCommandsEnabled())
        OnEdit();
    else
        finishCommand();
}

void OperationManagerDialog::onKeyDown(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    // Handled combinations return without Skip, so the tree does not act on them as well. Other
    // keys held with Ctrl go on to the tests below: Ctrl+Delete deletes just as Delete does.
    if (event.ControlDown()) {
        static const std::pair<int, int> commands[] = {
            {'C', wxID_COPY}, {'V', wxID_PASTE}, {'Z', wxID_UNDO}, {'Y', wxID_REDO}};
        for (auto const& c : commands) {
            if (key == c.first) {
                sendToMainWindow(c.second);
                return;
            }
        }
    }
    if (key == WXK_DELETE) {
        OnDelete();
        return;
    }
    if (key == WXK_F2) {
        wxTreeItemId focused = m_pTree->GetFocusedItem();
        if (focused.IsOk())
            m_pTree->EditLabel(focused);
        return;
    }
    // Lets the tree handle the remaining keys, among them the arrows that move the focus.
    event.Skip();
}

// One page for the whole program, made on the first call with an empty project of its own; the
// project observer set up in the constructor replaces that one.
boost::shared_ptr<plugin::LeftPanelPage> operationManagerPage()
{
    static boost::shared_ptr<OperationManagerDialog> thePage;
    if (!thePage)
        thePage = boost::make_shared<OperationManagerDialog>(boost::make_shared<component::Project>());
    return thePage;
}

void registerOperationManagerPage()
{
    addPageToLeftPanel(operationManagerPage());
}

namespace {

// Client data is deleted after the window's children: the page outlives
// its own window.
struct PageOwner : wxClientData {
    explicit PageOwner(boost::shared_ptr<OperationManagerDialog> p) : page(std::move(p)) {}
    boost::shared_ptr<OperationManagerDialog> page;
};

}  // namespace

// Opens the manager in a frame of its own, with a page separate from the one in the left panel.
wxWindow* createOperationManagerDialog(boost::shared_ptr<component::Project> const& project)
{
    auto page = boost::make_shared<OperationManagerDialog>(project);
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(page->getTitle()), wxDefaultPosition,
                              wxSize(400, 600), wxDEFAULT_FRAME_STYLE, "Toolpath Mgr");
    // The frame's client data now shares ownership of the page. Without it the page would be
    // destroyed when this function returns, leaving the window's handlers with a dangling pointer.
    frame->SetClientObject(new PageOwner(page));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(page->createWindow(frame), 1, wxEXPAND);
    frame->SetSizer(column);
    frame->Show();
    frame->SetFocus();
    return frame;
}

}  // namespace krxcore
