// Calls between deliverables by name: load a plug-in module from the
// program's plug-in folder, look an export up by name and call it. The
// system names modules as "ShapeBridge.dll"; here that is
// <plug-in folder>/ShapeBridge.so.
//
// Modules are opened with RTLD_NODELETE: objects a plug-in returned (shapes
// with the plug-in's own deleter, for example) stay valid after the call.
#pragma once

#include <string>

namespace plugin {

// The folder the modules are loaded from: <folder of the program>/Plugins
// unless setPluginFolder gave another one.
std::string getPluginFolder();
// An empty folder restores the default. Meant for tests and for a host that
// keeps its plug-ins elsewhere; set it before the first call.
void setPluginFolder(std::string const& folder);

// The absolute path of a module named as the system names it ("Corvane3x.dll"
// -> <plug-in folder>/Corvane3x.so). Empty for a name that is not a bare
// file name (empty, a path, "." or ".."): such a name never reaches dlopen.
std::string getPluginModulePath(std::string const& dllName);

// Why the last call in this thread returned -2 (module or export missing);
// empty after a call that reached its export.
std::string const& getLastPluginCallError();

}  // namespace plugin

// Plain exports of the model library for every deliverable. Each returns the
// export's result, or -2 when the module or the export is missing (nothing
// is called then). An exception raised by the export passes to the caller.
// The one-pointer form calls int f(void*), the two-pointer form
// int f(void*, void*); by convention the first pointer points at the
// caller's boost::shared_ptr<component::Project> and the second at a
// boost::shared_ptr of a request record.
extern "C" int callPluginFunction1(std::string const& dllName, std::string const& procName, void* argument);
extern "C" int callPluginFunction2(std::string const& dllName, std::string const& procName, void* project,
                                   void* request);
// True when the module loads and has the export; nothing is called. For
// commands that show disabled while the export they call is missing (asked
// each time, so an export that arrives later is found).
extern "C" bool hasPluginFunction(std::string const& dllName, std::string const& procName);
