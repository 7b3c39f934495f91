/*
 * Builds the geometry dialog in one of three layouts and turns its buttons into picking, showing
 * and closing calls on the GeometryGroupEdit it owns. That edit holds the open transaction, and
 * the dialog asks it for the group again at each use. Picked lists are written to the group while
 * the dialog is up, whereas the name and coordinate systems are read from the controls only in
 * OnOK. Closing runs OnOK, Destroy and tearDown in that order. A null m_pEdit marks a dialog
 * already torn down, and controls that a layout lacks stay null.
 */
#include "Plugins/Core/EditGeometryDialog.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MessageSink.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Project.h"
#include "GL/DisplayToolpathSetter.h"
#include "Plugins/Core/ChainSelectionEditor.h"
#include "Plugins/Core/GeometrySelectionEditor.h"

#include <boost/make_shared.hpp>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace krxcore {

using component::ComponentId;
using component::GeomGroupComponent;

namespace {

const int nameId = 6095;
const int systemId = 6094;
const int rotaryAxisId = 6100;
const int preselectId = 6096;
const int thresholdId = 6097;
const int spinId = 6098;
const int thresholdLabelId = 6099;
const int wallKind = 5;
const int boundaryKind = 4;

// The framework's own text for a field that must hold a number.
char const* const enterNumberMessage = "Please enter a number.";

}  // namespace

// The edit must not be null, since the initialisers already use it. m_variant reads m_pEdit rather
// than the moved-from parameter, which works because m_pEdit is declared before it in the class.
EditGeometryDialog::EditGeometryDialog(std::unique_ptr<GeometryGroupEdit> edit)
    : wxDialog(nullptr, wxID_ANY, "Geometry", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "Geometry"),
      m_pEdit(std::move(edit)),
      m_variant(m_pEdit->variant())
{
    // Toolpaths would hide the geometry being picked.
    if (CCorvaneUniversalClientView* view = editor::Editor::getView())
        if (auto drawer = view->getDrawer())
            m_pToolpathDisplay = std::make_unique<graphics::DisplayToolpathSetter>(drawer, false);

    if (m_variant == rootGroupVariant)
        buildRootLayout();
    else
        buildGroupLayout();

    // OK, Cancel and the close box share one handler. None of the three skips its event, so the
    // default dialog handling, which would only end or hide the window, does not run as well.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnOK(); });

    // The program's commands stay off while the dialog is up.
    if (auto manager = editor::EditorManager::getInstance()) {
        manager->pushEditor(boost::make_shared<editor::ModalDialogEditor>([](wxEvent&) { return 0; }, -1));
        // Remembered so that tearDown pops an editor only when one was pushed here.
        m_bEditorPushed = true;
    }

    if (auto group = m_pEdit->group()) {
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        if (m_name)
            m_name->ChangeValue(wxString::FromUTF8(m_pEdit->groupName()));
        fillChoice(m_system, GeomGroupComponent::coordinateSystemType);
        if (m_rotaryAxis)
            fillChoice(m_rotaryAxis, 8);
    }
    updateGeometryCounts();
    CentreOnScreen();
}

EditGeometryDialog::~EditGeometryDialog()
{
    // A window deleted by the program's end rather than by OK.
    tearDown();
}

// The root group offers only its coordinate system. The name, rotary axis, preselect and threshold
// pointers stay null here, which is why the shared methods test them before use.
void EditGeometryDialog::buildRootLayout()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Machine Coordinate System:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_system = new wxChoice(this, systemId, wxDefaultPosition, wxSize(160, -1));
    row->Add(m_system, 1);
    top->Add(row, 0, wxEXPAND | wxALL, 8);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(top);
}

