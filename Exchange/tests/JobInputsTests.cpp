/*
 * Saves and loads the 2d, 3d and 5x job inputs through the archive kinds of archivetest and
 * compares what comes back. Small builders make the holes, curves and meshes, and curves are
 * compared by value because a load makes new objects. Stored XML records of older versions show
 * which fields a load fills and which it leaves alone, and records with a raised version must be
 * refused. The stock cache takes its own path: its text goes to a reader installed through a
 * global hook, so a test that installs one must also remove it.
 */
#include "Exchange/CorvaneEngines.h"
#include "Exchange/Corvane5xFloor.h"
#include "Exchange/JobInputs.h"
#include "Exchange/StockCacheText.h"

#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/tests/ArchiveRoundTrip.h"

#include <boost/make_shared.hpp>

using namespace exchange;
using archivetest::Kind;

// The operations plug-in installs the engine's reader as it is.
static_assert(std::is_same<decltype(&fromStringToStockCache), StockCacheTextReader>::value,
              "the engine's stock-cache reader must fit the hook");

namespace {

// The path starts from the CORVANE_SOURCE_DIR macro, not from the directory the tests are run in.
std::string dataPath(const char* name) { return std::string(CORVANE_SOURCE_DIR) + "/Exchange/tests/data/" + name; }

// Drops line ends and tabs but keeps spaces, because spaces separate the attributes inside a tag
// and the tag search below relies on the tags staying intact.
std::string withoutBlanks(std::string const& s)
{
    std::string out;
    for (char c : s)
        if (c != '\n' && c != '\t' && c != '\r') out += c;
    return out;
}

// The height z tells meshes apart after a load: triangleMesh(5) has its third vertex at (0, 1, 5),
// which the 3d test looks for in the material mesh.
JobMeshPtr triangleMesh(double z)
{
    JobMeshPtr m = boost::make_shared<topo::mesh::TriMesh3>();
    m->vertices = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
    topo::mesh::TriMeshFacet f;
    f.idx[1] = 1;
    f.idx[2] = 2;
    m->faces = {f};
    return m;
}

// The through flag and the hole count are what the round trips check, so a test that adds checks
// on the centre or depth can count on (3, 4) and 2.
CorvaneDrillHoles someHoles()
{
    CorvaneDrillHoles holes;
    CorvaneDrillHole h;
    h.center = geom::PointNd<2>(3, 4);
    h.usableDepth = 2;
    h.through = true;
    holes.Holes = {h};
    return holes;
}

// Each call builds new curve objects, so two results are equal in value but never share pointers.
// The line, the null entry and the arc cover two curve classes and the empty pointer in one
// record.
Corvane2dBoundaries someBoundaries()
{
    Corvane2dBoundaries b;
    b.partBoundaries.push_back(geom::createLine<2>(geom::PointNd<2>(0, 0), geom::PointNd<2>(4, 0)));
    b.partBoundaries.push_back(Curve2Ptr());  // null entries are allowed
    b.materialBoundaries.push_back(boost::make_shared<geom::Arc2Impl>(geom::PointNd<2>(2, 2), 3.0, 0.0, 6.0));
    return b;
}

// An ASSERT in this helper leaves only the helper, and the calling test runs on. The sizes are
// compared first because the loops index both lists by the size of the first.
void expectSameBoundaries(Corvane2dBoundaries const& a, Corvane2dBoundaries const& b)
{
    ASSERT_EQ(a.partBoundaries.size(), b.partBoundaries.size());
    ASSERT_EQ(a.materialBoundaries.size(), b.materialBoundaries.size());
    auto same = [](Curve2Ptr const& x, Curve2Ptr const& y) {
        // Two nulls are equal and a null never equals a curve. This must come before the
        // evaluation, which dereferences both pointers.
        if (!x || !y) return !x && !y;
        geom::PointNd<2> px, py;
        // Three samples are compared, with order 0 and no derivative list, so positions alone
        // count. The tolerance of 1e-12 leaves room for rounding in the evaluation.
        for (double t : {0.0, 0.3, 1.0}) {
            x->evaluate(t, px, 0, nullptr);
            y->evaluate(t, py, 0, nullptr);
            if (geom::distance(px, py) > 1e-12) return false;
        }
        // With dereferenced pointers typeid gives the class of the object itself, so a curve that
        // returns as another class with the same points still fails.
        return typeid(*x) == typeid(*y);
    };
    for (std::size_t i = 0; i < a.partBoundaries.size(); ++i)
        EXPECT_TRUE(same(a.partBoundaries[i], b.partBoundaries[i])) << i;
    for (std::size_t i = 0; i < a.materialBoundaries.size(); ++i)
        EXPECT_TRUE(same(a.materialBoundaries[i], b.materialBoundaries[i])) << i;
}

// Stand-in for the engine's reader, as the operations plug-in installs it.
std::vector<std::string> g_readTexts;
// The cache is handed over as a pointer to void that really holds a std::string. Tests that read
// it back must cast to exactly that type.
void recordingReader(std::string const& text, boost::shared_ptr<void>* pCache)
{
    g_readTexts.push_back(text);
    *pCache = boost::make_shared<std::string>("cache from " + text);
}

// Installs the recording reader for the life of the object. The hook and the list of texts are
// global, so the destructor removes the reader even when a failed ASSERT leaves the test early;
// otherwise later tests would load with it still installed.
struct ReaderScope {
    ReaderScope()
    {
        g_readTexts.clear();
        setStockCacheTextReader(&recordingReader);
    }
    ~ReaderScope() { setStockCacheTextReader(nullptr); }
};

// A floor that can be created but maps nothing: the tests need just its pointer, to see whether a
// load keeps or drops it. The normals are a member because getVertexNormals returns a reference,
// which must outlive the call.
class NullFloor : public Corvane5xFloor {
public:
    bool mapToSpaceWithDirection(geom::PointNd<3> const&, geom::VecNd<3> const&, geom::PointNd<3>&,
                                 geom::VecNd<3>&) const override { return false; }
    bool mapToSpace(geom::PointNd<3> const&, geom::PointNd<3>&) const override { return false; }
    bool mapToFloor(geom::PointNd<3> const&, geom::PointNd<3>&) const override { return false; }
    boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> getMesh() const override { return {}; }
    std::vector<geom::VecNd<3>> const& getVertexNormals() const override { return m_normals; }
    std::vector<geom::VecNd<3>> m_normals;
};

}  // namespace

