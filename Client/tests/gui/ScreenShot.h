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

// The whole screen as <name>.png in the folder CORVANE_GUI_SCREENSHOTS
// names, when it is set, to look at.
inline void saveScreenshot(std::string const& name)
{
    char const* folder = std::getenv("CORVANE_GUI_SCREENSHOTS");
    if (!folder || !*folder)
        return;
    // The X server's own pixels, in the screen's full resolution at any
    // scale.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* shot = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                             ZPixmap);
    if (shot) {
        wxImage image(attributes.width, attributes.height);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x) {
                unsigned long const p = XGetPixel(shot, x, y);
                image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            }
        XDestroyImage(shot);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(image.SaveFile(std::string(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG)) << name;
    }
    XCloseDisplay(display);
}

