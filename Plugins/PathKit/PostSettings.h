// The per-user "Post" parameter set: its names, defaults and the map of
// strings kept inside one of its string parameters.
#pragma once

#include "Common/Util/Params.h"

#include <map>
#include <string>

namespace pathkit {

extern char const* const postSettingsName;       // "Post", the stored set
extern char const* const postTypeParam;          // "Post Type"
extern char const* const postVariableMapParam;   // "Post Variable Map"
// "Start Macro" and "Output Filename" are in PostEngine.h.

// Where the program's post definitions live: <program folder>/Posts, the
// program folder being the parent of the plug-in folder.
std::string getPostDefinitionsFolder();
// The folder a new output goes to: $XDG_DOCUMENTS_DIR, else ~/Documents
// when it exists, else the home folder, else the current folder.
std::string getDocumentsFolder();

// <definitions>/Post-MM/default.krpst (metric) or Post-Inch/default.krpst.
std::string defaultPostDefinitionPath(bool metric, std::string const& definitionsFolder);

// "Post Type" 0, "Start Macro" the default definition of the unit system,
// "Output Filename" <documents>/Program.nc.
void setPostDefaults(util::Parameterized& params, bool metric, std::string const& definitionsFolder,
                     std::string const& documentsFolder);

// The map as a binary archive inside the string parameter name. Reading
// returns false when the parameter is absent or not a readable archive;
// entries read before a failure stay in *map.
bool readMapParam(util::Parameterized const& params, std::string const& name,
                  std::map<std::string, std::string>* map);
void writeMapParam(util::Parameterized& params, std::string const& name,
                   std::map<std::string, std::string> const& map);

}  // namespace pathkit
