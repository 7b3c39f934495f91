/*
 * Implements three self-drawn wx controls, a colour button, a picture and a bitmap button, and the
 * pixel helpers behind them. In the two buttons, mouse handlers record state and request a redraw,
 * and the paint handler passes that state to DrawItem. A click goes out as wxEVT_BUTTON on
 * release, provided the press was recorded and the pointer is still inside. The bitmap button
 * draws in one of two ways: a premultiplied Normal bitmap is blended pixel by pixel, while
 * ordinary state bitmaps go through drawTransparent, as the picture does.
 */
#include "Client/BitmapControls.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>

namespace mfcutil {

wxColour transparentColour()
{
    return wxColour(255, 0, 255);
}

void premultiplyAlpha(std::uint8_t* bgra, std::size_t pixelCount)
{
    for (std::size_t i = 0; i < pixelCount; ++i) {
        std::uint8_t* p = bgra + 4 * i;
        unsigned a = p[3];
        if (a == 255)
            continue;
        // Integer division drops the fraction: 200 at alpha 128 becomes 100. The call is not
        // repeatable, as a second pass over the same pixels would turn that 100 into 50.
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>(p[c] * a / 255);
    }
}

void drawTransparent(wxDC& dc, wxBitmap const& bitmap, int w, int h)
{
    if (!bitmap.IsOk() || w <= 0 || h <= 0)
        return;
    // The part of the bitmap inside the area, magenta masked out.
    int cw = std::min(w, bitmap.GetWidth());
    // GetSubImage needs a rectangle inside the image, so each side takes the smaller value: a 32 x
    // 32 bitmap in a 40 x 20 area is cut to 32 x 20.
    int ch = std::min(h, bitmap.GetHeight());
    wxImage image = bitmap.ConvertToImage().GetSubImage(wxRect(0, 0, cw, ch));
    // Without its alpha channel the picture's transparency depends on the mask colour alone.
    if (image.HasAlpha())
        image.ClearAlpha();
    wxColour t = transparentColour();
    // The mask matches the exact colour; a pixel of 254, 0, 255 is still drawn.
    image.SetMaskColour(t.Red(), t.Green(), t.Blue());
    dc.DrawBitmap(wxBitmap(image), 0, 0, true);
}

// Colour button

SimpleColorPickerButton::SimpleColorPickerButton(wxWindow* parent, wxWindowID id, wxSize const& size)
    : wxControl(parent, id, wxDefaultPosition, size, wxBORDER_NONE)
{
    // wxAutoBufferedPaintDC requires this style. The background is then not erased separately, so
    // DrawItem must cover the whole client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &SimpleColorPickerButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &SimpleColorPickerButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &SimpleColorPickerButton::OnLeftUp, this);
}

static wxColour fromColorRef(int c)
{
    // Red sits in the lowest byte: 0x000080FF gives red 255, green 128 and blue 0.
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A one-pixel edge: light on top and left when raised, dark when sunken.
static void drawEdge(wxDC& dc, wxRect const& r, bool sunken)
{
    wxColour light(255, 255, 255), dark(96, 96, 96);
    dc.SetPen(wxPen(sunken ? dark : light));
    dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
    dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetLeft(), r.GetBottom());
    dc.SetPen(wxPen(sunken ? light : dark));
    // DrawLine leaves out its end point. The + 1 makes this line include the bottom right corner,
    // which the right-hand line stops short of.
    dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight() + 1, r.GetBottom());
    dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
}

void SimpleColorPickerButton::DrawItem(wxDC& dc, bool selected, bool focused)
{
    wxRect r(wxPoint(0, 0), GetClientSize());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fromColorRef(m_color)));
    dc.DrawRectangle(r);
    drawEdge(dc, r, selected);
    if (focused)
        wxRendererNative::Get().DrawFocusRect(this, dc, r.Deflate(3));
}

void SimpleColorPickerButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    DrawItem(dc, m_pressed, HasFocus());
}

