// Chaining curves into boundary chains: closure, branches, duplicates, the
// planar filter, the cache's dependency rules and its archive record.
#include "Common/Util/ArchiveTypes.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Selection.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Core/ChainCache.h"
#include "Plugins/Core/ChainManager.h"
#include "Plugins/Core/GeometryImport.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <boost/serialization/shared_ptr.hpp>

#include <set>
#include <sstream>

using component::ComponentId;
using geom::PointNd;

namespace {

// Drives the chaining functions directly, without a ChainSelection. A test adds its curves first,
// then calls start(), which builds the cache's table of curve ends from them and opens an empty
// chain, then pickAndRun(). cache is null until start().
class ChainFixture : public ::testing::Test {
protected:
    ChainFixture() : project(coretest::newProject()) {}

    ComponentId line(PointNd<3> a, PointNd<3> b) { return coretest::addLineComponent(project, a, b); }
    ComponentId circle(double r)
    {
        return coretest::addCurveComponent(project,
                                  boost::make_shared<geom::PlaneCurve3dImpl>(geom::createCircle(PointNd<2>(0, 0), r)));
    }

    // Opens a chain selection over the project's curves.
    void start(double tol)
    {
        project->beginTransaction("Init");
        cache = boost::make_shared<krxcore::ChainInformationCache>();
        project->addComponent(cache);
        cache->m_chainTol = tol;
        krxcore::buildPointIdPairs(*cache, *project);
        krxcore::startNewChain(*cache, *project);
        project->endTransaction();
    }
    boost::shared_ptr<component::CurveChainComponent> current() const
    {
        return boost::dynamic_pointer_cast<component::CurveChainComponent>(
            project->getComponent(cache->chainIds.back()));
    }
    // Picks a curve near its parameter 0 end and lets the chain run on.
    int pickAndRun(ComponentId curveId, bool planar = false)
    {
        project->beginTransaction("LeftButton");
        // The point given is the curve's start, so the chain runs away from it and a curve drawn
        // in the running direction gets flag 0.
        krxcore::beginChainWithCurve(*cache, *project, curveId, false, endOf(curveId, 0.0), nullptr);
        auto chain = current();
        // The run starts from the last curve and its flag; -1 means no branch has been picked. The
        // result is the number of branches that stopped it, or 0 when it closed or found nothing
        // more.
        int n = krxcore::continueChain(*cache, *project, chain->getCurveIds().back(), chain->getFlags().back(), -1,
                                       false, planar);
        project->endTransaction();
        return n;
    }
    PointNd<3> endOf(ComponentId id, double t)
    {
        PointNd<3> p;
        boost::dynamic_pointer_cast<component::CurveComponent>(project->getComponent(id))
            ->getCurve()
            ->evaluate(t, p, 0, nullptr);
        return p;
    }
    bool closed() { return krxcore::isChainClosed(*current(), *project); }

    boost::shared_ptr<component::Project> project;
    boost::shared_ptr<krxcore::ChainInformationCache> cache;
};

TEST_F(ChainFixture, FullCircleIsAOneCurveClosedChain)
{
    ComponentId c = circle(5);
    start(0.01);
    // A circle starts and ends at the same point, so the run has nothing to add: no branches, and
    // the one curve is a closed chain.
    EXPECT_EQ(0, pickAndRun(c));
    EXPECT_EQ(std::vector<ComponentId>{c}, current()->getCurveIds());
    EXPECT_TRUE(closed());
    EXPECT_TRUE(project->getComponent(c)->getParams().hasParam("Hidden"));
    EXPECT_EQ("Chain " + std::to_string(int(current()->getId())), current()->getName());
}

// A square whose last corner is open by gap: the chain runs round by itself
// and counts as closed whenever the chaining tolerance bridged the gap.
TEST_F(ChainFixture, SquareClosesWithinTheChainingTolerance)
{
    // The gap lies between the end of the last side at (0, 0) and the start of the first at (gap,
    // 0). 0.005 is bridged by 0.01 and 0.05 is not. The last row expects a closed chain though
    // 0.0005 exceeds its tolerance of 0.0001, so closure does not hang on that tolerance alone.
    struct Case {
        double gap, tol;
        bool closed;
    } cases[] = {{0.0, 0.001, true}, {0.005, 0.01, true}, {0.05, 0.01, false}, {0.0005, 0.0001, true}};
    for (Case const& k : cases) {
        // Each case needs its own project, or the sides of the earlier squares would lie on the
        // same corners and be further candidates.
        project = coretest::newProject();
        ComponentId first = line(PointNd<3>(k.gap, 0, 0), PointNd<3>(10, 0, 0));
        line(PointNd<3>(10, 0, 0), PointNd<3>(10, 10, 0));
        line(PointNd<3>(10, 10, 0), PointNd<3>(0, 10, 0));
        line(PointNd<3>(0, 10, 0), PointNd<3>(0, 0, 0));
        start(k.tol);
        // 0 here means that no choice was left open, not that the chain closed: the 0.05 case
        // gives 0 as well.
        EXPECT_EQ(0, pickAndRun(first)) << k.gap;
        EXPECT_EQ(4u, current()->getCurveIds().size()) << k.gap;
        EXPECT_EQ(k.closed, closed()) << k.gap;
        EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), current()->getFlags());
    }
}

