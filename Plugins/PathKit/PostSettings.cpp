/*
 * Supplies the names, folders and default values of the post settings, and keeps a map of strings
 * inside a single string parameter. The map is stored as a Boost binary archive, so the parameter
 * holds raw bytes rather than readable text.
 */
#include "Plugins/PathKit/PostSettings.h"

#include "Common/Util/UserFolders.h"
#include "Component/PluginCall.h"
#include "Plugins/PathKit/PostEngine.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace pathkit {

char const* const postSettingsName = "Post";
char const* const postTypeParam = "Post Type";
char const* const postVariableMapParam = "Post Variable Map";

std::string getPostDefinitionsFolder()
{
    // A plug-in folder "/app/plugins" gives "/app/Posts".
    return (std::filesystem::path(plugin::getPluginFolder()).parent_path() / "Posts").string();
}

std::string getDocumentsFolder()
{
    return util::getUserDocumentsFolder();
}

std::string defaultPostDefinitionPath(bool metric, std::string const& definitionsFolder)
{
    return (std::filesystem::path(definitionsFolder) / (metric ? "Post-MM" : "Post-Inch") / "default.krpst")
        .string();
}

// Sets all three parameters without looking at earlier values, so it replaces what the user had
// chosen.
void setPostDefaults(util::Parameterized& params, bool metric, std::string const& definitionsFolder,
                     std::string const& documentsFolder)
{
    params.setParam(postTypeParam, 0);
    params.setParam(postStartMacroParam, defaultPostDefinitionPath(metric, definitionsFolder));
    params.setParam(postOutputFilenameParam, (std::filesystem::path(documentsFolder) / "Program.nc").string());
}

bool readMapParam(util::Parameterized const& params, std::string const& name,
                  std::map<std::string, std::string>* map)
{
    std::string text;
    try {
        // A parameter of another type ends in bad_get and is treated like an absent one.
        if (!params.getParam<std::string>(name, &text))
            return false;
    } catch (boost::bad_get const&) {
        return false;
    }
    std::istringstream in(text);
    try {
        // The constructor already reads the archive header and can throw, so it stands inside the
        // try block.
        boost::archive::binary_iarchive ar(in);
        ar >> *map;
    } catch (std::exception const&) {
        return false;
    }
    return true;
}

void writeMapParam(util::Parameterized& params, std::string const& name,
                   std::map<std::string, std::string> const& map)
{
    std::ostringstream out;
    {
        // The block destroys the archive before out.str() is taken, so the archive is finished by
        // then.
        boost::archive::binary_oarchive ar(out);
        ar << map;
    }
    params.setParam(name, out.str());
}

}  // namespace pathkit
