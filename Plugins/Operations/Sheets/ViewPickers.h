// The view's selection editors behind the sheets' picks. The sheet hides
// and shows itself, so the editors get no dialog of their own.
#pragma once

#include "Client/PointSelectionEditor.h"
#include "Client/SelectionEditors.h"
#include "Plugins/Operations/Sheets/PickHooks.h"

#include <memory>

namespace graphics {
class DisplayToolpathSetter;
}

namespace sheets {

// One click on an accepted component ends it; Esc ends it with nothing.
class PreviousOperationPickEditor : public editor::SingleSelectionEditor {
public:
    explicit PreviousOperationPickEditor(PreviousOperationPick const& pick);
    ~PreviousOperationPickEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnClose() override;

private:
    PreviousOperationPick m_pick;
    std::unique_ptr<graphics::DisplayToolpathSetter> m_toolpaths;
    bool m_done = false;
};

// A click that takes a point ends it with the point; Esc (or the editor
// going any other way) ends it with nothing picked.
class PointPickEditor : public editor::PointSelectionEditor {
public:
    explicit PointPickEditor(PointPick const& pick);
    void OnSetActive(bool reactivated) override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    void OnClose() override;

protected:
    bool m_picked = false;

private:
    PointPick m_pick;
    bool m_done = false;
};

// Makes both the sheets' pickers; they answer false while the program has
// no editor stack.
void installViewPickers();

}  // namespace sheets
