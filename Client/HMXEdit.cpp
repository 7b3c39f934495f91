/*
 * Implements text fields that choose their own colours by state, block user edits without being
 * greyed, and, in the numeric variant, replace typed arithmetic by its value. Event handlers are
 * bound in the constructors, and colour changes go through applyColours, which picks a pair from
 * the enabled and focus state. The numeric field evaluates its text on Enter and on losing the
 * focus. Text that names an axis instead hands the field to a pick starter, which the numeric
 * fields share and which must be installed beforehand.
 */
#include "Client/HMXEdit.h"

#include "Client/Calculator.h"

#include <wx/dcscreen.h>
#include <wx/bookctrl.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

namespace mfcutil {

namespace {
// A function-local static is built on first use, so a starter can be installed at any point of
// start-up. Until then the std::function is empty and tests false, which is how the callers below
// see that picking is unavailable.
CHMXNumEdit::PickStarter& pickStarter()
{
    static CHMXNumEdit::PickStarter starter;
    return starter;
}
}  // namespace

// The normal colours are copied from the focus colours, which works only while m_textFocus and
// m_backFocus are declared before m_text and m_back in the class: members are initialised in
// declaration order.
CHMXEdit::CHMXEdit(wxWindow* parent, wxWindowID id, wxString const& value, long style)
    : wxTextCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, style),
      m_textFocus(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)),
      m_backFocus(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)),
      m_text(m_textFocus),
      m_back(m_backFocus)
{
    Bind(wxEVT_SET_FOCUS, &CHMXEdit::OnSetFocus, this);
    // The handler is virtual, so this binding also reaches CHMXNumEdit::OnKillFocus. Binding it
    // again in the derived class would evaluate the field twice.
    Bind(wxEVT_KILL_FOCUS, &CHMXEdit::OnKillFocus, this);
    Bind(wxEVT_KEY_DOWN, &CHMXEdit::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CHMXEdit::OnChar, this);
    Bind(wxEVT_RIGHT_DOWN, &CHMXEdit::OnRButtonDown, this);
    Bind(wxEVT_TEXT_PASTE, &CHMXEdit::OnPaste, this);
    applyColours();
}

CHMXEdit::~CHMXEdit() = default;

void CHMXEdit::applyColours()
{
    // Set colours override the toolkit's greying: a disabled field must
    // still look disabled.
    if (!IsThisEnabled()) {
        wxTextCtrl::SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        wxTextCtrl::SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    } else {
        wxTextCtrl::SetBackgroundColour(m_hasFocus ? m_backFocus : m_back);
        wxTextCtrl::SetForegroundColour(m_hasFocus ? m_textFocus : m_text);
    }
    Refresh();
}

bool CHMXEdit::Enable(bool enable)
{
    // False means the field already was in that state, so the colours need no new choice.
    bool const changed = wxTextCtrl::Enable(enable);
    if (changed)
        applyColours();
    return changed;
}

void CHMXEdit::setHasFocus(bool focus)
{
    m_hasFocus = focus;
    applyColours();
}

// Stores the colour for the unfocused state; it shows at once only if the field is enabled and has
// no focus, otherwise when that state returns. The getters report the stored colour, not the one
// on screen.
bool CHMXEdit::SetBkClr(wxColour const& colour)
{
    m_back = colour;
    applyColours();
    return true;
}
bool CHMXEdit::GetBkClr(wxColour& colour) const
{
    colour = m_back;
    return true;
}
bool CHMXEdit::SetTextClr(wxColour const& colour)
{
    m_text = colour;
    applyColours();
    return true;
}
bool CHMXEdit::GetTextClr(wxColour& colour) const
{
    colour = m_text;
    return true;
}
bool CHMXEdit::SetBkClrFocus(wxColour const& colour)
{
    m_backFocus = colour;
    applyColours();
    return true;
}
bool CHMXEdit::GetBkClrFocus(wxColour& colour) const
{
    colour = m_backFocus;
    return true;
}
bool CHMXEdit::SetTextClrFocus(wxColour const& colour)
{
    m_textFocus = colour;
    applyColours();
    return true;
}
bool CHMXEdit::GetTextClrFocus(wxColour& colour) const
{
    colour = m_textFocus;
    return true;
}

