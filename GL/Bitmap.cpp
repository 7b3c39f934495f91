/*
 * Fills a bitmap's pixels either by taking over a ready block or by converting a toolkit image;
 * input that fails the checks leaves it empty, with size 0 by 0.
 */
#include "GL/Bitmap.h"

#include <wx/image.h>

CBitmap::CBitmap(int width, int height, std::vector<std::uint8_t> pixels)
{
    if (width > 0 && height > 0 && pixels.size() == std::size_t(width) * std::size_t(height) * 4) {
        m_width = width;
        m_height = height;
        m_bits = std::move(pixels);
    }
}

CBitmap::CBitmap(wxImage const& image)
{
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return;
    m_width = image.GetWidth();
    m_height = image.GetHeight();
    m_bits.resize(std::size_t(m_width) * std::size_t(m_height) * 4);
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    for (std::size_t i = 0, n = std::size_t(m_width) * std::size_t(m_height); i < n; ++i) {
        // Turns R, G, B triples and a separate alpha array into four bytes per pixel: pixel 1
        // reads rgb[3..5] in reverse.
        m_bits[4 * i + 0] = rgb[3 * i + 2];
        m_bits[4 * i + 1] = rgb[3 * i + 1];
        m_bits[4 * i + 2] = rgb[3 * i + 0];
        m_bits[4 * i + 3] = alpha ? alpha[i] : 255;
    }
}
