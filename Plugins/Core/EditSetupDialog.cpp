/*
 * Shows a setup's axes and stock in a modeless dialog and passes each choice on to the SetupEdit
 * as soon as it is made. The constructor only stores the edit; CreateWindow must run before there
 * are controls to use. "Edit..." opens a dimensions dialog or pushes a mesh picking editor,
 * depending on the setup's own stock type. Closing goes through onOK, which finishes the edit, and
 * then Destroy, which lets go of the editor hold and the edit.
 */
#include "Plugins/Core/EditSetupDialog.h"

#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace krxcore {

using component::ComponentId;
using component::OperationSetupComponent;

SelectStockMultipleSelectionEditor::SelectStockMultipleSelectionEditor(
    wxWindow* dialog, boost::shared_ptr<component::Project> project,
    std::function<void(std::vector<ComponentId> const&)> callback, std::vector<ComponentId>* list)
    : ListSelectionEditor(dialog, std::move(project), list, baseLast, true)
{
    // Set in the body, since onStored belongs to the base class and needs it constructed first.
    onStored(std::move(callback));
}

EditSetupDialog::EditSetupDialog(std::unique_ptr<SetupEdit> edit) : m_pEdit(std::move(edit)) {}

EditSetupDialog::~EditSetupDialog() = default;

// Second stage of construction. It returns false before any control or editor hold exists if the
// native window cannot be made; otherwise it builds the controls, fills them from the edit, and
// binds the handlers last.
bool EditSetupDialog::CreateWindow()
{
    if (!wxDialog::Create(nullptr, wxID_ANY, "Edit Setup", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                          "Edit Setup"))
        return false;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* axesBox = new wxStaticBoxSizer(wxVERTICAL, this, "Machining Coordinate System");
    m_pAxes = new wxChoice(axesBox->GetStaticBox(), 6049, wxDefaultPosition, wxSize(260, -1), 0, nullptr, 0,
                           wxDefaultValidator, "axes");
    axesBox->Add(m_pAxes, 0, wxEXPAND | wxALL, 4);
    top->Add(axesBox, 0, wxEXPAND | wxALL, 6);

    auto* stockBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Stock Definition");
    m_pStock = new wxChoice(stockBox->GetStaticBox(), 6050, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                            wxDefaultValidator, "stock");
    // Positions are the stock kinds: 0 box, 1 cylinder, 2 geometry.
    for (char const* kind : {"Box", "Cylinder", "Geometry"})
        m_pStock->Append(kind);
    auto* edit = new wxButton(stockBox->GetStaticBox(), 6051, "Edit...", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "Edit...");
    stockBox->Add(m_pStock, 1, wxALL, 4);
    stockBox->Add(edit, 0, wxALL, 4);
    m_pEditStock = edit;
    top->Add(stockBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    ok->Hide();
    SetSizerAndFit(top);

    // Made only once the window exists, and released in Destroy.
    m_pHold = std::make_unique<DialogEditorHold>();
    for (AxesChoice const& choice : m_pEdit->axesChoices())
        m_pAxes->Append(wxString::FromUTF8(choice.name));
    // An empty list has no valid position, so nothing is selected then.
    if (!m_pEdit->axesChoices().empty())
        m_pAxes->SetSelection(m_pEdit->initialAxesIndex());
    int stockType = m_pEdit->initialStockType();
    // A stock type outside 0 to 2 has no entry, and the choice is left without a selection.
    if (stockType >= 0 && stockType < 3)
        m_pStock->SetSelection(stockType);

    m_pAxes->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { onAxesChanged(); });
    m_pStock->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { onStockTypeChanged(); });
    edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onEditStock(); });
    // A post processor installed meanwhile is found when the dialog is
    // shown again.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        if (event.GetActive())
            updateEditStock();
        event.Skip();
    });
    updateEditStock();
    // Closing it any way keeps what was done.
    endDialogOnAnyClose(*this, [this] { onOK(); });
    CentreOnScreen();
    return true;
}

void EditSetupDialog::onAxesChanged()
{
    m_pEdit->chooseAxes(m_pAxes->GetSelection());
}

// The new type goes into the edit first; the button state and the redraw follow it.
void EditSetupDialog::onStockTypeChanged()
{
    m_pEdit->chooseStockType(m_pStock->GetSelection());
    updateEditStock();
    editor::redrawActiveEditor();
}

void EditSetupDialog::updateEditStock()
{
    if (m_pEditStock && m_pStock)
        m_pEditStock->Enable(canEditStockOfType(m_pStock->GetSelection()));
}

// Goes by the type stored in the setup, not by the position of the choice. A setup that no longer
// exists or a type other than the three known ones ends the call without any effect.
void EditSetupDialog::onEditStock()
{
    boost::shared_ptr<OperationSetupComponent> setup = m_pEdit->setup();
    if (!setup)
        return;
    int stockType = setup->getStockType();
    if (stockType == OperationSetupComponent::BoxStock || stockType == OperationSetupComponent::CylinderStock) {
        // A missing post processor leaves everything as it is.
        openStockDimensionsDialog(m_pEdit->getProject(), m_pEdit->getSetupId(), stockType);
        return;
    }
    if (stockType != OperationSetupComponent::GeometryStock)
        return;
    auto manager = editor::EditorManager::getInstance();
    if (!manager)
        return;
    // Kept in a member because the picking editor receives its address and goes on using it after
    // this method has returned. Each start of picking refills it from the edit.
    m_geometryStock = m_pEdit->geometryStock();
    boost::shared_ptr<component::Project> project = m_pEdit->getProject();
    ComponentId setupId = m_pEdit->getSetupId();
    manager->pushEditor(boost::make_shared<SelectStockMultipleSelectionEditor>(
        this, project,
        [project, setupId](std::vector<ComponentId> const& picked) {
            replaceStockOfCurrentType(project, setupId, picked);
        },
        &m_geometryStock));
}

// Finishes the step with what the controls show, or with the initial values when the window was
// never built. An edit that is no longer open is not finished a second time.
void EditSetupDialog::onOK()
{
    if (m_pEdit && m_pEdit->isOpen()) {
        int stockType = m_pStock ? m_pStock->GetSelection() : m_pEdit->initialStockType();
        int axesIndex = m_pAxes ? m_pAxes->GetSelection() : m_pEdit->initialAxesIndex();
        m_pEdit->finish(stockType, axesIndex);
    }
    Destroy();
}

// Runs its work once. The flag is set before anything is released, so a call that comes back in
// during the teardown returns at once.
bool EditSetupDialog::Destroy()
{
    if (m_bEnding)
        return true;
    m_bEnding = true;
    if (m_pHold)
        m_pHold->release();
    // A window that goes without onOK still ends its step.
    m_pEdit.reset();
    editor::redrawActiveEditor();
    return wxDialog::Destroy();
}

void editSetupDialog(boost::shared_ptr<component::Project> const& project, ComponentId setupId)
{
    // Null means that no edit began, so no dialog is made.
    std::unique_ptr<SetupEdit> edit = SetupEdit::begin(project, setupId);
    if (!edit)
        return;
    showNewDialog(new EditSetupDialog(std::move(edit)));
}

}  // namespace krxcore
