/*
 * Turns a module name and an export name into a direct C call through dlopen and dlsym. Each
 * extern "C" function builds a ModuleCall, which resolves the path, opens the module and looks the
 * symbol up; the function then calls the symbol or only tests it. The plug-in folder is shared by
 * all threads behind a mutex, while the error text is kept per thread and is reset by each new
 * ModuleCall.
 */
#include "Component/PluginCall.h"

#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace plugin {

namespace {

std::mutex g_folderMutex;
std::string g_folderOverride;

// Per thread, so a failure elsewhere cannot replace the text before the caller reads it.
thread_local std::string t_lastError;

std::string defaultPluginFolder()
{
    std::error_code error;
    // /proc/self/exe links to the running executable, so the folder does not depend on the working
    // directory. A failure becomes an empty folder, which getPluginModulePath turns into an empty
    // path.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::string();
    return (program.parent_path() / "Plugins").string();
}

bool endsWithDll(std::string const& name)
{
    // Tested first because size() - 4 is unsigned and would wrap for a shorter name.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".dll";
}

// Opens the module and finds the export; releases the module on every path
// (RTLD_NODELETE keeps it mapped, so what it handed out stays valid).
class ModuleCall {
public:
    ModuleCall(std::string const& dllName, std::string const& procName)
    {
        t_lastError.clear();
        std::string path = getPluginModulePath(dllName);
        if (path.empty()) {
            t_lastError = "invalid plug-in module name \"" + dllName + "\"";
            return;
        }
        // RTLD_NOW resolves the module's undefined functions here, so a missing one is a load
        // error and not a failure in the middle of the call.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_handle) {
            const char* reason = dlerror();
            t_lastError = "plug-in module \"" + dllName + "\" cannot be loaded from " + path
                          + (reason ? std::string(": ") + reason : std::string());
            return;
        }
        dlerror();
        m_symbol = dlsym(m_handle, procName.c_str());
        if (!m_symbol)
            t_lastError = "plug-in module \"" + dllName + "\" has no export \"" + procName + "\"";
    }
    ~ModuleCall()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    ModuleCall(ModuleCall const&) = delete;
    ModuleCall& operator=(ModuleCall const&) = delete;

    void* symbol() const { return m_symbol; }

private:
    void* m_handle = nullptr;
    void* m_symbol = nullptr;
};

}  // namespace

std::string getPluginFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_folderOverride.empty())
            return g_folderOverride;
    }
    return defaultPluginFolder();
}

void setPluginFolder(std::string const& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_folderOverride = folder;
}

std::string getPluginModulePath(std::string const& dllName)
{
    // Only a bare file name: a caller's text must not pick a module outside
    // the plug-in folder.
    if (dllName.empty() || dllName == "." || dllName == ".." || dllName.find('/') != std::string::npos
        || dllName.find('\\') != std::string::npos || dllName.find('\0') != std::string::npos)
        return std::string();
    // "ShapeBridge.DLL" and "ShapeBridge" both give the stem "ShapeBridge"; ".dll" alone gives an
    // empty stem and is refused.
    std::string stem = endsWithDll(dllName) ? dllName.substr(0, dllName.size() - 4) : dllName;
    if (stem.empty())
        return std::string();
    std::string folder = getPluginFolder();
    if (folder.empty())
        return std::string();
    return (std::filesystem::path(folder) / (stem + ".so")).string();
}

std::string const& getLastPluginCallError() { return t_lastError; }

}  // namespace plugin

extern "C" int callPluginFunction1(std::string const& dllName, std::string const& procName, void* argument)
{
    // Stays in scope until the export has returned, so the handle is held during the call.
    plugin::ModuleCall call(dllName, procName);
    if (!call.symbol())
        return -2;
    typedef int (*Function1)(void*);
    return reinterpret_cast<Function1>(call.symbol())(argument);
}

extern "C" int callPluginFunction2(std::string const& dllName, std::string const& procName, void* project,
                                   void* request)
{
    plugin::ModuleCall call(dllName, procName);
    if (!call.symbol())
        return -2;
    typedef int (*Function2)(void*, void*);
    return reinterpret_cast<Function2>(call.symbol())(project, request);
}

extern "C" bool hasPluginFunction(std::string const& dllName, std::string const& procName)
{
    // This query also resets the thread's error text, and sets it when the answer is false.
    plugin::ModuleCall call(dllName, procName);
    return call.symbol() != nullptr;
}
