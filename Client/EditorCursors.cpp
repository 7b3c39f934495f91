/*
 * Draws the editors' mouse cursors on a 32 x 32 image and sets them on windows. setEditorCursor
 * builds a cursor only when the kind differs from the one it last set on that window, so hovering
 * can call it on every move. The record is keyed by window address, so forgetEditorCursor must be
 * called when a window goes, or a new one at the same address could be taken for it.
 */
#include "Client/EditorCursors.h"

#include <wx/image.h>
#include <wx/window.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace editor {

namespace {

// 32 x 32 black strokes with a white rim, the rest transparent.
class CursorPicture {
public:
    CursorPicture() : m_image(32, 32)
    {
        // The fill doubles as the transparent colour; strokes are pure black or white and so
        // cannot match it.
        m_image.SetRGB(wxRect(0, 0, 32, 32), 1, 2, 3);
        m_image.SetMaskColour(1, 2, 3);
    }
    // Centres must lie in the image, as key() would turn (32, 0) into (0, 1); only the rim is
    // clipped.
    void dot(int x, int y)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (inside(x + dx, y + dy) && !m_ink.count(key(x + dx, y + dy)))
                    m_image.SetRGB(x + dx, y + dy, 255, 255, 255);
        m_ink[key(x, y)] = true;
    }
    // Steps along the longer axis, so no gaps appear: (8, 3) to (11, 0) gives (8, 3), (9, 2), (10,
    // 1), (11, 0). Equal ends give one dot.
    void line(int x0, int y0, int x1, int y1)
    {
        int const steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            double t = steps ? double(i) / steps : 0.0;
            dot(int(std::lround(x0 + t * (x1 - x0))), int(std::lround(y0 + t * (y1 - y0))));
        }
    }
    void square(int cx, int cy, int half)
    {
        for (int y = cy - half; y <= cy + half; ++y)
            line(cx - half, y, cx + half, y);
    }
    // The arms stop two pixels from the centre, leaving the centre pixel itself clear.
    void crossHair(int cx, int cy)
    {
        line(cx - 8, cy, cx - 2, cy), line(cx + 2, cy, cx + 8, cy);
        line(cx, cy - 8, cx, cy - 2), line(cx, cy + 2, cx, cy + 8);
    }
    void digit(int which, int x, int y)
    {
        if (which == 1) {
            line(x + 2, y, x + 2, y + 6), line(x + 1, y + 1, x + 2, y);
        } else {
            line(x, y, x + 3, y), line(x + 3, y, x + 3, y + 3), line(x + 3, y + 3, x, y + 3);
            line(x, y + 3, x, y + 6), line(x, y + 6, x + 3, y + 6);
        }
    }
    // Ink is painted last, so no rim covers a stroke; key 496 decodes to (16, 15). The hot spot
    // must be set before wxCursor reads the image.
    wxCursor cursor(int hotX, int hotY)
    {
        for (auto const& ink : m_ink)
            m_image.SetRGB(ink.first % 32, ink.first / 32, 0, 0, 0);
        m_image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotX);
        m_image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotY);
        return wxCursor(m_image);
    }

private:
    static bool inside(int x, int y) { return x >= 0 && x < 32 && y >= 0 && y < 32; }
    static int key(int x, int y) { return y * 32 + x; }
    wxImage m_image;
    std::map<int, bool> m_ink;
};

std::map<wxWindow const*, CursorKind>& shownKinds()
{
    static std::map<wxWindow const*, CursorKind> kinds;
    return kinds;
}

}  // namespace

wxCursor makeEditorCursor(CursorKind kind)
{
    CursorPicture p;
    switch (kind) {
    case cursorArrow: return wxCursor(wxCURSOR_ARROW);
    case cursorCross: return wxCursor(wxCURSOR_CROSS);
    case cursorCycle:
        // A cross hair under a double-headed arrow.
        p.crossHair(16, 15);
        p.line(8, 3, 24, 3), p.line(8, 3, 11, 0), p.line(8, 3, 11, 6), p.line(24, 3, 21, 0), p.line(24, 3, 21, 6);
        return p.cursor(16, 15);
    case cursorEndpoint:
        p.line(16, 16, 28, 28), p.square(16, 16, 2);
        return p.cursor(16, 16);
    case cursorMidpoint:
        p.line(5, 5, 25, 25), p.square(15, 15, 2);
        return p.cursor(15, 15);
    case cursorArcCenter:
        // Subtracting the sine allows for y growing downward: 270 degrees gives (16, 27), so the
        // arc hangs below the centre cross.
        for (int a = 200; a <= 340; a += 4) {
            double r = a * 3.14159265358979 / 180;
            p.dot(int(std::lround(16 + 11 * std::cos(r))), int(std::lround(16 - 11 * std::sin(r))));
        }
        p.line(13, 16, 19, 16), p.line(16, 13, 16, 19);
        return p.cursor(16, 16);
    case cursorFirstLine:
    case cursorSecondLine:
        p.crossHair(16, 15);
        p.digit(kind == cursorFirstLine ? 1 : 2, 22, 20);
        return p.cursor(16, 15);
    case cursorVertex:
        p.line(15, 16, 7, 28), p.line(15, 16, 23, 28), p.square(15, 16, 2);
        return p.cursor(15, 16);
    }
    return wxCursor(wxCURSOR_ARROW);
}

void setEditorCursor(wxWindow* window, CursorKind kind)
{
    if (!window)
        return;
    auto& kinds = shownKinds();
    auto it = kinds.find(window);
    if (it != kinds.end() && it->second == kind)
        return;
    kinds[window] = kind;
    window->SetCursor(makeEditorCursor(kind));
}

// A window without a record reports the arrow.
CursorKind getEditorCursor(wxWindow const* window)
{
    auto it = shownKinds().find(window);
    return it == shownKinds().end() ? cursorArrow : it->second;
}

void forgetEditorCursor(wxWindow const* window) { shownKinds().erase(window); }

}  // namespace editor
