// Base64 text with the standard alphabet ('A'-'Z', 'a'-'z', '0'-'9', '+',
// '/'). Toolpath drawing data travels as Base64 inside custom records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace util {

// Decodes text into out (replacing its content). '=' ends the data; blanks
// and line breaks are skipped. Throws std::invalid_argument on any other
// character outside the alphabet and on a dangling single character.
void base64Decode(std::string const& text, std::vector<unsigned char>& out);
std::vector<unsigned char> base64Decode(std::string const& text);

// Encodes with '=' padding and without line breaks.
std::string base64Encode(unsigned char const* data, std::size_t size);
std::string base64Encode(std::vector<unsigned char> const& data);
std::string base64Encode(std::string const& data);

}  // namespace util
