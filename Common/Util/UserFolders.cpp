/*
 * Picks a folder for the user's documents from the environment, without creating it.
 */
#include "Common/Util/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace util {

std::string getUserDocumentsFolder()
{
    char const* xdg = std::getenv("XDG_DOCUMENTS_DIR");
    // An empty variable counts as unset.
    if (xdg && *xdg)
        return xdg;
    char const* home = std::getenv("HOME");
    if (!home || !*home)
        return ".";
    std::filesystem::path const documents = std::filesystem::path(home) / "Documents";
    // With an error code, a failed lookup yields false instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(documents, ec))
        return documents.string();
    return home;
}

}  // namespace util
