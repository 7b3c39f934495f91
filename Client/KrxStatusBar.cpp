/*
 * Paints a four-pane status bar itself, so that a pane can have its own background. Texts and
 * colours live in two vectors indexed by pane; the setters store a value and request a repaint,
 * and the paint handler draws from the vectors. The constructor sizes both vectors before a setter
 * can run, and pane numbers outside 0 to 3 are ignored or read as defaults. The mouse handlers
 * test the units pane's rectangle for its tip and its double-click action.
 */
#include "Client/KrxStatusBar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

const char* const KrxStatusBar::unitsTip = "Double-click to change units";

namespace {
const int paneCount = 4;
// Text starts this far into its pane.
const int textInset = 4;
// What the toolkit's field frames take of a pane's width.
const int fieldFrames = 8;
}  // namespace

std::vector<int> KrxStatusBar::paneWidths(int promptTextWidth)
{
    // Text 600 pixels wide gives 600 + 8 + 8 = 616, while 400 gives 416 and the pane stays at 480.
    // The -1 makes the second pane stretch over the rest. The cast passes std::max a temporary, so
    // the static constant needs no definition of its own.
    return {std::max(int(promptPaneWidth), promptTextWidth + 2 * textInset + fieldFrames), -1, 300, 60};
}

KrxStatusBar::KrxStatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE),
      m_texts(paneCount), m_backgrounds(paneCount, 0xFFFFFF)
{
    SetFieldsCount(paneCount, paneWidths(0).data());
    int styles[paneCount] = {wxSB_FLAT, wxSB_FLAT, wxSB_FLAT, wxSB_FLAT};
    SetStatusStyles(paneCount, styles);
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the toolkit from erasing
    // the background first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &KrxStatusBar::OnPaint, this);
    Bind(wxEVT_MOTION, &KrxStatusBar::OnMotion, this);
    Bind(wxEVT_LEFT_DCLICK, &KrxStatusBar::OnDoubleClick, this);
}

void KrxStatusBar::setPaneText(int pane, std::string const& text)
{
    if (pane < 0 || pane >= paneCount)
        return;
    m_texts[std::size_t(pane)] = text;
    wxString const shown = wxString::FromUTF8(text.c_str());
    if (pane == 0) {
        // A long prompt widens its pane rather than lose its end.
        std::vector<int> const widths = paneWidths(text.empty() ? 0 : GetTextExtent(shown).x);
        SetStatusWidths(paneCount, widths.data());
    }
    // Kept in the base as well, for readers of the toolkit's text.
    SetStatusText(shown, pane);
    Refresh(false);
}

std::string KrxStatusBar::getPaneText(int pane) const
{
    return pane >= 0 && pane < paneCount ? m_texts[std::size_t(pane)] : std::string();
}

void KrxStatusBar::setPaneBackground(int pane, unsigned colour)
{
    if (pane < 0 || pane >= paneCount)
        return;
    m_backgrounds[std::size_t(pane)] = colour;
    Refresh(false);
}

unsigned KrxStatusBar::getPaneBackground(int pane) const
{
    return pane >= 0 && pane < paneCount ? m_backgrounds[std::size_t(pane)] : 0xFFFFFF;
}

void KrxStatusBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetFont(GetFont());
    for (int pane = 0; pane < paneCount; ++pane) {
        wxRect rect;
        if (!GetFieldRect(pane, rect))
            continue;
        unsigned c = m_backgrounds[std::size_t(pane)];
        dc.SetPen(*wxTRANSPARENT_PEN);
        // The lowest byte is red: 0x0000FF gives (255, 0, 0).
        dc.SetBrush(wxBrush(wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)));
        dc.DrawRectangle(rect);
        dc.SetTextForeground(*wxBLACK);
        // Text longer than its pane is cut here instead of running into the next one. The region
        // must be dropped before the next pane, because clipping regions intersect.
        dc.SetClippingRegion(rect);
        wxString text = wxString::FromUTF8(m_texts[std::size_t(pane)].c_str());
        int y = rect.y + (rect.height - dc.GetCharHeight()) / 2;
        dc.DrawText(text, rect.x + textInset, y);
        dc.DestroyClippingRegion();
    }
}

void KrxStatusBar::OnMotion(wxMouseEvent& event)
{
    wxRect rect;
    bool overUnits = GetFieldRect(unitsPane, rect) && rect.Contains(event.GetPosition());
    if (overUnits)
        SetToolTip(unitsTip);
    else
        UnsetToolTip();
    event.Skip();
}

void KrxStatusBar::OnDoubleClick(wxMouseEvent& event)
{
    event.Skip();
    wxRect rect;
    if (m_unitsAction && GetFieldRect(unitsPane, rect) && rect.Contains(event.GetPosition()))
        m_unitsAction();
}