// Only sets a flag that the key, mouse and paste handlers consult. Text set by the program still
// gets through, and the field can still take the focus and be selected.
bool CHMXEdit::EnableEditing(bool enable)
{
    m_editingEnabled = enable;
    return true;
}

// While editing is off the keys that would change the text are swallowed;
// keys that only move the caret or copy still pass.
void CHMXEdit::OnKeyDown(wxKeyEvent& event)
{
    if (!m_editingEnabled) {
        int key = event.GetKeyCode();
        // Returning without Skip is what swallows the key; a skipped event goes on to the native
        // control, which does the editing.
        if (key == WXK_DELETE || key == WXK_BACK || (event.ControlDown() && (key == 'V' || key == 'X')) ||
            (event.ShiftDown() && key == WXK_INSERT))
            return;
    }
    event.Skip();
}

void CHMXEdit::OnChar(wxKeyEvent& event)
{
    if (!m_editingEnabled) {
        int key = event.GetKeyCode();
        // Tab still moves on, Ctrl+C still copies.
        if (key != WXK_TAB && !(event.ControlDown() && (key == 'C' || key == 3)))
            return;
    }
    event.Skip();
}

// Swallowing the click while editing is off keeps the control's context menu, with its Cut and
// Paste, from opening.
void CHMXEdit::OnRButtonDown(wxMouseEvent& event)
{
    if (m_editingEnabled)
        event.Skip();
}

void CHMXEdit::OnPaste(wxClipboardTextEvent& event)
{
    if (m_editingEnabled)
        event.Skip();
}

void CHMXEdit::OnSetFocus(wxFocusEvent& event)
{
    setHasFocus(true);
    // Selecting the whole text lets the first typed key replace the old value.
    SelectAll();
    ShowPosition(GetLastPosition());
    event.Skip();
}

void CHMXEdit::OnKillFocus(wxFocusEvent& event)
{
    setHasFocus(false);
    event.Skip();
}

bool CHMXEdit::SetTextFont(long points, bool bold, bool italic, wxString const& faceName)
{
    wxFont font(wxFontInfo(static_cast<double>(points))
                    .FaceName(faceName.Left(31))
                    .Bold(bold)
                    .Italic(italic)
                    .Family(wxFONTFAMILY_DEFAULT));
    return SetTextFont(font);
}

// The other font setters end here, so a font that cannot be used is refused in one place and the
// field keeps its present one.
bool CHMXEdit::SetTextFont(wxFont const& font)
{
    if (!font.IsOk())
        return false;
    wxTextCtrl::SetFont(font);
    Refresh();
    return true;
}

bool CHMXEdit::GetTextFont(wxFont* font) const
{
    if (!font)
        return false;
    *font = GetFont();
    return true;
}

bool CHMXEdit::SetFontBold(bool bold)
{
    // Works on a copy of the current font, so that the size, face and other attributes carry over;
    // the field changes only when the copy is set back.
    wxFont font = GetFont();
    font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    return SetTextFont(font);
}

