/*
 * Checks Base64 encoding and decoding against fixed vectors, a round trip of all byte values, and
 * the decoder's treatment of padding, blanks and malformed text. The decoder is used in two forms,
 * one returning the bytes and one filling a vector passed in.
 */
#include "Common/Util/Base64.h"

#include <stdexcept>

namespace {

std::string asText(std::vector<unsigned char> const& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// Known vectors (RFC 4648 section 10) both ways.
TEST(Base64, StandardVectors)
{
    struct Case { const char* plain; const char* encoded; };
    const Case cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(util::base64Encode(std::string(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(asText(util::base64Decode(c.encoded)), c.plain) << c.encoded;
    }
}

TEST(Base64, AllByteValuesRoundTripAndUseWholeAlphabet)
{
    std::vector<unsigned char> bytes;
    // 256 is 85 groups of three and one byte over, so the text also ends in a padded group.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<unsigned char>(i));
    std::string text = util::base64Encode(bytes);
    EXPECT_EQ(util::base64Decode(text), bytes);
    // 0xFB 0xFF ... gives '+' and '/'.
    EXPECT_EQ(util::base64Encode(std::vector<unsigned char>{0xfb, 0xff}), "+/8=");
    // The bits 11111011 11111111 split into 62, 63 and 60 (the last filled up with two zero bits),
    // which gives '+', '/' and '8'.
    EXPECT_EQ(util::base64Decode("+/8="), (std::vector<unsigned char>{0xfb, 0xff}));
}

TEST(Base64, PaddingEndsTheDataAndBlanksAreSkipped)
{
    // The '=' ends the data after "foo"; the valid characters behind it are ignored.
    EXPECT_EQ(asText(util::base64Decode("Zm9v=YmFy")), "foo");
    EXPECT_EQ(asText(util::base64Decode("Zm9v\r\nYmFy\n")), "foobar");
    EXPECT_EQ(asText(util::base64Decode("Zm8")), "fo");  // unpadded tail
}

TEST(Base64, DecodeReplacesOutput)
{
    // Starts with three bytes so that appending, or leaving old bytes behind, would show.
    std::vector<unsigned char> out{1, 2, 3};
    util::base64Decode("Zg==", out);
    EXPECT_EQ(out, (std::vector<unsigned char>{'f'}));
}

TEST(Base64, MalformedTextIsRefused)
{
    // The cases are characters outside the alphabet, one character left over after whole groups (6
    // bits, too few for a byte), and bytes above 127.
    for (const char* bad : {"Zm9v!", "Zm-v", "Z", "Zm9vY", "\xc3\xa9"}) {
        EXPECT_THROW(util::base64Decode(bad), std::invalid_argument) << bad;
    }
}
