// The main window's status bar, painted by the program so that each pane
// can have its own background: pane 0 and 1 the editors' prompts (a prompt
// may ask for attention with a colour), pane 2 free, pane 3 the unit
// system.
#pragma once

#include <wx/statusbr.h>

#include <string>
#include <vector>

class KrxStatusBar : public wxStatusBar {
public:
    static const int unitsPane = 3;
    static const char* const unitsTip;  // "Double-click to change units"

    explicit KrxStatusBar(wxWindow* parent);

    void setPaneText(int pane, std::string const& text);
    std::string getPaneText(int pane) const;
    // COLORREF (0x00BBGGRR); white by default.
    void setPaneBackground(int pane, unsigned colour);
    unsigned getPaneBackground(int pane) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);

    std::vector<std::string> m_texts;
    std::vector<unsigned> m_backgrounds;
};
