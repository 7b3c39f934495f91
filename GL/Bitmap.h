// A 32-bit image in memory: what the drawing code needs of a bitmap (its
// size and its pixels), independent of any toolkit's bitmap handle.
#pragma once

#include <cstdint>
#include <vector>

class wxImage;

class CBitmap {
public:
    CBitmap() = default;
    // Pixels B, G, R, A, top row first; an empty or mis-sized pixel vector
    // leaves the bitmap empty.
    CBitmap(int width, int height, std::vector<std::uint8_t> pixels);
    // Alpha from the image when it has one, else opaque.
    explicit CBitmap(wxImage const& image);

    // False for a bitmap attached to nothing (its size cannot be read).
    bool isValid() const { return m_width > 0 && m_height > 0; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    std::vector<std::uint8_t> const& getBits() const { return m_bits; }
    std::vector<std::uint8_t>& getBits() { return m_bits; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_bits;
};
