// Shared set-up of the geometry-component tests: a stand-in for the project
// component's active layer, the test plug-in folder, and archive round trips
// through component pointers.
#pragma once

#include "Component/ActiveLayer.h"
#include "Component/Component.h"
#include "Component/PluginCall.h"
#include "GeomImpl/tests/ArchiveRoundTrip.h"

#include <boost/shared_ptr.hpp>

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace component {
namespace test {

// While it lives, every project answers the given active layer.
class ActiveLayerScope {
public:
    explicit ActiveLayerScope(ComponentId layer)
    {
        setActiveLayerLookup([layer](Project const&, ComponentId* id) {
            *id = layer;
            return true;
        });
    }
    ~ActiveLayerScope() { setActiveLayerLookup(ActiveLayerLookup()); }
    ActiveLayerScope(ActiveLayerScope const&) = delete;
    ActiveLayerScope& operator=(ActiveLayerScope const&) = delete;
};

// Loads plug-ins from the test folder, or from a folder without them.
class PluginFolderScope {
public:
    explicit PluginFolderScope(bool withPlugins = true)
    {
        plugin::setPluginFolder(withPlugins ? std::string(CORVANE_TEST_PLUGIN_DIR)
                                            : std::string(CORVANE_TEST_PLUGIN_DIR) + "/absent");
    }
    ~PluginFolderScope() { plugin::setPluginFolder(std::string()); }
    PluginFolderScope(PluginFolderScope const&) = delete;
    PluginFolderScope& operator=(PluginFolderScope const&) = delete;
};

inline std::string saveComponent(archivetest::Kind kind, Component const& component)
{
    Component const* p = &component;
    return archivetest::saveAs(kind, p, "component");
}

inline boost::shared_ptr<Component> loadComponent(archivetest::Kind kind, std::string const& data)
{
    Component* raw = nullptr;
    archivetest::loadAs(kind, data, raw, "component");
    return boost::shared_ptr<Component>(raw);
}

template <class T>
boost::shared_ptr<T> roundTripComponent(archivetest::Kind kind, T const& component)
{
    return boost::dynamic_pointer_cast<T>(loadComponent(kind, saveComponent(kind, component)));
}

// An XML record of an older class version: sets the version attribute of
// the element that names className and removes the named child elements.
inline std::string olderXmlRecord(std::string xml, std::string const& className, int version,
                                  std::initializer_list<const char*> removedElements)
{
    std::size_t at = xml.find("class_name=\"" + className + "\"");
    if (at == std::string::npos)
        throw std::runtime_error("no record of " + className);
    std::size_t v = xml.find("version=\"", at);
    std::size_t end = xml.find('"', v + 9);
    xml.replace(v + 9, end - v - 9, std::to_string(version));
    for (const char* name : removedElements) {
        std::size_t open = xml.find(std::string("<") + name);
        if (open == std::string::npos)
            throw std::runtime_error(std::string("no element ") + name);
        std::string close = std::string("</") + name + ">";
        std::size_t closeAt = xml.find(close, open);
        xml.erase(open, closeAt + close.size() - open);
    }
    return xml;
}

}  // namespace test
}  // namespace component
