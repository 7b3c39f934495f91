// A host record whose operations note every registration as a line:
// "toolbar <bitmap> <id> shown|hidden", "button<id> <export>",
// "context <export> <path> <filter>", "menu <export> <path>".
#pragma once

#include "Client/PluginInterface.h"

#include <string>
#include <vector>

namespace krverify {
namespace test {

inline std::vector<std::string>& registrationLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline plugin::CustomPluginInterface recordingHost(void* module = nullptr)
{
    plugin::CustomPluginInterface rec{};
    rec.module = module;
    rec.addMenuCommand = [](plugin::CustomPluginInterface*, char const* proc, char const* path, char const*,
                            char const*) {
        registrationLines().push_back(std::string("menu ") + proc + " " + path);
        return 0;
    };
    rec.addToolBar = [](plugin::CustomPluginInterface*, boost::shared_ptr<plugin::RegisterToolBarHelper> helper,
                        int* id) {
        // Any free id comes from the host's counter, which starts at 256.
        *id = helper->m_toolBarId > 0 ? helper->m_toolBarId : 256;
        registrationLines().push_back("toolbar " + std::to_string(helper->m_bitmapId) + " " + std::to_string(*id) +
                                      (helper->m_visible ? " shown" : " hidden"));
        return 0;
    };
    rec.addToolBarCommand = [](plugin::CustomPluginInterface*, int id, char const* proc, char const*, char const*,
                               char const*) {
        registrationLines().push_back("button" + std::to_string(id) + " " + proc);
        return 0;
    };
    rec.addContextMenuCommand = [](plugin::CustomPluginInterface*, char const* proc, char const* path, char const*,
                                   char const* filter) {
        registrationLines().push_back(std::string("context ") + proc + " " + path + " " + filter);
        return 0;
    };
    registrationLines().clear();
    return rec;
}

}  // namespace test
}  // namespace krverify
