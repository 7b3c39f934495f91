// The upgrader program on files written in the older build's layout: the
// conversion steps each version calls for, the command line, files it must
// refuse, and the main program opening what it wrote.
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/CurveImpl.h"
#include "Upgrader/Conversion.h"
#include "Upgrader/OlderBinaryArchive.h"
#include "Upgrader/OperationRecords.h"
#include "Upgrader/tests/UpgraderTestSupport.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/split_member.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using component::ComponentId;

namespace {

// The project record as the older build wrote it at class version V.
template <int V>
struct FixtureProject {
    component::SafeSerializableComponentMap components;
    ComponentId nextId;
    ComponentId projectComponentId;

    template <class Archive>
    void save(Archive& ar, const unsigned int) const
    {
        // Boost's binary archives drop these names and store the values one after another, so the
        // order here is the file layout and must match what the upgrader reads.
        ar << boost::serialization::make_nvp("componentMap", components);
        ar << boost::serialization::make_nvp("nextId", nextId);
        ar << boost::serialization::make_nvp("projectComponentId", projectComponentId);
    }
    // Empty because the fixture is only ever written; its bytes are read back through the
    // upgrader's own archive functions.
    template <class Archive>
    void load(Archive&, const unsigned int)
    {
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
    virtual ~FixtureProject() = default;
};

}  // namespace

namespace boost {
namespace serialization {
// BOOST_CLASS_VERSION takes one concrete type, so the template needs this specialization by hand.
// It makes FixtureProject<3> go into the file as class version 3; without it Boost would store
// version 0 for every V and the tests could not tell the versions apart.
template <int V>
struct version<FixtureProject<V>> {
    typedef mpl::int_<V> type;
    typedef mpl::integral_c_tag tag;
    BOOST_STATIC_CONSTANT(int, value = V);
};
}  // namespace serialization
}  // namespace boost

namespace {

std::string readAll(fs::path const& path)
{
    // Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened
    // gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(fs::path const& path, std::string const& bytes)
{
    // Truncation matters where one path is used repeatedly: a shorter input must not keep the tail
    // of a longer one. The stream closes on return, so the bytes are in the file before the
    // upgrader starts.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}


const std::string upgraderProgram = upgradertest::upgraderProgram();

boost::shared_ptr<component::CurveComponent> line(double x0, double y0, double x1, double y1)
{
    // A straight segment in the plane z = 0. The component has no id until put() gives it one.
    auto curve = boost::make_shared<geom::LineImpl<3>>();
    curve->setControlPoint(0, geom::PointNd<3>(x0, y0, 0));
    curve->setControlPoint(1, geom::PointNd<3>(x1, y1, 0));
    auto c = boost::make_shared<component::CurveComponent>();
    c->curve = curve;
    return c;
}

// The 2x parameters of the sample job.
util::Parameterized sampleParams()
{
    util::Parameterized params;
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/samples/pocket2x_params.xml");
    boost::archive::xml_iarchive ia(in);
    // Unlike the binary archives, the XML archive checks element names, so "params" has to match
    // the tag in the sample file.
    ia >> boost::serialization::make_nvp("params", params);
    return params;
}

template <class T>
boost::shared_ptr<T> put(component::SafeSerializableComponentMap& map, ComponentId id, boost::shared_ptr<T> c)
{
    // Sets the component's own id and its map key together so that they cannot differ. The
    // returned pointer shares the object with the map, so callers can go on filling it in
    // afterwards.
    c->setId(id);
    map[id] = c;
    return c;
}

// A project of the older build at class version V: project component 0,
// layer 1, viewer 2, four lines of a 40 x 30 rectangle 3 to 6 (plane curves
// below version 2), their chain 7 and a 2x pocket of the chain 8; from
// version 1 the setup 9 of the pocket, from version 3 the world axes 10.
template <int V>
std::string olderProject(int nextId = 11, int projectComponentId = 0)
{
    FixtureProject<V> p;
    auto pc = put(p.components, 0, boost::make_shared<component::ProjectComponent>());
    pc->viewerIds = {2};
    pc->activeLayerId = 1;
    put(p.components, 1, boost::make_shared<component::LayerComponent>())->name = "Layer 0";
    auto viewer = put(p.components, 2, boost::make_shared<component::ViewerComponent>());
    viewer->drawer = boost::make_shared<graphics::Drawer>();
    viewer->drawer->viewerId = 2;
    // The first corner is repeated at the end so that corner i + 1 exists for the last line and
    // the rectangle closes. Line i = 2, for example, runs from (40, 30) to (0, 30) and gets id 5.
    const double corners[5][2] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}, {0, 0}};
    auto chain = boost::make_shared<component::CurveChainComponent>();
    for (int i = 0; i < 4; ++i) {
        auto curve = line(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1]);
        // Files below version 2 hold flat curves, which the conversion has to replace. Both forms
        // take the same ids 3 to 6, so the chain is built alike for every version.
        if (V < 2) {
            auto plane = boost::make_shared<component::PlaneCurveComponent>();
            auto flat = boost::make_shared<geom::LineImpl<2>>();
            flat->setControlPoint(0, geom::PointNd<2>(corners[i][0], corners[i][1]));
            flat->setControlPoint(1, geom::PointNd<2>(corners[i + 1][0], corners[i + 1][1]));
            plane->curve = flat;
            put(p.components, 3 + i, plane)->setLayerId(1);
        } else {
            put(p.components, 3 + i, curve)->setLayerId(1);
        }
        chain->curveIds.push_back(3 + i);
        chain->flags.push_back(0);
    }
    put(p.components, 7, chain);
    auto op = put(p.components, 8, boost::make_shared<Corvane2xOperation>());
    op->getParamsForWrite() = sampleParams();
    op->chainIds = {7};
    // The links go both ways: the setup lists the pocket, the pocket names its setup, and the
    // project component names the active setup. In version 0 the conversion has to create all of
    // this.
    if (V >= 1) {
        auto setup = put(p.components, 9, boost::make_shared<component::OperationSetupComponent>());
        setup->opIds = {8};
        op->setupId = 9;
        pc->activeOperationSetupId = 9;
        if (V >= 3) {
            auto axes = put(p.components, 10, boost::make_shared<component::AxesComponent>());
            axes->isWorld = true;
            axes->getParamsForWrite().setParam("Name", std::string("World"));
            setup->machiningAxesId = 10;
            op->axesId = 10;
            pc->activeAxesId = 10;
            pc->worldAxesId = 10;
        }
    }
    // The default next id 11 lies above every id used here, 10 being the highest, so components
    // added from it replace nothing. A project component id that is not in the map, such as 99,
    // makes a file without a project component.
    p.nextId = nextId;
    p.projectComponentId = projectComponentId;
    std::ostringstream out(std::ios::binary);
    upgrader::polymorphic_older_binary_oarchive oa(out);
    // The root is saved through a shared pointer, which Boost lays out differently from a plain
    // object. The copy of p shares its components.
    boost::shared_ptr<FixtureProject<V>> root(new FixtureProject<V>(p));
    oa << boost::serialization::make_nvp("pProject", root);
    return out.str();
}

class UpgraderProgram : public ::testing::Test {
protected:
    // TMPDIR must be set. The tests share this folder, so each needs file names of its own.
    fs::path file(std::string const& name) const { return fs::path(std::getenv("TMPDIR")) / name; }

