// Reads the picture at the head of a project file (.krxc):
//
//   format version (int32 LE), accepted from 1 to 10000
//   N (int32 LE), the picture's width and height, greater than 0
//   N x N pixels of red, green, blue bytes, the bottom row first
//
// Nothing after the picture (the project archive) is read, and the stream is
// never sought: a file manager may hand over a pipe.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace shellex {

struct Thumbnail {
    std::int32_t size = 0;            // N
    std::vector<unsigned char> rgba;  // N x N x 4, the top row first, alpha 255
};

// Fills `thumbnail` and returns true, or returns false with the reason in
// `error`; `thumbnail` is then left empty.
bool readThumbnail(std::istream& in, Thumbnail& thumbnail, std::string& error);

}  // namespace shellex
