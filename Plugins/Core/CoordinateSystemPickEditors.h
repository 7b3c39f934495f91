// The editors the coordinate systems dialog pushes from its pick buttons.
// The dialog hides while one is up; when it is popped (after a pick or
// Esc) the dialog comes back and, after a pick, writes the result into the
// active coordinate system at once.
#pragma once

#include "Client/PointSelectionEditor.h"
#include "Client/SelectionEditors.h"

#include <set>

namespace component {
class Component;
}

namespace krxcore {

class CoordinateSystemsDialog;

// What the four editors share: the dialog they report to. The dialog
// detaches an editor that is still up when it closes.
class CoordinateSystemPick {
public:
    explicit CoordinateSystemPick(CoordinateSystemsDialog* dialog) : m_pCsDialog(dialog) {}
    virtual ~CoordinateSystemPick() = default;
    bool isFor(CoordinateSystemsDialog const* dialog) const { return m_pCsDialog == dialog; }
    void detach() { m_pCsDialog = nullptr; }

protected:
    // The component a single pick hands to the dialog when the editor is
    // popped: none when covered, detached or nothing was picked.
    boost::shared_ptr<component::Component> pickToHandOver(bool covered,
                                                           std::set<component::ComponentId> const& picked) const;

    CoordinateSystemsDialog* m_pCsDialog;
};

// The two point picks: a click that takes a point pops the editor, and so
// does Esc; this remembers which.
class CoordinateSystemPointPick : public editor::PointSelectionEditor, public CoordinateSystemPick {
public:
    explicit CoordinateSystemPointPick(CoordinateSystemsDialog* dialog);
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    bool hasTakenPoint() const { return m_bTaken; }

protected:
    bool m_bTaken = false;
};

// A point picked in the view becomes the origin.
class OriginSelectionEditor : public CoordinateSystemPointPick {
public:
    explicit OriginSelectionEditor(CoordinateSystemsDialog* dialog);
    ~OriginSelectionEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
};

// Local axis 0 X, 1 Y or 2 Z along a picked curve's start tangent. Curves
// are what the view picks while it is up.
class ParallelSelectionEditor : public editor::SingleSelectionEditor, public CoordinateSystemPick {
public:
    ParallelSelectionEditor(CoordinateSystemsDialog* dialog, int axis);
    ~ParallelSelectionEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;

protected:
    int m_axis;
    int m_snapTypeBefore = -1;
};

// Local axis 0 X, 1 Y or 2 Z from the origin through a picked point.
class EndpointSelectionEditor : public CoordinateSystemPointPick {
public:
    EndpointSelectionEditor(CoordinateSystemsDialog* dialog, int axis);
    ~EndpointSelectionEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;

protected:
    int m_axis;
};

// Local Z normal to a picked arc, circle or spline; straight curves cannot
// be picked.
class ArcSelectionEditor : public editor::SingleSelectionEditor, public CoordinateSystemPick {
public:
    explicit ArcSelectionEditor(CoordinateSystemsDialog* dialog);
    ~ArcSelectionEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
};

}  // namespace krxcore
