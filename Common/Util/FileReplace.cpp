/*
 * Replaces a file by way of a temporary one in the same folder, and compares file names by what
 * they lead to. TempFile owns both the descriptor and the name, so leaving writeFileReplacing by
 * an exception cleans up. The order is fixed: set the mode, write, sync, check, rename.
 */
#include "Common/Util/FileReplace.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace util {

namespace {

std::string errnoText() { return std::strerror(errno); }

class TempFile {
public:
    TempFile(fs::path const& target)
    {
        // The temporary file shares the target's folder because rename does not work across file
        // systems.
        fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
        // mkstemp overwrites the X characters in place, so it needs a writable, null-terminated
        // buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        m_fd = ::mkstemp(buffer.data());
        if (m_fd < 0)
            throw FileWriteError(errnoText());
        m_path = buffer.data();
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // After a successful rename the path is empty, so the new file is not unlinked.
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    TempFile(TempFile const&) = delete;
    TempFile& operator=(TempFile const&) = delete;

    int fd() const { return m_fd; }
    std::string const& path() const { return m_path; }
    void syncAndClose()
    {
        int fd = m_fd;
        // Given up before closing, so that the destructor cannot close the same descriptor twice.
        m_fd = -1;
        if (::fsync(fd) != 0) {
            // close may change errno, and the message must give the reason fsync failed.
            int error = errno;
            ::close(fd);
            errno = error;
            throw FileWriteError(errnoText());
        }
        if (::close(fd) != 0)
            throw FileWriteError(errnoText());
    }
    void renameTo(std::string const& target)
    {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            throw FileWriteError(errnoText());
        m_path.clear();
    }

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace

void writeFileReplacing(std::string const& path, std::function<void(std::ostream&)> const& write,
                        std::function<void(std::string const&)> const& check)
{
    TempFile temp{fs::path(path)};

    struct stat existing;
    mode_t mode;
    if (::stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0644; without this step the file would keep mkstemp's owner-only mode.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(temp.fd(), mode);

    {
        std::ofstream out(temp.path(), std::ios::binary | std::ios::trunc);
        if (!out)
            throw FileWriteError(errnoText());
        write(out);
        // Closing pushes out buffered data, so a late write error shows up in the test that
        // follows.
        out.close();
        if (!out)
            throw FileWriteError("write error");
    }
    temp.syncAndClose();
    if (check)
        check(temp.path());
    temp.renameTo(path);
}

bool isSameFile(std::string const& a, std::string const& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec) && !ec;
    // weakly_canonical resolves links in the part of the path that exists and accepts a missing
    // remainder.
    fs::path const pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
    fs::path const pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return pa.lexically_normal() == pb.lexically_normal();
}

}  // namespace util