    boost::shared_ptr<component::Project> convert(std::string const& name, std::string const& bytes)
    {
        // The upgrader works in place, so one path is written, converted and read back. The exit
        // code is checked with EXPECT because ASSERT cannot be used in a function that returns a
        // value; callers therefore check the returned pointer themselves.
        fs::path path = file(name);
        writeAll(path, bytes);
        EXPECT_EQ(upgradertest::run({upgraderProgram, path.string()}), 0);
        std::ifstream in(path, std::ios::binary);
        return upgrader::readPortableArchive(in);
    }
};

template <class T>
std::vector<ComponentId> idsOf(component::Project const& project)
{
    std::vector<ComponentId> ids;
    // The cast also accepts classes derived from T and skips null entries. Ids come out in map
    // order, which the tests compare with ascending lists.
    for (auto const& entry : project.getComponents())
        if (boost::dynamic_pointer_cast<T>(entry.second))
            ids.push_back(entry.first);
    return ids;
}

TEST_F(UpgraderProgram, VersionZeroGainsSetupWorldAxesAndLayersInThatOrder)
{
    // A next id far above the stored ids 0 to 8 shows that new ids start from the stored value and
    // not after the highest one in use. The setup gets 40, the world axes 41 and the layers 42 to
    // 296, which is 257 new components and leaves 297 as the next id.
    const int n = 40;
    auto project = convert("v0", olderProject<0>(n));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->getNextId(), n + 257);
    EXPECT_EQ(project->getComponents().size(), 9u + 257u);