TEST(JobInputs, Input2dRoundTrips)
{
    Corvane2dInput in;
    in.boundaries = someBoundaries();
    in.parameters.setParam("Tool Diameter", 6.0);
    in.parameters.setParam("Tool Number", 3);
    in.preDrilledHoles = someHoles();
    in.holderProfile = {geom::PointNd<2>(5, 0), geom::PointNd<2>(5, 20)};
    for (Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        Corvane2dInput back = archivetest::roundTrip(kind, in);
        expectSameBoundaries(back.boundaries, in.boundaries);
        EXPECT_EQ(back.parameters, in.parameters);
        ASSERT_EQ(back.preDrilledHoles.Holes.size(), 1u);
        EXPECT_TRUE(back.preDrilledHoles.Holes[0].through);
        EXPECT_EQ(back.holderProfile, in.holderProfile);
    }
    std::string xml = withoutBlanks(archivetest::saveAs(archivetest::Xml, in));
    // Each search starts where the previous tag was found, so the loop checks the order of the
    // fields as well as their presence. If two fields changed places, the later search would run
    // past its tag and return npos.
    std::size_t last = 0;
    for (const char* tag : {"version=\"2\"", "<boundaries", "<partBoundaries", "<materialBoundaries", "<parameters",
                            "<preDrilledHoles", "<holderProfile"}) {
        std::size_t pos = xml.find(tag, last);
        ASSERT_NE(pos, std::string::npos) << tag;
        last = pos;
    }
}

