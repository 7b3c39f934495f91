/*
 * Exercises the settings store: parameter sets and components saved as files under a user, a
 * machine and a cache root, chosen by a profile name. Reads of parameter sets are answered from
 * memory once a set is known, and the machine folder supplies what the user has not stored.
 * Components are looked for in the cache before the profile. The remaining tests cover the unit
 * switch, which depends on one object installed for the whole process, and the key-value file that
 * names the configured profile.
 */
#include "Common/Util/KeyValueStore.h"
#include "Component/LayerComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/UnitSystem.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/nvp.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary directory of its own with the three roots inside it, so no real
// settings are read or changed. The roots are merely named here, not created, which lets tests
// check when folders come into being.
class ProfileSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/corvane-profile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_roots.userConfig = (m_root / "config").string();
        m_roots.machineConfig = (m_root / "machine").string();
        m_roots.cache = (m_root / "cache").string();
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed removal cannot disturb the
        // test's own result.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Each call gives an object that has nothing in memory yet. Tests use a second one to prove
    // that a value reached the file.
    ProfileSettings makeSettings(std::string profile = "Default") const
    {
        ProfileSettings settings(m_roots);
        settings.setProfile(profile);
        return settings;
    }

    static void writeText(fs::path const& path, std::string const& text)
    {
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on disk when
        // the function returns.
        std::ofstream(path) << text;
    }

    fs::path m_root;
    ProfileSettings::Roots m_roots;
};

boost::shared_ptr<component::LayerComponent> makeLayer(std::string const& name)
{
    auto layer = boost::make_shared<component::LayerComponent>();
    layer->setName(name);
    return layer;
}

// Returns a marker text instead of failing on a null or different component, so a wrong result
// shows up as a readable mismatch.
std::string layerName(boost::shared_ptr<component::Component> const& c)
{
    auto layer = boost::dynamic_pointer_cast<component::LayerComponent>(c);
    return layer ? layer->getName() : std::string("<not a layer>");
}

}  // namespace

TEST_F(ProfileSettingsTest, FoldersFollowTheRootsAndTheProfileName)
{
    ProfileSettings settings = makeSettings("Shop A");
    std::string product = "Tarquell Technologies/Corvane Quarix";
    EXPECT_EQ(settings.getProfileFolder(), m_roots.userConfig + "/" + product + "/Profiles/Shop A");
    EXPECT_EQ(settings.getMachineFolder(), m_roots.machineConfig + "/" + product + "/Profiles/Shop A");
    EXPECT_EQ(settings.getCacheFolder(), m_roots.cache + "/" + product + "/Cache");
    std::string name = "unchanged";
    // Before a profile is set, the caller's string is left alone, so a default put there
    // beforehand survives.
    ProfileSettings(m_roots).getProfile(&name);
    EXPECT_EQ(name, "unchanged");
    settings.getProfile(&name);
    EXPECT_EQ(name, "Shop A");
    EXPECT_FALSE(fs::exists(settings.getProfileFolder())) << "setProfile creates nothing";
}

TEST_F(ProfileSettingsTest, UnsafeProfileNamesAreRefused)
{
    ProfileSettings settings = makeSettings("Default");
    // Names with a path separator, a control character or two dots in a row are refused, even
    // "x..y", which is no step upwards. The check comes before any change, so the former profile
    // stays in force.
    for (std::string bad : std::vector<std::string>{"", "..", "../x", "a/b", "a\\b", "x..y", "a\nb"}) {
        EXPECT_THROW(settings.setProfile(bad), std::invalid_argument) << bad;
        std::string name;
        settings.getProfile(&name);
        EXPECT_EQ(name, "Default") << "folders unchanged after " << bad;
    }
    util::Parameterized params;
    // Names of sets are checked as well, but here the refusal is a false result and not an
    // exception.
    EXPECT_FALSE(settings.writeParams("../escape", params));
    EXPECT_FALSE(fs::exists(fs::path(settings.getProfileFolder()).parent_path() / "escape"));
}