    auto setup = boost::dynamic_pointer_cast<component::OperationSetupComponent>(project->getComponent(n));
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->opIds, std::vector<ComponentId>{8});
    EXPECT_EQ(setup->machiningAxesId, -1);  // the project had no active axes before
    EXPECT_EQ(setup->stockType, 2);

    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(n + 1));
    ASSERT_TRUE(axes);
    EXPECT_TRUE(axes->isWorld);
    EXPECT_TRUE(axes->isActive);
    EXPECT_EQ(axes->getParams().getParam<std::string>("Name"), "World");

    // These 255 layers join the stored layer 1, for 256 in all.
    for (int id = n + 2; id <= n + 256; ++id) {
        auto layer = boost::dynamic_pointer_cast<component::LayerComponent>(project->getComponent(id));
        ASSERT_TRUE(layer) << id;
        EXPECT_TRUE(layer->name.empty());
        EXPECT_TRUE(layer->isVisible);
        EXPECT_EQ(layer->getLayerId(), 1);
    }

    auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(project->getComponent(0));
    ASSERT_TRUE(pc);
    EXPECT_EQ(pc->activeOperationSetupId, n);
    EXPECT_EQ(pc->activeAxesId, n + 1);
    EXPECT_EQ(pc->worldAxesId, n + 1);
    EXPECT_EQ(pc->viewerIds, std::vector<ComponentId>{2});

    auto op = boost::dynamic_pointer_cast<Corvane2xOperation>(project->getComponent(8));
    ASSERT_TRUE(op);
    // The stored pocket named neither a setup nor axes; the conversion links it to both new
    // components and leaves its chain alone.
    EXPECT_EQ(op->setupId, n);
    EXPECT_EQ(op->axesId, n + 1);
    EXPECT_EQ(op->chainIds, std::vector<ComponentId>{7});

    // The plane curves are curves now, under the same ids, with no layer.
    EXPECT_EQ(idsOf<component::PlaneCurveComponent>(*project).size(), 0u);
    // Chain 7 refers to its curves by id, so it stays valid only because each replacement keeps
    // the id of the curve it replaces.
    for (int id = 3; id <= 6; ++id) {
        auto curve = boost::dynamic_pointer_cast<component::CurveComponent>(project->getComponent(id));
        ASSERT_TRUE(curve) << id;
        EXPECT_EQ(curve->getLayerId(), -1);
        EXPECT_TRUE(boost::dynamic_pointer_cast<geom::PlaneCurve3dImpl>(curve->curve));
    }
}

