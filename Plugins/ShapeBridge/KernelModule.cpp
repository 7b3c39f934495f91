/*
 * Finds the Open CASCADE module beside the plug-in, loads it once per process and hands out its
 * table of entry points. loadedKernel runs loadKernelModule under a once flag, which leaves either
 * g_entries set or a reason in g_failure. Both are written only there, so later calls read them
 * without a lock. A failed load is not tried again.
 */
#include "Plugins/ShapeBridge/KernelModule.h"

#include "Client/MessageSink.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>

namespace shapebridge {

namespace {

std::once_flag g_loadOnce;
KernelEntries const* g_entries = nullptr;
std::string g_failure;
// Atomic because several threads may reach the report at once, outside the once flag.
std::atomic<bool> g_failureReported(false);

// The module sits beside this plug-in, wherever the host loaded it from; the
// plug-in folder setting and the current folder play no part.
std::string kernelModulePath()
{
    Dl_info self;
    // The address of a function in this library makes dladdr name the file the library was loaded
    // from.
    if (!dladdr(reinterpret_cast<void*>(&kernelModulePath), &self) || !self.dli_fname)
        return std::string();
    std::error_code error;
    std::filesystem::path plugin = std::filesystem::absolute(self.dli_fname, error);
    if (error)
        return std::string();
    return (plugin.parent_path() / kernelModuleRelativePath).string();
}

void loadKernelModule()
{
    std::string path = kernelModulePath();
    if (path.empty()) {
        g_failure = "The CAD plug-in cannot find its own folder, so its Open CASCADE module cannot be loaded.";
        return;
    }
    // Never closed: shapes, kernels and floors it hands out keep their code.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        // Read once into a variable, because dlerror clears its message when called.
        char const* reason = dlerror();
        g_failure = "The CAD plug-in's Open CASCADE module cannot be loaded: "
                    + (reason ? std::string(reason) : path + ": unknown error") + ".";
        return;
    }
    auto entry = reinterpret_cast<KernelEntriesProcedure>(dlsym(module, SHAPEBRIDGE_KERNEL_ENTRY));
    KernelEntries const* entries = entry ? entry() : nullptr;
    // size is the table's first member, so it can be read before the rest of the layout is known
    // to match.
    if (!entries || entries->size != sizeof(KernelEntries)) {
        g_failure = "The CAD plug-in's Open CASCADE module " + path + " does not belong to this build of the plug-in.";
        return;
    }
    g_entries = entries;
}

}  // namespace

KernelEntries const* loadedKernel(KernelReport report)
{
    std::call_once(g_loadOnce, loadKernelModule);
    if (g_entries)
        return g_entries;
    if (report == KernelReport::Never)
        return nullptr;
    // An EveryTime report leaves the flag alone, so a later Once call still shows its single
    // message.
    if (report == KernelReport::EveryTime || !g_failureReported.exchange(true))
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     g_failure + " STEP and IGES import and the work on solids are not available.");
    return nullptr;
}

}  // namespace shapebridge
