/*
 * Turns a page model's field list into wx controls and carries values both ways between them.
 * build makes the controls and binds their events; a handler gathers the controls with collect,
 * hands that state to the model and calls refresh, which writes the model's answer back. Text
 * fields take a longer path: leaveField asks for a refusal first, and only an accepted value
 * reaches onLeave. A refused field is kept in m_refused, so refresh leaves its text alone. build
 * has to run before activate, since the other methods find the controls through the maps it fills.
 */
#include "Plugins/Operations/Sheets/WxOperationPage.h"

#include "Client/Calculator.h"
#include "Client/HMXEdit.h"
#include "Plugins/Operations/OperationServices.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/time.h>

namespace sheets {

WxOperationPage::WxOperationPage(wxWindow* parent, std::unique_ptr<OperationPageModel> model)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxHSCROLL | wxVSCROLL),
      m_model(std::move(model))
{
}

WxOperationPage::~WxOperationPage() = default;

wxWindow* WxOperationPage::control(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// Makes two passes over the fields: the first creates and lays out the controls, the second binds
// their events. A row has three cells, for label, field and suffix. Shorter rows are padded with
// spacers, because the flex grid fills its cells strictly in order and a gap would shift every
// later row.
void WxOperationPage::build(wxSizer* extraLeft, wxSizer* extraRight)
{
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    wxFlexGridSizer* grids[2] = {nullptr, nullptr};
    wxBoxSizer* stacks[2] = {new wxBoxSizer(wxVERTICAL), new wxBoxSizer(wxVERTICAL)};
    std::map<std::string, wxStaticBoxSizer*> groups;
    std::string currentGroup[2];
    wxCheckBox* pendingCheck = nullptr;

    // Gives the parent and grid for the next field of a column, starting a new grid when the group
    // differs from that column's last one. Fields of one group therefore have to follow each other
    // within their column: A, A, B, A gives two boxes titled A with B between them.
    auto gridFor = [&](int column, std::string const& group) -> std::pair<wxWindow*, wxFlexGridSizer*> {
        if (group != currentGroup[column] || !grids[column]) {
            currentGroup[column] = group;
            grids[column] = new wxFlexGridSizer(3, 4, 6);
            grids[column]->AddGrowableCol(1);
            if (group.empty()) {
                stacks[column]->Add(grids[column], 0, wxEXPAND | wxALL, 4);
            } else {
                auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wxString::FromUTF8(group));
                box->Add(grids[column], 0, wxEXPAND | wxALL, 2);
                stacks[column]->Add(box, 0, wxEXPAND | wxALL, 4);
                groups[group] = box;
            }
        }
        // Controls inside a static box are children of the box, so they have to be created with
        // the parent returned here, not with the page.
        wxWindow* parent = currentGroup[column].empty() ? static_cast<wxWindow*>(this)
                                                        : groups[currentGroup[column]]->GetStaticBox();
        return {parent, grids[column]};
    };

    std::vector<FieldSpec> const& fields = m_model->fields();
    for (std::size_t index = 0; index < fields.size(); ++index) {
        FieldSpec const& f = fields[index];
        auto [parent, grid] = gridFor(f.column, f.group);
        wxWindow* control = nullptr;
        wxString const label = wxString::FromUTF8(f.label);
        switch (f.kind) {
        case FieldKind::Real:
            control = new mfcutil::CHMXNumEdit(parent, wxID_ANY);
            break;
        case FieldKind::Integer:
        case FieldKind::Text:
            control = new wxTextCtrl(parent, wxID_ANY);
            break;
        case FieldKind::Check:
            control = new wxCheckBox(parent, wxID_ANY, label);
            break;
        case FieldKind::Choice: {
            auto* choice = new wxChoice(parent, wxID_ANY);
            for (std::string const& item : f.items)
                choice->Append(wxString::FromUTF8(item));
            control = choice;
            break;
        }
        case FieldKind::Radio: {
            wxArrayString items;
            for (std::string const& item : f.items)
                items.Add(wxString::FromUTF8(item));
            control = new wxRadioBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, items, 0,
                                     wxRA_SPECIFY_COLS | wxNO_BORDER);
            break;
        }
        case FieldKind::Button:
            control = new wxButton(parent, wxID_ANY, label.empty() ? wxString("Select...") : label);
            break;
        case FieldKind::Spin:
            control = new wxTextCtrl(parent, wxID_ANY);
            break;
        }
        control->SetName(wxString::Format("field%d", f.id));
        m_controls[f.id] = control;

        // A check box that switches the unlabelled field after it stands in
        // that field's row, as does one without text of its own.
        bool const switchesNext = index + 1 < fields.size() && fields[index + 1].label.empty() &&
                                  fields[index + 1].column == f.column && fields[index + 1].group == f.group &&
                                  fields[index + 1].kind != FieldKind::Radio && fields[index + 1].kind != FieldKind::Button;
        // The box is held back here and added with the next field. A check box followed by an
        // unlabelled number in the same column and group thus becomes one row: box first, then the
        // number.
        if (f.kind == FieldKind::Check && (f.label.empty() || switchesNext)) {
            pendingCheck = static_cast<wxCheckBox*>(control);
            continue;
        }
        auto* leading = new wxBoxSizer(wxHORIZONTAL);
        if (pendingCheck) {
            leading->Add(pendingCheck, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
            pendingCheck = nullptr;
        }
        bool const labelled = f.kind != FieldKind::Check && f.kind != FieldKind::Radio && f.kind != FieldKind::Button;
        if (labelled) {
            auto* text = new wxStaticText(parent, wxID_ANY, label);
            m_labels[f.id] = text;
            leading->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        } else if (f.kind == FieldKind::Check || f.kind == FieldKind::Radio || f.kind == FieldKind::Button) {
            // Whole-row controls.
            leading->Add(control, 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(leading, 0, wxALIGN_CENTER_VERTICAL);
            grid->AddSpacer(0);
            grid->AddSpacer(0);
            continue;
        }
        grid->Add(leading, 0, wxALIGN_CENTER_VERTICAL);
        auto* field = new wxBoxSizer(wxHORIZONTAL);
        control->SetMinSize(wxSize(f.kind == FieldKind::Choice ? 150 : 100, -1));
        field->Add(control, 1, wxALIGN_CENTER_VERTICAL);
        if (f.kind == FieldKind::Spin) {
            auto* spin = new wxSpinButton(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
            // Only the direction of a click is used, passed to onSpin as +1 or -1; the value
            // itself stays in the text field. The wide range keeps the button from running into an
            // end.
            spin->SetRange(-1000000, 1000000);
            spin->SetName(wxString::Format("spin%d", f.id));
            m_suffixes[f.id] = spin;
            field->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
            int const id = f.id;
            spin->Bind(wxEVT_SPIN_UP, [this, id](wxSpinEvent&) {
                m_model->onSpin(id, +1, collect());
                refresh();
            });
            spin->Bind(wxEVT_SPIN_DOWN, [this, id](wxSpinEvent&) {
                m_model->onSpin(id, -1, collect());
                refresh();
            });
        }
        grid->Add(field, 1, wxEXPAND);
        if (!f.suffix.empty()) {
            auto* suffix = new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(f.suffix));
            m_suffixes[f.id] = suffix;
            grid->Add(suffix, 0, wxALIGN_CENTER_VERTICAL);
        } else {
            grid->AddSpacer(0);
        }
    }
    if (extraLeft)
        stacks[0]->Add(extraLeft, 0, wxEXPAND | wxALL, 4);
    if (extraRight)
        stacks[1]->Add(extraRight, 0, wxEXPAND | wxALL, 4);
    columns->Add(stacks[0], 1, wxEXPAND | wxALL, 4);
    columns->Add(stacks[1], 1, wxEXPAND | wxALL, 4);
    SetSizer(columns);
    // The sheet opens at the size of every field shown; it is smaller only
    // when the screen is, and the page then scrolls.
    SetMinSize(columns->CalcMin());
    SetScrollRate(FromDIP(8), FromDIP(8));

    // The model hears of every change as the system's pages do.
    for (FieldSpec const& f : m_model->fields()) {
        wxWindow* c = m_controls[f.id];
        int const id = f.id;
        switch (f.kind) {
        case FieldKind::Real:
        case FieldKind::Integer:
        case FieldKind::Text:
        case FieldKind::Spin:
            c->Bind(wxEVT_KILL_FOCUS, [this, id, c](wxFocusEvent& event) {
                event.Skip();
                // Bound after the field's own handler, so called before it:
                // what was typed, before a numeric field puts the leading
                // number of a text it cannot read in its place.
                std::string const typed = static_cast<wxTextCtrl*>(c)->GetValue().utf8_string();
                // Runs once the focus event is over: the field's own handler has evaluated its
                // text by then, and a message box can take the focus without cutting into the
                // change.
                CallAfter([this, id, c, typed] { leaveField(id, static_cast<wxTextCtrl*>(c), typed); });
            });
            break;
        case FieldKind::Check:
            c->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) {
                m_model->onClick(id, collect());
                refresh();
            });
            break;
        case FieldKind::Choice:
            c->Bind(wxEVT_CHOICE, [this, id](wxCommandEvent& event) {
                m_model->onSelect(id, event.GetSelection(), collect());
                refresh();
            });
            break;
        case FieldKind::Radio:
            c->Bind(wxEVT_RADIOBOX, [this, id](wxCommandEvent& event) {
                m_model->onSelect(id, event.GetSelection(), collect());
                refresh();
            });
            break;
        case FieldKind::Button:
            c->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { onButton(id); });
            break;
        }
    }
}