TEST_F(UpgraderProgram, EachVersionRunsOnlyTheStepsAboveIt)
{
    // Each file has its setup from version 1 and its world axes from
    // version 3; what it lacks is added.
    struct Case {
        const char* name;
        std::string bytes;
        // Number of components in the file before conversion.
        std::size_t stored;
        // Whether the conversion has to add the world axes and the 255 layers.
        bool axes, layers;
    };
    // v1 gains 1 + 255 components: 10 + 256 = 266 in total, next id 267. v3 gains only the layers:
    // 11 + 255 = 266 in total, next id 266. v4 gains nothing and keeps 11 for both.
    const Case cases[] = {
        {"v1", olderProject<1>(), 10, true, true},
        {"v3", olderProject<3>(), 11, false, true},
        {"v4", olderProject<4>(), 11, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = convert(c.name, c.bytes);
        ASSERT_TRUE(project);
        const int added = (c.axes ? 1 : 0) + (c.layers ? 255 : 0);
        EXPECT_EQ(project->getNextId(), 11 + added);
        EXPECT_EQ(project->getComponents().size(), c.stored + added);
        // Still only the stored setup: the step that creates one must not run from version 1 on,
        // or the pocket would have two to belong to.
        EXPECT_EQ(idsOf<component::OperationSetupComponent>(*project), std::vector<ComponentId>{9});
        EXPECT_EQ(idsOf<component::AxesComponent>(*project).size(), 1u);
        EXPECT_EQ(idsOf<component::LayerComponent>(*project).size(), c.layers ? 256u : 1u);
        EXPECT_EQ(idsOf<component::CurveComponent>(*project).size(), 4u);
        if (c.axes) {
            auto op = boost::dynamic_pointer_cast<Corvane2xOperation>(project->getComponent(8));
            ASSERT_TRUE(op);
            EXPECT_EQ(op->setupId, 9);
            // The axes come before the layers and so take the stored next id, 11.
            EXPECT_EQ(op->axesId, 11);
        }
        if (c.layers) {  // consecutive from the stored next id
            // The first and last new layer: 12 and 266 for v1, 11 and 265 for v3.
            EXPECT_TRUE(boost::dynamic_pointer_cast<component::LayerComponent>(project->getComponent(11 + added - 255)));
            EXPECT_TRUE(boost::dynamic_pointer_cast<component::LayerComponent>(project->getComponent(11 + added - 1)));
        }
    }
}

TEST_F(UpgraderProgram, WithoutAProjectComponentOnlyThePlaneCurvesChange)
{
    // No component has id 99, so there is nothing to attach a setup, world axes or layers to, and
    // none are added. The plane curves are replaced under their own ids, so the count of 9 and the
    // next id 11 stay as they were.
    auto project = convert("v0-no-project-component", olderProject<0>(11, 99));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->getNextId(), 11);
    EXPECT_EQ(project->getComponents().size(), 9u);
    EXPECT_EQ(idsOf<component::PlaneCurveComponent>(*project).size(), 0u);
    EXPECT_EQ(idsOf<component::CurveComponent>(*project), (std::vector<ComponentId>{3, 4, 5, 6}));
    EXPECT_EQ(boost::dynamic_pointer_cast<Corvane2xOperation>(project->getComponent(8))->setupId, -1);
}

TEST_F(UpgraderProgram, AVersionFourFileKeepsItsContent)
{
    const std::string bytes = olderProject<4>();
    std::istringstream in(bytes, std::ios::binary);
    // The converted file cannot be compared with its source directly, as the two archive formats
    // differ. Both projects are therefore written in the portable format, and comparing those
    // bytes covers every field that is serialized without listing them.
    auto before = upgrader::readOlderArchive(in);
    auto after = convert("v4-same", bytes);
    ASSERT_TRUE(after);
    std::ostringstream a(std::ios::binary), b(std::ios::binary);
    upgrader::writePortableArchive(a, before);
    upgrader::writePortableArchive(b, after);
    EXPECT_EQ(a.str(), b.str());
}

TEST_F(UpgraderProgram, OtherArgumentCountsTouchNothing)
{
    fs::path path = file("args");
    // A version 0 file is one that a conversion would change, so any work done on it would show.
    // The exit code alone proves nothing, since a successful conversion also returns 0.
    const std::string bytes = olderProject<0>();
    writeAll(path, bytes);
    EXPECT_EQ(upgradertest::run({upgraderProgram}), 0);
    EXPECT_EQ(upgradertest::run({upgraderProgram, path.string(), path.string()}), 0);
    EXPECT_EQ(readAll(path), bytes);
}

TEST_F(UpgraderProgram, RefusesFilesItCannotReadAndLeavesThemAsTheyWere)
{
    // A file already in the portable archive of the main program.
    std::istringstream in(olderProject<4>(), std::ios::binary);
    std::ostringstream portable(std::ios::binary);
    // This stands for running the upgrader a second time on a file it has already converted.
    upgrader::writePortableArchive(portable, upgrader::readOlderArchive(in));

    std::string newer = olderProject<4>();
    // "cut" ends after 30 bytes, and "text" contains the signature of Boost archives without being
    // one, so finding that signature must not be enough for a file to be accepted.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"portable", portable.str()},
        {"empty", ""},
        {"cut", olderProject<4>().substr(0, 30)},
        {"text", "serialization::archive is not in here"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = file(c.name);
        writeAll(path, c.bytes);
        EXPECT_EQ(upgradertest::run({upgraderProgram, path.string()}), 1);
        // Since the upgrader replaces files in place, a refused file has to keep every byte.
        EXPECT_EQ(readAll(path), c.bytes);
    }
    // A path with no file is refused too, and the attempt must not leave a new file there.
    EXPECT_EQ(upgradertest::run({upgraderProgram, file("missing").string()}), 1);
    EXPECT_FALSE(fs::exists(file("missing")));
}