TEST_F(ChainFixture, BranchesDuplicatesAndPicks)
{
    ComponentId stem = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    ComponentId up = line(PointNd<3>(10, 10, 0), PointNd<3>(10, 0, 0));
    ComponentId down = line(PointNd<3>(10, 0, 0), PointNd<3>(10, -10, 0));
    ComponentId copyOfUp = line(PointNd<3>(10, 10, 0), PointNd<3>(10, 0, 0));
    start(0.01);

    // A T junction offers both genuine branches in table order (same point,
    // then id); the copy of "up" is dropped.
    ASSERT_EQ(2, pickAndRun(stem));
    EXPECT_EQ((std::vector<ComponentId>{up, down}), cache->m_branchIds);
    EXPECT_EQ("Selecting chain #1: 2 branches found", krxcore::chainingProgressText(1, 2));
    EXPECT_EQ("Selecting chain #1", krxcore::chainingProgressText(1, 0));

    // Picking one branch takes it, reversed since it runs towards the stem.
    project->beginTransaction("LeftButton");
    // Continues from stem with up as the picked branch. The run then reaches (10, 10), where just
    // the copy of up is left; a duplicate is no continuation, so it returns 0 and the chain stays
    // at two curves.
    EXPECT_EQ(0, krxcore::continueChain(*cache, *project, stem, 0, up, false, false));
    project->endTransaction();
    EXPECT_EQ((std::vector<ComponentId>{stem, up}), current()->getCurveIds());
    EXPECT_EQ((std::vector<int>{0, krxcore::ChainReversed}), current()->getFlags());
    EXPECT_TRUE(cache->m_branchIds.empty());
    EXPECT_FALSE(closed());

    // The step undoes as one, cache and chain together.
    project->undo();
    // Looks the cache up again by id, so that the checks read the object the project holds after
    // the undo and not the pointer kept from before.
    cache = boost::dynamic_pointer_cast<krxcore::ChainInformationCache>(project->getComponent(cache->getId()));
    ASSERT_TRUE(cache);
    EXPECT_EQ(std::vector<ComponentId>{stem}, current()->getCurveIds());
    EXPECT_EQ(2u, cache->m_branchIds.size());
    (void)copyOfUp;
}

TEST_F(ChainFixture, PlanarChainingDropsCurvesLeavingThePlane)
{
    ComponentId base = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    ComponentId vertical = line(PointNd<3>(10, 0, 0), PointNd<3>(10, 0, 5));
    ComponentId flat = line(PointNd<3>(10, 0, 0), PointNd<3>(10, 5, 0));
    start(0.01);
    // With vertical dropped, flat is the one candidate left, so it is taken without asking. base
    // and vertical would also share a plane, y = 0; the plane kept here is z = 0.
    EXPECT_EQ(0, pickAndRun(base, true));
    EXPECT_EQ((std::vector<ComponentId>{base, flat}), current()->getCurveIds());

    // The same curves in a new project, as the first run has already chained base and flat.
    // Without the filter both are branches, listed by id since they start at the same point.
    project = coretest::newProject();
    base = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    vertical = line(PointNd<3>(10, 0, 0), PointNd<3>(10, 0, 5));
    flat = line(PointNd<3>(10, 0, 0), PointNd<3>(10, 5, 0));
    start(0.01);
    EXPECT_EQ(2, pickAndRun(base, false));
    EXPECT_EQ((std::vector<ComponentId>{vertical, flat}), cache->m_branchIds);
}

