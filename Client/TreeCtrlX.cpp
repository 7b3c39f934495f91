/*
 * Keeps a multiple selection, a caret and an item drag on top of wxTreeCtrl by handling mouse and
 * key events before the control does. A press changes the selection and records the pressed item,
 * a move of a few pixels turns that press into a drag, and the release ends the drag and may call
 * OnItemMoved. The range and next/previous searches work on a freshly built list of visible items.
 * m_anchorItem is the fixed end of a Shift range; a plain or Ctrl click on an item empties it.
 */
#include "Client/TreeCtrlX.h"

#include <cstdlib>
#include <vector>

namespace mfcutil {

// The selection is ours, not the native tree's: the clicks and keys that
// change it are handled here and not passed on.
CTreeCtrlX::CTreeCtrlX(wxWindow* parent, wxWindowID id, long style)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style | wxTR_MULTIPLE)
{
    // Handlers bound here run before the control's own processing, which sees an event only when
    // the handler calls Skip().
    Bind(wxEVT_LEFT_DOWN, &CTreeCtrlX::OnLButtonDown, this);
    Bind(wxEVT_KEY_DOWN, &CTreeCtrlX::OnKeyDown, this);
    Bind(wxEVT_MOTION, &CTreeCtrlX::OnMouseMove, this);
    Bind(wxEVT_LEFT_UP, &CTreeCtrlX::OnLButtonUp, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &CTreeCtrlX::OnBeginDrag, this);
}

CTreeCtrlX::~CTreeCtrlX() = default;

void CTreeCtrlX::OnItemMoved(wxTreeItemId, wxTreeItemId) {}

// Start of the walk in visibleOrder; an invalid id, from an empty tree, gives an empty list there.
wxTreeItemId CTreeCtrlX::firstVisible() const
{
    wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return root;
    // A hidden root is not visible: its first child is the first item.
    if (HasFlag(wxTR_HIDE_ROOT)) {
        wxTreeItemIdValue cookie;
        return GetFirstChild(root, cookie);
    }
    return root;
}

// Items in visible order, following expanded branches only.
static void visibleItems(wxTreeCtrl const& tree, wxTreeItemId item, std::vector<wxTreeItemId>& out)
{
    // The loop covers the siblings and the recursion the children, so an item comes directly
    // before its visible descendants.
    for (; item.IsOk(); item = tree.GetNextSibling(item)) {
        out.push_back(item);
        if (tree.ItemHasChildren(item) && tree.IsExpanded(item)) {
            wxTreeItemIdValue cookie;
            visibleItems(tree, tree.GetFirstChild(item, cookie), out);
        }
    }
}

static std::vector<wxTreeItemId> visibleOrder(CTreeCtrlX const& tree, wxTreeItemId first)
{
    std::vector<wxTreeItemId> items;
    if (!first.IsOk())
        return items;
    // A shown root is one item whose children follow when it is expanded.
    if (first == tree.GetRootItem()) {
        items.push_back(first);
        if (tree.IsExpanded(first)) {
            wxTreeItemIdValue cookie;
            visibleItems(tree, tree.GetFirstChild(first, cookie), items);
        }
        return items;
    }
    // With a hidden root, first is the root's first child, and the sibling walk reaches the other
    // top-level items.
    visibleItems(tree, first, items);
    return items;
}

wxTreeItemId CTreeCtrlX::GetFirstSelectedItem() const
{
    for (wxTreeItemId item : visibleOrder(*this, firstVisible()))
        if (IsSelected(item))
            return item;
    return wxTreeItemId();
}

wxTreeItemId CTreeCtrlX::GetNextSelectedItem(wxTreeItemId from) const
{
    std::vector<wxTreeItemId> items = visibleOrder(*this, firstVisible());
    bool passed = false;
    // The test for a selected item comes before the comparison with from, so from itself is not
    // returned. If from is not visible, passed stays false and the result is empty.
    for (wxTreeItemId item : items) {
        if (passed && IsSelected(item))
            return item;
        if (item == from)
            passed = true;
    }
    return wxTreeItemId();
}