bool WxOperationPage::ShouldScrollToChildOnFocus(wxWindow* child)
{
    // The toolkit may hand the focus to a picture that takes no input; the
    // page stays where the machinist left it then.
    return child->AcceptsFocus() && wxScrolledWindow::ShouldScrollToChildOnFocus(child);
}

// Hands the click to the model as for a check box; derived pages override this for buttons that
// open a dialog or start a pick.
void WxOperationPage::onButton(int id)
{
    m_model->onClick(id, collect());
    refresh();
}

// Builds a fresh state from the controls alone, leaving out fields without one. Choice and radio
// give the selected index, -1 when nothing is selected, and a check box gives 1 or 0.
PageState WxOperationPage::collect() const
{
    PageState state;
    for (FieldSpec const& f : m_model->fields()) {
        wxWindow* c = control(f.id);
        if (!c)
            continue;
        FieldState& s = state[f.id];
        switch (f.kind) {
        case FieldKind::Real: {
            auto* edit = static_cast<mfcutil::CHMXNumEdit*>(c);
            // Text that parseReal rejects is tried as an expression, where a result of 0 means
            // success: if 2+3 is rejected, the model gets formatReal(5). Text that neither can
            // read is passed on as typed, so the model can refuse it.
            std::string const text = edit->GetValue().utf8_string();
            double value = 0;
            // Arithmetic typed into the field is worked out here.
            if (!parseReal(text, &value) && edit->evaluateExpression(text, value) == 0)
                s.text = formatReal(value);
            else
                s.text = text;
            break;
        }
        case FieldKind::Integer:
        case FieldKind::Text:
        case FieldKind::Spin:
            s.text = static_cast<wxTextCtrl*>(c)->GetValue().utf8_string();
            break;
        case FieldKind::Check:
            s.value = static_cast<wxCheckBox*>(c)->GetValue() ? 1 : 0;
            break;
        case FieldKind::Choice:
            s.value = static_cast<wxChoice*>(c)->GetSelection();
            break;
        case FieldKind::Radio:
            s.value = static_cast<wxRadioBox*>(c)->GetSelection();
            break;
        case FieldKind::Button:
            break;
        }
    }
    return state;
}

