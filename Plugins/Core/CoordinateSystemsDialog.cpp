/*
 * Builds the modeless dialog and keeps its controls, its cached values and the active coordinate
 * system in step. Field changes go through applyToActiveCS, which parses the text, writes through
 * the CoordinateSystemEdit and reloads what was stored. The pick buttons push an editor onto the
 * view's editor stack; it reads pickFields and hands its result to takePick, which ends in the
 * same apply. Handlers can run before the edit exists or after it has closed, so they test m_pEdit
 * first. OK, Cancel and the window's close button all leave through finish, which unwinds the
 * editors, closes the edit and destroys the window.
 */
#include "Plugins/Core/CoordinateSystemsDialog.h"

#include "Client/Editor.h"
#include "Client/Calculator.h"
#include "Client/HMXEdit.h"
#include "Component/Project.h"
#include "Plugins/Core/CoordinateSystemPickEditors.h"

#include <boost/make_shared.hpp>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>


namespace krxcore {

namespace {

// In the order of m_fields: origin X, Y, Z, then the rotation angle. applyToActiveCS lists its
// targets in the same order.
const int fieldIds[4] = {4010, 4011, 4012, 4016};

// As the fields show a value once left: six decimals, not six digits, so
// a picked origin of 1234.5678 is not written back as 1234.57.
wxString number(double v) { return wxString::FromUTF8(mfcutil::formatNumber(v)); }

// The pictures of the pick and flip buttons and of the bracket joining
// the origin fields to their pick button.
enum Picture { selectArrow, parallelLines, flipArrow, arcNormal, bracket };

// Only the bracket uses height; the other pictures are always 23 by 23. The background is painted
// in the caller's colour so that the picture blends into its button or box.
wxBitmap picture(Picture kind, wxColour const& background, int height = 23)
{
    int const w = kind == bracket ? 24 : 23, h = kind == bracket ? height : 23;
    wxBitmap bitmap(w, h);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.SetBrush(*wxBLACK_BRUSH);
    switch (kind) {
    case selectArrow: {
        wxPoint arrow[] = {{6, 3}, {6, 18}, {10, 14}, {13, 20}, {15, 19}, {12, 13}, {17, 13}};
        dc.SetPen(wxPen(*wxBLACK, 1));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawPolygon(7, arrow);
        break;
    }
    case parallelLines:
        dc.DrawLine(4, 17, 15, 4);
        dc.DrawLine(8, 19, 19, 6);
        break;
    case flipArrow: {
        dc.SetPen(wxPen(wxColour(128, 128, 128), 1));
        dc.SetBrush(wxBrush(wxColour(200, 200, 200)));
        wxPoint plane[] = {{2, 15}, {14, 15}, {21, 8}, {9, 8}};
        dc.DrawPolygon(4, plane);
        dc.SetPen(wxPen(*wxBLACK, 2));
        dc.DrawLine(11, 4, 11, 20);
        dc.SetBrush(*wxBLACK_BRUSH);
        wxPoint up[] = {{11, 1}, {7, 6}, {15, 6}};
        wxPoint down[] = {{11, 22}, {7, 17}, {15, 17}};
        dc.DrawPolygon(3, up);
        dc.DrawPolygon(3, down);
        break;
    }
    case arcNormal: {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawEllipse(2, 13, 19, 8);
        dc.DrawLine(11, 17, 11, 5);
        dc.SetBrush(*wxBLACK_BRUSH);
        wxPoint tip[] = {{11, 1}, {7, 6}, {15, 6}};
        dc.DrawPolygon(3, tip);
        break;
    }
    // The arms sit 4 pixels in from the top and bottom and the stem leaves at half height: for a
    // height of 67 they are at 4 and 62, the stem at 33.
    case bracket:
        dc.SetPen(wxPen(wxColour(96, 96, 96), 1));
        dc.DrawLine(2, 4, 10, 4);
        dc.DrawLine(2, h - 5, 10, h - 5);
        dc.DrawLine(10, 4, 10, h - 5);
        dc.DrawLine(10, h / 2, 22, h / 2);
        break;
    }
    // The bitmap has to be released from the memory DC before anything else may use it.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmapButton* pictureButton(wxWindow* parent, int id, Picture kind, char const* tip)
{
    auto* button = new wxBitmapButton(parent, id, picture(kind, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    button->SetToolTip(tip);
    return button;
}

}  // namespace

CoordinateSystemsDialog::CoordinateSystemsDialog(boost::shared_ptr<component::Project> project, bool create)
    : wxDialog(nullptr, wxID_ANY, "Coordinate Systems", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "Coordinate Systems"),
      m_pProject(std::move(project))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(this, wxID_ANY, "Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_name = new wxTextCtrl(this, 4017, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "Name");
    nameRow->Add(m_name, 1);
    top->Add(nameRow, 0, wxEXPAND | wxALL, 6);

    auto* origin = new wxStaticBoxSizer(wxHORIZONTAL, this, "Origin");
    auto* originFields = new wxBoxSizer(wxVERTICAL);
    char const* labels[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(origin->GetStaticBox(), 6016 + i, labels[i]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_fields[i] = new mfcutil::CHMXNumEdit(origin->GetStaticBox(), fieldIds[i]);
        row->Add(m_fields[i], 1);
        originFields->Add(row, 0, wxEXPAND | wxALL, 2);
    }
    origin->Add(originFields, 1, wxEXPAND);
    // The sizer is asked for its minimum size before the dialog is laid out, because the bracket
    // is a fixed bitmap that must span the three fields. If that height is too small to draw in,
    // 67 is used.
    int const fieldsHeight = originFields->GetMinSize().GetHeight();
    wxBitmap joint =
        picture(bracket, origin->GetStaticBox()->GetBackgroundColour(), fieldsHeight > 8 ? fieldsHeight : 67);
    origin->Add(new wxStaticBitmap(origin->GetStaticBox(), 6030, joint), 0, wxALIGN_CENTER_VERTICAL);
    origin->Add(pictureButton(origin->GetStaticBox(), 6027, selectArrow, "Select an origin"), 0,
                wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    top->Add(origin, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    // One row per local axis: along a curve, through a point, flip, and
    // on the Z row normal to an arc.
    auto* axes = new wxStaticBoxSizer(wxVERTICAL, this, "Axes");
    // Five columns: label, curve, point, flip and arc. Each row has to add exactly five items or
    // the following rows shift, hence the spacer in the X and Y rows.
    auto* grid = new wxFlexGridSizer(5, 2, 2);
    const int rowLabelIds[3] = {6026, 6028, 6029};
    for (int i = 0; i < 3; ++i) {
        wxWindow* box = axes->GetStaticBox();
        grid->Add(new wxStaticText(box, rowLabelIds[i], labels[i]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        // The row index is part of the id, and startPick subtracts the base again to get the axis:
        // 6032 - 6031 = 1, local Y. Changing these ids means changing the Bind loop below and
        // startPick too.
        grid->Add(pictureButton(box, 6031 + i, parallelLines, "Align the axis with a curve"));
        grid->Add(pictureButton(box, 6034 + i, selectArrow, "Select a point the axis should pass through"));
        auto* flipButton = pictureButton(box, 6037 + i, flipArrow, "Flip the axis");
        flipButton->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { flip(i); });
        grid->Add(flipButton);
        if (i == 2)
            grid->Add(pictureButton(box, 6040, arcNormal, "Define the axis perpendicular to an arc, circle or spline"));
        else
            grid->AddSpacer(0);
    }
    axes->Add(grid, 0, wxALL, 2);
    top->Add(axes, 0, wxEXPAND | wxALL, 6);

    auto* rotation = new wxStaticBoxSizer(wxVERTICAL, this, "Rotation");
    auto* axisRow = new wxBoxSizer(wxHORIZONTAL);
    axisRow->Add(new wxStaticText(rotation->GetStaticBox(), 6043, "Axis:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_axis = new wxChoice(rotation->GetStaticBox(), 6044);
    // The labels are added in axis order, so the selection index serves directly as the axis
    // number; 2 matches the default in AxesValues.
    m_axis->Append(wxArrayString(3, labels));
    m_axis->SetSelection(2);
    axisRow->Add(m_axis, 1);
    rotation->Add(axisRow, 0, wxEXPAND | wxALL, 2);
    auto* angleRow = new wxBoxSizer(wxHORIZONTAL);
    angleRow->Add(new wxStaticText(rotation->GetStaticBox(), 6022, "Rotation Angle:"), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_fields[3] = new mfcutil::CHMXNumEdit(rotation->GetStaticBox(), fieldIds[3]);
    angleRow->Add(m_fields[3], 1);
    auto* spin = new wxSpinButton(rotation->GetStaticBox(), 6041, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    // The position itself is not read; only the up and down events count. The wide range keeps the
    // button from reaching an end and going silent.
    spin->SetRange(-1000000, 1000000);
    angleRow->Add(spin, 0);
    rotation->Add(angleRow, 0, wxEXPAND | wxALL, 2);
    top->Add(rotation, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(top);

    // Skip lets the control finish its own focus handling. The apply waits until the event is
    // over, since it rewrites the text of all four fields.
    for (auto* field : m_fields)
        field->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            CallAfter([this] { applyToActiveCS(); });
        });
    m_name->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        if (m_pEdit && m_pEdit->isOpen())
            m_pEdit->rename(std::string(m_name->GetValue().utf8_str()));
    });
    // Only the description changes, not the system: the same placement is read again about another
    // axis. An identity system shows 0 degrees about Z but 90 about Y.
    m_axis->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { loadFromActiveCS(); });
    // The up arrow adds a degree, the down arrow takes one away.
    spin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) {
        applyToActiveCS();
        m_values.angle += 1;
        showValues();
        applyToActiveCS();
    });
    spin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) {
        applyToActiveCS();
        m_values.angle -= 1;
        showValues();
        applyToActiveCS();
    });
    // Button events travel up to the dialog, so one handler per id is enough here. The flip
    // buttons are bound on themselves and are not in this list.
    for (int id : {6027, 6031, 6032, 6033, 6034, 6035, 6036, 6040})
        Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { startPick(id); }, id);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(true); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(false); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(false); });