wxTreeItemId CTreeCtrlX::GetPrevSelectedItem(wxTreeItemId from) const
{
    std::vector<wxTreeItemId> items = visibleOrder(*this, firstVisible());
    bool passed = false;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (passed && IsSelected(*it))
            return *it;
        if (*it == from)
            passed = true;
    }
    return wxTreeItemId();
}

// Unselects the item, its following siblings and all their descendants. A leaf has no first child,
// so the invalid id ends the recursion.
void CTreeCtrlX::clearSelectionBelow(wxTreeItemId item)
{
    for (; item.IsOk(); item = GetNextSibling(item)) {
        if (IsSelected(item))
            SelectItem(item, false);
        wxTreeItemIdValue cookie;
        clearSelectionBelow(GetFirstChild(item, cookie));
    }
}

void CTreeCtrlX::ClearSelection()
{
    // Every item, collapsed branches included.
    wxTreeItemId root = GetRootItem();
    if (root.IsOk())
        clearSelectionBelow(root);
}

void CTreeCtrlX::setCaret(wxTreeItemId item)
{
    if (item.IsOk())
        SetFocusedItem(item);
    else
        ClearFocusedItem();
}

// Works in three passes over the visible list: unselect up to the first end found, select through
// to the other end, unselect the rest. With A B C D E visible, from D and to B, the first end
// found is B and other becomes D, so B, C and D end up selected. Items in collapsed branches keep
// their state.
int CTreeCtrlX::SelectItems(wxTreeItemId from, wxTreeItemId to)
{
    std::vector<wxTreeItemId> items = visibleOrder(*this, firstVisible());
    size_t i = 0;
    for (; i < items.size(); ++i) {
        if (items[i] == from || items[i] == to)
            break;
        if (IsSelected(items[i]))
            SelectItem(items[i], false);
    }
    // By now every visible item has been unselected, so a result of 0 still leaves the visible
    // selection empty.
    if (i == items.size())
        return 0;
    // The caret moves before the states are set, because moving it can select an item by itself.
    setCaret(to);
    wxTreeItemId other = (items[i] == from) ? to : from;
    for (; i < items.size(); ++i) {
        if (!IsSelected(items[i]))
            SelectItem(items[i], true);
        if (items[i] == other)
            break;
    }
    for (++i; i < items.size(); ++i)
        if (IsSelected(items[i]))
            SelectItem(items[i], false);
    return 1;
}

// Returns the item whose row is at the point. The expand button is left out of the mask, so a
// press on it counts as beside the items and goes to the tree.
wxTreeItemId CTreeCtrlX::hitItem(wxPoint const& point) const
{
    int flags = 0;
    wxTreeItemId item = HitTest(point, flags);
    if (!(flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMINDENT |
                   wxTREE_HITTEST_ONITEMRIGHT)))
        return wxTreeItemId();
    return item;
}

void CTreeCtrlX::OnLButtonDown(wxMouseEvent& event)
{
    wxTreeItemId hit = hitItem(event.GetPosition());
    if (!hit.IsOk()) {
        // Beside the items: the tree's own handling (expand buttons).
        event.Skip();
        return;
    }
    if (event.ControlDown()) {
        // Moving the caret selects the item: set its state afterwards.
        bool wasSelected = IsSelected(hit);
        setCaret(hit);
        SelectItem(hit, !wasSelected);
        // With no anchor, the next Shift click starts its range from the caret, which is this
        // item.
        m_anchorItem = wxTreeItemId();
    } else if (event.ShiftDown()) {
        // An anchor already set is kept, so successive Shift clicks pivot on the same item: anchor
        // C, then clicks on E and A, give C to E and then A to C.
        if (!m_anchorItem.IsOk())
            m_anchorItem = GetFocusedItem();
        if (m_anchorItem.IsOk())
            SelectItems(m_anchorItem, hit);
        else {
            SelectItem(hit, true);
            setCaret(hit);
        }
    } else {
        ClearSelection();
        m_anchorItem = wxTreeItemId();
        SelectItem(hit, true);
        setCaret(hit);
    }
    // The press is not passed on, so the control would not take the keyboard focus by itself.
    SetFocus();
    // A drag may start from here once the mouse moves with the button held.
    m_pressItem = hit;
    m_pressPoint = event.GetPosition();
}