TEST_F(ProfileSettingsTest, DefaultRootsFollowXdgAndTheOverride)
{
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    ::setenv("XDG_CONFIG_DIRS", "/x/etc:/y/etc", 1);
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    ::unsetenv("CORVANE_SETTINGS_ROOT");
    ProfileSettings::Roots roots = ProfileSettings::getDefaultRoots();
    EXPECT_EQ(roots.userConfig, "/x/config");
    // The variable holds a list separated by colons, and the first entry is the one used.
    EXPECT_EQ(roots.machineConfig, "/x/etc");
    EXPECT_EQ(roots.cache, "/x/cache");
    ::setenv("CORVANE_SETTINGS_ROOT", "/r", 1);
    // The XDG variables are still set at this point, which shows that the override takes
    // precedence over them.
    roots = ProfileSettings::getDefaultRoots();
    EXPECT_EQ(roots.userConfig, "/r/config");
    EXPECT_EQ(roots.machineConfig, "/r/machine");
    EXPECT_EQ(roots.cache, "/r/cache");
    // The environment belongs to the whole process, so the variables are removed again before
    // other tests run.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CACHE_HOME", "CORVANE_SETTINGS_ROOT"})
        ::unsetenv(name);
}

TEST_F(ProfileSettingsTest, ParamsAreWrittenAsAPlainXmlArchiveAndAnsweredFromMemory)
{
    ProfileSettings settings = makeSettings();
    util::Parameterized set;
    set.setParam("Keep", 7);
    EXPECT_FALSE(settings.readParams("Options", set));
    EXPECT_EQ(set.getParam<int>("Keep"), 7) << "a failed read leaves the set";

    util::Parameterized options;
    options.setParam("Units", 1);
    options.setParam("Chaining Tolerance", 0.01);
    options.setParam("Name", std::string("mm"));
    ASSERT_TRUE(settings.writeParams("Options", options));

    // A plain boost XML archive reads the file back.
    fs::path file = fs::path(settings.getProfileFolder()) / "Options";
    {
        std::ifstream in(file, std::ios::binary);
        boost::archive::xml_iarchive ia(in);
        util::Parameterized loaded;
        // The name "params" has to match the element in the file, or the XML archive refuses to
        // read it.
        ia >> boost::serialization::make_nvp("params", loaded);
        EXPECT_EQ(loaded, options);
    }
    std::ifstream text(file);
    std::string content((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("<params class_id=\"0\" tracking_level=\"0\" version=\"0\">"), std::string::npos) << content;
    EXPECT_NE(content.find("<first>Units</first>"), std::string::npos);

    // Later reads do not look at the file.
    fs::remove(file);
    util::Parameterized again;
    // The file is gone, so this can succeed only from the copy kept in memory when the set was
    // written.
    ASSERT_TRUE(settings.readParams("Options", again));
    EXPECT_EQ(again, options);
}

TEST_F(ProfileSettingsTest, MachineFolderSuppliesDefaultsForParamsAndComponents)
{
    ProfileSettings settings = makeSettings();
    {
        // Write through a profile whose user folder is the machine folder.
        ProfileSettings::Roots asMachine = m_roots;
        // The folders below both roots have the same layout, so a writer with its user root
        // redirected stores exactly where the other object looks for machine defaults.
        asMachine.userConfig = m_roots.machineConfig;
        // A separate cache root makes sure that what is read below cannot have come through a
        // shared cache.
        asMachine.cache = (m_root / "other-cache").string();
        ProfileSettings writer(asMachine);
        writer.setProfile("Default");
        util::Parameterized post;
        post.setParam("Template", std::string("fanuc"));
        ASSERT_TRUE(writer.writeParams("Post", post));
        ASSERT_TRUE(writer.writeComponent("Corvane3x_mm", makeLayer("machine"), false));
    }
    util::Parameterized post;
    ASSERT_TRUE(settings.readParams("Post", post));
    EXPECT_EQ(post.getParam<std::string>("Template"), "fanuc");
    boost::shared_ptr<component::Component> c;
    ASSERT_TRUE(settings.readComponent("Corvane3x_mm", c));
    EXPECT_EQ(layerName(c), "machine");
}

TEST_F(ProfileSettingsTest, ComponentsPreferTheCacheAndClearCacheEmptiesIt)
{
    ProfileSettings settings = makeSettings();
    ASSERT_TRUE(settings.writeComponent("Corvane2x_mm", makeLayer("profile"), false));
    // The last argument chooses the place: true stores in the cache, false in the profile folder.
    // Both copies have the same name, so the name read back tells which one won.
    ASSERT_TRUE(settings.writeComponent("Corvane2x_mm", makeLayer("cache"), true));
    boost::shared_ptr<component::Component> c;
    ASSERT_TRUE(settings.readComponent("Corvane2x_mm", c));
    EXPECT_EQ(layerName(c), "cache");

    ASSERT_TRUE(settings.writeComponent("CacheOnly", makeLayer("x"), true));
    EXPECT_FALSE(fs::exists(fs::path(settings.getProfileFolder()) / "CacheOnly"));
    ASSERT_TRUE(settings.clearCache());
    // The contents go but the folder itself remains.
    EXPECT_TRUE(fs::is_directory(settings.getCacheFolder()));
    EXPECT_FALSE(settings.readComponent("CacheOnly", c));
    // With the cached copy gone, the same request falls back to the one in the profile folder.
    ASSERT_TRUE(settings.readComponent("Corvane2x_mm", c));
    EXPECT_EQ(layerName(c), "profile");

    // A broken file is a false result, the pointer untouched.
    writeText(fs::path(settings.getCacheFolder()) / "Broken", "<?xml version=\"1.0\"?><garbage");
    boost::shared_ptr<component::Component> kept = makeLayer("kept");
    c = kept;
    EXPECT_FALSE(settings.readComponent("Broken", c));
    EXPECT_EQ(c, kept);
}

TEST_F(ProfileSettingsTest, ClearCacheFollowsNoLinksAndStaysInTheCacheRoot)
{
    fs::path outside = m_root / "precious";
    writeText(outside / "keep.txt", "data");

    // The cache folder itself a link to another folder.
    ProfileSettings settings = makeSettings();
    fs::path cache = settings.getCacheFolder();
    fs::create_directories(cache.parent_path());
    fs::create_directory_symlink(outside, cache);
    // Clearing is refused as a whole if the cache folder is itself a link, because emptying it
    // would delete files in the link's target.
    EXPECT_FALSE(settings.clearCache());
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // A link inside the cache is removed, not followed.
    fs::remove(cache);
    fs::create_directories(cache);
    fs::create_directory_symlink(outside, cache / "link");
    writeText(cache / "entry", "x");
    EXPECT_TRUE(settings.clearCache());
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::is_empty(cache));

    // A link higher up, between the cache root and the cache folder.
    fs::remove_all(cache.parent_path());
    // The target gets a "Cache" folder of its own, so the cache path leads to a real directory and
    // its last part is not a link. Checking just that last part would miss the link above it.
    fs::create_directories(m_root / "elsewhere" / "Cache");
    writeText(m_root / "elsewhere" / "Cache" / "keep.txt", "data");
    fs::create_directory_symlink(m_root / "elsewhere", cache.parent_path());
    EXPECT_FALSE(settings.clearCache());
    EXPECT_TRUE(fs::exists(m_root / "elsewhere" / "Cache" / "keep.txt"));
}

