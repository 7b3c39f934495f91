// Bitmap text through 256 display lists, one glBitmap glyph per byte. The
// glyphs are rendered with the toolkit's own font machinery, so building a
// font needs the toolkit up and a GL context current.
#pragma once

#include <string>

class CBitmapFont {
public:
    // No lists: drawText then draws nothing.
    CBitmapFont() = default;
    // Bold face of the given pixel height; base 0 when the glyphs cannot be
    // built.
    explicit CBitmapFont(std::string const& face, int pixelHeight = 16);
    CBitmapFont(CBitmapFont const&) = delete;
    CBitmapFont& operator=(CBitmapFont const&) = delete;
    virtual ~CBitmapFont();

    unsigned getBase() const { return m_base; }
    // At raster position (x, y, z) of the current transform.
    void drawText(float x, float y, float z, const char* text) const;

private:
    unsigned m_base = 0;
};
