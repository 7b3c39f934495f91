/*
 * Decodes the header and picture at the start of a project stream into upright RGBA pixels. The
 * version and size are checked first, then the RGB bytes are collected in pieces, and last the
 * rows are turned over and given an opaque alpha. The caller's thumbnail is cleared at the start
 * and filled only at the end, so a failure on the way leaves it empty.
 */
#include "ShellEx/ThumbnailReader.h"

#include <algorithm>

namespace shellex {

namespace {

const std::int32_t minVersion = 1;
const std::int32_t maxVersion = 10000;
// A short read must fail the checks after it, as an unread value would.
const std::int32_t unread = -666;

bool readInt32(std::istream& in, std::int32_t& value) {
    unsigned char b[4];
    value = unread;
    if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
    // The value is put together byte by byte, so the result does not depend on the host's byte
    // order: 02 00 00 00 gives 2.
    value = static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                      std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    return true;
}

}  // namespace

bool readThumbnail(std::istream& in, Thumbnail& thumbnail, std::string& error) {
    thumbnail = Thumbnail();
    std::int32_t version = unread;
    if (!readInt32(in, version)) {
        error = "the file is too short to hold a project header";
        return false;
    }
    if (version < minVersion || version > maxVersion) {
        error = "not a project file of a known format version (" + std::to_string(version) + ")";
        return false;
    }
    std::int32_t n = unread;
    if (!readInt32(in, n)) {
        error = "the file ends inside the project header";
        return false;
    }
    if (n <= 0) {
        error = "the project holds no picture";
        return false;
    }
    // The picture is taken in pieces as it arrives rather than all at once,
    // so that a damaged size cannot ask for more memory than the file holds.
    std::size_t const side = static_cast<std::size_t>(n);
    // With a 64-bit size_t this cannot overflow: the largest side, 2147483647, gives about
    // 1.38e19, below the limit of about 1.84e19.
    std::size_t const total = side * side * 3;
    std::vector<unsigned char> bottomUp;
    while (bottomUp.size() < total) {
        std::size_t const have = bottomUp.size();
        // At most 65536 bytes are added before each read, so memory grows only a piece ahead of
        // the data that really came.
        std::size_t const piece = std::min<std::size_t>(total - have, 1 << 16);
        bottomUp.resize(have + piece);
        if (!in.read(reinterpret_cast<char*>(bottomUp.data() + have), static_cast<std::streamsize>(piece))) {
            error = "the picture is cut short (row " + std::to_string(have / (side * 3) + 1) + " of " +
                    std::to_string(n) + " is incomplete)";
            return false;
        }
    }
    std::vector<unsigned char> rgba(side * side * 4);
    for (std::size_t y = 0; y < side; ++y) {
        // For a side of 2, output row 0 starts at byte (2 - 1 - 0) * 2 * 3 = 6, the second stored
        // row.
        unsigned char const* src = bottomUp.data() + (side - 1 - y) * side * 3;
        unsigned char* dst = rgba.data() + y * side * 4;
        for (std::size_t x = 0; x < side; ++x) {
            dst[4 * x + 0] = src[3 * x + 0];
            dst[4 * x + 1] = src[3 * x + 1];
            dst[4 * x + 2] = src[3 * x + 2];
            dst[4 * x + 3] = 255;
        }
    }
    thumbnail.size = n;
    thumbnail.rgba.swap(rgba);
    return true;
}

}  // namespace shellex