// Ends the edit of a text field in a fixed order: put back unreadable text, ask for a refusal,
// then let the model act. onLeave must not see a refused value, since it may bring other values in
// line with this one.
void WxOperationPage::leaveField(int id, wxTextCtrl* field, std::string const& typed)
{
    // refuse sets m_busy while its message box is up; the focus loss that the box causes would
    // otherwise raise another one from here.
    if (m_busy)
        return;
    double value = 0;
    // By now a numeric field may have put the leading number in place of unreadable text: 12abc
    // would stand as 12 and could pass. The typed text goes back in, so the refusal judges what
    // was entered. Empty text and text that isAxisPickText accepts are left alone.
    if (dynamic_cast<mfcutil::CHMXNumEdit*>(field) && !typed.empty() && !mfcutil::isAxisPickText(typed, nullptr) &&
        mfcutil::evaluateText(typed, value) != mfcutil::EvaluationValid)
        field->ChangeValue(wxString::FromUTF8(typed));
    PageState const shown = collect();
    std::string const why = m_model->refusal(id, shown);
    if (!why.empty()) {
        // Has to come before refresh: it puts the id into m_refused, which is what makes refresh
        // keep the typed text.
        refuse(id, why);
        refresh();
        return;
    }
    m_refused.erase(id);
    m_model->onLeave(id, shown);
    refresh();
}