TEST_F(ProfileSettingsTest, UnitSystemFollowsTheOptionsSet)
{
    ProfileSettings settings = makeSettings();
    EXPECT_FALSE(settings.isMetric()) << "no Options: inch";
    util::Parameterized options;
    options.setParam("Other", 1);
    settings.writeParams("Options", options);
    EXPECT_FALSE(settings.isMetric()) << "no Units: inch";
    settings.setMetric(true);
    EXPECT_TRUE(settings.isMetric());
    // The setting must have been written by setMetric, since this object has no earlier read to
    // answer from.
    EXPECT_TRUE(makeSettings().isMetric()) << "a fresh object reads the file";
    util::Parameterized stored;
    settings.readParams("Options", stored);
    // Changing the unit rewrites the stored set with its other entries in place, rather than a set
    // holding "Units" alone.
    EXPECT_EQ(stored.getParam<int>("Other"), 1) << "other entries kept";
    settings.setMetric(false);
    EXPECT_FALSE(settings.isMetric());

    // A text "Units" is inch rather than an exception.
    options.setParam("Units", std::string("mm"));
    settings.writeParams("Options", options);
    EXPECT_FALSE(settings.isMetric());

    // The process-wide object drives the model's unit switch.
    component::setMetricUnits(false);
    // The installed object is a copy: it uses the same files as settings but has its own sets in
    // memory.
    auto installed = boost::make_shared<ProfileSettings>(settings);
    setProfileSettings(installed);
    installed->setMetric(true);
    EXPECT_TRUE(component::isMetricUnits());
    installed->setMetric(false);
    EXPECT_FALSE(component::isMetricUnits());
    settings.setMetric(true);
    // The installed object still answers inch from memory, although settings has just written
    // metric to the file they share.
    EXPECT_FALSE(getProfileSettings()->isMetric()) << "a copy keeps its own in-memory sets";
    // Uninstalling matters beyond this test, because the pointer is shared by the whole process.
    // The model then returns to the value given by setMetricUnits, so the next setMetric has no
    // effect on it.
    setProfileSettings(nullptr);
    installed->setMetric(true);
    EXPECT_FALSE(component::isMetricUnits()) << "back to the fixed answer";
}

