/*
 * Runs the dialogs that make a cylinder, a box or a swept body. CreateWindow sets up the frame,
 * adds the fields, shows the starting values and then calls finishLayout, which sizes what exists
 * by then and binds the buttons. Values go from the stored body through showValue into the text
 * fields and come back through readValue, so OK checks and builds from numbers, not from text. A
 * pick pushes a selection editor that holds the dialog weakly and hands its result back when it
 * ends, through fitToSelection or setFaceMeshId. OK and Cancel both leave through Destroy, which
 * undoes what createFrame and finishLayout set up.
 */
#include "Plugins/PathKit/StockBodyDialogs.h"

#include "Client/BitmapControls.h"
#include "Client/Calculator.h"
#include "Client/DialogEditorHold.h"
#include "Client/Editor.h"
#include "Client/HMXEdit.h"
#include "Client/MessageSink.h"
#include "Client/SelectionEditors.h"
#include "Common/Util/MathConstants.h"
#include "Component/ComponentFilter.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/PathKit/SweepBody.h"

#include <boost/make_shared.hpp>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cmath>

namespace pathkit {

using component::ComponentId;

namespace {

// Windows colour value 0x00BBGGRR: yellow.
unsigned const promptColour = 0x00FFFF;
// Snap types of the dialog editors: the stock dialogs' point picks snap to
// everything, the sweep's to points only.
int const stockSnapType = 2;
int const sweepSnapType = 1;

// Null while there is no application object; createFrame then creates the dialog without a parent.
wxWindow* programWindow()
{
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// The dialog whose button opened this one: the one with the focus, else
// the newest dialog shown (the program's commands are off while one is up,
// so only its buttons reach here).
wxWindow* openingWindow()
{
    // FindFocus gives null when no window of this program has the focus, and the search below
    // takes over.
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* top = focus ? wxGetTopLevelParent(focus) : nullptr;
    // Focus in the main window says nothing about which dialog was used, so it falls through to
    // the search as well.
    if (top && top != programWindow() && top->IsShown())
        return top;
    // wxWidgets appends top level windows as they are created, so walking backwards meets the
    // newest first. A destroyed one can stay in the list until idle time, hence the test for
    // windows being deleted.
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (dynamic_cast<wxDialog*>(*it) && (*it)->IsShown() && !(*it)->IsBeingDeleted())
            return *it;
    // With null, createFrame falls back to the program window and disables nothing.
    return nullptr;
}

enum Picture { cylinderPicture, boxPicture, sweepPicture };

// Line drawings of the bodies beside the fields, on the dialog's own
// background (drawn lines blend into it at their edges).
wxBitmap stockPicture(Picture picture, wxColour const& background)
{
    // The size must match the wxSize given to the control in pictureOf, and the coordinates below
    // are pixels within it.
    wxBitmap bitmap(96, 96, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    wxColour const ink(40, 40, 40), mark(200, 40, 40);
    dc.SetPen(wxPen(ink, 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    switch (picture) {
    case cylinderPicture:
        // The ellipse spans y 12 to 30, so its widest points lie at y 21, where the side lines
        // start. They end at y 75, the middle of the lower ellipse (66 + 9). Moving one ellipse
        // means moving the line ends too.
        dc.DrawEllipse(20, 12, 56, 18);
        dc.DrawLine(20, 21, 20, 75);
        dc.DrawLine(76, 21, 76, 75);
        dc.DrawEllipse(20, 66, 56, 18);
        dc.SetPen(wxPen(mark, 1, wxPENSTYLE_SHORT_DASH));
        dc.DrawLine(48, 4, 48, 92);
        dc.SetPen(wxPen(mark, 1));
        dc.SetBrush(wxBrush(mark));
        // The dot marks the base point, at the centre of the lower ellipse on the dashed axis (x =
        // 20 + 28 = 48).
        dc.DrawCircle(48, 75, 3);
        break;
    case boxPicture: {
        wxPoint const front[4] = {{14, 36}, {62, 36}, {62, 84}, {14, 84}};
        dc.DrawPolygon(4, front);
        // The back edges are the front square moved by (20, -20): corner (14, 36) goes to (34,
        // 16). The three hidden edges are left out.
        dc.DrawLine(14, 36, 34, 16);
        dc.DrawLine(62, 36, 82, 16);
        dc.DrawLine(62, 84, 82, 64);
        dc.DrawLine(34, 16, 82, 16);
        dc.DrawLine(82, 16, 82, 64);
        dc.SetPen(wxPen(mark, 1));
        dc.SetBrush(wxBrush(mark));
        // The corners the two groups show: left, back, top and right,
        // front, bottom.
        dc.DrawCircle(34, 16, 4);
        dc.DrawCircle(62, 84, 4);
        dc.SetTextForeground(mark);
        dc.DrawText("1", 22, 2);
        dc.DrawText("2", 68, 80);
        break;
    }
    case sweepPicture:
        // A face beside the axis and the turn it makes about it.
        dc.DrawRectangle(58, 30, 22, 40);
        // Angles are in degrees, counterclockwise from three o'clock, so 200 to 340 passes through
        // 270, the bottom of the ellipse: the near side of the turn. Its centre is at x 48, on the
        // dashed axis.
        dc.DrawEllipticArc(16, 14, 64, 20, 200, 340);
        dc.SetPen(wxPen(mark, 1, wxPENSTYLE_SHORT_DASH));
        dc.DrawLine(48, 4, 48, 92);
        dc.SetPen(wxPen(mark, 1));
        dc.SetBrush(wxBrush(mark));
        // The arrow head covers the left end of the arc, near (18, 27).
        wxPoint const head[3] = {{14, 24}, {24, 20}, {22, 30}};
        dc.DrawPolygon(3, head);
        break;
    }
    // A bitmap must be released from the memory DC before it is used elsewhere, so this comes
    // before the return.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The background colour is read once, here, and becomes part of the bitmap. A later change of the
// dialog's colour does not reach the picture.
wxWindow* pictureOf(wxWindow* dialog, int resourceNumber, Picture picture)
{
    return new mfcutil::CTransparentImage(dialog, stockControlId(resourceNumber),
                                          stockPicture(picture, dialog->GetBackgroundColour()), wxSize(96, 96));
}

typedef component::ComponentTypeFilter<component::TriMeshComponent> TriMeshOnly;

// Picking the meshes the body is fitted to: Enter or the view's accept
// control ends it, Esc ends it with nothing picked.
template <class Dialog>
class FitSelectionEditor : public editor::MultipleSelectionEditor {
public:
    FitSelectionEditor(Dialog* dialog, boost::shared_ptr<component::Project> project)
        : editor::MultipleSelectionEditor(dialog, boost::make_shared<TriMeshOnly>(), 1),
          m_dialog(dialog),
          m_pProject(std::move(project))
    {
    }
    // Coming back after being covered keeps the selection, so meshes picked before a rubber band
    // are not lost. A first activation starts from an empty one.
    void OnSetActive(bool reactivated) override
    {
        editor::MultipleSelectionEditor::OnSetActive(reactivated);
        // The base clears the view's project; the dialog's may be another.
        if (!reactivated)
            component::unselectAllComponents(m_pProject);
        editor::StatusPrompt::set(selectMeshPrompt, true, false, promptColour);
    }
    // The fit reads the project's selection, not a list kept here, so that selection has to last
    // until fitToSelection has run. If the dialog has gone in the meantime, the weak reference is
    // null and no fit is made.
    void OnKillActive(bool covered) override
    {
        editor::MultipleSelectionEditor::OnKillActive(covered);
        // A rubber band covers the editor for a moment: fit when it ends.
        if (!covered && m_dialog)
            m_dialog->fitToSelection();
    }
    // The selection is cleared before the base ends the editor. Ending it still runs
    // fitToSelection, which then finds no mesh and leaves the values alone; in the other order,
    // Esc would fit to what had been picked.
    bool OnEscKey() override
    {
        component::unselectAllComponents(m_pProject);
        return editor::MultipleSelectionEditor::OnEscKey();
    }

private:
    // Becomes null when the dialog is deleted, so an editor that outlives it does not call into
    // freed memory.
    wxWeakRef<Dialog> m_dialog;
    boost::shared_ptr<component::Project> m_pProject;
};

typedef FitSelectionEditor<CreateCylinderDialog> CCMultipleSelectionEditor;
typedef FitSelectionEditor<CreateRectangularBoxDialog> CRBMultipleSelectionEditor;

// Picks one face mesh for the sweep. The dialog keeps the id between picks, so this editor can be
// pushed again and start from the earlier choice.
class CreateSweepSelectFaceEditor : public editor::SingleSelectionEditor {
public:
    CreateSweepSelectFaceEditor(CreateSweepDialog* dialog, boost::shared_ptr<component::Project> project)
        : editor::SingleSelectionEditor(dialog, boost::make_shared<CreateSweepFaceFilter>()),
          m_dialog(dialog),
          m_pProject(std::move(project))
    {
    }
    // Unlike the fit editor, this sets the selection on every activation. With no valid face yet
    // the list is empty and the selection is just cleared.
    void OnSetActive(bool reactivated) override
    {
        editor::SingleSelectionEditor::OnSetActive(reactivated);
        // The face picked before is shown picked again.
        std::vector<ComponentId> picked;
        if (m_dialog && m_dialog->getFaceMeshId().isValid())
            picked.push_back(m_dialog->getFaceMeshId());
        component::unselectAllAndSelectComponents(m_pProject, picked);
        editor::StatusPrompt::set(selectFacePrompt, true, false, promptColour);
    }
    // The id is copied before the base class runs, so it does not depend on what the base does
    // with m_selectedIds. It is stored when the editor is merely covered too, which lets the next
    // activation show it again. An empty pick keeps the dialog's earlier face.
    void OnKillActive(bool covered) override
    {
        if (!m_selectedIds.empty() && m_dialog)
            m_dialog->setFaceMeshId(*m_selectedIds.begin());
        editor::SingleSelectionEditor::OnKillActive(covered);
    }

private:
    wxWeakRef<CreateSweepDialog> m_dialog;
    boost::shared_ptr<component::Project> m_pProject;
};

// Without an editor manager nothing happens, and the new editor goes with its last shared pointer.
void pushEditor(boost::shared_ptr<editor::Editor> const& editor)
{
    if (auto manager = editor::EditorManager::getInstance())
        manager->pushEditor(editor);
}

// The callback is copied into the handler. It captures the dialog, which is the button's parent
// and so lasts as long as the button.
wxButton* fromBoundingBoxButton(wxWindow* dialog, std::function<void()> onPress)
{
    auto* button = new wxButton(dialog, stockControlId(5007), "From Bounding Box...", wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "From Bounding Box...");
    button->Bind(wxEVT_BUTTON, [onPress](wxCommandEvent&) { onPress(); });
    return button;
}

}  // namespace

// ------------------------------------------------------------------ base

StockDialogBase::StockDialogBase(boost::shared_ptr<component::Project> project, ComponentId setupId, int snapType)
    : m_pProject(std::move(project)), m_setupId(setupId), m_snapType(snapType)
{
}

StockDialogBase::~StockDialogBase() = default;

// A dialog for a setup blocks the dialog it was opened from, so that one cannot be changed or
// closed meanwhile. Without a setup the program window is the parent and stays enabled.
bool StockDialogBase::createFrame(char const* caption)
{
    wxWindow* owner = m_setupId.isValid() ? openingWindow() : nullptr;
    if (!wxDialog::Create(owner ? owner : programWindow(), wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                          wxDEFAULT_DIALOG_STYLE, caption))
        return false;
    // Done after Create has succeeded: a failed Create must not leave the owner disabled, as
    // Destroy is what enables it again.
    if (owner) {
        m_pOwner = owner;
        owner->Disable();
    }
    return true;
}

// Registers the field for showValue and readValue, which find it by its pointer. The label also
// names the field in error messages, so it should be unique within the dialog.
mfcutil::CHMXNumEdit* StockDialogBase::addField(wxWindow* parent, int id, char const* label)
{
    auto* edit = new mfcutil::CHMXNumEdit(parent, stockControlId(id));
    edit->SetName(label);
    edit->SetMinSize(wxSize(edit->GetCharWidth() * 14, -1));
    m_fields.push_back({edit, label, std::string(), 0.0});
    return edit;
}

// Remembers the exact value beside its rounded text, for readValue. ChangeValue sets the text
// without sending a text event, unlike SetValue. A field that addField did not make is ignored.
void StockDialogBase::showValue(mfcutil::CHMXNumEdit* field, double value)
{
    for (Field& f : m_fields)
        if (f.edit == field) {
            f.shown = mfcutil::formatNumber(value);
            f.value = value;
            field->ChangeValue(wxString::FromUTF8(f.shown.c_str()));
        }
}

// Text that still equals what was shown returns the remembered value, not the text parsed again.
// If 0.123456789 were shown as 0.1235, pressing OK without editing would still give 0.123456789.
// On failure the user is told, the field gets the focus and *value is left as it was.
bool StockDialogBase::readValue(mfcutil::CHMXNumEdit* field, double* value)
{
    std::string const text = field->GetValue().ToStdString();
    for (Field const& f : m_fields) {
        if (f.edit != field)
            continue;
        if (text == f.shown) {
            *value = f.value;
            return true;
        }
        // Arithmetic as the field takes it, but no point pick from here.
        double typed = 0;
        // Infinite and NaN results are refused even when the expression itself is valid, so they
        // cannot reach the stock checks.
        if (mfcutil::evaluateText(text, typed) == mfcutil::EvaluationValid && std::isfinite(typed)) {
            *value = typed;
            return true;
        }
        // "Base X:" loses its colon so that the message reads: Base X: "abc" is not a number.
        std::string label = f.label;
        if (!label.empty() && label.back() == ':')
            label.pop_back();
        tell(label + ": \"" + text + "\" is not a number.");
        field->SetFocus();
        return false;
    }
    return false;
}

void StockDialogBase::tell(std::string const& text)
{
    getMessageSink().showMessage(MessageSink::Warning, applicationCaption, text);
}

// Call it last in CreateWindow: the dialog is fitted to the controls present now. The sizers put
// extra at the left of the button row and push OK and Cancel to the right; extra may be null.
void StockDialogBase::finishLayout(wxWindow* picture, wxSizer* fields, wxWindow* extra)
{
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(picture, 0, wxRIGHT, 12);
    body->Add(fields, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    if (extra)
        buttons->Add(extra, 0, wxRIGHT, 12);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 0, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // Held from here until Destroy releases it.
    m_pHold = std::make_unique<editor::DialogEditorHold>(m_snapType);
    // These handlers replace wxDialog's own, which for a dialog not shown modally would hide it on
    // Cancel or close and leave it undeleted, with the hold still in place and the owner disabled.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    CentreOnParent();
}

void StockDialogBase::OnCancel()
{
    Destroy();
}

// The common way out for OK, Cancel and the close box. The flag makes a second call harmless, so
// the hold is released and the owner enabled once. Deletion by wxDialog::Destroy comes later, at
// idle time, so the members are still valid when this returns to OnOK.
bool StockDialogBase::Destroy()
{
    if (m_bEnding)
        return true;
    m_bEnding = true;
    if (m_pProject)
        component::unselectAllComponents(m_pProject);
    if (m_pHold)
        m_pHold->release();
    // Enabled before this dialog goes, because Windows passes activation to another window if the
    // owner is still disabled at that moment.
    if (m_pOwner)
        m_pOwner->Enable();
    editor::redrawActiveEditor();
    return wxDialog::Destroy();
}

// -------------------------------------------------------------- cylinder

CreateCylinderDialog::CreateCylinderDialog(boost::shared_ptr<component::Project> project, ComponentId setupId)
    : StockDialogBase(std::move(project), setupId, stockSnapType), m_values(readCylinderStock(m_pProject, setupId))
{
}

bool CreateCylinderDialog::CreateWindow()
{
    if (!createFrame("Cylindrical Body"))
        return false;
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    // Creates label and field in one step; the order of the calls is also the tab order.
    auto row = [&](int id, char const* label) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        mfcutil::CHMXNumEdit* edit = addField(this, id, label);
        grid->Add(edit, 1, wxEXPAND);
        return edit;
    };
    m_pBase[0] = row(5027, "Base X:");
    m_pBase[1] = row(5028, "Base Y:");
    m_pBase[2] = row(5029, "Base Z:");
    m_pLength = row(5004, "Length:");
    m_pDiameter = row(5005, "Diameter:");
    m_pAccuracy = row(5032, "Accuracy:");

    auto* axisBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Axis");
    int const ids[3] = {5030, 5031, 5033};
    char const* const names[3] = {"X", "Y", "Z"};
    // The button's index is the axis number of CylinderBody (0 X, 1 Y, 2 Z). wxRB_GROUP on the
    // first button alone ties the three into one exclusive group.
    for (int i = 0; i < 3; ++i) {
        m_pAxis[i] = new wxRadioButton(axisBox->GetStaticBox(), stockControlId(ids[i]), names[i], wxDefaultPosition,
                                       wxDefaultSize, i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, names[i]);
        axisBox->Add(m_pAxis[i], 0, wxALL, 4);
        m_pAxis[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { OnAxis(i); });
    }

    auto* fields = new wxBoxSizer(wxVERTICAL);
    fields->Add(grid, 0, wxEXPAND);
    fields->Add(axisBox, 0, wxEXPAND | wxTOP, 8);
    showFields();
    finishLayout(pictureOf(this, 5034, cylinderPicture), fields,
                 fromBoundingBoxButton(this, [this] { OnFromBoundingBox(); }));
    return true;
}

// Setting a radio button from code sends no event, so OnAxis does not run. An axis outside 0 to 2
// leaves the buttons as they are.
void CreateCylinderDialog::showFields()
{
    for (int i = 0; i < 3; ++i)
        showValue(m_pBase[i], m_values.base[i]);
    showValue(m_pLength, m_values.length);
    showValue(m_pDiameter, m_values.diameter);
    showValue(m_pAccuracy, m_values.accuracy);
    if (m_values.axis >= 0 && m_values.axis < 3)
        m_pAxis[m_values.axis]->SetValue(true);
}

// All or nothing: the fields are read into a copy, so one bad field leaves m_values untouched. The
// axis comes along in the copy, since OnAxis has already stored it.
bool CreateCylinderDialog::saveFields()
{
    CylinderBody values = m_values;
    for (int i = 0; i < 3; ++i)
        if (!readValue(m_pBase[i], &values.base[i]))
            return false;
    if (!readValue(m_pLength, &values.length) || !readValue(m_pDiameter, &values.diameter) ||
        !readValue(m_pAccuracy, &values.accuracy))
        return false;
    m_values = values;
    return true;
}

void CreateCylinderDialog::OnAxis(int axis)
{
    m_values.axis = axis;
}

// Saving first matters after a successful fit too: showFields then rewrites every field from
// m_values, including the accuracy, and would otherwise bring back old numbers.
void CreateCylinderDialog::OnFromBoundingBox()
{
    // What is typed so far stays when nothing is picked.
    if (!saveFields())
        return;
    // The result does not come back here; the editor calls fitToSelection when it ends.
    pushEditor(boost::make_shared<CCMultipleSelectionEditor>(this, m_pProject));
}

// Fits along the axis now chosen in m_values. Picking nothing, which includes Esc, passes without
// a message.
void CreateCylinderDialog::fitToSelection()
{
    std::vector<ComponentId> picked;
    component::getSelectedComponents(m_pProject, &picked);
    switch (fitCylinder(m_pProject, m_setupId, picked, &m_values)) {
    case FitDone:
        showFields();
        break;
    case FitNoCircle:
        tell("The picked meshes span no circle across the axis: the values stay as they were.");
        break;
    case FitNothingPicked:
        break;
    }
}

// The check runs here first so that the reason can be shown; createCylinderBody would answer the
// same values with a bare -1. Each early return keeps the dialog open for correction.
void CreateCylinderDialog::OnOK()
{
    if (!saveFields())
        return;
    std::string const problem = cylinderProblem(m_values);
    if (!problem.empty()) {
        tell(problem);
        return;
    }
    createCylinderBody(m_pProject, m_setupId, m_values);
    Destroy();
}

// ------------------------------------------------------------------- box

CreateRectangularBoxDialog::CreateRectangularBoxDialog(boost::shared_ptr<component::Project> project,
                                                       ComponentId setupId)
    : StockDialogBase(std::move(project), setupId, stockSnapType), m_values(readBoxStock(m_pProject, setupId))
{
}

bool CreateRectangularBoxDialog::CreateWindow()
{
    if (!createFrame("Rectangular Body"))
        return false;
    // Each group shows one corner of the box: the first corner's x with
    // the second's y and z, and the other way round.
    struct Entry {
        // Each entry has two texts: the short label stands beside the field, while the name tells
        // the corners apart in error messages.
        int id;
        char const* label;
        char const* name;
    };
    Entry const first[3] = {
        {5001, "X:", "1st Corner X:"}, {5005, "Y:", "1st Corner Y:"}, {5006, "Z:", "1st Corner Z:"}};
    Entry const second[3] = {
        {5004, "X:", "2nd Corner X:"}, {5002, "Y:", "2nd Corner Y:"}, {5003, "Z:", "2nd Corner Z:"}};
    auto group = [&](char const* title, Entry const (&entries)[3]) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        for (Entry const& e : entries) {
            grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, e.label), 0, wxALIGN_CENTER_VERTICAL);
            mfcutil::CHMXNumEdit* edit = addField(box->GetStaticBox(), e.id, e.name);
            grid->Add(edit, 1, wxEXPAND);
            // Ids 5001 to 5003 become slots 0 to 2, the first corner's x, y and z; 5004 to 5006
            // become 3 to 5, the second's. With first (0, 0, 0) and second (10, 20, 30), the left
            // group shows 0, 20, 30 and the right one 10, 0, 0. The ids must stay consecutive for
            // this to hold.
            m_pCorner[e.id - 5001] = edit;
        }
        box->Add(grid, 0, wxEXPAND | wxALL, 4);
        return box;
    };
    auto* corners = new wxBoxSizer(wxHORIZONTAL);
    corners->Add(group("1st Corner", first), 1, wxEXPAND | wxRIGHT, 8);
    corners->Add(group("2nd Corner", second), 1, wxEXPAND);
    showFields();
    finishLayout(pictureOf(this, 5031, boxPicture), corners,
                 fromBoundingBoxButton(this, [this] { OnFromBoundingBox(); }));
    return true;
}

// Slots follow the stored corners, not the groups on screen; the crossing is done by the ids in
// CreateWindow.
void CreateRectangularBoxDialog::showFields()
{
    for (int i = 0; i < 3; ++i) {
        showValue(m_pCorner[i], m_values.first[i]);
        showValue(m_pCorner[3 + i], m_values.second[i]);
    }
}

// As for the cylinder, m_values changes only when all six fields can be read.
bool CreateRectangularBoxDialog::saveFields()
{
    BoxBody values = m_values;
    for (int i = 0; i < 3; ++i)
        if (!readValue(m_pCorner[i], &values.first[i]) || !readValue(m_pCorner[3 + i], &values.second[i]))
            return false;
    m_values = values;
    return true;
}

void CreateRectangularBoxDialog::OnFromBoundingBox()
{
    if (!saveFields())
        return;
    pushEditor(boost::make_shared<CRBMultipleSelectionEditor>(this, m_pProject));
}

// Any result but FitDone leaves values and fields as they are, without a message.
void CreateRectangularBoxDialog::fitToSelection()
{
    std::vector<ComponentId> picked;
    component::getSelectedComponents(m_pProject, &picked);
    if (fitBox(m_pProject, m_setupId, picked, &m_values) == FitDone)
        showFields();
}

// The corners go on as entered, in any order; they need not be sorted into minimum and maximum
// first.
void CreateRectangularBoxDialog::OnOK()
{
    if (!saveFields())
        return;
    std::string const problem = boxProblem(m_values);
    if (!problem.empty()) {
        tell(problem);
        return;
    }
    createBoxBody(m_pProject, m_setupId, m_values);
    Destroy();
}

// ----------------------------------------------------------------- sweep

CreateSweepDialog::CreateSweepDialog(boost::shared_ptr<component::Project> project)
    : StockDialogBase(std::move(project), ComponentId(), sweepSnapType), m_angle(defaultSweepAngle)
{
}

// Has three columns: label, field and button in the first row, label, list and a blank cell in the
// second.
bool CreateSweepDialog::CreateWindow()
{
    if (!createFrame("Sweep Body"))
        return false;
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, "Angle:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pAngle = addField(this, 5039, "Angle:");
    grid->Add(m_pAngle, 1, wxEXPAND);
    auto* select = new wxButton(this, stockControlId(5007), "Select Face...", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "Select Face...");
    select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectFace(); });
    grid->Add(select, 0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Axis:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pAxes = new wxChoice(this, stockControlId(5038), wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                           wxDefaultValidator, "Axis:");
    grid->Add(m_pAxes, 1, wxEXPAND);
    // Fills the third cell of the second row, so that the grid stays complete.
    grid->AddSpacer(0);
    grid->AddGrowableCol(1);

    showValue(m_pAngle, m_angle);
    std::vector<component::ListedAxes> const choices = sweepAxesChoices(*m_pProject);
    // The list and m_axesIds are filled in step, so a list position is also the index of its id.
    // The list must therefore stay unsorted.
    for (component::ListedAxes const& axes : choices) {
        m_pAxes->Append(wxString::FromUTF8(axes.name.c_str()));
        m_axesIds.push_back(axes.id);
    }
    // With no axes to offer nothing is selected, and OnOK passes a default id.
    if (!choices.empty())
        m_pAxes->SetSelection(initialSweepAxesIndex(m_pProject, choices));
    finishLayout(pictureOf(this, 5031, sweepPicture), grid, nullptr);
    return true;
}

// The angle need not be saved first, as a face pick does not rewrite the fields.
void CreateSweepDialog::OnSelectFace()
{
    pushEditor(boost::make_shared<CreateSweepSelectFaceEditor>(this, m_pProject));
}

void CreateSweepDialog::OnOK()
{
    double angle = m_angle;
    if (!readValue(m_pAngle, &angle))
        return;
    std::string const problem = sweepAngleProblem(angle);
    if (!problem.empty()) {
        tell(problem);
        return;
    }
    m_angle = angle;
    int const index = m_pAxes->GetSelection();
    // GetSelection gives -1 when nothing is selected. The test for that comes before the cast,
    // which would turn -1 into a huge index.
    ComponentId const axesId =
        index >= 0 && std::size_t(index) < m_axesIds.size() ? m_axesIds[std::size_t(index)] : ComponentId();
    int const result = runSweep(m_pProject, makeSweepRequest(m_pProject, m_faceMeshId, m_angle, axesId));
    // An empty text means the sweep was made; any other is shown as the reason.
    std::string const said = sweepResultText(result);
    if (!said.empty()) {
        // The dialog stays for another face or axis.
        tell(said);
        return;
    }
    Destroy();
}

// The dialog is made with new and not deleted here: it ends through its own Destroy.
void showCreateCylinderDialog(boost::shared_ptr<component::Project> const& project, ComponentId setupId)
{
    editor::showNewDialog(new CreateCylinderDialog(project, setupId));
}

void showCreateRectangularBoxDialog(boost::shared_ptr<component::Project> const& project, ComponentId setupId)
{
    editor::showNewDialog(new CreateRectangularBoxDialog(project, setupId));
}

void showCreateSweepDialog(boost::shared_ptr<component::Project> const& project)
{
    editor::showNewDialog(new CreateSweepDialog(project));
}

}  // namespace pathkit
