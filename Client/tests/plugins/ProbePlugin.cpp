// Stands in for the operations, post and verification plug-ins in the tests
// of the program and its command line. Built once per module name
// (PROBE_MODULE); every call appends one line to the file named by
// CORVANE_PROBE_LOG, so that a test in another process can read it.
#include "Client/PluginInterface.h"
#include "Component/Project.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace {

typedef std::map<std::string, std::string> RequestMap;

void logLine(std::string const& text)
{
    char const* file = std::getenv("CORVANE_PROBE_LOG");
    if (!file || !*file)
        return;
    if (FILE* out = std::fopen(file, "a")) {
        std::fprintf(out, "%s %s\n", PROBE_MODULE, text.c_str());
        std::fclose(out);
    }
}

std::string projectState(void* project)
{
    plugin::ProjectPtr const* p = static_cast<plugin::ProjectPtr const*>(project);
    return p && *p ? "project" : "no-project";
}

// Logs the request; "params_xml" = "throw" opens a transaction and throws.
int job(char const* name, void* project, void* request)
{
    boost::shared_ptr<void> const& untyped = *static_cast<boost::shared_ptr<void> const*>(request);
    RequestMap const& map = *boost::static_pointer_cast<RequestMap>(untyped);
    std::string line = std::string(name) + " " + projectState(project);
    for (auto const& entry : map)
        line += " " + entry.first + "=" + entry.second;
    logLine(line);
    auto it = map.find("params_xml");
    if (it != map.end() && it->second == "throw") {
        (*static_cast<plugin::ProjectPtr*>(project))->beginTransaction("Probe");
        throw std::runtime_error("probe job failed");
    }
    return 0;
}

int regression(char const* name, void* project, void* request)
{
    boost::shared_ptr<void> const& untyped = *static_cast<boost::shared_ptr<void> const*>(request);
    std::string const& folder = *boost::static_pointer_cast<std::string>(untyped);
    logLine(std::string(name) + " " + projectState(project) + " " + folder);
    // A folder named "...differs" plays a regression that found differences.
    return folder.size() >= 7 && folder.compare(folder.size() - 7, 7, "differs") == 0 ? 1 : 0;
}

}  // namespace

CORVANE_PLUGIN_EXPORT int probeCommand(plugin::ProjectPtr* project)
{
    (*project)->beginTransaction("Probe command");
    throw std::runtime_error("probe command failed");
}

CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    logLine("init");
    rec->addMenuCommand(rec, "probeCommand", "Probe|900|" PROBE_MODULE "|100", "Probe " PROBE_MODULE, nullptr);
    return 0;
}

CORVANE_PLUGIN_EXPORT int onDestroyCustomPlugin(plugin::CustomPluginInterface*)
{
    logLine("destroy");
    return 0;
}

CORVANE_PLUGIN_EXPORT int createCorvane2xXMLDXF(void* project, void* request)
{
    return job("createCorvane2xXMLDXF", project, request);
}

CORVANE_PLUGIN_EXPORT int createCorvane3xXMLSTL(void* project, void* request)
{
    return job("createCorvane3xXMLSTL", project, request);
}

CORVANE_PLUGIN_EXPORT int postProcessWithTemplateAndOutput(void* project, void* request)
{
    return job("postProcessWithTemplateAndOutput", project, request);
}

CORVANE_PLUGIN_EXPORT int runRegressionRegen(void* project, void* request)
{
    return regression("runRegressionRegen", project, request);
}

CORVANE_PLUGIN_EXPORT int runRegressionToolpathVerify1(void* project, void* request)
{
    return regression("runRegressionToolpathVerify1", project, request);
}

CORVANE_PLUGIN_EXPORT int runRegressionToolpathVerify2(void* project, void* request)
{
    return regression("runRegressionToolpathVerify2", project, request);
}

CORVANE_PLUGIN_EXPORT int runRegressionRemake(void* project)
{
    logLine(std::string("runRegressionRemake ") + projectState(project));
    return 0;
}

// The commands that the core plug-in's operation manager and setup editor
// call by name.
CORVANE_PLUGIN_EXPORT int backplotOperation(void* project)
{
    logLine(std::string("backplotOperation ") + projectState(project));
    return 0;
}

CORVANE_PLUGIN_EXPORT int verifyPlay(void* project)
{
    logLine(std::string("verifyPlay ") + projectState(project));
    return 0;
}

CORVANE_PLUGIN_EXPORT int updateRectangularStock(void* project, void*)
{
    logLine(std::string("updateRectangularStock ") + projectState(project));
    return 0;
}

CORVANE_PLUGIN_EXPORT int updateCylindricalStock(void* project, void*)
{
    logLine(std::string("updateCylindricalStock ") + projectState(project));
    return 0;
}
