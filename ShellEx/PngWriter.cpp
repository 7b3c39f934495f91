/*
 * Encodes a square RGBA picture as an 8-bit PNG with libpng. The encoding goes to a ".part" file
 * next to the target, which takes the final name only after the rows are written, the buffer is
 * flushed and the file is closed. A failure after the part file was opened removes it and leaves
 * the reason in the error text.
 */
#include "ShellEx/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace shellex {

namespace {

struct PngFile {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFile() {
        // The libpng structs go before the file they write to. The info struct may be missing if
        // its creation failed, hence the null.
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

bool writeTo(Thumbnail const& thumbnail, PngFile& f) {
    // libpng reports errors by long jump; nothing with a destructor lives
    // between the setjmp and the calls below.
    if (setjmp(png_jmpbuf(f.png))) return false;
    png_init_io(f.png, f.file);
    png_uint_32 const n = static_cast<png_uint_32>(thumbnail.size);
    png_set_IHDR(f.png, f.info, n, n, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(f.png, f.info);
    for (png_uint_32 y = 0; y < n; ++y)
        png_write_row(f.png, const_cast<png_bytep>(thumbnail.rgba.data() + std::size_t(y) * n * 4));
    png_write_end(f.png, nullptr);
    return true;
}

}  // namespace

bool writePng(Thumbnail const& thumbnail, std::string const& path, std::string& error) {
    std::string const part = path + ".part";
    bool written = false;
    {
        // This block ends before the rename or removal below, so the file is closed by then.
        PngFile f;
        f.file = std::fopen(part.c_str(), "wb");
        if (!f.file) {
            error = "cannot write " + part + ": " + std::strerror(errno);
            return false;
        }
        f.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (f.png) f.info = png_create_info_struct(f.png);
        written = f.png && f.info && writeTo(thumbnail, f);
        // Flushing here lets a full disk count as a failure, since the result of fclose in the
        // destructor is not looked at.
        if (written && std::fflush(f.file) != 0) written = false;
    }
    if (!written) {
        error = "cannot write the picture to " + part;
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + part + " to " + path + ": " + std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace shellex