void SimpleColorPickerButton::OnLeftDown(wxMouseEvent&)
{
    m_pressed = true;
    // The event is not skipped, so wx's default handling does not set the focus and it has to be
    // done here.
    SetFocus();
    Refresh();
}

void SimpleColorPickerButton::OnLeftUp(wxMouseEvent& event)
{
    bool wasPressed = m_pressed;
    // The pressed state is reset before the click goes out, because the owner's handler runs
    // inside ProcessWindowEvent and may keep control for a while, for example with a dialog.
    m_pressed = false;
    Refresh();
    if (wasPressed && wxRect(GetClientSize()).Contains(event.GetPosition())) {
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        ProcessWindowEvent(click);
    }
}

// Picture

CTransparentImage::CTransparentImage(wxWindow* parent, wxWindowID id, wxBitmap const& bitmap, wxSize const& size)
    : wxControl(parent, id, wxDefaultPosition, size, wxBORDER_NONE | wxTRANSPARENT_WINDOW), m_bitmap(bitmap)
{
    // The background style stays at its default, as OnPaint draws only the picture and leaves
    // whatever lies behind the masked pixels.
    Bind(wxEVT_PAINT, &CTransparentImage::OnPaint, this);
}

void CTransparentImage::SetBitmap(wxBitmap const& bitmap)
{
    // An invalid bitmap is allowed and empties the picture, since drawTransparent then returns
    // without drawing.
    m_bitmap = bitmap;
    Refresh();
}

void CTransparentImage::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    wxSize size = GetClientSize();
    drawTransparent(dc, m_bitmap, size.x, size.y);
}

// Bitmap button

CTransparentBitmapButton::CTransparentBitmapButton(wxWindow* parent, wxWindowID id, wxSize const& size)
    : wxControl(parent, id, wxDefaultPosition, size, wxBORDER_NONE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTransparentBitmapButton::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &CTransparentBitmapButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CTransparentBitmapButton::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CTransparentBitmapButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CTransparentBitmapButton::OnLeftUp, this);
}

void CTransparentBitmapButton::setBitmap(State state, wxBitmap const& bitmap)
{
    m_bitmaps[state] = bitmap;
    // Only the Normal bitmap can be premultiplied, so replacing it returns the button to mask
    // drawing. Setting another state leaves the mode alone, and that bitmap is not shown while the
    // blended mode lasts.
    if (state == Normal)
        m_premultiplied = false;
}

bool CTransparentBitmapButton::loadTranspBitmap(wxImage const& source)
{
    if (!source.IsOk())
        return false;
    // wxImage copies share their pixels; a deep copy keeps the caller's image from being
    // premultiplied as well.
    wxImage image = source.Copy();
    if (!image.HasAlpha())
        image.InitAlpha();
    // Premultiplied like the platform's alpha blend wants it; drawing
    // below composes with the same rule.
    int n = image.GetWidth() * image.GetHeight();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    for (int i = 0; i < n; ++i) {
        // wxImage keeps RGB and alpha in separate arrays while premultiplyAlpha expects BGRA, so
        // each pixel is packed and unpacked here. Alpha does not change and is not copied back.
        std::uint8_t px[4] = {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], alpha[i]};
        premultiplyAlpha(px, 1);
        rgb[3 * i + 2] = px[0];
        rgb[3 * i + 1] = px[1];
        rgb[3 * i] = px[2];
    }
    m_bitmaps[Normal] = wxBitmap(image);
    m_premultiplied = true;
    return true;
}

