/*
 * Saves and loads projects as binary files. The layout is a format version and a thumbnail edge
 * length, both 32-bit with the low byte first, then edge * edge * 3 thumbnail bytes, then a
 * portable archive of the project. writeFile has checkReadsBack load the written copy, so a
 * project that would not load again is reported as a failed save. readFile reads versions 2 to
 * 9999 itself and has others converted by an external upgrader program through a temporary file.
 * Both report failures as ProjectFileError with the path in the message.
 */
#include "Client/ProjectFile.h"

#include "Common/Util/FileReplace.h"
#include "Common/Util/PolymorphicPortableArchive.h"
#include "Component/ExtraProjectSerializationData.h"
#include "Component/LoadOrphans.h"
#include "Component/Project.h"

#include <boost/core/demangle.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <system_error>
#include <typeinfo>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace client {

namespace {

// Shifts instead of copying memory, so the low byte comes first on every machine: 258 is written
// as 02 01 00 00.
void writeInt32(std::ostream& out, std::int32_t value)
{
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(bits >> (8 * i));
    out.write(bytes, 4);
}

bool readInt32(std::istream& in, std::int32_t* value)
{
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(bytes[i]) << (8 * i);
    *value = static_cast<std::int32_t>(bits);
    return true;
}

std::string errnoText(int error) { return std::strerror(error); }

// Removes a file when the scope ends, unless released.
class RemoveFileOnExit {
public:
    explicit RemoveFileOnExit(std::string path) : m_path(std::move(path)) {}
    ~RemoveFileOnExit()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    RemoveFileOnExit(RemoveFileOnExit const&) = delete;
    RemoveFileOnExit& operator=(RemoveFileOnExit const&) = delete;
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

// Runs the settings' start hook now and its end hook when the scope ends.
class UpgradeHookScope {
public:
    // If onStart throws, the object is never completed and its destructor does not run, so onEnd
    // is not called.
    explicit UpgradeHookScope(UpgraderSettings const& settings) : m_settings(settings)
    {
        if (m_settings.onStart)
            m_settings.onStart();
    }
    ~UpgradeHookScope()
    {
        if (m_settings.onEnd) {
            // An exception leaving a destructor would end the program, so one from the end hook is
            // dropped.
            try {
                m_settings.onEnd();
            } catch (...) {
            }
        }
    }
    UpgradeHookScope(UpgradeHookScope const&) = delete;
    UpgradeHookScope& operator=(UpgradeHookScope const&) = delete;

private:
    UpgraderSettings const& m_settings;
};

class CloseFdOnExit {
public:
    explicit CloseFdOnExit(int fd) : m_fd(fd) {}
    ~CloseFdOnExit()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CloseFdOnExit(CloseFdOnExit const&) = delete;
    CloseFdOnExit& operator=(CloseFdOnExit const&) = delete;
    // Closes now and reports an error of the close.
    int closeNow()
    {
        int fd = m_fd;
        // Cleared before the close, so the destructor cannot close the same number a second time,
        // even if this close fails.
        m_fd = -1;
        return ::close(fd);
    }

private:
    int m_fd;
};

// mkstemp on folder/prefix + "XXXXXX"; *path receives the name.
int makeTempFile(fs::path const& folder, std::string const& prefix, std::string* path)
{
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    // mkstemp replaces the six X characters in place and so needs a writable, null-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkstemp(buffer.data());
    if (fd >= 0)
        *path = buffer.data();
    return fd;
}

void writeAll(int fd, const char* data, std::size_t size)
{
    // write may take fewer bytes than asked: if 40000 of 65536 are taken, the loop goes on with
    // the remaining 25536. An interrupted call has written nothing and is repeated.
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw ProjectFileError("Unable to copy the file for the upgrader: " + errnoText(errno));
        }
        data += written;
        size -= std::size_t(written);
    }
}

std::string exitText(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

// ------------------------------------------------------------ UpgraderSettings

std::string UpgraderSettings::defaultProgramPath()
{
    std::error_code ec;
    // Resolved from the running program's own location, so the working folder does not matter.
    // Only if the link cannot be read is a relative path returned, which does depend on it.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "upgrade/CorvaneUpgrader";
    return (self.parent_path() / "upgrade" / "CorvaneUpgrader").string();
}

std::string UpgraderSettings::defaultTempFolder()
{
    // The first choice that is set wins: CORVANE_TEMP as it stands, then XDG_DATA_HOME, then
    // .local/share under HOME or, without HOME, under /tmp. A variable holding an empty string
    // counts as unset.
    const char* temp = std::getenv("CORVANE_TEMP");
    if (temp && *temp)
        return temp;
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (data && *data) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : "/tmp") / ".local" / "share";
    }
    return (base / "Tarquell Technologies" / "Corvane Quarix").string();
}

// ------------------------------------------------------------------ ProjectFile

