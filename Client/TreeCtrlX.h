// A tree with multiple selection (Ctrl toggles an item, Shift selects the
// visible range from the anchor, Shift+Up/Down grow it) and drag and drop
// of items. The layer and operation managers derive from it and move their
// data in OnItemMoved.
#pragma once

#include "Client/HostApi.h"

#include <wx/treectrl.h>

class wxKeyEvent;
class wxMouseEvent;
class wxFocusEvent;

namespace mfcutil {

class CORVANE_HOST_API CTreeCtrlX : public wxTreeCtrl {
public:
    CTreeCtrlX(wxWindow* parent, wxWindowID id, long style = wxTR_DEFAULT_STYLE);
    ~CTreeCtrlX() override;

    void ClearSelection();
    // Selects the visible items from one to the other, both included, and
    // unselects every other visible item; the caret moves to `to`. 0 when
    // neither item is visible.
    int SelectItems(wxTreeItemId from, wxTreeItemId to);
    // Selected items in visible order; items in collapsed branches are not
    // reported.
    wxTreeItemId GetFirstSelectedItem() const;
    wxTreeItemId GetNextSelectedItem(wxTreeItemId item) const;
    wxTreeItemId GetPrevSelectedItem(wxTreeItemId item) const;

    // The clicks and keys, public so tests can drive them with made events.
    void OnLButtonDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnBeginDrag(wxTreeEvent& event);

    wxTreeItemId getAnchorItem() const { return m_anchorItem; }
    bool isDragging() const { return m_dragging; }

protected:
    // The dragged item was dropped on target (empty when the drag never
    // passed over an item); never called for a drop on the item itself or
    // inside it.
    virtual void OnItemMoved(wxTreeItemId dragged, wxTreeItemId target);

private:
    wxTreeItemId firstVisible() const;
    wxTreeItemId hitItem(wxPoint const& point) const;
    void clearSelectionBelow(wxTreeItemId item);
    void setCaret(wxTreeItemId item);
    void beginDrag(wxTreeItemId item);

    wxTreeItemId m_anchorItem;
    bool m_dragging = false;
    wxTreeItemId m_dragItem;
    wxTreeItemId m_dropItem;
    // Where the left button went down, for starting a drag.
    wxTreeItemId m_pressItem;
    wxPoint m_pressPoint;
};

}  // namespace mfcutil
