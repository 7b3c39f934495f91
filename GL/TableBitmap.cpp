/*
 * Turns a table into an image in two stages, measuring and then painting. The cell texts are
 * measured first, because the bitmap's size depends on the widest text of each column and the
 * tallest text of the whole table. The same drawing context then moves from a scratch bitmap to
 * the real one and goes over the cells twice, first for backgrounds, then for borders and texts.
 * The finished bitmap leaves the context before it is converted to the returned image.
 */
#include "GL/TableBitmap.h"

#include "Component/Graphics/GNode.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>
#include <vector>

namespace graphics {

namespace {

// Cell colours are COLORREF: red in the low byte.
wxColour colorref(int c) { return wxColour((unsigned char)(c & 0xFF), (unsigned char)((c >> 8) & 0xFF), (unsigned char)((c >> 16) & 0xFF)); }

}  // namespace

CBitmap renderTableBitmap(GTable const& table)
{
    const int cols = table.getNumCols(), rows = table.getNumRows();
    if (!wxTheApp || cols <= 0 || rows <= 0)
        return CBitmap();
    // Measured on a scratch bitmap: a memory context needs one to measure.
    wxBitmap scratch(1, 1, 24);
    wxMemoryDC dc(scratch);
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxSize zero = dc.GetTextExtent("0");
    // Padding follows the font: half a digit's width at the sides and a quarter of its height
    // above and below, but at least 2 pixels. A digit of 8 by 16 pixels gives 4 and 4.
    const int px = std::max(zero.GetWidth() / 2, 2), py = std::max(zero.GetHeight() / 4, 2);
    int textHeight = 0;
    std::vector<int> textWidth(std::size_t(cols), 0);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            wxSize size = dc.GetTextExtent(wxString::FromUTF8(table.getCell(c, r)->m_text.c_str()));
            textWidth[std::size_t(c)] = std::max(textWidth[std::size_t(c)], size.GetWidth());
            textHeight = std::max(textHeight, size.GetHeight());
        }
    const int h = 2 * py + textHeight;
    // The extra pixel in both directions holds the closing border, since a cell's right and bottom
    // lines lie at left + cellWidth and top + h. Columns 26 and 36 wide put the last line at x 62,
    // so the width must be 63.
    int width = 1, height = 2 * py * rows + textHeight * rows + 1;
    for (int w : textWidth)
        width += w + 2 * px;

    wxBitmap bitmap(width, height, 24);
    if (!bitmap.IsOk())
        return CBitmap();
    dc.SelectObject(bitmap);
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    auto forEachCell = [&](auto&& f) {
        int left = 0;
        for (int c = 0; c < cols; ++c) {
            const int cellWidth = 2 * px + textWidth[std::size_t(c)];
            for (int r = 0; r < rows; ++r)
                f(*table.getCell(c, r), left, r * h, cellWidth);
            left += cellWidth;
        }
    };
    // All backgrounds go down before any border. Neighbouring cells share the pixel line between
    // them, so in a single pass the next cell's background would cover the right or bottom line
    // just drawn.
    forEachCell([&](GTableCell const& cell, int left, int top, int cellWidth) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colorref(cell.m_backgroundColor)));
        dc.DrawRectangle(left, top, cellWidth, h);
    });
    forEachCell([&](GTableCell const& cell, int left, int top, int cellWidth) {
        const int right = left + cellWidth, bottom = top + h;
        dc.SetPen(wxPen(colorref(cell.m_borderColor), 1));
        // The border bits are 1 left, 2 right, 4 top and 8 bottom, so 5 draws the left and top
        // lines.
        if (cell.m_borders & 1)
            dc.DrawLine(left, top, left, bottom);
        if (cell.m_borders & 2)
            dc.DrawLine(right, top, right, bottom);
        if (cell.m_borders & 4)
            dc.DrawLine(left, top, right, top);
        if (cell.m_borders & 8)
            dc.DrawLine(left, bottom, right, bottom);
        wxString text = wxString::FromUTF8(cell.m_text.c_str());
        wxSize size = dc.GetTextExtent(text);
        dc.SetTextForeground(colorref(cell.m_textColor));
        dc.DrawText(text, left + (cellWidth - size.GetWidth()) / 2, top + (h - size.GetHeight()) / 2);
    });
    // The bitmap has to be released from the context before it is used elsewhere, here for the
    // conversion.
    dc.SelectObject(wxNullBitmap);
    return CBitmap(bitmap.ConvertToImage());
}

}  // namespace graphics
