// The project file (.krxc): a header, a thumbnail and the project archive.
//
//   offset 0   format version (int32 LE); this program writes 2
//   offset 4   thumbnail size N (int32 LE); only when the version is >= 1
//   offset 8   N x N x 3 bytes RGB, bottom row first; only when N > 0
//   then       the project archive: a portable binary archive holding the
//              project under "m_pProject"
//
// Versions outside 2..9999 hold an older archive after the header (the
// version alone for versions <= 0); the upgrader program rewrites it.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace component {
class Project;
}

namespace client {

const std::int32_t projectFileFormatVersion = 2;
const std::int32_t projectFileThumbnailSize = 256;

// A project file that cannot be read or written; what() is the reason.
class ProjectFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ProjectFileThumbnail {
    std::int32_t size = 0;             // N; 0 for none
    std::vector<unsigned char> pixels;  // N x N x 3
};

// How older files reach the upgrader.
struct UpgraderSettings {
    // The program; by default upgrade/CorvaneUpgrader beside the running
    // program.
    std::string programPath;
    // Folder of the temporary hand-over file; by default $CORVANE_TEMP when
    // set and not empty, else the user's data folder of the product.
    std::string tempFolder;
    // Called while waiting for the upgrader.
    std::function<void()> whileWaiting;
    // Called before the hand-over begins and after it ended, on every path.
    std::function<void()> onStart;
    std::function<void()> onEnd;

    static std::string defaultProgramPath();
    static std::string defaultTempFolder();
};

struct ProjectFileReadResult {
    boost::shared_ptr<component::Project> project;
    std::int32_t formatVersion = 0;
    bool upgraded = false;
    // Entries of the component map that could not be read and were left out.
    std::size_t droppedEntries = 0;
};

class ProjectFile {
public:
    // Header, thumbnail and archive to a stream; ProjectFileError or the
    // archive's exception when the stream fails.
    static void write(std::ostream& out, boost::shared_ptr<component::Project> const& project,
                      ProjectFileThumbnail const& thumbnail);
    // Writes a temporary file beside path, reads it back and renames it over
    // path only when every component entry came back, so the previous file
    // survives any failure.
    static void writeFile(std::string const& path, boost::shared_ptr<component::Project> const& project,
                          ProjectFileThumbnail const& thumbnail);
    // Throws ProjectFileError naming what is lost unless the file at path
    // reads back with every component of project.
    static void checkReadsBack(std::string const& path, boost::shared_ptr<component::Project> const& project);

    // Reads a whole file into a new project; nothing else is touched. Throws
    // ProjectFileError (or an archive exception) with the reason.
    static ProjectFileReadResult readFile(std::string const& path, UpgraderSettings const& upgrader);

    // The archive part alone, from a seekable stream positioned at its start.
    static ProjectFileReadResult readArchive(std::istream& in);

    // Copies the rest of in into a new temporary file, runs the upgrader on
    // it and reads the result. The temporary file is removed on every path.
    static ProjectFileReadResult upgrade(std::istream& in, UpgraderSettings const& upgrader);

    // True when the name's extension is "krxc" in any case.
    static bool hasProjectFileExtension(std::string const& path);
};

}  // namespace client
