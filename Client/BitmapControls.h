// Small controls for the plug-ins' dialogs: a button showing a colour (its
// owner reacts to the click and sets the colour), a picture with one
// colour (magenta) transparent, and a bitmap button that draws a per-pixel
// alpha image with hover and pressed feedback or ordinary state bitmaps
// with the same transparent colour.
#pragma once

#include "Client/HostApi.h"

#include <wx/bitmap.h>
#include <wx/control.h>

#include <cstddef>
#include <cstdint>

class wxDC;
class wxPaintEvent;
class wxMouseEvent;

namespace mfcutil {

// The transparent colour of pictures and ordinary button bitmaps.
CORVANE_HOST_API wxColour transparentColour();

// Scales blue, green and red of every BGRA pixel whose alpha is below 255
// by alpha / 255 (fraction dropped).
CORVANE_HOST_API void premultiplyAlpha(std::uint8_t* bgra, std::size_t pixelCount);

// Draws bitmap at (0, 0) into a w x h area of dc, magenta left out and
// what exceeds the area cut off.
CORVANE_HOST_API void drawTransparent(wxDC& dc, wxBitmap const& bitmap, int w, int h);

class CORVANE_HOST_API SimpleColorPickerButton : public wxControl {
public:
    SimpleColorPickerButton(wxWindow* parent, wxWindowID id, wxSize const& size = wxSize(40, 20));
    // 0x00BBGGRR. The button shows it at its next redraw.
    void setColor(int color) { m_color = color; }
    int getColor() const { return m_color; }

    // Draws the button: selected shows it pressed in.
    void DrawItem(wxDC& dc, bool selected, bool focused);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    int m_color = 0;
    bool m_pressed = false;
};

class CORVANE_HOST_API CTransparentImage : public wxControl {
public:
    CTransparentImage(wxWindow* parent, wxWindowID id, wxBitmap const& bitmap, wxSize const& size);
    void SetBitmap(wxBitmap const& bitmap);

private:
    void OnPaint(wxPaintEvent& event);
    wxBitmap m_bitmap;
};

class CORVANE_HOST_API CTransparentBitmapButton : public wxControl {
public:
    enum State { Normal = 0, Selected = 1, Focused = 2, Disabled = 3 };

    CTransparentBitmapButton(wxWindow* parent, wxWindowID id, wxSize const& size);
    // Ordinary state bitmaps (magenta transparent).
    void setBitmap(State state, wxBitmap const& bitmap);
    // A 32-bit image with alpha as the normal bitmap, premultiplied.
    bool loadTranspBitmap(wxImage const& image);
    bool isPremultiplied() const { return m_premultiplied; }
    bool isHovering() const { return m_hovering; }

    void DrawItem(wxDC& dc, bool selected, bool focused, bool disabled);

private:
    void OnPaint(wxPaintEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    wxBitmap m_bitmaps[4];
    bool m_hovering = false;
    bool m_premultiplied = false;
    bool m_pressed = false;
};

}  // namespace mfcutil