void EditGeometryDialog::buildGroupLayout()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* head = new wxFlexGridSizer(2, 4, 6);
    head->AddGrowableCol(1);
    head->Add(new wxStaticText(this, wxID_ANY, "Group Name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_name = new wxTextCtrl(this, nameId, wxString(), wxDefaultPosition, wxSize(180, -1), 0, wxDefaultValidator,
                            "Group Name");
    head->Add(m_name, 1, wxEXPAND);
    head->Add(new wxStaticText(this, wxID_ANY, "Coordinate System:"), 0, wxALIGN_CENTER_VERTICAL);
    m_system = new wxChoice(this, systemId);
    head->Add(m_system, 1, wxEXPAND);
    top->Add(head, 0, wxEXPAND | wxALL, 8);

    // One row per list: its count label, "Select..." and "Show".
    auto addRow = [this](wxStaticBoxSizer* box, GeometryKindControls const& c) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        wxWindow* parent = box->GetStaticBox();
        // The label starts with a count of 0 and is not kept in a member. updateGeometryCounts
        // finds it again by its id and writes the real text.
        row->Add(new wxStaticText(parent, c.labelId, wxString::Format(c.format, 0, "selected")), 1,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        auto* select = new wxButton(parent, c.selectId, "Select...");
        auto* show = new wxButton(parent, c.showId, "Show", wxDefaultPosition, wxSize(52, -1));
        // Copied because the two handlers run long after this lambda has returned.
        const int kind = c.kind;
        select->Bind(wxEVT_BUTTON, [this, kind](wxCommandEvent&) { selectGeometry(kind); });
        show->Bind(wxEVT_BUTTON, [this, kind](wxCommandEvent&) { showGeometry(kind); });
        row->Add(select, 0, wxRIGHT, 4);
        row->Add(show, 0);
        box->Add(row, 0, wxEXPAND | wxALL, 2);
    };
    auto const& controls = geometryKindControls();
    auto* principal = new wxStaticBoxSizer(wxVERTICAL, this, "Principal Geometry");
    for (auto const& c : controls)
        if (c.kind >= 1 && c.kind <= 4)
            addRow(principal, c);
    top->Add(principal, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* multi = new wxStaticBoxSizer(wxVERTICAL, this, "Multi-Axis Geometry");
    wxWindow* multiParent = multi->GetStaticBox();
    // Taken by position, not by kind: index 4 is kind 5, the walls, and index 5 further down is
    // kind 7, the floors, as the table has no kind 6. Inserting a row earlier in the table would
    // put the wrong lists in this box.
    addRow(multi, controls[4]);
    auto* preselectRow = new wxBoxSizer(wxHORIZONTAL);
    m_preselect = new wxCheckBox(multiParent, preselectId, "Preselect");
    preselectRow->Add(m_preselect, 0, wxALIGN_CENTER_VERTICAL);
    preselectRow->AddStretchSpacer();
    auto* thresholdLabel = new wxStaticText(multiParent, thresholdLabelId, "Angular Threshold:", wxDefaultPosition,
                                            wxDefaultSize, wxALIGN_RIGHT);
    preselectRow->Add(thresholdLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_threshold = new wxTextCtrl(multiParent, thresholdId, "30", wxDefaultPosition, wxSize(48, -1), 0,
                                 wxTextValidator(wxFILTER_DIGITS), "Angular Threshold");
    preselectRow->Add(m_threshold, 0, wxALIGN_CENTER_VERTICAL);
    auto* spin = new wxSpinButton(multiParent, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    // The position itself is never read; just the direction of each event counts. The wide range
    // keeps the button from reaching an end, where it could not step further.
    spin->SetRange(-1000000, 1000000);
    preselectRow->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
    multi->Add(preselectRow, 0, wxEXPAND | wxALL, 2);
    addRow(multi, controls[5]);
    top->Add(multi, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    if (m_variant == rotaryGeometryVariant) {
        auto* rotary = new wxStaticBoxSizer(wxVERTICAL, this, "Rotary Geometry");
        for (auto const& c : controls)
            if (c.kind >= 9)
                addRow(rotary, c);
        auto* axisRow = new wxBoxSizer(wxHORIZONTAL);
        auto* axisLabel = new wxStaticText(rotary->GetStaticBox(), wxID_ANY, "Axis of Rotation:");
        m_rotaryAxis = new wxChoice(rotary->GetStaticBox(), rotaryAxisId);
        axisRow->Add(axisLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        axisRow->Add(m_rotaryAxis, 1);
        rotary->Add(axisRow, 0, wxEXPAND | wxALL, 2);
        // The axis controls are hidden but still live: the constructor fills the choice and OnOK
        // passes its selection to close(). Hiding them before the sizer is fitted keeps them from
        // taking up room.
        axisLabel->Hide();
        m_rotaryAxis->Hide();
        top->Add(rotary, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    }

    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);

    // Ticking the box takes over the typed threshold, then updates the counts, which also enables
    // or disables the threshold controls to match the box.
    m_preselect->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        readThreshold();
        updateGeometryCounts();
    });
    // The up arrow lowers the position, which raises the threshold.
    spin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { stepThreshold(-1); });
    spin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { stepThreshold(1); });
}

// Does nothing for a control the layout lacks or a group that is gone. Otherwise the list is
// rebuilt from the project's coordinate systems, with the entry for "no own system" in front.
void EditGeometryDialog::fillChoice(wxChoice* choice, int kind)
{
    auto group = m_pEdit->group();
    if (!choice || !group)
        return;
    CoordinateSystemChoice systems =
        coordinateSystemChoice(*m_pEdit->project(), *group, kind, m_variant == rootGroupVariant);
    choice->Clear();
    // The component id itself is stored in the pointer-sized client data, so there is nothing to
    // allocate or free. Going through the signed intptr_t lets the first entry's -1 come back as
    // -1 in chosenId.
    for (auto const& entry : systems.entries)
        choice->Append(wxString::FromUTF8(entry.text), reinterpret_cast<void*>(static_cast<intptr_t>(entry.id)));
    choice->SetSelection(systems.selected);
}

// Yields -1 for a missing control or an empty selection. That is also the id of the first entry,
// and close() takes it as "no own system".
ComponentId EditGeometryDialog::chosenId(wxChoice const* choice)
{
    if (!choice || choice->GetSelection() == wxNOT_FOUND)
        return -1;
    return ComponentId(static_cast<int>(reinterpret_cast<intptr_t>(choice->GetClientData(choice->GetSelection()))));
}

// Refreshes the count labels and the enabled state of the threshold controls. The picking code
// calls it back after a change, so it has to cope with an edit that tearDown has already released.
void EditGeometryDialog::updateGeometryCounts()
{
    if (m_variant == rootGroupVariant || !m_pEdit)
        return;
    if (auto group = m_pEdit->group()) {
        for (auto const& c : geometryKindControls())
            if (hasCountLabel(m_variant, c.kind))
                if (wxWindow* label = FindWindow(c.labelId))
                    label->SetLabel(wxString::FromUTF8(geometryCountText(*group, c.kind)));
    }
    bool on = m_preselect && m_preselect->GetValue();
    // The label, text field and spin button form one unit, enabled just while "Preselect" is
    // ticked. In the root layout the method has already returned.
    for (int id : {thresholdLabelId, thresholdId, spinId})
        if (wxWindow* w = FindWindow(id))
            w->Enable(on);
    // The new texts can be wider or narrower than the old ones, so the rows are laid out again.
    Layout();
}

// Parses the whole field and stores the value only on success, so m_angularThreshold keeps the
// last good number after bad input. A layout without the field counts as success.
bool EditGeometryDialog::readThreshold()
{
    if (!m_threshold)
        return true;
    std::string text(m_threshold->GetValue().utf8_str());
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Trailing blanks are passed over, so "30 " is read as 30 while "30x" stops at the x and is
    // refused.
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // The empty text needs its own test: strtod then stops at the terminating zero, which would
    // otherwise look like a fully read number.
    if (text.empty() || !end || *end != '\0') {
        getMessageSink().showMessage(MessageSink::Warning, applicationCaption, enterNumberMessage);
        return false;
    }
    m_angularThreshold = value;
    return true;
}

// Steps from what is typed now, not from the last step. With 30 in the field, a delta of -1 gives
// 31 and a delta of 1 gives 29.
void EditGeometryDialog::stepThreshold(int delta)
{
    // The result is ignored on purpose of the flow below: after unreadable text the user sees the
    // warning, then the step starts from the last good value and replaces the text.
    readThreshold();
    m_angularThreshold = stepAngularThreshold(m_angularThreshold, delta);
    if (m_threshold)
        m_threshold->ChangeValue(wxString::Format("%g", m_angularThreshold));
    updateGeometryCounts();
}

// Starts picking for one kind and returns without waiting for the picks. Boundaries go through the
// curve chain selection, the other kinds through a surface editor pushed above the dialog's own;
// both report back to updateGeometryCounts.
void EditGeometryDialog::selectGeometry(int kind)
{
    auto group = m_pEdit->group();
    auto manager = editor::EditorManager::getInstance();
    if (!group || !manager)
        return;
    // Brings back curves that an earlier "Show" of the boundaries had hidden, so that they can be
    // seen and picked again.
    m_pEdit->endShowingChains();
    // The callback keeps the id and the project instead of the group pointer. It looks the group
    // up when the chains arrive and drops them if the group no longer exists.
    const ComponentId groupId = m_pEdit->groupId();
    boost::shared_ptr<component::Project> project = m_pEdit->project();
    if (kind == boundaryKind) {
        selectCurveChains(project, group->getGeomIds(boundaryKind), this,
                          [this, project, groupId](std::vector<ComponentId> const& chains) {
                              auto g = boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(groupId));
                              if (!g)
                                  return;
                              // The picked chains replace the group's former boundary list; they
                              // are not added to it.
                              g->getGeomIdsForWrite(boundaryKind) = chains;
                              updateGeometryCounts();
                          });
        return;
    }
    bool preselect = false;
    if (kind == wallKind) {
        // Unreadable text brings up the warning but does not stop the picking, which then uses the
        // last good threshold.
        readThreshold();
        preselect = m_preselect && m_preselect->GetValue();
    }
    // The kind decides what the pointer may snap to and whether curves are accepted beside
    // surfaces.
    SurfacePicking picking = surfacePicking(kind);
    auto editor = boost::make_shared<EGSelectSurfacesMultipleSelectionEditor>(
        this, project, picking.snapType, group, kind, preselect, picking.acceptCurves, m_angularThreshold,
        [this] { updateGeometryCounts(); });
    // Each preselection is asked for anew.
    if (kind == wallKind && m_preselect)
        m_preselect->SetValue(false);
    manager->pushEditor(editor);
}

