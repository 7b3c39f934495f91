// Counters and recorded results that a test plug-in exposes to the tests,
// which reach them with dlsym on the plug-in's handle.
#pragma once

#include "Client/PluginInterface.h"

#include <map>
#include <string>

namespace {

std::map<std::string, int>& counters()
{
    static std::map<std::string, int> values;
    return values;
}

std::map<std::string, int>& results()
{
    static std::map<std::string, int> values;
    return values;
}

std::string& lastText()
{
    static std::string text;
    return text;
}

void const*& lastProject()
{
    static void const* project = nullptr;
    return project;
}

}  // namespace

CORVANE_PLUGIN_EXPORT int testGetCount(char const* name)
{
    return counters()[name];
}

// -100 for an operation the plug-in never ran.
CORVANE_PLUGIN_EXPORT int testGetResult(char const* name)
{
    auto it = results().find(name);
    return it == results().end() ? -100 : it->second;
}

CORVANE_PLUGIN_EXPORT char const* testLastText()
{
    return lastText().c_str();
}

CORVANE_PLUGIN_EXPORT void const* testLastProject()
{
    return lastProject();
}

#ifndef TEST_PLUGIN_OWN_DESTROY
CORVANE_PLUGIN_EXPORT int onDestroyCustomPlugin(plugin::CustomPluginInterface* rec)
{
    ++counters()["destroy"];
    results()["destroyVersion"] = int(rec->version);
    results()["destroyHasModule"] = rec->module != nullptr;
    return 0;
}
#endif

CORVANE_PLUGIN_EXPORT int cmdCount(plugin::ProjectPtr* project)
{
    ++counters()["command"];
    lastProject() = project ? project->get() : nullptr;
    return 0;
}