TEST(JobInputs, Input2dOfVersionZeroHasNoHolesOrProfile)
{
    Corvane2dInput in;
    in.preDrilledHoles = someHoles();  // kept: an old record has no holes to read
    // The target already holds one hole. It must still be there after the load, whereas the fresh
    // object further down starts without holes and must stay that way.
    archivetest::loadAs(archivetest::Xml, archivetest::readFile(dataPath("input2d_v0.xml")), in);
    ASSERT_EQ(in.boundaries.partBoundaries.size(), 1u);
    ASSERT_TRUE(boost::dynamic_pointer_cast<geom::Line<2>>(in.boundaries.partBoundaries[0]));
    geom::PointNd<2> end;
    in.boundaries.partBoundaries[0]->evaluate(1.0, end, 0, nullptr);
    EXPECT_EQ(end, geom::PointNd<2>(10, 5));
    EXPECT_TRUE(in.boundaries.materialBoundaries.empty());
    EXPECT_EQ(in.parameters.getParam<double>("Tool Diameter"), 6.5);
    EXPECT_EQ(in.preDrilledHoles.Holes.size(), 1u);
    EXPECT_TRUE(in.holderProfile.empty());

    Corvane2dInput fresh;
    archivetest::loadAs(archivetest::Xml, archivetest::readFile(dataPath("input2d_v0.xml")), fresh);
    EXPECT_TRUE(fresh.preDrilledHoles.Holes.empty());
    EXPECT_TRUE(fresh.holderProfile.empty());
}

TEST(JobInputs, Input3dRoundTripsAndKeepsSharedMeshesShared)
{
    Corvane3dInput in;
    in.boundaries.pPartMesh = triangleMesh(0);
    in.boundaries.pMaterialMesh = triangleMesh(5);
    // Part and check mesh are one object here. After a load they must again be one object, not two
    // equal copies, while the material mesh stays separate.
    in.boundaries.pCheckMesh = in.boundaries.pPartMesh;
    in.boundaries.materialBoundaries = someBoundaries().materialBoundaries;
    in.boundaries.containmentBoundaries = someBoundaries();
    // A cache that is set but must not be saved: the loaded input has none, and the XML shows an
    // empty stockCache element in its place.
    in.boundaries.stockCache = boost::make_shared<int>(7);
    in.parameters.setParam("Stepover", 0.4);
    in.preDrilledHoles = someHoles();
    in.holderProfile = {geom::PointNd<2>(1, 2)};
    for (Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        Corvane3dInput back = archivetest::roundTrip(kind, in);
        ASSERT_TRUE(back.boundaries.pPartMesh && back.boundaries.pMaterialMesh);
        EXPECT_EQ(back.boundaries.pCheckMesh, back.boundaries.pPartMesh);
        EXPECT_NE(back.boundaries.pMaterialMesh, back.boundaries.pPartMesh);
        EXPECT_EQ(back.boundaries.pMaterialMesh->vertices[2], geom::PointNd<3>(0, 1, 5));
        expectSameBoundaries(back.boundaries.containmentBoundaries, in.boundaries.containmentBoundaries);
        EXPECT_EQ(back.boundaries.materialBoundaries.size(), 1u);
        EXPECT_FALSE(back.boundaries.stockCache);  // never archived
        EXPECT_EQ(back.parameters, in.parameters);
        EXPECT_EQ(back.preDrilledHoles.Holes.size(), 1u);
        EXPECT_EQ(back.holderProfile, in.holderProfile);
    }
    EXPECT_NE(archivetest::saveAs(archivetest::Xml, in).find("<stockCache></stockCache>"), std::string::npos);
}

TEST(JobInputs, Boundaries3dOfVersionZero)
{
    Corvane3dBoundaries b;
    archivetest::loadAs(archivetest::Xml, archivetest::readFile(dataPath("boundaries3d_v0.xml")), b);
    ASSERT_TRUE(b.pPartMesh);
    EXPECT_EQ(b.pPartMesh->vertices.size(), 3u);
    EXPECT_EQ(b.pPartMesh->faces.size(), 1u);
    // The test is on the pointers, so both members must refer to one loaded mesh, not to two with
    // the same vertices.
    EXPECT_EQ(b.pMaterialMesh, b.pPartMesh);
    EXPECT_TRUE(b.materialBoundaries.empty());
    EXPECT_FALSE(b.pCheckMesh);
    EXPECT_FALSE(b.stockCache);
    EXPECT_TRUE(b.containmentBoundaries.partBoundaries.empty());
    EXPECT_TRUE(b.containmentBoundaries.materialBoundaries.empty());
}

