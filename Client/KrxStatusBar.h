// The main window's status bar, painted by the program so that each pane
// can have its own background: pane 0 and 1 the editors' prompts (a prompt
// may ask for attention with a colour), pane 2 free, pane 3 the unit
// system.
#pragma once

#include <wx/statusbr.h>

#include <functional>
#include <string>
#include <vector>

class KrxStatusBar : public wxStatusBar {
public:
    static const int unitsPane = 3;
    static const char* const unitsTip;  // "Double-click to change units"

    static const int promptPaneWidth = 480;

    explicit KrxStatusBar(wxWindow* parent);

    // The panes' widths for a prompt of that many pixels: the prompt pane
    // grows past its 480 to show the prompt whole (4 pixels either side
    // and the field's frame), the second prompt pane takes what is left.
    static std::vector<int> paneWidths(int promptTextWidth);

    void setPaneText(int pane, std::string const& text);
    std::string getPaneText(int pane) const;
    // COLORREF (0x00BBGGRR); white by default.
    void setPaneBackground(int pane, unsigned colour);
    unsigned getPaneBackground(int pane) const;
    // What a double-click on the units pane does (the frame opens the
    // options, where the units are changed).
    void setUnitsAction(std::function<void()> action) { m_unitsAction = std::move(action); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);

    std::vector<std::string> m_texts;
    std::vector<unsigned> m_backgrounds;
    std::function<void()> m_unitsAction;
};