    // Commands stay off while the dialog is open; the view still works.
    if (auto manager = editor::EditorManager::getInstance()) {
        manager->pushEditor(boost::make_shared<editor::ModalDialogEditor>([](wxEvent&) { return 0; }, -1));
        m_bEditorPushed = true;
    }
    // Created after the controls, and with create the new system is already active here, so the
    // calls below show that one.
    m_pEdit = std::make_unique<CoordinateSystemEdit>(m_pProject, create);
    updateControlStates();
    loadFromActiveCS();
    std::string name = m_pEdit->name();
    m_name->SetValue(wxString::FromUTF8(name.empty() ? "World" : name));
    CentreOnScreen();
}

CoordinateSystemsDialog::~CoordinateSystemsDialog()
{
    // GTK moves the focus out of the fields while the window goes, and their
    // handlers run then: they must find no edit, and the fields must go first.
    m_pEdit.reset();
    // The handlers bound above capture this, so the children go while the dialog's own members
    // still exist, not later in the base class destructor.
    DestroyChildren();
}

void CoordinateSystemsDialog::showValues()
{
    // ChangeValue sends no text event, unlike SetValue, so showing values does not look like
    // typing.
    for (int i = 0; i < 3; ++i)
        m_fields[i]->ChangeValue(number(m_values.origin[i]));
    m_fields[3]->ChangeValue(number(m_values.angle));
}

void CoordinateSystemsDialog::updateControlStates()
{
    bool editable = m_pEdit && !m_pEdit->activeIsWorld();
    for (auto* field : m_fields)
        field->Enable(editable);
    for (int id : {6016, 6017, 6018, 6022})
        if (wxWindow* label = FindWindow(id))
            label->Enable(editable);
}

void CoordinateSystemsDialog::loadFromActiveCS()
{
    if (!m_pEdit)
        return;
    // The axis is used as an array index further down, so no selection (a negative index) falls
    // back to Z.
    m_values = m_pEdit->load(m_axis->GetSelection() < 0 ? 2 : m_axis->GetSelection());
    showValues();
}

void CoordinateSystemsDialog::applyToActiveCS()
{
    if (!m_pEdit || !m_pEdit->isOpen())
        return;
    // Starts from the cached values, so a field whose expression does not evaluate keeps its last
    // value, and the direction, which has no field, is carried along.
    AxesValues values = m_values;
    double* targets[4] = {&values.origin[0], &values.origin[1], &values.origin[2], &values.angle};
    for (int i = 0; i < 4; ++i) {
        double v = 0;
        if (m_fields[i]->evaluateExpression(std::string(m_fields[i]->GetValue().utf8_str()), v) ==
            mfcutil::EvaluationValid)
            *targets[i] = v;
    }
    // activeIsWorld is also false when no system is active, so both tests are needed. The reload
    // below runs in every case and replaces refused or invalid text with the stored values.
    if (m_pEdit->hasActive() && !m_pEdit->activeIsWorld()) {
        m_values = m_pEdit->apply(values);
        editor::redrawActiveEditor();
    }
    loadFromActiveCS();
}

void CoordinateSystemsDialog::flip(int button)
{
    if (!m_pEdit || !m_pEdit->hasActive() || m_pEdit->activeIsWorld())
        return;
    // Works on the stored transform, not on the field text, and keeps the axis shown. Flipping Z
    // (button 2) on an identity system turns the Z direction to (0,0,-1) with an angle of 180.
    m_values = m_pEdit->flip(button, m_values.axis);
    showValues();
    editor::redrawActiveEditor();
}

void CoordinateSystemsDialog::finish(bool ok)
{
    // ok and cancel close the edit, so a second call stops here and neither pops another editor
    // nor destroys the window twice.
    if (!m_pEdit || !m_pEdit->isOpen())
        return;
    if (ok)
        m_pEdit->rename(std::string(m_name->GetValue().utf8_str()));
    // A pick still up ends first, without a result: the editor popped
    // below must be the one pushed at opening.
    if (auto manager = editor::EditorManager::getInstance()) {
        // Only a pick that belongs to this dialog is popped. It is detached first, so it is no
        // longer tied to the dialog when it leaves the stack.
        auto pick = boost::dynamic_pointer_cast<CoordinateSystemPick>(manager->getActiveEditor());
        if (pick && pick->isFor(this)) {
            pick->detach();
            manager->popEditor();
        }
    }
    if (m_bEditorPushed) {
        if (auto manager = editor::EditorManager::getInstance())
            manager->popEditor();
        m_bEditorPushed = false;
    }
    if (ok)
        m_pEdit->ok();
    else
        m_pEdit->cancel();
    editor::redrawActiveEditor();
    // A modeless window must be destroyed, not ended. wxWidgets delays the deletion of top-level
    // windows, so calling this from one of the dialog's own handlers works.
    Destroy();
}

void CoordinateSystemsDialog::startPick(int buttonId)
{
    auto manager = editor::EditorManager::getInstance();
    if (!manager || !m_pEdit || !m_pEdit->isOpen())
        return;
    boost::shared_ptr<editor::Editor> pick;
    if (buttonId == 6027)
        pick = boost::make_shared<OriginSelectionEditor>(this);
    else if (buttonId >= 6031 && buttonId <= 6033)
        pick = boost::make_shared<ParallelSelectionEditor>(this, buttonId - 6031);
    else if (buttonId >= 6034 && buttonId <= 6036)
        pick = boost::make_shared<EndpointSelectionEditor>(this, buttonId - 6034);
    else if (buttonId == 6040)
        pick = boost::make_shared<ArcSelectionEditor>(this);
    // An id outside the known ranges leaves pick null, and nothing is pushed.
    if (pick)
        manager->pushEditor(pick);
}

CsPickFields CoordinateSystemsDialog::pickFields() const
{
    CsPickFields fields;
    fields.values = m_values;
    fields.dependentAxis = m_dependentAxis;
    return fields;
}

geom::Transform CoordinateSystemsDialog::activeTransform() const
{
    return m_pEdit ? m_pEdit->transform() : geom::Transform();
}

void CoordinateSystemsDialog::takePick(CsPickFields const& fields)
{
    m_values = fields.values;
    m_dependentAxis = fields.dependentAxis;
    // The order matters. The choice is set first because the reload inside applyToActiveCS reads
    // the axis from it, and the fields are filled before the apply because it parses their text;
    // otherwise the old numbers would replace the picked ones. The direction travels in m_values
    // alone.
    m_axis->SetSelection(m_values.axis);
    showValues();
    applyToActiveCS();
}

void openCoordinateSystemsDialog(boost::shared_ptr<component::Project> const& project, bool create)
{
    if (!project)
        return;
    // No owner keeps the pointer: the dialog lives until finish calls Destroy.
    auto* dialog = new CoordinateSystemsDialog(project, create);
    dialog->Show();
    dialog->SetFocus();
}

}  // namespace krxcore
