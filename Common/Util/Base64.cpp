/*
 * Converts between bytes and Base64 text in 24-bit groups held in an unsigned integer: three bytes
 * on one side, four sextets on the other. The decoder collects sextets one at a time and settles
 * an incomplete group after its loop; the encoder takes whole triples first and pads what remains.
 * The other overloads forward to these two.
 */
#include "Common/Util/Base64.h"

#include <stdexcept>

namespace util {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void base64Decode(std::string const& text, std::vector<unsigned char>& out)
{
    out.clear();
    // An upper bound: the added 3 covers the group that the integer division drops. Six characters
    // reserve 6 bytes and yield at most 4.
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned bits = 0;
    int pending = 0;  // sextets in the current group of four
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '=')
            break;
        if (isBlank(c))
            continue;
        int v = sextet(c);
        if (v < 0)
            throw std::invalid_argument("Base64 text has an invalid character (code "
                                        + std::to_string(static_cast<unsigned char>(c))
                                        + ") at offset " + std::to_string(i));
        bits = (bits << 6) | unsigned(v);
        if (++pending == 4) {
            // Each cast keeps the low eight bits. "TWFu" gives sextets 19, 22, 5 and 46, so bits
            // is 0x4D616E and the bytes are 4D, 61, 6E.
            out.push_back(static_cast<unsigned char>(bits >> 16));
            out.push_back(static_cast<unsigned char>(bits >> 8));
            out.push_back(static_cast<unsigned char>(bits));
            bits = 0;
            pending = 0;
        }
    }
    // A single sextet holds less than one byte: the text was cut short.
    if (pending == 1)
        throw std::invalid_argument("Base64 text ends in the middle of a byte");
    // Two sextets hold 12 bits, of which the low 4 are filler; three hold 18, with 2 of filler.
    // "TQ==" leaves bits at 0x4D0, which gives the byte 4D. The filler is dropped without being
    // checked.
    if (pending == 2) {
        out.push_back(static_cast<unsigned char>(bits >> 4));
    } else if (pending == 3) {
        out.push_back(static_cast<unsigned char>(bits >> 10));
        out.push_back(static_cast<unsigned char>(bits >> 2));
    }
}

std::vector<unsigned char> base64Decode(std::string const& text)
{
    std::vector<unsigned char> out;
    base64Decode(text, out);
    return out;
}

std::string base64Encode(unsigned char const* data, std::size_t size)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // The leftover bytes are shifted to the top of the 24 bits so that the same shifts apply as
    // for a full triple. One byte needs two characters and two bytes need three; an exact multiple
    // of three, or empty input, adds nothing here.
    if (size - i == 1) {
        unsigned v = unsigned(data[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (size - i == 2) {
        unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64Encode(std::vector<unsigned char> const& data)
{
    return base64Encode(data.data(), data.size());
}

std::string base64Encode(std::string const& data)
{
    return base64Encode(reinterpret_cast<unsigned char const*>(data.data()), data.size());
}

}  // namespace util
