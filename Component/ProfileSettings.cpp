/*
 * Stores named parameter sets and single components as XML archives in folders derived from three
 * roots, and looks them up again in a fixed folder order. setProfile has to run first, because the
 * file operations refuse to work while the folders are empty. A search stops at the first file
 * that opens, even when that file then fails to parse. Writes go to a temporary file that is
 * renamed over the target. One shared instance can be installed, and the model's unit switch then
 * asks it for the current setting.
 */
#include "Component/ProfileSettings.h"

#include "Common/Util/KeyValueStore.h"
#include "Common/Util/XmlArchiveInput.h"
#include "Component/Component.h"
#include "Component/ExtraProjectSerializationData.h"
#include "Component/LoadOrphans.h"
#include "Component/UnitSystem.h"

#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

const char* const ProfileSettings::makerFolder = "Tarquell Technologies";
const char* const ProfileSettings::productFolder = "Corvane Quarix";

namespace {

const char* const optionsName = "Options";
const char* const unitsName = "Units";

// A variable that is set but empty counts as unset and gives the fallback.
std::string envOr(const char* name, std::string const& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

std::string homeFolder() { return envOr("HOME", "/tmp"); }

// Writes through a temporary file beside the target, renamed over it at the
// end, so that a failed write leaves the previous file whole.
template <class Write>
bool writeFileAtomically(fs::path const& target, Write const& write)
{
    std::error_code ec;
    // The process id keeps two running programs apart: "Options" written by process 4711 goes to
    // "Options.tmp4711". Staying in the target's folder keeps both names on one file system, which
    // rename needs.
    fs::path temp = target;
    temp += ".tmp" + std::to_string(::getpid());
    try {
        {
            std::ofstream out(temp, std::ios::out | std::ios::trunc);
            if (!out)
                return false;
            write(out);
            // Flushed before the test so that a full disk shows in the stream state while the old
            // file is still in place.
            out.flush();
            if (!out)
                throw std::runtime_error("write failed");
        }
        fs::rename(temp, target, ec);
        if (ec)
            throw std::runtime_error("rename failed");
        return true;
    } catch (...) {
        // Also reached when the archive throws. The target is untouched, since the rename is the
        // last step; a failure to remove the temporary file is ignored.
        fs::remove(temp, ec);
        return false;
    }
}

bool writeComponentFile(fs::path const& folder, std::string const& name,
                        boost::shared_ptr<component::Component> const& component)
{
    std::error_code ec;
    // The error is not tested here: without the folder the temporary file cannot be opened, and
    // the write returns false.
    fs::create_directories(folder, ec);
    return writeFileAtomically(folder / name, [&](std::ostream& out) {
        // The archive writes its closing tag in its destructor. Being local to the lambda, it is
        // finished before the caller flushes and checks the stream.
        boost::archive::xml_oarchive oa(out);
        oa << boost::serialization::make_nvp("component", component);
    });
}

}  // namespace

ProfileSettings::Roots ProfileSettings::getDefaultRoots()
{
    Roots roots;
    std::string override = envOr("CORVANE_SETTINGS_ROOT", "");
    if (!override.empty()) {
        roots.userConfig = (fs::path(override) / "config").string();
        roots.machineConfig = (fs::path(override) / "machine").string();
        roots.cache = (fs::path(override) / "cache").string();
        return roots;
    }
    roots.userConfig = envOr("XDG_CONFIG_HOME", (fs::path(homeFolder()) / ".config").string());
    std::string dirs = envOr("XDG_CONFIG_DIRS", "/etc/xdg");
    // The variable is a colon-separated list: "/a:/b" gives "/a", and without a colon find returns
    // npos, so the whole text is taken. A leading colon gives an empty entry, caught below.
    roots.machineConfig = dirs.substr(0, dirs.find(':'));
    if (roots.machineConfig.empty())
        roots.machineConfig = "/etc/xdg";
    roots.cache = envOr("XDG_CACHE_HOME", (fs::path(homeFolder()) / ".cache").string());
    return roots;
}

ProfileSettings::ProfileSettings() : m_roots(getDefaultRoots()) {}

std::string ProfileSettings::getProductCacheFolder(Roots const& roots)
{
    // This is the parent of the "Cache" folder that setProfile computes, so files written directly
    // here survive clearCache.
    return (fs::path(roots.cache) / makerFolder / productFolder).string();
}

ProfileSettings::ProfileSettings(Roots roots) : m_roots(std::move(roots)) {}

bool ProfileSettings::isSafeName(std::string const& name)
{
    // Two dots are refused anywhere, so "a..b" is unsafe too, while "a.b" passes.
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative, hence below
    // 0x20, and be refused.
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

void ProfileSettings::setProfile(std::string const& name)
{
    if (!isSafeName(name))
        throw std::invalid_argument("Invalid profile name \"" + name + "\"");
    fs::path product = fs::path(makerFolder) / productFolder;
    m_profileFolder = (fs::path(m_roots.userConfig) / product / "Profiles" / name).string();
    m_machineFolder = (fs::path(m_roots.machineConfig) / product / "Profiles" / name).string();
    // The profile name is not part of this path, so all profiles share one cache.
    m_cacheFolder = (fs::path(m_roots.cache) / product / "Cache").string();
}

void ProfileSettings::getProfile(std::string* name) const
{
    // A safe name holds no slash, so the text after the last one is the whole profile name.
    std::string::size_type slash = m_profileFolder.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;
    *name = m_profileFolder.substr(slash + 1);
}

bool ProfileSettings::writeParams(std::string const& name, util::Parameterized const& params)
{
    if (m_profileFolder.empty() || !isSafeName(name))
        return false;
    std::error_code ec;
    fs::create_directories(m_profileFolder, ec);
    bool written = writeFileAtomically(fs::path(m_profileFolder) / name, [&](std::ostream& out) {
        boost::archive::xml_oarchive oa(out);
        oa << boost::serialization::make_nvp("params", params);
    });
    // The copy in memory changes only once the file is in place; after a failed write, readParams
    // still answers with the earlier set.
    if (written)
        m_copies[name] = params;
    return written;
}

bool ProfileSettings::readParams(std::string const& name, util::Parameterized& params) const
{
    component::ExtraProjectSerializationDataScope extraData;
    // Memory is asked before any folder, so a file changed on disk by someone else is not noticed
    // once its set is held here.
    auto copy = m_copies.find(name);
    if (copy != m_copies.end()) {
        params = copy->second;
        return true;
    }
    if (m_profileFolder.empty() || !isSafeName(name))
        return false;
    // Only a file that cannot be opened leads on to the machine folder. One that opens but is
    // damaged ends the search with false.
    for (std::string const& folder : {m_profileFolder, m_machineFolder}) {
        std::ifstream in(fs::path(folder) / name, std::ios::binary);
        if (!in)
            continue;
        try {
            // Read into a local set so that a failure halfway leaves the caller's params as they
            // were.
            util::Parameterized loaded;
            util::XmlArchiveInput input(in);
            input.archive() >> boost::serialization::make_nvp("params", loaded);
            params = loaded;
            m_copies[name] = loaded;
            return true;
        } catch (...) {
            return false;
        }
    }
    return false;
}

bool ProfileSettings::writeComponent(std::string const& name,
                                     boost::shared_ptr<component::Component> const& component, bool cacheOnly)
{
    if (m_cacheFolder.empty() || !isSafeName(name) || !component)
        return false;
    // The cache comes first: if it fails, the profile is not written; if only the profile fails,
    // the result is false but the cache already holds the new component.
    if (!writeComponentFile(m_cacheFolder, name, component))
        return false;
    return cacheOnly || writeComponentFile(m_profileFolder, name, component);
}

bool ProfileSettings::readComponent(std::string const& name,
                                    boost::shared_ptr<component::Component>& component) const
{
    if (m_cacheFolder.empty() || !isSafeName(name))
        return false;
    component::ExtraProjectSerializationDataScope extraData;
    // A component written with cacheOnly hides the profile's file of that name until the cache is
    // cleared. Unlike parameter sets, components are not kept in memory, so each call reads the
    // file again.
    for (std::string const& folder : {m_cacheFolder, m_profileFolder, m_machineFolder}) {
        std::ifstream in(fs::path(folder) / name, std::ios::binary);
        if (!in)
            continue;
        try {
            boost::shared_ptr<component::Component> loaded;
            {
                // A damaged file must not leave its component behind.
                component::LoadOrphanScope orphans;
                util::XmlArchiveInput input(in);
                input.archive() >> boost::serialization::make_nvp("component", loaded);
            }
            // An archive can validly hold a null pointer; it counts as a failed read, so a true
            // result means a usable component.
            if (!loaded)
                return false;
            component = loaded;
            return true;
        } catch (...) {
            return false;
        }
    }
    return false;
}

bool ProfileSettings::clearCache()
{
    if (m_cacheFolder.empty())
        return false;
    std::error_code ec;
    // Only the product's own cache folder, reached without a link anywhere
    // below the cache root, is ever removed.
    fs::path root = fs::weakly_canonical(m_roots.cache, ec);
    if (ec || root.empty())
        return false;
    // Built from the resolved root, so the cache root itself may be a link; only the three parts
    // below it may not.
    fs::path expected = root / makerFolder / productFolder / "Cache";
    fs::path folder = fs::path(m_cacheFolder).lexically_normal();
    fs::path walk = fs::path(m_roots.cache).lexically_normal();
    for (fs::path const& part : {fs::path(makerFolder), fs::path(productFolder), fs::path("Cache")}) {
        walk /= part;
        // symlink_status looks at the link itself instead of following it. A part that does not
        // exist is no link and passes.
        fs::file_status status = fs::symlink_status(walk, ec);
        if (fs::is_symlink(status))
            return false;
    }
    if (fs::weakly_canonical(folder, ec) != expected || ec)
        return false;
    // Removing a folder that does not exist is no error, so clearing a cache that was never
    // written succeeds and creates it.
    fs::remove_all(folder, ec);
    if (ec)
        return false;
    fs::create_directories(folder, ec);
    return !ec;
}

bool ProfileSettings::isMetric() const
{
    util::Parameterized options;
    if (!readParams(optionsName, options))
        return false;
    auto it = options.getParams().find(unitsName);
    if (it == options.getParams().end())
        return false;
    // The pointer form of boost::get gives null for another type instead of throwing, so both
    // number types can be tried in turn and a text ends at false.
    if (int const* units = boost::get<int>(&it->second))
        return *units != 0;
    if (double const* units = boost::get<double>(&it->second))
        return *units != 0.0;
    return false;
}

void ProfileSettings::setMetric(bool metric)
{
    util::Parameterized options;
    // Read first so that the other options of the set survive the write. The result is ignored:
    // when nothing can be read, a set holding only the units is written.
    readParams(optionsName, options);
    options.setParam(unitsName, metric ? 1 : 0);
    writeParams(optionsName, options);
}

std::string ProfileSettings::getUserRegistryPath(Roots const& roots)
{
    return (fs::path(roots.userConfig) / makerFolder / (std::string(productFolder) + ".conf")).string();
}

std::string ProfileSettings::getMachineRegistryPath(Roots const& roots)
{
    return (fs::path(roots.machineConfig) / makerFolder / (std::string(productFolder) + ".conf")).string();
}

std::string ProfileSettings::readConfiguredProfileName(Roots const& roots)
{
    util::KeyValueStore machine(getMachineRegistryPath(roots));
    std::string name = machine.getString("Settings/Profile", std::string());
    // An empty name is unsafe as well, so a missing entry also ends at "Default", and setProfile
    // accepts the result.
    return isSafeName(name) ? name : std::string("Default");
}

namespace {
boost::shared_ptr<ProfileSettings> g_profileSettings;
}

boost::shared_ptr<ProfileSettings> getProfileSettings() { return g_profileSettings; }

void setProfileSettings(boost::shared_ptr<ProfileSettings> settings)
{
    // Assigned before the query is installed. The query reads the global pointer and captures
    // nothing, so it does not keep an old store alive.
    g_profileSettings = std::move(settings);
    // The model's unit switch follows the installed store.
    if (g_profileSettings)
        component::setMetricUnitsQuery([]() { return g_profileSettings && g_profileSettings->isMetric(); });
    else
        component::setMetricUnitsQuery(boost::function<bool()>());
}
