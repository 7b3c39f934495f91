/*
 * Checks the thumbnail reader on byte strings built in memory, and the finished thumbnailer
 * program by running it on files and decoding the PNG it writes. Small hand-made headers and
 * pictures cover the accepted limits, damaged input and the order of the rows. The last test feeds
 * the reader what the program's own project writer produces, so the two sides of the format are
 * held together.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Client/ProjectFile.h"
#include "Component/Project.h"
#include "ShellEx/PngWriter.h"
#include "ShellEx/ThumbnailReader.h"

namespace {

// Writes both numbers lowest byte first. The shift works on the unsigned value, so negative
// numbers such as -5 give their two's complement bytes.
std::string header(std::int32_t version, std::int32_t n) {
    std::string s;
    for (std::int32_t v : {version, n})
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff));
    return s;
}

// N = 2 with the pixels (10,20,30) (40,50,60) in the bottom row and
// (70,80,90) (100,110,120) in the top row.
std::string twoByTwo(std::int32_t version = 2) {
    // The loop adds 10, 20 and so on to 120, the 12 bytes of 2 * 2 pixels of three colours. The
    // text after them stands for the archive, which the reader must leave alone.
    std::string s = header(version, 2);
    for (int v = 10; v <= 120; v += 10) s.push_back(static_cast<char>(v));
    return s + "the project archive follows";
}

bool read(std::string const& bytes, shellex::Thumbnail& t, std::string& error) {
    std::istringstream in(bytes);
    return shellex::readThumbnail(in, t, error);
}

std::filesystem::path tempDir() {
    char const* t = std::getenv("TMPDIR");
    return t ? t : "/tmp";
}

std::string program() { return std::string(CORVANE_BIN_DIR) + "/corvane-thumbnailer"; }

// Decodes a PNG into RGBA rows, top row first.
bool decodePng(std::string const& path, int& width, int& height, std::vector<unsigned char>& rgba) {
    // libpng's simplified interface expects a struct that is zeroed and carries the version before
    // the first call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is chosen between the two read calls: it fixes the buffer size computed next and
    // makes libpng convert to four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    // A row stride of 0 means tightly packed rows, so row y starts at y * width * 4.
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

// The cases sit on both sides of each limit: versions 1 and 10000 pass while 0 and 10001 fail, and
// 11 picture bytes are refused where 12 are needed.
TEST(ThumbnailReader, AcceptsTheFormatVersionsAndPictureSizesItKnows) {
    struct Case {
        std::string bytes;
        bool accepted;
    } const cases[] = {
        {twoByTwo(1), true},
        {twoByTwo(10000), true},
        {twoByTwo(0), false},
        {twoByTwo(10001), false},
        {twoByTwo(-1), false},
        {header(2, 0), false},
        {header(2, -5), false},
        {std::string(), false},
        {header(2, 2).substr(0, 6), false},  // ends inside the header
        {header(2, 2) + std::string(11, 'x'), false},  // one byte short of the picture
        // A damaged size must not ask for more memory than the file holds.
        {header(2, 0x7fffffff) + std::string(100, 'x'), false},
    };
    for (auto const& c : cases) {
        shellex::Thumbnail t;
        std::string error;
        EXPECT_EQ(read(c.bytes, t, error), c.accepted) << error;
        if (!c.accepted) {
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(t.rgba.empty());
        }
    }
}

TEST(ThumbnailReader, TurnsTheBottomRowFirstPictureUpright) {
    shellex::Thumbnail t;
    std::string error;
    ASSERT_TRUE(read(twoByTwo(), t, error)) << error;
    ASSERT_EQ(t.size, 2);
    // The second stored row comes out first, and each pixel gains an alpha of 255.
    std::vector<unsigned char> const expected = {70, 80, 90, 255, 100, 110, 120, 255,
                                                 10, 20, 30, 255, 40, 50, 60, 255};
    EXPECT_EQ(t.rgba, expected);
}

TEST(Thumbnailer, WritesThePictureAsPngAndNothingForADamagedFile) {
    auto dir = tempDir() / "thumbnailer";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of its statement, so the file is complete on disk
    // before the program is started on it.
    auto write = [&](std::string const& name, std::string const& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string const good = write("good.krxc", twoByTwo());
    std::string const png = (dir / "good.png").string();
    // A picture left by an earlier run would let the decoding pass even if the program wrote
    // nothing.
    std::remove(png.c_str());
    ASSERT_EQ(std::system((program() + " -s 128 " + good + " " + png).c_str()), 0);
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(decodePng(png, w, h, rgba));
    EXPECT_EQ(w, 2);  // the stored size, whatever size was asked for
    EXPECT_EQ(h, 2);
    EXPECT_EQ(rgba[0], 70);
    // With two pixels of four bytes in a row, index 8 is the red of the lower row's first pixel,
    // stored first in the file.
    EXPECT_EQ(rgba[8], 10);

    // The first input has 5 of its 12 picture bytes and the second has version 0. The third starts
    // with letters that read as version 67324752, far above 10000.
    for (auto const& bytes : {header(2, 2) + "short", header(0, 2), std::string("PK\3\4 not a project")}) {
        std::string const bad = write("bad.krxc", bytes);
        std::string const out = (dir / "bad.png").string();
        // The name is reused for each input, so it is cleared first and a file found afterwards
        // can only come from this run.
        std::remove(out.c_str());
        EXPECT_NE(std::system((program() + " " + bad + " " + out + " 2>/dev/null").c_str()), 0);
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(out + ".part"));
    }
    EXPECT_NE(std::system((program() + " " + (dir / "missing.krxc").string() + " " + png + " 2>/dev/null").c_str()), 0);
}

TEST(Thumbnailer, ReadsTheProgramsOwnProjectFiles) {
    client::ProjectFileThumbnail thumbnail;
    thumbnail.size = client::projectFileThumbnailSize;
    thumbnail.pixels.resize(std::size_t(thumbnail.size) * thumbnail.size * 3);
    // i / 3 is the pixel and dividing by the side of 256 gives its row, so each stored row is
    // filled with its own number, from 0 to 255.
    for (std::size_t i = 0; i < thumbnail.pixels.size(); ++i) thumbnail.pixels[i] = static_cast<unsigned char>(i / 3 / 256);
    std::ostringstream out;
    client::ProjectFile::write(out, boost::make_shared<component::Project>(), thumbnail);

    shellex::Thumbnail t;
    std::string error;
    ASSERT_TRUE(read(out.str(), t, error)) << error;
    ASSERT_EQ(t.size, 256);
    // The file's first row is the picture's bottom one.
    EXPECT_EQ(t.rgba[0], 255);
    // Four bytes from the end is the red of the last pixel. It lies in the bottom row, which was
    // stored first and filled with 0.
    EXPECT_EQ(t.rgba[t.rgba.size() - 4], 0);
}