bool ProjectFile::hasProjectFileExtension(std::string const& path)
{
    // Only the last path part is examined, so a dot in a folder name does not count. "part.krxc"
    // and ".krxc" pass; "part.krxc.bak" fails because its extension is "bak".
    std::string name = fs::path(path).filename().string();
    std::string::size_type dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    if (extension.size() != 4)
        return false;
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == "KRXC";
}

void ProjectFile::write(std::ostream& out, boost::shared_ptr<component::Project> const& project,
                        ProjectFileThumbnail const& thumbnail)
{
    if (!project)
        throw ProjectFileError("There is no project to save");
    std::int32_t size = thumbnail.size;
    // A thumbnail whose byte count does not fit its edge is left out instead of failing the save:
    // an edge of 128 needs 128 * 128 * 3 = 49152 bytes. Storing a size that does not match would
    // make readFile look for the archive in the wrong place.
    if (size < 0 || (size > 0 && thumbnail.pixels.size() != std::size_t(size) * std::size_t(size) * 3))
        size = 0;
    writeInt32(out, projectFileFormatVersion);
    writeInt32(out, size);
    if (size > 0)
        out.write(reinterpret_cast<const char*>(thumbnail.pixels.data()), std::streamsize(thumbnail.pixels.size()));
    {
        // The archive has its own block so that it is finished before the stream is flushed and
        // checked.
        eos::polymorphic_portable_oarchive oa(out);
        oa << boost::serialization::make_nvp("m_pProject", project);
    }
    out.flush();
    if (!out)
        throw ProjectFileError("Unable to write the project file");
}

void ProjectFile::writeFile(std::string const& path, boost::shared_ptr<component::Project> const& project,
                            ProjectFileThumbnail const& thumbnail)
{
    try {
        // The first callback fills the file, the second checks it under the name it was written
        // to. The check's error text says the file on disk was left as it was, so it has to run
        // before the replacement.
        util::writeFileReplacing(
            path, [&](std::ostream& out) { write(out, project, thumbnail); },
            [&](std::string const& written) { checkReadsBack(written, project); });
    } catch (std::exception const& e) {
        throw ProjectFileError("Unable to save \"" + path + "\": " + e.what());
    }
}

void ProjectFile::checkReadsBack(std::string const& path, boost::shared_ptr<component::Project> const& project)
{
    std::string const kept = "; the file on disk was left as it was";
    ProjectFileReadResult back;
    try {
        component::ExtraProjectSerializationDataScope extraData;
        back = readFile(path, UpgraderSettings());
    } catch (std::exception const& e) {
        // The temporary file's name says nothing to the user.
        std::string reason = e.what();
        // This must match the wording that readFile puts in front of its errors, or the temporary
        // name stays in the message.
        std::string const prefix = "Unable to read \"" + path + "\": ";
        if (reason.compare(0, prefix.size(), prefix) == 0)
            reason.erase(0, prefix.size());
        throw ProjectFileError("the project written cannot be read back (" + reason + ")" + kept);
    }
    // Name the entries that do not come back: their kind is where the
    // writing and the reading disagree.
    std::size_t lost = 0;
    std::string names;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
        if (back.project->getComponent(it->first))
            continue;
        // Every lost entry is counted, but only the first three are named.
        if (++lost <= 3)
            names += (names.empty() ? "" : ", ") + boost::core::demangle(typeid(*it->second).name()) + " " +
                     std::to_string(it->first);
    }
    if (lost == 0 && back.droppedEntries == 0)
        return;
    // The two counts can cover the same entries, so the larger is taken, not the sum: 2 missing
    // ids and 5 dropped entries report 5.
    lost = std::max(lost, back.droppedEntries);
    throw ProjectFileError(std::to_string(lost) + " of the " + std::to_string(project->getNumComponents()) +
                           " component entries would not read back" + (names.empty() ? "" : " (" + names + ")") +
                           kept);
}

ProjectFileReadResult ProjectFile::readFile(std::string const& path, UpgraderSettings const& upgrader)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ProjectFileError("Unable to open \"" + path + "\": " + errnoText(errno));
    in.seekg(0, std::ios::end);
    const std::int64_t fileSize = in.tellg();
    in.seekg(0, std::ios::beg);
    if (fileSize < 0 || !in)
        throw ProjectFileError("Unable to read \"" + path + "\"");

    // The errors thrown above name the path themselves; those from here on get it from the catch
    // below.
    try {
        std::int32_t version = 0;
        if (!readInt32(in, &version))
            throw ProjectFileError("the file is too short to be a project file");
        if (version >= 1) {
            std::int32_t size = 0;
            if (!readInt32(in, &size))
                throw ProjectFileError("the file ends inside its header");
            if (size > 0) {
                // At most (2^31 - 1)^2 x 3 < 2^64: no overflow in 64 unsigned bits.
                std::uint64_t pixels = std::uint64_t(size) * std::uint64_t(size) * 3;
                // Both header numbers have been read, so fileSize is at least 8 and the
                // subtraction cannot go negative. An edge of 128 puts the archive at 8 + 49152 =
                // 49160; a zero or negative edge puts it at 8.
                if (pixels > std::uint64_t(fileSize - 8))
                    throw ProjectFileError("the thumbnail runs past the end of the file");
                in.seekg(std::streamoff(8 + pixels), std::ios::beg);
            }
        }
        ProjectFileReadResult result =
            (version >= 2 && version <= 9999) ? readArchive(in) : upgrade(in, upgrader);
        // This is the version found in the file, even when the upgrader has converted it.
        result.formatVersion = version;
        return result;
    } catch (std::exception const& e) {
        throw ProjectFileError("Unable to read \"" + path + "\": " + e.what());
    }
}