TEST_F(ChainFixture, ShortCandidateIsOfferedOnceAndReversedOnEqualDistances)
{
    ComponentId base = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    // Both ends of tiny lie within 0.01 of base's end, 0.001 to either side, so both match. It
    // must count as one candidate, or the run would stop with two branches; on the tie it is
    // entered from its end and marked as reversed.
    ComponentId tiny = line(PointNd<3>(9.999, 0, 0), PointNd<3>(10.001, 0, 0));
    start(0.01);
    EXPECT_EQ(0, pickAndRun(base));
    EXPECT_EQ((std::vector<ComponentId>{base, tiny}), current()->getCurveIds());
    EXPECT_EQ(krxcore::ChainReversed, current()->getFlags().back());
}

TEST_F(ChainFixture, CacheFollowsDeletedChainsOnly)
{
    ComponentId a = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    ComponentId other = line(PointNd<3>(50, 0, 0), PointNd<3>(60, 0, 0));
    start(0.01);
    pickAndRun(a);
    ComponentId chainId = cache->chainIds.back();

    // The chain's id in the first list gives 1 and an unrelated curve in the second gives 0.
    // Neither call changes chainIds; that happens when the chain is really deleted below.
    EXPECT_EQ(1, cache->accept({chainId}, {}, 0));
    EXPECT_EQ(0, cache->accept({}, {other}, 0));
    EXPECT_EQ(std::vector<ComponentId>{chainId}, cache->chainIds);

    project->beginTransaction("Delete");
    project->deleteComponent(chainId);
    project->endTransaction();
    EXPECT_TRUE(cache->chainIds.empty());
    EXPECT_FALSE(project->getComponent(a)->getParams().hasParam("Hidden"));
}

TEST_F(ChainFixture, RemoveChainDeletesSelectedChainsOnly)
{
    ComponentId a = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    start(0.01);
    pickAndRun(a);
    auto chain = current();
    chain->buildModelGNode();
    project->getComponent(a)->buildModelGNode();

    // Nothing selected: no step.
    std::string before;
    project->getUndoName(&before);
    EXPECT_EQ(0, krxcore::removeSelectedChains(project));
    std::string after;
    project->getUndoName(&after);
    EXPECT_EQ(before, after);

    // The curve is selected along with the chain to show that it makes the selection no longer a
    // single chain, and that removal passes over it.
    component::selectComponents(project, std::vector<ComponentId>{chain->getId(), a});
    std::vector<boost::shared_ptr<component::Component>> selected;
    component::getSelectedComponents(project, &selected);
    EXPECT_FALSE(krxcore::isSingleChainSelection(selected));
    EXPECT_TRUE(krxcore::isSingleChainSelection({chain}));

    EXPECT_EQ(1, krxcore::removeSelectedChains(project));
    EXPECT_FALSE(project->getComponent(chain->getId()));
    EXPECT_TRUE(project->getComponent(a));
    project->getUndoName(&after);
    EXPECT_EQ("Remove chain", after);
}

// Writes and reads through the base class pointer, so the archive has to record the real type; the
// cast gives null if another type comes back.
template <class OArchive, class IArchive>
boost::shared_ptr<krxcore::ChainInformationCache> roundTrip(boost::shared_ptr<component::Component> const& in)
{
    std::stringstream stream;
    {
        // The archive must be destroyed before the stream is read: the XML one writes its closing
        // tags in its destructor.
        OArchive oa(stream);
        oa << boost::serialization::make_nvp("c", in);
    }
    boost::shared_ptr<component::Component> out;
    {
        IArchive ia(stream);
        ia >> boost::serialization::make_nvp("c", out);
    }
    return boost::dynamic_pointer_cast<krxcore::ChainInformationCache>(out);
}