void EditGeometryDialog::showGeometry(int kind) { m_pEdit->showGeometry(kind); }

// Reads the controls first, then lets the edit store them and commit, and only then starts the
// destruction that releases the edit.
void EditGeometryDialog::OnOK()
{
    // A second OK or close event can arrive before the window is really deleted; the flag keeps it
    // from storing and committing again.
    if (m_bClosing)
        return;
    m_bClosing = true;
    std::string name = m_name ? std::string(m_name->GetValue().utf8_str()) : std::string();
    m_pEdit->close(name, chosenId(m_system), chosenId(m_rotaryAxis));
    Destroy();
}

// With the edit already gone the window is on its way out, so a repeated call reports success and
// does nothing. wxWidgets may delete the dialog later than this call, and its destructor then
// finds nothing left to tear down.
bool EditGeometryDialog::Destroy()
{
    if (!m_pEdit)
        return true;
    tearDown();
    return wxDialog::Destroy();
}

// Shared by Destroy and the destructor, and effective once: releasing m_pEdit is what makes later
// calls return at once. Toolpath display is given back last.
void EditGeometryDialog::tearDown()
{
    if (!m_pEdit)
        return;
    // Commits what is not yet, clears the selection, stops following it.
    m_pEdit.reset();
    if (m_bEditorPushed) {
        // Cleared before the pop, so that the editor cannot be popped twice.
        m_bEditorPushed = false;
        if (auto manager = editor::EditorManager::getInstance())
            manager->popEditor();
    }
    editor::redrawActiveEditor();
    m_pToolpathDisplay.reset();
}

void editGeometry(boost::shared_ptr<component::Project> const& project, ComponentId groupId)
{
    // A returned edit has its transaction open already, and from here the dialog owns it and sees
    // to its end.
    std::unique_ptr<GeometryGroupEdit> edit = GeometryGroupEdit::open(project, groupId, rotaryGeometryRequested());
    if (!edit)
        return;
    // Not held by a smart pointer, because a modeless wxWidgets dialog is deleted through its own
    // Destroy().
    auto* dialog = new EditGeometryDialog(std::move(edit));
    dialog->Show();
    dialog->SetFocus();
}

}  // namespace krxcore