ProjectFileReadResult ProjectFile::readArchive(std::istream& in)
{
    ProjectFileReadResult result;
    boost::shared_ptr<component::Project> project;
    {
        // What a damaged record leaves behind is freed once the archive is
        // gone.
        component::LoadOrphanScope orphans;
        eos::polymorphic_portable_iarchive ia(in);
        ia >> boost::serialization::make_nvp("m_pProject", project);
    }
    if (!project)
        throw ProjectFileError("the file holds no project");
    result.project = project;
    // Dropped entries are not an error here: the result carries their number, and checkReadsBack
    // turns it into a failed save.
    result.droppedEntries = project->getNumDroppedComponents();
    return result;
}

ProjectFileReadResult ProjectFile::upgrade(std::istream& in, UpgraderSettings const& upgrader)
{
    // Declared first and so destroyed last: onEnd runs after the temporary file is removed, on
    // success and on every throw below.
    UpgradeHookScope hooks(upgrader);
    fs::path folder = upgrader.tempFolder.empty() ? UpgraderSettings::defaultTempFolder() : upgrader.tempFolder;
    std::error_code ec;
    // The error code is not looked at, because without the folder makeTempFile fails and that
    // error is reported.
    fs::create_directories(folder, ec);
    std::string tempPath;
    int fd = makeTempFile(folder, "KRXC", &tempPath);
    if (fd < 0)
        throw ProjectFileError("Unable to open temp file in \"" + folder.string() + "\": " + errnoText(errno));
    RemoveFileOnExit removeTemp(tempPath);
    {
        CloseFdOnExit closeFd(fd);
        std::array<char, 65536> buffer;
        // The last read usually comes up short and sets the fail state, yet gcount still holds its
        // bytes: 100000 bytes arrive as 65536 and 34464.
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            if (in.gcount() > 0)
                writeAll(fd, buffer.data(), std::size_t(in.gcount()));
        }
        if (in.bad())
            throw ProjectFileError("Unable to copy the file for the upgrader: read error");
        // The descriptor is closed before the upgrader starts, and an error of the close counts
        // because it can reveal a failed write. If fsync fails, closeFd's destructor does the
        // closing.
        if (::fsync(fd) != 0 || closeFd.closeNow() != 0)
            throw ProjectFileError("Unable to copy the file for the upgrader: " + errnoText(errno));
    }

    std::string program = upgrader.programPath.empty() ? UpgraderSettings::defaultProgramPath() : upgrader.programPath;
    std::vector<char> programArg(program.begin(), program.end());
    programArg.push_back('\0');
    std::vector<char> fileArg(tempPath.begin(), tempPath.end());
    fileArg.push_back('\0');
    char* argv[] = {programArg.data(), fileArg.data(), nullptr};

    // Only the standard streams reach the upgrader.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // posix_spawn returns its error instead of setting errno, and it does not search PATH for the
    // program.
    int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw ProjectFileError("Unable to create process \"" + program + "\": " + errnoText(error));

    int status = 0;
    for (;;) {
        // With WNOHANG the call returns 0 while the upgrader runs, so whileWaiting gets a turn
        // about every 20 ms.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw ProjectFileError("Unable to wait for the upgrader: " + errnoText(errno));
        if (upgrader.whileWaiting) {
            // An exception leaving the loop would delete the temporary file under the running
            // upgrader and leave the process unreaped.
            try {
                upgrader.whileWaiting();
            } catch (...) {
                // The upgrader keeps running; only its end matters here.
            }
        }
        ::usleep(20000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw ProjectFileError("The upgrader could not convert the file (" + exitText(status) + ")");

    // The result is expected under the same name; opening the path anew also finds it if the
    // upgrader replaced the file instead of overwriting it. readArchive starts at the first byte,
    // so no version or thumbnail may precede the archive.
    std::ifstream upgraded(tempPath, std::ios::binary);
    if (!upgraded)
        throw ProjectFileError("Unable to open the upgraded file: " + errnoText(errno));
    ProjectFileReadResult result = readArchive(upgraded);
    result.upgraded = true;
    return result;
}

}  // namespace client
