// The editor with which a command takes a point in space: the mouse snaps
// to curves and meshes under the cursor by the snap modes of the main
// window's snap-mode box (Client/PointSnap.h), a small red cube marks the
// snap point, the cursor tells its kind and the status bar its
// coordinates. A click that snaps (any click with No Snap among the modes)
// takes the point and pops the editor; Esc pops it with getSnapId() -1.
// Intersection of Lines takes two clicks, one per line.
//
// Read the result in an overriding OnKillActive(false) or OnClose. Editors
// that stay after a pick call onLButtonDown and updateUI themselves.
#pragma once

#include "Client/Editor.h"
#include "Component/ComponentId.h"
#include "GeomImpl/Point.h"

namespace graphics {
class GNodeVec;
}

namespace editor {

class CORVANE_HOST_API PointSelectionEditor : public Editor {
public:
    PointSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::ComponentFilter> filter);
    ~PointSelectionEditor() override;

    void OnClose() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    void OnMouseMove(unsigned flags, wxPoint point) override;
    bool OnEscKey() override;
    bool OnTabKey() override;

    // The component of the accepted snap (the first line of an
    // intersection); -1 after Esc, a No Snap pick or a failed intersection.
    component::ComponentId getSnapId() const { return m_snapId; }
    component::ComponentId getSnapId2() const { return m_snapId2; }
    // The snap mode that took the point; 0 when it did not snap.
    int getSnapType() const { return m_snapType; }
    geom::PointNd<3> getSnapPoint() const { return m_snapPoint; }
    boost::shared_ptr<graphics::GNodeVec> const& getSnapMarker() const { return m_pSnapMarker; }

    // Picks at the point; true when a point was taken.
    bool onLButtonDown(unsigned flags, wxPoint point);
    // Snap feedback (marker, pre-highlight, cursor, coordinates) for the
    // cursor at the point.
    void updateUI(wxPoint point);

    // The snap modes chosen in the main window's box (Smart Snap without
    // one).
    static int getCurrentSnapModes();

protected:
    wxWindow* m_dialog;
    component::ComponentId m_snapId = -1;
    component::ComponentId m_snapId2 = -1;
    geom::PointNd<3> m_snapPoint;
    int m_snapType = 0;
    boost::shared_ptr<graphics::GNodeVec> m_pSnapMarker;

private:
    // The first candidate, from the current pre-highlight on, that snaps
    // for the cursor; its position in the candidate list, or -1.
    int findSnap(wxPoint point, int modes, geom::PointNd<3>* snapPoint, int* type) const;
    // Whose project the marker hangs in.
    boost::shared_ptr<component::Project> m_pProject;
};

// Installs the numeric fields' point pick: an axis letter typed into a
// field starts this editor, and the chosen coordinate goes into the field.
CORVANE_HOST_API void installNumEditPointPick();

}  // namespace editor
