// The 3-D view's pixels as GL drew them last, top row first: a grab of the
// screen lags behind GL windows under Xvfb. The view's context must be
// able to become current (the UI thread, the window on screen).
#pragma once

#include "Client/CorvaneUniversalClientView.h"

#include <wx/colour.h>
#include <wx/image.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

inline wxImage readViewImage(CCorvaneUniversalClientView& view)
{
    wxSize const size = view.GetClientSize() * view.GetContentScaleFactor();
    std::vector<unsigned char> rgb(std::size_t(size.x) * std::size_t(size.y) * 3);
    {
        GLContextLock lock(view);
        ::glReadBuffer(GL_BACK);
        ::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        ::glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    }
    wxImage image(size.x, size.y);
    for (int y = 0; y < size.y; ++y)
        std::copy_n(&rgb[std::size_t(size.y - 1 - y) * std::size_t(size.x) * 3], std::size_t(size.x) * 3,
                    image.GetData() + std::size_t(y) * std::size_t(size.x) * 3);
    return image;
}

// Pixels of image within 40 per channel of colour.
inline int pixelsNear(wxImage const& image, wxColour const& colour)
{
    int n = 0;
    unsigned char const* d = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        if (std::abs(d[3 * i] - colour.Red()) < 40 && std::abs(d[3 * i + 1] - colour.Green()) < 40 &&
            std::abs(d[3 * i + 2] - colour.Blue()) < 40)
            ++n;
    return n;
}

// Pixels that differ between two pictures of one size by more than 40 in a
// channel.
inline int changedPixels(wxImage const& a, wxImage const& b)
{
    int n = 0;
    unsigned char const* p = a.GetData();
    unsigned char const* q = b.GetData();
    for (int i = 0; i < a.GetWidth() * a.GetHeight() * 3; i += 3)
        if (std::abs(p[i] - q[i]) > 40 || std::abs(p[i + 1] - q[i + 1]) > 40 || std::abs(p[i + 2] - q[i + 2]) > 40)
            ++n;
    return n;
}
