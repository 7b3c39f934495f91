#include "GL/BitmapFont.h"

#include <GL/gl.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

#include <cstring>
#include <vector>

CBitmapFont::CBitmapFont(std::string const& face, int pixelHeight)
{
    if (!wxTheApp)
        return;
    GLuint base = ::glGenLists(256);
    if (base == 0)
        return;
    try {
        wxFont font(wxFontInfo(wxSize(0, pixelHeight)).FaceName(face).Bold());
        if (!font.IsOk())
            throw 0;
        // Text is measured on a bitmap: a memory context without one has
        // nothing to measure with.
        wxBitmap scratch(1, 1, 24);
        wxMemoryDC dc(scratch);
        dc.SetFont(font);
        int ascent = 0;
        {
            wxCoord w, h, descent, leading;
            dc.GetTextExtent("Mg", &w, &h, &descent, &leading);
            ascent = h - descent;
        }
        const int height = dc.GetCharHeight();
        ::glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int c = 0; c < 256; ++c) {
            // Bytes are Latin-1 code points; control characters draw nothing
            // but still advance as a space would not: they are empty glyphs.
            wxString text = (c < 32 || c == 127) ? wxString() : wxString(wxUniChar(unsigned(c)));
            int width = 0;
            if (!text.empty())
                width = dc.GetTextExtent(text).GetWidth();
            std::vector<GLubyte> bits;
            const int bytesPerRow = (width + 7) / 8;
            if (width > 0 && height > 0) {
                wxBitmap glyph(width, height, 24);
                dc.SelectObject(glyph);
                dc.SetFont(font);
                dc.SetBackground(*wxBLACK_BRUSH);
                dc.Clear();
                dc.SetTextForeground(*wxWHITE);
                dc.DrawText(text, 0, 0);
                dc.SelectObject(scratch);
                wxImage image = glyph.ConvertToImage();
                bits.assign(std::size_t(bytesPerRow) * std::size_t(height), 0);
                // glBitmap rows run bottom-up.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        if (image.GetGreen(x, y) > 127)
                            bits[std::size_t(height - 1 - y) * std::size_t(bytesPerRow) + std::size_t(x / 8)] |=
                                GLubyte(0x80 >> (x % 8));
            }
            ::glNewList(base + GLuint(c), GL_COMPILE);
            if (bits.empty()) {
                // An empty glyph is one blank pixel that does not advance:
                // Mesa cannot compile a bitmap of no pixels into a list.
                const GLubyte blank = 0;
                ::glBitmap(1, 1, 0, 0, 0, 0, &blank);
            } else {
                // The raster position is the baseline's left end.
                ::glBitmap(width, height, 0, GLfloat(height - ascent), GLfloat(width), 0, bits.data());
            }
            ::glEndList();
        }
        ::glPopClientAttrib();
        m_base = base;
    } catch (...) {
        ::glDeleteLists(base, 256);
        m_base = 0;
    }
}

CBitmapFont::~CBitmapFont()
{
    if (m_base != 0)
        ::glDeleteLists(m_base, 256);
    m_base = 0;
}

void CBitmapFont::drawText(float x, float y, float z, const char* text) const
{
    // Without lists of its own the font would call whatever lists happen
    // to carry the names 0 to 255.
    if (!text || !*text || m_base == 0)
        return;
    ::glRasterPos3f(x, y, z);
    ::glPushAttrib(GL_LIST_BIT);
    ::glListBase(m_base);
    ::glCallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    ::glPopAttrib();
}
