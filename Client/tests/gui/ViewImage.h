// The 3-D view's pixels as GL drew them last, top row first: a grab of the
// screen lags behind GL windows under Xvfb. The view's context must be
// able to become current (the UI thread, the window on screen).
#pragma once

#include "Client/CorvaneUniversalClientView.h"

#include <wx/image.h>

#include <GL/gl.h>

#include <algorithm>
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