// Damaged copies of a file (bytes changed, cut out or put in): each one is
// converted with what could be read, or refused and left as it was; the
// program never crashes or hangs on one.
TEST_F(UpgraderProgram, DamagedFilesAreConvertedOrRefusedNeverACrash)
{
    const std::string seed = olderProject<0>();
    // The fixed seed repeats the same cases on every run of one build, so the case number in a
    // failure message is enough to find the input again.
    std::mt19937 random(46);
    fs::path path = file("damaged");
    int refused = 0;
    for (int i = 0; i < 150; ++i) {
        std::string bytes = seed;
        // One to four changes per case. An erase takes at most 8 bytes, so a case loses at most 32
        // and the position below is never taken modulo zero.
        for (int change = 1 + int(random() % 4); change > 0; --change) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0: bytes[at] = char(random()); break;
            case 1: bytes.erase(at, 1 + random() % 8); break;
            default: bytes.insert(at, 1 + random() % 4, char(random())); break;
            }
        }
        writeAll(path, bytes);
        const int code = upgradertest::run({upgraderProgram, path.string()});
        // run() returns -1 for a program ended by a signal, so a crash fails here. A hang would
        // keep run() waiting.
        ASSERT_TRUE(code == 0 || code == 1) << "case " << i << " ended with " << code;
        if (code == 1) {
            ++refused;
            EXPECT_EQ(readAll(path), bytes) << "case " << i;
        }
    }
    // Makes sure that some damage was bad enough to be refused; otherwise the check that refused
    // files stay unchanged would never have run.
    EXPECT_GT(refused, 0);
}

// The main program hands the older file to this upgrader, opens what it
// wrote and regenerates the operation; a second run compares the
// regenerated toolpath with the stored one.
TEST_F(UpgraderProgram, TheMainProgramOpensConvertedFilesAndRegeneratesTheirOperations)
{
    const std::string program = std::string(CORVANE_BIN_DIR) + "/CorvaneUniversal";
    const struct {
        const char* name;
        std::string archive;
    } cases[] = {{"host-v0", olderProject<0>()},
                 {"host-v1", olderProject<1>()},
                 {"host-v3", olderProject<3>()},
                 {"host-v4", olderProject<4>()}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder = file(c.name);
        // A folder per case keeps each dump.txt apart from those of the other cases.
        fs::create_directories(folder);
        // The file header holds zero bytes, so its string is built with an explicit length of 8;
        // without it the string would end after the first byte.
        fs::path project = folder / "project.krxc";
        // Format version 1 with no thumbnail: older than what the program reads itself.
        writeAll(project, std::string("\x01\0\0\0\0\0\0\0", 8) + c.archive);
        // The order matters: this run stores the toolpath that the next one compares with.
        ASSERT_EQ(upgradertest::run({program, "--regression_remake", project.string()}), 0);
        ASSERT_EQ(upgradertest::run({program, "--regression_regen", "--regression_dir", folder.string(), project.string()}), 0);
        const std::string dump = readAll(folder / "dump.txt");
        int a = 0, b = 0;
        // The dump has to contain text such as "Number of records: 12 and 12". Only its first
        // occurrence is read, and both numbers must be there.
        const std::string::size_type at = dump.find("Number of records: ");
        ASSERT_NE(at, std::string::npos) << dump;
        ASSERT_EQ(std::sscanf(dump.c_str() + at, "Number of records: %d and %d", &a, &b), 2);
        // Without this, two empty toolpaths would pass as equal.
        EXPECT_GT(a, 0);
        EXPECT_EQ(a, b);
    }
}

}  // namespace
