// Folders of the user's desktop that several modules write into.
#pragma once

#include <string>

namespace util {

// Where a user expects files the program writes for them: $XDG_DOCUMENTS_DIR,
// else ~/Documents when it exists, else the home folder, else the current
// folder.
std::string getUserDocumentsFolder();

}  // namespace util
