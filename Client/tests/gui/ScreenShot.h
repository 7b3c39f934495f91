// Screenshots of the X server's screen for a person to look at: tests
// save them where CORVANE_GUI_SCREENSHOTS points. Included last: the X
// headers' macros (None, Status, Bool) would clash with others.
#pragma once

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/imagpng.h>

#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The X server's own pixels of a screen rectangle (the whole screen when
// it is empty), in the screen's full resolution at any scale; an empty
// image without a display.
inline wxImage grabScreen(int x = 0, int y = 0, int width = 0, int height = 0)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return wxImage();
    Window root = DefaultRootWindow(display);
    if (width <= 0 || height <= 0) {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, root, &attributes);
        x = y = 0;
        width = attributes.width;
        height = attributes.height;
    }
    wxImage image;
    if (XImage* shot = XGetImage(display, root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap)) {
        image.Create(width, height);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                unsigned long const p = XGetPixel(shot, column, row);
                image.SetRGB(column, row, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

// The whole screen as <name>.png in the folder CORVANE_GUI_SCREENSHOTS
// names, when it is set, to look at.
inline void saveScreenshot(std::string const& name)
{
    char const* folder = std::getenv("CORVANE_GUI_SCREENSHOTS");
    if (!folder || !*folder)
        return;
    wxImage const image = grabScreen();
    if (!image.IsOk())
        return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(image.SaveFile(std::string(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG)) << name;
}
