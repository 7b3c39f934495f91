// Fuzz entry point: a project file read as Open reads it (header, thumbnail,
// portable archive), then written back. A damaged file must give a
// ProjectFileError or an archive exception and nothing else; older
// versions go to an upgrader that is not there.
#include "Client/ProjectFile.h"
#include "Component/Project.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("krx-fuzz-project-" + std::to_string(::getpid()));
    static bool const made = std::filesystem::create_directories(folder) || true;
    (void)made;
    std::string const path = (folder / "input.krxc").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    client::UpgraderSettings upgrader;
    upgrader.programPath = (folder / "no-upgrader").string();
    upgrader.tempFolder = folder.string();
    client::ProjectFileReadResult result;
    try {
        result = client::ProjectFile::readFile(path, upgrader);
    } catch (std::exception const&) {
        return 0;
    }
    if (result.project) {
        std::ostringstream out;
        try {
            client::ProjectFile::write(out, result.project, client::ProjectFileThumbnail());
        } catch (std::exception const&) {
        }
    }
    return 0;
}