TEST(ChainCache, RoundTripsThroughBinaryAndXmlArchives)
{
    auto cache = boost::make_shared<krxcore::ChainInformationCache>();
    cache->m_pointIdPairs = {{PointNd<3>(1, 2, 3), 7}, {PointNd<3>(-1.5, 0, 1e-9), 9}};
    cache->chainIds = {11, 12};
    cache->m_branchIds = {7, 9};
    cache->m_chainTol = 0.025;
    auto check = [&](boost::shared_ptr<krxcore::ChainInformationCache> const& got) {
        // A failed ASSERT leaves just this lambda, which protects the indexing below it but lets
        // the next archive be checked.
        ASSERT_TRUE(got);
        ASSERT_EQ(2u, got->m_pointIdPairs.size());
        EXPECT_TRUE(got->m_pointIdPairs[1].first == PointNd<3>(-1.5, 0, 1e-9));
        EXPECT_EQ(9, got->m_pointIdPairs[1].second);
        EXPECT_EQ(cache->chainIds, got->chainIds);
        EXPECT_EQ(cache->m_branchIds, got->m_branchIds);
        // Compared exactly, without a tolerance, so the text of the XML archive has to carry
        // enough digits to give the same double.
        EXPECT_EQ(0.025, got->m_chainTol);
    };
    check(roundTrip<boost::archive::binary_oarchive, boost::archive::binary_iarchive>(cache));
    check(roundTrip<boost::archive::xml_oarchive, boost::archive::xml_iarchive>(cache));
}

// Real drawings: every polygon of these files chains into closed loops by
// picking any curve not yet chained.
TEST(ChainDxf, PolygonDrawingsChainIntoClosedLoops)
{
    // loops is the number of closed chains expected; 0 means that the number is not checked for
    // that file.
    struct Case {
        char const* file;
        std::size_t loops;
    } cases[] = {{"polygon-concave.dxf", 1}, {"polygon-concave-hole.dxf", 2}, {"polygon-many-holes.dxf", 0},
                 {"polygons.dxf", 0}};
    for (Case const& k : cases) {
        // The drawings come from a fixed system folder, so the test fails where they are not
        // installed.
        std::string path = std::string("/usr/share/openscad/testdata/dxf/") + k.file;
        auto project = coretest::newProject();
        coretest::RecordingSink sink;
        ASSERT_GT(krxcore::importDxfFile(project, path), 0) << k.file;
        std::vector<ComponentId> curves;
        for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
            if (boost::dynamic_pointer_cast<component::CurveComponent>(it->second))
                curves.push_back(it->first);
        }
        ASSERT_FALSE(curves.empty()) << k.file;

        project->beginTransaction("Chaining");
        auto cache = boost::make_shared<krxcore::ChainInformationCache>();
        project->addComponent(cache);
        cache->m_chainTol = 0.001;
        krxcore::buildPointIdPairs(*cache, *project);
        std::set<ComponentId> used;
        std::size_t loops = 0;
        for (ComponentId c : curves) {
            if (used.count(c))
                continue;
            ComponentId chainId = krxcore::startNewChain(*cache, *project);
            auto chain = boost::dynamic_pointer_cast<component::CurveChainComponent>(project->getComponent(chainId));
            // The direction does not matter here, as a loop closes either way round; the run below
            // goes on from whatever flag the curve was given.
            krxcore::beginChainWithCurve(*cache, *project, c, false, PointNd<3>(), nullptr);
            EXPECT_EQ(0, krxcore::continueChain(*cache, *project, c, chain->getFlags().back(), -1, false, true))
                << k.file;
            EXPECT_TRUE(krxcore::isChainClosed(*chain, *project)) << k.file << " chain from " << int(c);
            used.insert(chain->getCurveIds().begin(), chain->getCurveIds().end());
            ++loops;
        }
        project->endTransaction();
        // used is a set of all chained ids, so equal sizes mean that every imported curve ended up
        // in a loop.
        EXPECT_EQ(curves.size(), used.size()) << k.file;
        if (k.loops) {
            EXPECT_EQ(k.loops, loops) << k.file;
        }
    }
}

}  // namespace

