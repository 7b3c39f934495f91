// The colour and bitmap controls drawn into memory bitmaps, read back by
// pixel. Needs the toolkit, so it runs under xvfb-run; skipped without a
// display.
#include "Client/BitmapControls.h"
#include "Client/tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cstdint>

namespace {

using namespace mfcutil;

wxColour pixel(wxBitmap const& bitmap, int x, int y)
{
    wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

wxBitmap filled(int w, int h, wxColour const& colour)
{
    wxBitmap bitmap(w, h, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(colour));
    dc.Clear();
    return bitmap;
}

TEST(BitmapControls, PremultiplyingScalesOnlyTranslucentPixels)
{
    // b, g, r, a
    std::uint8_t pixels[] = {10, 20, 30, 0, 0, 0, 255, 128, 40, 50, 60, 255};
    premultiplyAlpha(pixels, 3);
    std::uint8_t const expected[] = {0, 0, 0, 0, 0, 0, 128, 128, 40, 50, 60, 255};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], pixels[i]) << i;
}

using BitmapControlsGui = ControlGuiTest;

TEST_F(BitmapControlsGui, MagentaShowsWhatLiesBelow)
{
    // Left half magenta, right half green, 10 x 10.
    wxBitmap picture = filled(10, 10, transparentColour());
    {
        wxMemoryDC dc(picture);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxGREEN_BRUSH);
        dc.DrawRectangle(5, 0, 5, 10);
    }
    struct Case {
        int w, h, x, y;
        wxColour colour;
    };
    Case const cases[] = {
        {20, 20, 2, 2, *wxBLUE},   // magenta: transparent
        {20, 20, 7, 2, *wxGREEN},  // drawn
        {20, 20, 15, 15, *wxBLUE}, // beyond the bitmap
        {6, 6, 5, 2, *wxGREEN},    // inside a smaller area
        {6, 6, 7, 2, *wxBLUE},     // cut off at the area's size
    };
    for (Case const& c : cases) {
        wxBitmap target = filled(20, 20, *wxBLUE);
        {
            wxMemoryDC dc(target);
            drawTransparent(dc, picture, c.w, c.h);
        }
        EXPECT_EQ(c.colour, pixel(target, c.x, c.y)) << c.w << " " << c.x << "," << c.y;
    }
    wxBitmap target = filled(20, 20, *wxBLUE);
    {
        wxMemoryDC dc(target);
        drawTransparent(dc, filled(10, 10, transparentColour()), 20, 20);
    }
    EXPECT_EQ(*wxBLUE, pixel(target, 3, 3));
}

TEST_F(BitmapControlsGui, AlphaButtonShowsPressedHoverAndDisabledStates)
{
    CTransparentBitmapButton button(m_pFrame, wxID_ANY, wxSize(12, 12));
    button.SetBackgroundColour(*wxWHITE);
    wxImage image(10, 10);
    image.SetRGB(wxRect(0, 0, 10, 10), 200, 0, 0);
    image.InitAlpha();
    ASSERT_TRUE(button.loadTranspBitmap(image));
    EXPECT_TRUE(button.isPremultiplied());

    auto draw = [&](bool selected, bool disabled) {
        wxBitmap target = filled(12, 12, *wxWHITE);
        wxMemoryDC dc(target);
        button.DrawItem(dc, selected, false, disabled);
        dc.SelectObject(wxNullBitmap);
        return target;
    };
    wxBitmap normal = draw(false, false);
    EXPECT_EQ(wxColour(200, 0, 0), pixel(normal, 0, 0));
    wxBitmap pressed = draw(true, false);
    // One pixel down and right, grey lines on top and left.
    EXPECT_EQ(wxColour(0xA0, 0xA0, 0xA0), pixel(pressed, 5, 0));
    EXPECT_EQ(wxColour(0xA0, 0xA0, 0xA0), pixel(pressed, 0, 5));
    EXPECT_EQ(wxColour(200, 0, 0), pixel(pressed, 10, 10));
    wxBitmap disabled = draw(false, true);
    // 96/255 of the image over white.
    wxColour faded = pixel(disabled, 5, 5);
    EXPECT_NEAR(200 * 96 / 255 + 255 * (255 - 96) / 255, faded.Red(), 2);
    EXPECT_NEAR(255 * (255 - 96) / 255, faded.Green(), 2);
}

TEST_F(BitmapControlsGui, ColourButtonShowsItsColour)
{
    SimpleColorPickerButton button(m_pFrame, wxID_ANY, wxSize(20, 12));
    button.setColor(0x00FF0000);  // blue as 0x00BBGGRR
    EXPECT_EQ(0x00FF0000, button.getColor());
    wxBitmap target = filled(20, 12, *wxWHITE);
    {
        wxMemoryDC dc(target);
        button.DrawItem(dc, false, false);
    }
    EXPECT_EQ(*wxBLUE, pixel(target, 10, 6));
}

}  // namespace
