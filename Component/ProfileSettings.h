// The per-user settings store of the whole program: named parameter sets and
// named components as XML archives in the user's profile folder, with a
// machine-wide profile folder supplying defaults and a cache folder shared by
// all profiles. Parameter sets read or written once are answered from memory
// afterwards. Every module reads it; it never shows a message and, apart from
// setProfile refusing an unsafe name, never throws: a failed read or write is
// a false result and the caller falls back to its defaults.
#pragma once

#include "Common/Util/Params.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace component {
class Component;
}

class ProfileSettings {
public:
    // The three base folders below which the product keeps its folders.
    struct Roots {
        std::string userConfig;     // $XDG_CONFIG_HOME, else ~/.config
        std::string machineConfig;  // first of $XDG_CONFIG_DIRS, else /etc/xdg
        std::string cache;          // $XDG_CACHE_HOME, else ~/.cache
    };

    // CORVANE_SETTINGS_ROOT, when set and not empty, replaces all three by
    // its "config", "machine" and "cache" subfolders (test and portable runs).
    static Roots getDefaultRoots();

    static const char* const makerFolder;    // "Tarquell Technologies"
    static const char* const productFolder;  // "Corvane Quarix"

    // Folders empty until setProfile; roots from getDefaultRoots.
    ProfileSettings();
    explicit ProfileSettings(Roots roots);
    ProfileSettings(ProfileSettings const&) = default;
    ProfileSettings& operator=(ProfileSettings const&) = default;

    Roots const& getRoots() const { return m_roots; }

    // Recomputes the three folders; creates nothing. A name that is empty,
    // holds '/', '\\' or "..", or a control character would lead outside the
    // profiles folder: std::invalid_argument, folders unchanged.
    void setProfile(std::string const& name);
    // The profile name (last component of the profile folder); *name is left
    // unchanged before the first setProfile.
    void getProfile(std::string* name) const;

    std::string const& getProfileFolder() const { return m_profileFolder; }
    std::string const& getMachineFolder() const { return m_machineFolder; }
    std::string const& getCacheFolder() const { return m_cacheFolder; }

    bool writeParams(std::string const& name, util::Parameterized const& params);
    // From memory when the name was read or written before, else from the
    // profile folder, else the machine folder. False leaves params as it was.
    bool readParams(std::string const& name, util::Parameterized& params) const;

    // Into the cache folder and, unless cacheOnly, the profile folder.
    bool writeComponent(std::string const& name, boost::shared_ptr<component::Component> const& component,
                        bool cacheOnly);
    // From the cache, else the profile, else the machine folder.
    bool readComponent(std::string const& name, boost::shared_ptr<component::Component>& component) const;

    // Empties the cache folder (created again, empty). Refuses, leaving the
    // disk as it is, when the folder is not the product's cache folder below
    // the cache root or is reached through a symbolic link. The in-memory
    // parameter sets are kept.
    bool clearCache();

    // "Units" of the set "Options": a non-zero number is metric; a missing
    // set or entry, or a text, is inch.
    bool isMetric() const;
    void setMetric(bool metric);

    // Files the program writes for its own later use outside any profile
    // (debug meshes and solids): <cache root>/<maker>/<product>.
    static std::string getProductCacheFolder(Roots const& roots);

    // The registry-like value files: <config root>/<maker>/<product>.conf.
    static std::string getUserRegistryPath(Roots const& roots);
    static std::string getMachineRegistryPath(Roots const& roots);
    // The profile to select at start-up: "Settings/Profile" of the machine
    // file; "Default" when missing, empty or unsafe.
    static std::string readConfiguredProfileName(Roots const& roots);

    static bool isSafeName(std::string const& name);

private:
    Roots m_roots;
    std::string m_profileFolder;
    std::string m_machineFolder;
    std::string m_cacheFolder;
    mutable std::map<std::string, util::Parameterized> m_copies;
};

// The application's settings object, reachable by every module (empty until
// the application or a test installs one). Installing one makes the model's
// unit system (component::isMetricUnits) follow its "Options".
boost::shared_ptr<ProfileSettings> getProfileSettings();
void setProfileSettings(boost::shared_ptr<ProfileSettings> settings);
