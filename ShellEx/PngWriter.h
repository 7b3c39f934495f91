// Writes an RGBA picture as a PNG file.
#pragma once

#include <string>

#include "ShellEx/ThumbnailReader.h"

namespace shellex {

// The file is written beside `path` and renamed over it once complete, so a
// failed write leaves no half picture for the file manager to cache.
bool writePng(Thumbnail const& thumbnail, std::string const& path, std::string& error);

}  // namespace shellex
