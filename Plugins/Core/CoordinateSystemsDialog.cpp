#include "Plugins/Core/CoordinateSystemsDialog.h"

#include "Client/Editor.h"
#include "Client/Calculator.h"
#include "Client/HMXEdit.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

namespace krxcore {

namespace {

const int fieldIds[4] = {4010, 4011, 4012, 4016};

wxString number(double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

void redrawActiveEditor()
{
    if (auto manager = editor::EditorManager::getInstance())
        if (auto active = manager->getActiveEditor())
            active->redraw();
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

    auto* origin = new wxStaticBoxSizer(wxVERTICAL, this, "Origin");
    char const* labels[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(origin->GetStaticBox(), 6016 + i, labels[i]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_fields[i] = new mfcutil::CHMXNumEdit(origin->GetStaticBox(), fieldIds[i]);
        row->Add(m_fields[i], 1);
        origin->Add(row, 0, wxEXPAND | wxALL, 2);
    }
    top->Add(origin, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    auto* axes = new wxStaticBoxSizer(wxHORIZONTAL, this, "Axes");
    const int flipIds[3] = {6037, 6038, 6039};
    for (int i = 0; i < 3; ++i) {
        auto* button = new wxButton(axes->GetStaticBox(), flipIds[i], wxString("Flip ") + labels[i]);
        button->SetToolTip("Flip the axis");
        button->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { flip(i); });
        axes->Add(button, 0, wxALL, 2);
    }
    top->Add(axes, 0, wxEXPAND | wxALL, 6);

    auto* rotation = new wxStaticBoxSizer(wxVERTICAL, this, "Rotation");
    auto* axisRow = new wxBoxSizer(wxHORIZONTAL);
    axisRow->Add(new wxStaticText(rotation->GetStaticBox(), 6043, "Axis:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_axis = new wxChoice(rotation->GetStaticBox(), 6044);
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

    for (auto* field : m_fields)
        field->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            CallAfter([this] { applyToActiveCS(); });
        });
    m_name->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        if (m_pEdit)
            m_pEdit->rename(std::string(m_name->GetValue().utf8_str()));
    });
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
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(true); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(false); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(false); });

    // Commands stay off while the dialog is open; the view still works.
    if (auto manager = editor::EditorManager::getInstance()) {
        manager->pushEditor(boost::make_shared<editor::ModalDialogEditor>([](wxEvent&) { return 0; }, -1));
        m_bEditorPushed = true;
    }
    m_pEdit = std::make_unique<CoordinateSystemEdit>(m_pProject, create);
    updateControlStates();
    loadFromActiveCS();
    std::string name = m_pEdit->name();
    m_name->SetValue(wxString::FromUTF8(name.empty() ? "World" : name));
    CentreOnScreen();
}

CoordinateSystemsDialog::~CoordinateSystemsDialog() = default;

void CoordinateSystemsDialog::showValues()
{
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
    m_values = m_pEdit->load(m_axis->GetSelection() < 0 ? 2 : m_axis->GetSelection());
    showValues();
}

void CoordinateSystemsDialog::applyToActiveCS()
{
    if (!m_pEdit || !m_pEdit->isOpen())
        return;
    AxesValues values = m_values;
    double* targets[4] = {&values.origin[0], &values.origin[1], &values.origin[2], &values.angle};
    for (int i = 0; i < 4; ++i) {
        double v = 0;
        if (m_fields[i]->evaluateExpression(std::string(m_fields[i]->GetValue().utf8_str()), v) ==
            mfcutil::EvaluationValid)
            *targets[i] = v;
    }
    if (m_pEdit->hasActive() && !m_pEdit->activeIsWorld()) {
        m_values = m_pEdit->apply(values);
        redrawActiveEditor();
    }
    loadFromActiveCS();
}

void CoordinateSystemsDialog::flip(int button)
{
    if (!m_pEdit || !m_pEdit->hasActive() || m_pEdit->activeIsWorld())
        return;
    m_values = m_pEdit->flip(button, m_values.axis);
    showValues();
    redrawActiveEditor();
}

void CoordinateSystemsDialog::finish(bool ok)
{
    if (!m_pEdit || !m_pEdit->isOpen())
        return;
    if (ok)
        m_pEdit->rename(std::string(m_name->GetValue().utf8_str()));
    if (m_bEditorPushed) {
        if (auto manager = editor::EditorManager::getInstance())
            manager->popEditor();
        m_bEditorPushed = false;
    }
    if (ok)
        m_pEdit->ok();
    else
        m_pEdit->cancel();
    redrawActiveEditor();
    Destroy();
}

void openCoordinateSystemsDialog(boost::shared_ptr<component::Project> const& project, bool create)
{
    if (!project)
        return;
    auto* dialog = new CoordinateSystemsDialog(project, create);
    dialog->Show();
    dialog->SetFocus();
}

}  // namespace krxcore