// Only an installed reader (the operations plug-in's) turns the text into a
// cache, and only from XML; otherwise the text is dropped.
TEST(JobInputs, StockCacheTextGoesToTheInstalledReaderFromXmlOnly)
{
    Corvane3dBoundaries b;
    b.stockCache = boost::make_shared<int>(1);
    std::string xml = archivetest::saveAs(archivetest::Xml, b);
    std::string::size_type pos = xml.find("<stockCache></stockCache>");
    ASSERT_NE(pos, std::string::npos);
    // The empty element is 25 characters long, 12 for the opening tag and 13 for the closing one.
    // Replacing exactly these puts a text where the save left none.
    xml.replace(pos, 25, "<stockCache>cells 4 4</stockCache>");

    {
        Corvane3dBoundaries back;
        // The value 2 marks the target's own cache. Finding it again after the load shows that the
        // text was dropped without clearing what was there.
        back.stockCache = boost::make_shared<int>(2);
        archivetest::loadAs(archivetest::Xml, xml, back);  // no reader installed
        ASSERT_TRUE(back.stockCache);
        EXPECT_EQ(*boost::static_pointer_cast<int>(back.stockCache), 2);
    }
    ReaderScope scope;
    for (Kind kind : {archivetest::Xml, archivetest::PolyXml}) {
        SCOPED_TRACE(archivetest::kindName(kind));
        // The list is emptied for each kind, so the comparison with a single entry also shows that
        // the reader ran exactly once per load.
        g_readTexts.clear();
        Corvane3dBoundaries back;
        archivetest::loadAs(kind, xml, back);
        ASSERT_EQ(g_readTexts, std::vector<std::string>{"cells 4 4"});
        EXPECT_EQ(*boost::static_pointer_cast<std::string>(back.stockCache), "cache from cells 4 4");
    }
    for (Kind kind : {archivetest::Binary, archivetest::PolyBinary}) {
        SCOPED_TRACE(archivetest::kindName(kind));
        g_readTexts.clear();
        Corvane3dBoundaries back;
        // As above, the number marks the target's own cache: with a binary kind the installed
        // reader must not be called, and the 3 must survive.
        back.stockCache = boost::make_shared<int>(3);
        archivetest::loadAs(kind, archivetest::saveAs(kind, b), back);
        EXPECT_TRUE(g_readTexts.empty());
        EXPECT_EQ(*boost::static_pointer_cast<int>(back.stockCache), 3);
    }
}

TEST(JobInputs, Input5xSavesWithoutHolesOrFloor)
{
    Corvane5xInput in;
    in.boundaries.pPartMesh = triangleMesh(1);
    in.boundaries.pFloor = boost::make_shared<NullFloor>();
    in.boundaries.containmentBoundaries = someBoundaries();
    Corvane5xFlankConstraint c;
    c.startPt = geom::PointNd<3>(0, 0, 0);
    c.endPt = geom::PointNd<3>(0, 0, 10);
    c.normal = geom::VecNd<3>(1, 0, 0);
    Corvane5xFlankConstraint d = c;
    d.normal = geom::VecNd<3>(0, 1, 0);
    // Chains of two, zero and one constraints: the empty one in the middle must keep its place, or
    // the last chain would move to index 1. As d is a copy of c with another normal, both have the
    // same end point.
    in.boundaries.flankConstraintChains = {{c, d}, {}, {d}};
    in.parameters.setParam("5X Rotary Mode", 1);
    in.preDrilledHoles = someHoles();

    // The holes and the floor are set above, so their absence from the text shows that the save
    // left them out, not that there was nothing to write.
    std::string xml = archivetest::saveAs(archivetest::Xml, in);
    EXPECT_EQ(xml.find("preDrilledHoles"), std::string::npos);
    EXPECT_EQ(xml.find("pFloor"), std::string::npos);

    boost::shared_ptr<Corvane5xFloor> floor = boost::make_shared<NullFloor>();
    for (Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        Corvane5xInput back;
        back.boundaries.pFloor = floor;  // a reader's own floor survives the load
        archivetest::loadAs(kind, archivetest::saveAs(kind, in), back);
        EXPECT_TRUE(back.preDrilledHoles.Holes.empty());
        EXPECT_EQ(back.boundaries.pFloor, floor);
        EXPECT_EQ(back.parameters, in.parameters);
        ASSERT_TRUE(back.boundaries.pPartMesh);
        EXPECT_FALSE(back.boundaries.pMaterialMesh);
        expectSameBoundaries(back.boundaries.containmentBoundaries, in.boundaries.containmentBoundaries);
        ASSERT_EQ(back.boundaries.flankConstraintChains.size(), 3u);
        ASSERT_EQ(back.boundaries.flankConstraintChains[0].size(), 2u);
        EXPECT_TRUE(back.boundaries.flankConstraintChains[1].empty());
        EXPECT_EQ(back.boundaries.flankConstraintChains[0][1].normal, d.normal);
        EXPECT_EQ(back.boundaries.flankConstraintChains[2][0].endPt, c.endPt);
        // Here the target starts without a floor, so a floor found after the load could have come
        // only from the archive.
        Corvane5xInput fresh = archivetest::roundTrip(kind, in);
        EXPECT_FALSE(fresh.boundaries.pFloor);
    }
}

