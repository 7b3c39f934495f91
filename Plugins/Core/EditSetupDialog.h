// "Edit Setup": the machining coordinate system and the stock of one
// operation setup, beside the view. Everything changed while it is up is one
// undo step, committed however it is closed.
#pragma once

#include "Plugins/Core/ListSelectionEditor.h"
#include "Plugins/Core/SetupEdit.h"

#include <wx/dialog.h>

#include <memory>

class wxChoice;

namespace krxcore {

class EditSetupDialog : public wxDialog {
public:
    explicit EditSetupDialog(std::unique_ptr<SetupEdit> edit);
    ~EditSetupDialog() override;
    bool CreateWindow();
    bool Destroy() override;

    void onAxesChanged();
    void onStockTypeChanged();
    // "Edit...": the post processor's box or cylinder dialog, or picking
    // the geometry stock in the view.
    void onEditStock();
    // Enter, Esc and the close box all keep what was done.
    void onOK();

private:
    std::unique_ptr<SetupEdit> m_pEdit;
    std::unique_ptr<DialogEditorHold> m_pHold;
    // What the picking starts from and writes back into.
    std::vector<component::ComponentId> m_geometryStock;
    wxChoice* m_pAxes = nullptr;
    wxChoice* m_pStock = nullptr;
    wxWindow* m_pEditStock = nullptr;
    bool m_bEnding = false;

    // "Edit..." shows disabled while it can do nothing for the chosen kind.
    void updateEditStock();
};

// Picks the meshes that make a setup's geometry stock; the callback gets
// the picked list each time it is stored.
class SelectStockMultipleSelectionEditor : public ListSelectionEditor {
public:
    SelectStockMultipleSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::Project> project,
                                       std::function<void(std::vector<component::ComponentId> const&)> callback,
                                       std::vector<component::ComponentId>* list);
};

// Opens the dialog for the setup and returns at once; nothing happens when
// setupId names no operation setup.
__attribute__((visibility("default"))) void editSetupDialog(boost::shared_ptr<component::Project> const& project,
                                                            component::ComponentId setupId);

}  // namespace krxcore
