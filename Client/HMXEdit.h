// The edit fields the dialogs use: CHMXEdit has its own colours (others
// while it has the focus), font and tooltip, and can be made read-only
// without greying; CHMXNumEdit takes arithmetic (see Calculator.h) and
// replaces it by its value when the field is left or Enter is pressed.
#pragma once

#include "Client/HostApi.h"

#include <wx/textctrl.h>

#include <functional>
#include <string>

class wxFocusEvent;
class wxKeyEvent;
class wxMouseEvent;
class wxClipboardTextEvent;
class wxCommandEvent;

namespace mfcutil {

class CORVANE_HOST_API CHMXEdit : public wxTextCtrl {
public:
    CHMXEdit(wxWindow* parent, wxWindowID id, wxString const& value = wxString(), long style = 0);
    ~CHMXEdit() override;

    bool SetBkClr(wxColour const& colour);
    bool GetBkClr(wxColour& colour) const;
    bool SetTextClr(wxColour const& colour);
    bool GetTextClr(wxColour& colour) const;
    bool SetBkClrFocus(wxColour const& colour);
    bool GetBkClrFocus(wxColour& colour) const;
    bool SetTextClrFocus(wxColour const& colour);
    bool GetTextClrFocus(wxColour& colour) const;

    // False makes the field read-only; it keeps its colours.
    // Greys the field like an ordinary one despite its own colours.
    bool Enable(bool enable = true) override;
    bool EnableEditing(bool enable);
    bool IsEditingEnabled() const { return m_editingEnabled; }

    bool SetTextFont(long points, bool bold, bool italic, wxString const& faceName);
    bool SetTextFont(wxFont const& font);
    bool GetTextFont(wxFont* font) const;
    bool SetFontBold(bool bold);
    bool SetFontItalic(bool italic);
    bool SetFontHeight(int points);
    bool SetFontFaceName(wxString const& faceName);

    bool SetToolTipText(wxString const& text, bool activate = true);
    // False when the field has no tooltip text yet.
    bool ActivateToolTip(bool activate);

    bool HasFieldFocus() const { return m_hasFocus; }

protected:
    virtual void OnSetFocus(wxFocusEvent& event);
    virtual void OnKillFocus(wxFocusEvent& event);
    // Shows the focus or normal colours.
    void applyColours();
    void setHasFocus(bool focus);

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnRButtonDown(wxMouseEvent& event);
    void OnPaste(wxClipboardTextEvent& event);

    bool m_hasFocus = false;
    bool m_editingEnabled = true;
    wxColour m_textFocus;
    wxColour m_backFocus;
    wxColour m_text;
    wxColour m_back;
    wxString m_toolTip;
    bool m_toolTipActive = false;
};

class CORVANE_HOST_API CHMXNumEdit : public CHMXEdit {
public:
    // Starts a point pick for the field: the chosen coordinate (axis 0, 1,
    // 2 for X, Y, Z) is written into the field when the pick ends. The
    // editor framework installs it; with none installed an axis letter is
    // an ordinary invalid text.
    typedef std::function<void(CHMXNumEdit& field, wxWindow* windowToHide, int axis)> PickStarter;
    static void setPickStarter(PickStarter starter);

    CHMXNumEdit(wxWindow* parent, wxWindowID id, wxString const& value = wxString(), long style = 0);
    ~CHMXNumEdit() override;

    bool SetEngFormat(bool engineering);
    bool GetEngFormat() const { return m_engFormat; }

    // EvaluationValid, EvaluationInvalid or EvaluationPickStarted (Calculator.h).
    int evaluateExpression(std::string const& text, double& value);

    // The field's own reactions, public so dialogs and tests can drive them.
    void evaluateOnEnter();
    // True when the parent should also hear of the focus loss.
    bool evaluateOnLeaving();

protected:
    void OnKillFocus(wxFocusEvent& event) override;

private:
    void OnKeyUp(wxKeyEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnLeftDClick(wxMouseEvent& event);

    bool m_engFormat = false;
};

}  // namespace mfcutil