bool CHMXEdit::SetFontItalic(bool italic)
{
    wxFont font = GetFont();
    font.SetStyle(italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    return SetTextFont(font);
}

bool CHMXEdit::SetFontHeight(int points)
{
    wxFont font = GetFont();
    font.SetPointSize(points);
    return SetTextFont(font);
}

bool CHMXEdit::SetFontFaceName(wxString const& faceName)
{
    wxFont font = GetFont();
    font.SetFaceName(faceName.Left(31));
    return SetTextFont(font);
}

bool CHMXEdit::SetToolTipText(wxString const& text, bool activate)
{
    m_toolTip = text;
    ActivateToolTip(activate);
    return true;
}

bool CHMXEdit::ActivateToolTip(bool activate)
{
    // Fails only when there is neither a stored text nor a tip on the control. Switching off
    // removes the tip but keeps m_toolTip, so it can be switched on again without passing the
    // text.
    if (m_toolTip.empty() && !GetToolTip())
        return false;
    m_toolTipActive = activate;
    if (activate) {
        // GTK wraps long tips itself; there is no width to set.
        SetToolTip(m_toolTip);
    } else {
        UnsetToolTip();
    }
    return true;
}

void CHMXNumEdit::setPickStarter(PickStarter starter)
{
    pickStarter() = std::move(starter);
}

// Without wxTE_PROCESS_ENTER the control would send no wxEVT_TEXT_ENTER and OnEnter would not run.
CHMXNumEdit::CHMXNumEdit(wxWindow* parent, wxWindowID id, wxString const& value, long style)
    : CHMXEdit(parent, id, value, style | wxTE_PROCESS_ENTER)
{
    Bind(wxEVT_KEY_UP, &CHMXNumEdit::OnKeyUp, this);
    Bind(wxEVT_TEXT_ENTER, &CHMXNumEdit::OnEnter, this);
    Bind(wxEVT_LEFT_DCLICK, &CHMXNumEdit::OnLeftDClick, this);
}

CHMXNumEdit::~CHMXNumEdit() = default;

bool CHMXNumEdit::SetEngFormat(bool engineering)
{
    m_engFormat = engineering;
    return true;
}

int CHMXNumEdit::evaluateExpression(std::string const& text, double& value)
{
    int axis = 0;
    if (isAxisPickText(text, &axis) && pickStarter()) {
        // The dialog is hidden while picking: the sheet when the field sits
        // on a property page, else the field's own parent.
        wxWindow* window = GetParent();
        if (window && dynamic_cast<wxBookCtrlBase*>(window->GetParent()))
            window = wxGetTopLevelParent(this);
        // The axis text must be gone before the pick starts: hiding the window can take the focus
        // away, and evaluating the same text again would start a second pick.
        ChangeValue("0");
        value = 0.0;
        pickStarter()(*this, window, axis);
        return EvaluationPickStarted;
    }
    return evaluateText(text, value);
}

// Invalid text stays as typed so the user can correct it, whereas evaluateOnLeaving always puts a
// number in its place unless the field is empty.
void CHMXNumEdit::evaluateOnEnter()
{
    double value = 0.0;
    if (evaluateExpression(GetValue().ToStdString(), value) == EvaluationValid)
        ChangeValue(formatNumber(value));
}

bool CHMXNumEdit::evaluateOnLeaving()
{
    std::string text = GetValue().ToStdString();
    double value = 0.0;
    int result = evaluateExpression(text, value);
    // The field now belongs to the pick, which will write the coordinate, so neither its text nor
    // its focus state is touched here.
    if (result == EvaluationPickStarted)
        return false;
    if (result == EvaluationInvalid)
        value = leadingNumber(text);
    // An empty field stays empty instead of turning into a number.
    if (text.empty()) {
        setHasFocus(false);
        return false;
    }
    ChangeValue(m_engFormat ? formatEngineering(value) : formatNumber(value));
    setHasFocus(false);
    // The rounded format lets the parent hear of the loss too.
    return !m_engFormat;
}

// Replaces the base handler without calling it, which is why evaluateOnLeaving itself has to call
// setHasFocus(false).
void CHMXNumEdit::OnKillFocus(wxFocusEvent& event)
{
    evaluateOnLeaving();
    event.Skip();
}

// By key-up the typed character is already in the field, so an axis letter starts the pick at
// once, without Enter.
void CHMXNumEdit::OnKeyUp(wxKeyEvent& event)
{
    double value = 0.0;
    if (isAxisPickText(GetValue().ToStdString(), nullptr) && pickStarter()) {
        evaluateExpression(GetValue().ToStdString(), value);
        return;
    }
    event.Skip();
}

// The event is not skipped, so handlers in the parent windows do not see this Enter.
void CHMXNumEdit::OnEnter(wxCommandEvent& event)
{
    evaluateOnEnter();
}

void CHMXNumEdit::OnLeftDClick(wxMouseEvent& event)
{
    SelectAll();
    ShowPosition(GetLastPosition());
}

}  // namespace mfcutil
