// The two editors that own the 3-D view's mouse and keys while a
// verification run exists: the verification editor, pushed when a run
// starts (clicks pick, a middle click plays and pauses, the arrow keys
// step), and the fragment editor on top of it while Delete Fragment is on
// (a click removes the loose piece of the simulated stock it hits first).
// UI thread only.
#pragma once

#include "Client/Editor.h"
#include "Platform/SimKit/SimGeom.h"

namespace krverify {


class MWSelectionEditor : public editor::Editor {
public:
    MWSelectionEditor();
    ~MWSelectionEditor() override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    void OnMButtonDown(unsigned flags, wxPoint point) override;
    void OnMButtonUp(unsigned flags, wxPoint point) override;
    int OnMouseWheel(unsigned flags, short delta, wxPoint screenPoint) override;
    void OnMouseMove(unsigned flags, wxPoint point) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;

private:
    // The middle button went down and the mouse has not moved since.
    bool m_middleClick = false;
};

// Takes the run's editors off the top of the application's stack: the
// fragment editor, then the verification editor below it.
void popVerifyEditors();

}  // namespace krverify

namespace editor {

class SelectFragmentEditor : public Editor {
public:
    SelectFragmentEditor();
    ~SelectFragmentEditor() override;
    void OnClose() override {}
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    bool OnEscKey() override;
    // 1 while the point lies over a fragment of the simulated stock; no
    // component is ever under the cursor.
    int getComponentIdsAtPosition(wxPoint point, component::ComponentFilter* filter) override;

    // The ray through the window point: true when it hits the simulated
    // stock (never during fast forward). With remove, the fragment hit
    // first goes (a stock of one piece is hidden instead) and the answer is
    // false.
    bool pickFragment(wxPoint point, bool remove);

private:
    simkit::V3 m_rayOrigin, m_rayDirection{0, 0, -1};
    // Pieces of the stock the latest pick hit, 0 after a miss or a removal.
    int m_partCount = 0;
};

}  // namespace editor
