// Writing a file so that no failure costs the file it replaces, and telling
// whether two names lead to the same file.
#pragma once

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace util {

// The file itself could not be made, written or renamed; what() is the
// system's reason.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes through `write` into a temporary file beside path and renames it
// over path only once everything was written and flushed to disk: a failed
// or interrupted write leaves the previous file (or none) as it was. The new
// file keeps the permissions of the one it replaces. Throws FileWriteError
// when the file cannot be made, written or renamed; an exception of `write`
// passes through. When given, `check` is called with the name of the
// temporary file once it is on disk, before the rename: an exception of it
// refuses the new file and passes through. The temporary file is gone on
// every path.
void writeFileReplacing(std::string const& path, std::function<void(std::ostream&)> const& write,
                        std::function<void(std::string const&)> const& check = {});

// True when both names lead to the same file: existing files by device and
// inode (links and other spellings included), others by their normalised
// absolute names. Empty names match nothing.
bool isSameFile(std::string const& a, std::string const& b);

}  // namespace util