// Blends a premultiplied image over dc at (x, y) with a constant opacity.
static void blendPremultiplied(wxDC& dc, wxBitmap const& bitmap, int x, int y, int opacity)
{
    wxImage image = bitmap.ConvertToImage();
    int w = image.GetWidth(), h = image.GetHeight();
    wxBitmap below(w, h, 24);
    {
        // The inner scope ends the memory DC, which releases the bitmap before ConvertToImage
        // reads it.
        wxMemoryDC mem(below);
        mem.Blit(0, 0, w, h, &dc, x, y);
    }
    wxImage result = below.ConvertToImage();
    unsigned char* src = image.GetData();
    unsigned char* a = image.HasAlpha() ? image.GetAlpha() : nullptr;
    unsigned char* dst = result.GetData();
    for (int i = 0; i < w * h; ++i) {
        unsigned alpha = (a ? a[i] : 255) * opacity / 255;
        for (int c = 0; c < 3; ++c) {
            unsigned s = src[3 * i + c] * opacity / 255;
            // The source already contains its alpha, so only the background is scaled. At full
            // opacity, a stored 100 with alpha 128 over a background of 50 gives 100 + 24 = 124.
            // The limit keeps the byte from wrapping if a colour exceeds its alpha.
            dst[3 * i + c] = static_cast<unsigned char>(std::min(255u, s + dst[3 * i + c] * (255 - alpha) / 255));
        }
    }
    dc.DrawBitmap(wxBitmap(result), x, y);
}

void CTransparentBitmapButton::DrawItem(wxDC& dc, bool selected, bool focused, bool disabled)
{
    wxBitmap const& normal = m_bitmaps[Normal];
    if (m_premultiplied && normal.IsOk()) {
        int w = normal.GetWidth(), h = normal.GetHeight();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        // One pixel larger than the picture, to cover the pressed offset and the hover lines at w
        // and h. It must come before blending, which reads the background back from dc.
        dc.DrawRectangle(0, 0, w + 1, h + 1);
        wxPen grey(wxColour(0xA0, 0xA0, 0xA0), 1);
        if (disabled) {
            blendPremultiplied(dc, normal, 0, 0, 96);
        } else if (selected) {
            blendPremultiplied(dc, normal, 1, 1, 255);
            dc.SetPen(grey);
            dc.DrawLine(0, 0, w, 0);
            dc.DrawLine(0, 0, 0, h);
        } else {
            blendPremultiplied(dc, normal, 0, 0, 255);
            if (m_hovering) {
                dc.SetPen(grey);
                dc.DrawLine(0, h, w, h);
                dc.DrawLine(w, 0, w, h);
            }
        }
        return;
    }
    // The first state that applies and has a valid bitmap wins, in the order selected, focused,
    // disabled; otherwise Normal is used. If that is invalid too, only the cleared background
    // shows.
    wxBitmap const* chosen = &normal;
    if (selected && m_bitmaps[Selected].IsOk())
        chosen = &m_bitmaps[Selected];
    else if (focused && m_bitmaps[Focused].IsOk())
        chosen = &m_bitmaps[Focused];
    else if (disabled && m_bitmaps[Disabled].IsOk())
        chosen = &m_bitmaps[Disabled];
    wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    drawTransparent(dc, *chosen, size.x, size.y);
}

void CTransparentBitmapButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    DrawItem(dc, m_pressed, HasFocus(), !IsEnabled());
}

void CTransparentBitmapButton::OnEnter(wxMouseEvent& event)
{
    m_hovering = true;
    Refresh();
    event.Skip();
}

void CTransparentBitmapButton::OnLeave(wxMouseEvent& event)
{
    m_hovering = false;
    // Leaving cancels the press, so dragging out and back before releasing sends no click.
    m_pressed = false;
    Refresh();
    event.Skip();
}

void CTransparentBitmapButton::OnLeftDown(wxMouseEvent&)
{
    m_pressed = true;
    Refresh();
}

void CTransparentBitmapButton::OnLeftUp(wxMouseEvent& event)
{
    bool wasPressed = m_pressed;
    m_pressed = false;
    Refresh();
    // Enabled is tested again because the button may have been disabled between press and release.
    if (wasPressed && IsEnabled() && wxRect(GetClientSize()).Contains(event.GetPosition())) {
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        ProcessWindowEvent(click);
    }
}

}  // namespace mfcutil