TEST_F(ChainFixture, ChainManagerListsNewestFirstAndMirrorsSelection)
{
    ComponentId a = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    ComponentId b = line(PointNd<3>(10, 0, 0), PointNd<3>(10, 5, 0));
    auto table = krxcore::curveEndTable(*project);
    // b's far end at (10, 5, 0) touches nothing, so this chain has one curve. The next starts at a
    // and takes b as well: use in an earlier chain does not block a curve.
    ComponentId older = krxcore::followTouchingCurves(project, table, b);
    ComponentId newer = krxcore::followTouchingCurves(project, table, a);
    ASSERT_LT(older, newer);

    auto rows = krxcore::chainListRows(*project);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(newer, rows[0].id);
    EXPECT_EQ(older, rows[1].id);
    EXPECT_EQ(2u, rows[0].curveCount);
    EXPECT_EQ(1u, rows[1].curveCount);
    // Each Add selects its new chain only.
    EXPECT_TRUE(rows[0].selected);
    // The second add has not cleared the first chain's mark.
    EXPECT_TRUE(rows[1].selected);

    std::string undo;
    project->getUndoName(&undo);
    // Gives true when the mark changes, false when it already had that state or the id is no
    // chain. Marks make no step in the history, so the undo name stays the same.
    EXPECT_TRUE(krxcore::setChainRowSelected(*project, older, false));
    EXPECT_FALSE(krxcore::setChainRowSelected(*project, older, false));
    EXPECT_FALSE(krxcore::chainListRows(*project)[1].selected);
    EXPECT_FALSE(krxcore::setChainRowSelected(*project, a, true));  // not a chain
    std::string after;
    project->getUndoName(&after);
    EXPECT_EQ(undo, after);
}

TEST_F(ChainFixture, AddChainFollowsTouchingEndsInTableOrder)
{
    // At a's far end b and c touch at the same point, so the smaller id (b)
    // comes first in the table and wins; a used curve is never taken again.
    ComponentId a = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    ComponentId b = line(PointNd<3>(10, 5, 0), PointNd<3>(10, 0, 0));
    ComponentId c = line(PointNd<3>(10, 0, 0), PointNd<3>(20, 0, 0));
    // d starts at b's free end (10, 5, 0) and ends at a's start, which makes a, b, d a closed
    // triangle.
    ComponentId d = line(PointNd<3>(10, 5, 0), PointNd<3>(0, 0, 0));
    ComponentId lone = line(PointNd<3>(50, 50, 0), PointNd<3>(60, 50, 0));
    auto table = krxcore::curveEndTable(*project);

    ComponentId id = krxcore::followTouchingCurves(project, table, a);
    auto chain = boost::dynamic_pointer_cast<component::CurveChainComponent>(project->getComponent(id));
    ASSERT_TRUE(chain);
    // b is run backwards, then d leads back to a's start, where only used
    // curves remain.
    EXPECT_EQ((std::vector<ComponentId>{a, b, d}), chain->getCurveIds());
    EXPECT_EQ((std::vector<int>{0, krxcore::ChainReversed, 0}), chain->getFlags());
    EXPECT_TRUE(chain->isClosed());
    EXPECT_EQ("Chain " + std::to_string(id), chain->getName());
    std::string undo;
    project->getUndoName(&undo);
    EXPECT_EQ("Add chain", undo);
    (void)c;

    // A curve that touches nothing still makes a chain, of itself alone.
    ComponentId single = krxcore::followTouchingCurves(project, table, lone);
    auto one = boost::dynamic_pointer_cast<component::CurveChainComponent>(project->getComponent(single));
    ASSERT_TRUE(one);
    EXPECT_EQ(1u, one->getCurveIds().size());
    EXPECT_EQ("Chain " + std::to_string(single), one->getName());

    // A chain is not a curve: nothing is made.
    std::size_t before = krxcore::chainListRows(*project).size();
    // -1 reports the refusal, and the row count shows that no chain was added.
    EXPECT_EQ(-1, krxcore::followTouchingCurves(project, table, id));
    EXPECT_EQ(before, krxcore::chainListRows(*project).size());
}