TEST(JobInputs, Input5xOfVersionOneIsReadWithItsHoles)
{
    // The current format saves no holes, yet a version 1 record that has them must still fill them
    // in.
    Corvane5xInput in;
    archivetest::loadAs(archivetest::Xml, archivetest::readFile(dataPath("input5x_v1.xml")), in);
    ASSERT_EQ(in.preDrilledHoles.Holes.size(), 1u);
    EXPECT_EQ(in.preDrilledHoles.Holes[0].center, geom::PointNd<2>(7, 8));
    EXPECT_EQ(in.preDrilledHoles.Holes[0].usableDepth, 9.0);
    EXPECT_TRUE(in.preDrilledHoles.Holes[0].through);
}

// Records from a later program are refused rather than misread: the saved
// record's class version is raised by one before loading.
template <class Record>
void expectNewerVersionRefused(const char* current, const char* newer)
{
    // A default record is enough, since only the version of the root element matters. The search
    // includes the current version, so it fails with the XML printed once that version changes and
    // the calls below need new numbers. One character is replaced, which suits versions of a
    // single digit.
    std::string xml = archivetest::saveAs(archivetest::Xml, Record());
    std::string const root = "<root class_id=\"0\" tracking_level=\"0\" version=\"";
    std::string::size_type pos = xml.find(root + current + "\">");
    ASSERT_NE(pos, std::string::npos) << xml;
    xml.replace(pos + root.size(), 1, newer);
    Record back;
    try {
        archivetest::loadAs(archivetest::Xml, xml, back);
        // Reached when the load did not throw. Exceptions of other types are not caught here and
        // fail the test by themselves.
        ADD_FAILURE() << typeid(Record).name() << ": accepted version " << newer;
    } catch (boost::archive::archive_exception const& e) {
        EXPECT_EQ(e.code, boost::archive::archive_exception::unsupported_class_version) << typeid(Record).name();
    }
}

TEST(JobInputs, NewerClassVersionIsRefused)
{
    // From 0 to 2, because version 1 is a readable record with holes, as the test of the stored 5x
    // input shows.
    expectNewerVersionRefused<Corvane5xInput>("0", "2");
    expectNewerVersionRefused<Corvane2dInput>("2", "3");
    expectNewerVersionRefused<Corvane3dInput>("2", "3");
    expectNewerVersionRefused<Corvane3dBoundaries>("3", "4");
    expectNewerVersionRefused<Corvane2dBoundaries>("0", "1");
    expectNewerVersionRefused<Corvane5xBoundaries>("0", "1");
}

TEST(JobInputs, EmptyBoundariesAndCopiesShareCurvesAndMeshes)
{
    for (Kind kind : archivetest::allKinds) {
        Corvane2dBoundaries back = archivetest::roundTrip(kind, Corvane2dBoundaries());
        EXPECT_TRUE(back.partBoundaries.empty() && back.materialBoundaries.empty());
    }
    Corvane3dInput in;
    in.boundaries.pPartMesh = triangleMesh(0);
    in.boundaries.containmentBoundaries = someBoundaries();
    // Copying an input copies its pointers, so both inputs refer to the same mesh and curves. A
    // change made to a mesh through the copy would show in the original.
    Corvane3dInput copy = in;
    EXPECT_EQ(copy.boundaries.pPartMesh, in.boundaries.pPartMesh);
    EXPECT_EQ(copy.boundaries.containmentBoundaries.partBoundaries[0], in.boundaries.containmentBoundaries.partBoundaries[0]);
}