void WxOperationPage::refuse(int id, std::string const& why)
{
    m_refused.insert(id);
    m_lastRefusal = why;
    // The message box takes the focus from the field, and a click on OK
    // leaves the field first: the same refusal just closed is not shown
    // twice for one action.
    std::string const shown = collect()[id].text;
    wxLongLong const now = wxGetLocalTimeMillis();
    // The same field with the same text within 1000 ms of the last box closing counts as a repeat:
    // after 300 ms no box appears, after 1500 ms, or once the text has changed, it does.
    bool const repeated = id == m_shownId && shown == m_shownText && now - m_shownAt < 1000;
    if (!repeated) {
        m_busy = true;
        operations::showResourceMessage(operations::MessageKind::Warning, why);
        m_busy = false;
    }
    m_shownId = id;
    m_shownText = shown;
    // Read again instead of reusing now, since the box may have stood open for longer than the
    // whole second.
    m_shownAt = wxGetLocalTimeMillis();
    if (wxWindow* c = control(id)) {
        c->SetFocus();
        if (auto* text = dynamic_cast<wxTextCtrl*>(c))
            text->SelectAll();
    }
}

// Checks the whole page, and the model names the offending field through bad. When nothing is
// refused, all remembered refusals are dropped, so the next refresh may write every text field
// again.
bool WxOperationPage::checkRefusals()
{
    PageState const shown = collect();
    int bad = 0;
    std::string const why = m_model->refusal(shown, &bad);
    if (why.empty()) {
        m_refused.clear();
        return true;
    }
    refuse(bad, why);
    return false;
}

// Writes what the model's show returns into the controls. A field missing from that state is left
// as it is.
void WxOperationPage::refresh()
{
    PageState const state = m_model->show();
    for (FieldSpec const& f : m_model->fields()) {
        wxWindow* c = control(f.id);
        auto it = state.find(f.id);
        if (!c || it == state.end())
            continue;
        FieldState const& s = it->second;
        switch (f.kind) {
        case FieldKind::Real:
        case FieldKind::Integer:
        case FieldKind::Text:
        case FieldKind::Spin: {
            // CHMXNumEdit is a wxTextCtrl too, so one cast serves all four kinds. The text is
            // written only when it differs, which leaves the caret alone in an unchanged field.
            auto* text = static_cast<wxTextCtrl*>(c);
            // A refused value stays as typed until it is mended.
            if (!m_refused.count(f.id) && text->GetValue().utf8_string() != s.text)
                text->ChangeValue(wxString::FromUTF8(s.text));
            text->SetEditable(!s.readOnly);
            break;
        }
        case FieldKind::Check:
            static_cast<wxCheckBox*>(c)->SetValue(s.value != 0);
            break;
        case FieldKind::Choice:
            static_cast<wxChoice*>(c)->SetSelection(s.value);
            break;
        case FieldKind::Radio:
            // wxRadioBox does not accept an index out of range, -1 included, so such a value
            // leaves the selection as it was; wxChoice takes -1 as no selection.
            if (s.value >= 0 && s.value < int(static_cast<wxRadioBox*>(c)->GetCount()))
                static_cast<wxRadioBox*>(c)->SetSelection(s.value);
            break;
        case FieldKind::Button:
            if (!s.text.empty())
                c->SetLabel(wxString::FromUTF8(s.text));
            break;
        }
        c->Enable(s.enabled);
        c->Show(s.shown);
        auto label = m_labels.find(f.id);
        if (label != m_labels.end()) {
            label->second->Enable(s.enabled);
            label->second->Show(s.shown);
            // A label from the model replaces the field's fixed one for as long as it is given;
            // after that the fixed one comes back.
            label->second->SetLabel(wxString::FromUTF8(s.label.empty() ? f.label : s.label));
        }
        auto suffix = m_suffixes.find(f.id);
        if (suffix != m_suffixes.end())
            suffix->second->Show(s.shown);
    }
    // The scrolled extent: every field shown now.
    if (wxSizer* sizer = GetSizer())
        SetVirtualSize(sizer->CalcMin());
    Layout();
}

void WxOperationPage::activate()
{
    m_model->onActivate();
    refresh();
    Scroll(0, 0);
}

// onDeactivate is reached only when no field is refused. Either step can answer false, and the
// caller then keeps the page up. The refresh runs in both cases and leaves a refused text
// standing.
bool WxOperationPage::deactivate()
{
    bool const ok = checkRefusals() && m_model->onDeactivate(collect());
    refresh();
    return ok;
}

}  // namespace sheets