TEST_F(ProfileSettingsTest, ConfiguredProfileNameComesFromTheMachineFile)
{
    EXPECT_EQ(ProfileSettings::readConfiguredProfileName(m_roots), "Default");
    util::KeyValueStore machine(ProfileSettings::getMachineRegistryPath(m_roots));
    machine.setString("Settings/Profile", "Shop B");
    ASSERT_TRUE(machine.flush());
    EXPECT_EQ(ProfileSettings::readConfiguredProfileName(m_roots), "Shop B");
    machine.setString("Settings/Profile", "../../etc");
    ASSERT_TRUE(machine.flush());
    // A stored name that setProfile would refuse leads to "Default" here, not to an exception.
    EXPECT_EQ(ProfileSettings::readConfiguredProfileName(m_roots), "Default");
}

TEST_F(ProfileSettingsTest, KeyValueStoreRoundTripsEscapesAndTrees)
{
    std::string path = (m_root / "config" / "store.conf").string();
    util::KeyValueStore store(path);
    store.setString("Workspace/KRX_V08", "");
    // Equals signs, a backslash and a line break all have a meaning in the file format, so key and
    // value must be escaped to come back unchanged.
    store.setString("Workspace/Pane=1", "a=b\\c\nd");
    store.setString("Workspace/Panes/Left", "1");
    // This key begins with the same letters as the tree removed below but lies outside it. The
    // removal has to match up to a "/" and not just a text prefix.
    store.setString("Workspaces", "other");
    store.setString("Recent File List/File1", "/home/u/plan.krxc");
    ASSERT_TRUE(store.flush());

    util::KeyValueStore loaded(path);
    EXPECT_EQ(loaded.getValues(), store.getValues());
    // Just the next level is listed, so "Workspace/Panes/Left" contributes "Panes".
    EXPECT_EQ(loaded.getChildNames("Workspace"), (std::vector<std::string>{"KRX_V08", "Pane=1", "Panes"}));
    loaded.removeTree("Workspace");
    EXPECT_FALSE(loaded.hasKey("Workspace/Panes/Left"));
    EXPECT_TRUE(loaded.hasKey("Workspaces"));
    EXPECT_EQ(loaded.getString("Missing", "fallback"), "fallback");

    // Broken lines are skipped, good ones kept.
    writeText(path, "good=1\nno separator\nbad\\q=2\n=empty key\n");
    ASSERT_TRUE(loaded.reload());
    // The reload replaces what was held, so the earlier keys are gone too. Of the four lines one
    // remains: the others have no separator, an unknown escape or an empty key.
    EXPECT_EQ(loaded.getValues(), (std::map<std::string, std::string>{{"good", "1"}}));
}