void CTreeCtrlX::OnKeyDown(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    if ((key == WXK_UP || key == WXK_DOWN) && event.ShiftDown()) {
        wxTreeItemId caret = GetFocusedItem();
        if (!caret.IsOk())
            return;
        // The first Shift+arrow step reduces the selection to the caret, which becomes the fixed
        // end of the range.
        if (!m_anchorItem.IsOk()) {
            m_anchorItem = caret;
            ClearSelection();
            SelectItem(caret, true);
        }
        wxTreeItemId next = key == WXK_UP ? GetPrevVisible(caret) : GetNextVisible(caret);
        if (!next.IsOk())
            return;
        // Read before the caret moves, since the move can select the item. From B, two steps down
        // select B, C and D; one step up finds C selected and so drops D.
        bool wasSelected = IsSelected(next);
        setCaret(next);
        if (wasSelected) {
            // Moving back onto the range gives up the item left behind.
            SelectItem(caret, false);
        } else {
            SelectItem(next, true);
        }
        return;
    }
    // Enter, Tab, Backspace and Esc have codes below 0x20 and leave the selection alone. Shift,
    // Ctrl and Alt are excepted because pressing one before a click must not lose the selection
    // that the click is to extend.
    if (key >= 0x20 && key != WXK_SHIFT && key != WXK_CONTROL && key != WXK_ALT) {
        m_anchorItem = wxTreeItemId();
        ClearSelection();
    }
    event.Skip();
}

void CTreeCtrlX::OnBeginDrag(wxTreeEvent& event)
{
    // wxWidgets vetoes a native drag unless the handler allows the event, so only the drag kept
    // here runs.
    beginDrag(event.GetItem());
}

void CTreeCtrlX::beginDrag(wxTreeItemId item)
{
    m_dragItem = item;
    m_dropItem = wxTreeItemId();
    if (!m_dragItem.IsOk())
        return;
    setCaret(m_dragItem);
    SelectItem(m_dragItem, true);
    SetItemBold(m_dragItem, true);
    m_dragging = true;
    // Capture brings the moves and the release here even when the pointer leaves the window;
    // wxWidgets does not expect a window to capture twice.
    if (!HasCapture())
        CaptureMouse();
}

void CTreeCtrlX::OnMouseMove(wxMouseEvent& event)
{
    if (!m_dragging && m_pressItem.IsOk() && event.LeftIsDown()) {
        wxPoint d = event.GetPosition() - m_pressPoint;
        // The horizontal and vertical distances are added: 3 and 1 pixels make 4 and remain a
        // click, 3 and 2 make 5 and start a drag.
        if (std::abs(d.x) + std::abs(d.y) > 4)
            beginDrag(m_pressItem);
    }
    if (m_dragging) {
        wxTreeItemId item = hitItem(event.GetPosition());
        // Off the items m_dropItem is kept, so the last item passed over remains the target.
        if (item.IsOk() && item != m_dropItem) {
            if (m_dropItem.IsOk())
                SetItemDropHighlight(m_dropItem, false);
            SetItemDropHighlight(item, true);
            m_dropItem = item;
        }
    }
    event.Skip();
}

// Ends a press or a drag. The walk up from the drop item finds a drop inside the dragged branch:
// with A dragged onto its grandchild C, it goes C, B, A and returns without calling OnItemMoved.
void CTreeCtrlX::OnLButtonUp(wxMouseEvent& event)
{
    // A press we handled ends here too: the tree's own release handling
    // would select again after a press it never saw.
    if (!m_pressItem.IsOk())
        event.Skip();
    m_pressItem = wxTreeItemId();
    if (!m_dragging)
        return;
    m_dragging = false;
    if (HasCapture())
        ReleaseMouse();
    if (m_dragItem.IsOk())
        SetItemBold(m_dragItem, false);
    if (m_dropItem.IsOk())
        SetItemDropHighlight(m_dropItem, false);
    // A drop on the dragged item or inside it moves nothing.
    for (wxTreeItemId item = m_dropItem; item.IsOk(); item = GetItemParent(item))
        if (item == m_dragItem)
            return;
    if (m_dropItem.IsOk())
        Expand(m_dropItem);
    OnItemMoved(m_dragItem, m_dropItem);
}

}  // namespace mfcutil
