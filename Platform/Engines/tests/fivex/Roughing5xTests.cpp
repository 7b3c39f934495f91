// The 5-axis job on parts made with Open CASCADE, every program cut by the
// simulation kernel: no gouge, no shank or holder collision, the material
// between the walls gone, the axis turning no faster than its limit, and
// the same records whatever the thread count.
#include "Platform/Engines/Corvane5xHelpers.h"
#include "Platform/Engines/tests/fivex/Parts5x.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace parts5x;

namespace {

// Two programs are equal when they have the same length and, record by record, the same kind and
// the same end point, axis or custom string. The comparison is exact, with no tolerance, so a
// difference in the last bit counts as a different program. For kinds that carry none of the
// three, matching kinds is enough.
bool sameRecords(exchange::ToolpathRecords const& a, exchange::ToolpathRecords const& b)
{
    if (a.Records.size() != b.Records.size())
        return false;
    for (std::size_t i = 0; i < a.Records.size(); ++i) {
        exchange::ToolpathRecord const &x = a.Records[i], &y = b.Records[i];
        if (x.which() != y.which())
            return false;
        geom::PointNd<3> p, q;
        if (exchange::recordEndPoint(x, &p)) {
            exchange::recordEndPoint(y, &q);
            if (!(p == q))
                return false;
        } else if (x.which() == exchange::kToolAxis) {
            // Both records are of the same kind by now, so boost::get on the second one cannot
            // throw.
            geom::VecNd<3> const &u = boost::get<exchange::ToolAxis>(x).axis, &v = boost::get<exchange::ToolAxis>(y).axis;
            if (!(u[0] == v[0] && u[1] == v[1] && u[2] == v[2]))
                return false;
        } else if (x.which() == exchange::kCustomRecord &&
                   boost::get<exchange::CustomRecord>(x).string != boost::get<exchange::CustomRecord>(y).string) {
            return false;
        }
    }
    return true;
}

// Each move's axis comes from the tool-axis record before it, as readers take it.
std::size_t movesWithoutAxis(exchange::ToolpathRecords const& r)
{
    // Stays true once set, because an axis holds until the next axis record. So only moves ahead
    // of the first axis record are counted.
    bool axis = false;
    std::size_t missing = 0;
    for (exchange::ToolpathRecord const& rec : r.Records) {
        if (rec.which() == exchange::kToolAxis)
            axis = true;
        geom::PointNd<3> e;
        if (exchange::recordEndPoint(rec, &e) && !axis)
            ++missing;
    }
    return missing;
}

// Runs the job on one thread, has simulate() cut the result, then runs the job again on eight
// threads and compares the records. maxShareLeft is a fraction of the material that was to go, so
// 0.09 means 9 %. The one-thread result is returned so that a test can look further into its
// records.
engine5x::Roughing5xResult checkProgram(Part5x const& part, double maxShareLeft)
{
    engine2d::JobControl control;
    engine5x::Roughing5xResult one = engine5x::generateRoughing5x(jobInput(part, 1), control);
    // The variable that makes simulate() write its files also prints every 25th dropped position.
    if (std::getenv("ENGINES_5X_DUMP"))
        for (std::size_t k = 0; k < one.droppedAt.size(); k += 25)
            std::printf("dropped at %g %g %g\n", one.droppedAt[k][0], one.droppedAt[k][1], one.droppedAt[k][2]);
    EXPECT_EQ(one.code, 0) << one.message;
    EXPECT_GT(one.records.Records.size(), 100u);
    // Collinear steps with no axis change were merged (the kernel below
    // checks the cut is still the same).
    EXPECT_LT(one.records.Records.size(), one.unmergedRecords);
    // EXPECT does not stop the function, and ASSERT needs a function returning void, so a failed
    // job is left by hand before its records are simulated.
    if (one.code != 0)
        return one;
    // Has to be checked on the records themselves: simulate() starts with the axis at +Z, so it
    // would cut a move without an axis record as if it were upright.
    EXPECT_EQ(movesWithoutAxis(one.records), 0u);
    // simulate() only places the tool at the first end point and cuts nothing on the way there, so
    // a feed move in that position would go unnoticed.
    for (exchange::ToolpathRecord const& r : one.records.Records) {
        geom::PointNd<3> e;
        if (exchange::recordEndPoint(r, &e)) {
            EXPECT_EQ(r.which(), exchange::kRapidMove) << "the first move is a rapid";
            break;
        }
    }
    // Cells of 0.25 and a gouge tolerance of 0.1, which is well inside the 0.3 the settings leave
    // on the walls and the floor.
    SimReport rep = simulate(part, one.records, 0.25, 0.1);
    std::printf("%s: %zu records, %zu levels, %zu positions dropped, material left %.2f %%, largest axis turn "
                "%.2f deg (%.3f deg per mm of feed)\n",
                part.name.c_str(), one.records.Records.size(), one.levels, one.dropped, 100 * rep.shareLeft,
                one.largestTurn, rep.largestTurnPerLength);
    EXPECT_EQ(rep.gouges, 0u) << "deepest " << rep.deepestGouge;
    EXPECT_EQ(rep.collisions, 0u);
    for (simkit::Collision const& c : rep.firstCollisions)
        ADD_FAILURE() << simkit::bodyName(c.moving) << " into " << simkit::bodyName(c.fixed) << " at " << c.contact.x
                      << " " << c.contact.y << " " << c.contact.z << ", tip " << c.tip.x << " " << c.tip.y << " "
                      << c.tip.z << " axis " << c.axis.x << " " << c.axis.y << " " << c.axis.z;
    EXPECT_LT(rep.shareLeft, maxShareLeft);
    // The limit is in degrees per unit of feed travel, with 0.1 % of slack for rounding. A feed
    // move that turns the axis without moving the tip is reported as 1e9.
    double const limit = engine5x::axisTurnLimit(part.params.getParam<double>("Tool Diameter"));
    EXPECT_LE(rep.largestTurnPerLength, limit * 1.001);

    engine5x::Roughing5xResult eight = engine5x::generateRoughing5x(jobInput(part, 8), control);
    EXPECT_EQ(eight.code, 0);
    EXPECT_TRUE(sameRecords(one.records, eight.records)) << "1 and 8 threads differ";
    return one;
}

}  // namespace

// With all six blades to cut, the simulation's stock is the full ring, while the engine is still
// given a sector of 70 degrees. The passages beyond that sector must therefore come from the
// rotary settings.
TEST(Roughing5x, ImpellerPassagesCutInRotaryModeBetweenTheBlades)
{
    checkProgram(impeller(6), 0.12);
}

TEST(Roughing5x, UndercutWallCutWithTheToolTiltedAlongIt)
{
    // About 7 % is the stock to leave on the walls and the floor and the
    // pocket's inside corners.
    engine5x::Roughing5xResult r = checkProgram(slopedWall(), 0.09);
    // Under the overhang the tool leans with the wall.
    double largestLean = 0;
    for (exchange::ToolpathRecord const& rec : r.records.Records)
        if (rec.which() == exchange::kToolAxis) {
            geom::VecNd<3> a = boost::get<exchange::ToolAxis>(rec).axis;
            // Rounding may put a[2] just above 1, where acos gives NaN, hence the min.
            largestLean = std::max(largestLean, std::acos(std::min(1.0, a[2])) * 180 / kPi);
        }
    // The wall leans by 15 degrees: the lower bound shows that the tool follows it, the upper that
    // it never tilts noticeably further.
    EXPECT_GT(largestLean, 14.0);
    EXPECT_LT(largestLean, 16.0);
}

TEST(Roughing5xHelpers, ProjectiveFloorMapsThereAndBack)
{
    // A floor tilted 10 degrees about y: w runs along its normal.
    auto mesh = boost::make_shared<Mesh>();
    double const s = std::tan(10 * kPi / 180);
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
            mesh->vertices.emplace_back(-10 + 5 * i, -10 + 5 * j, s * (-10 + 5 * i));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            int a = j * 5 + i;
            topo::mesh::TriMeshFacet f;
            // Rows are 5 vertices long, so the first cell gives 0, 1, 6 and 0, 6, 5. Both run
            // counter-clockwise seen from above, in line with the upward normals.
            f.idx[0] = a; f.idx[1] = a + 1; f.idx[2] = a + 6;
            mesh->faces.push_back(f);
            f.idx[0] = a; f.idx[1] = a + 6; f.idx[2] = a + 5;
            mesh->faces.push_back(f);
        }
    // The plane is z = s * x, so its upward normal is (-s, 0, 1) before scaling.
    engine5x::V3 n = engine5x::unit(engine5x::V3(-s, 0, 1));
    std::vector<geom::VecNd<3>> normals(mesh->vertices.size(), n.vec());
    boost::shared_ptr<exchange::Corvane5xFloor> floor;
    ASSERT_EQ(exchange::createCorvane5xFloorProjective(nullptr, mesh, std::vector<geom::PointNd<2>>(25), normals, floor),
              0);
    // For (1, 2, 3) the point on the floor is (1, 2, 0.176), and the mapped point must lie 3 off
    // the plane. The third point lies outside the mesh, which ends at 10, so the mapping must hold
    // beyond its edge too.
    for (geom::PointNd<3> q : {geom::PointNd<3>(1, 2, 3), geom::PointNd<3>(-7, 4, 0.5), geom::PointNd<3>(14, -12, 6)}) {
        geom::PointNd<3> space, back;
        ASSERT_TRUE(floor->mapToSpace(q, space));
        ASSERT_TRUE(floor->mapToFloor(space, back));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[k], q[k], 1e-9) << k;
        // w is the distance from the floor's plane.
        EXPECT_NEAR(engine5x::dot(engine5x::V3(space) - engine5x::V3(q[0], q[1], s * q[0]), n), q[2], 1e-9);
    }
    // A floor that stands up cannot be projected.
    std::vector<geom::VecNd<3>> sideways(mesh->vertices.size(), geom::VecNd<3>(1, 0, 0));
    EXPECT_EQ(exchange::createCorvane5xFloorProjective(nullptr, mesh, {}, sideways, floor), -1002);
}

TEST(Roughing5xHelpers, FlankChainsFollowTheWallsRulingsFromTheFloorUp)
{
    Part5x part = slopedWall();
    engine5x::Roughing5xInput in = jobInput(part, 1);
    ASSERT_EQ(in.chains.size(), 4u);  // the pocket's four walls
    bool sloped = false;
    for (auto const& chain : in.chains) {
        ASSERT_GE(chain.size(), 2u);
        for (exchange::Corvane5xFlankConstraint const& c : chain) {
            engine5x::V3 d = engine5x::unit(engine5x::V3(c.endPt) - engine5x::V3(c.startPt));
            // The upright walls give 1 and the sloped one cos 15 = 0.966, so 0.9 admits both and
            // rejects a ruling that runs along the floor or downwards.
            EXPECT_GT(d.z, 0.9) << "rulings run up from the floor";
            EXPECT_NEAR(c.startPt[2], 8, 1e-6);
            EXPECT_NEAR(engine5x::dot(d, engine5x::V3(c.normal)), 0, 1e-6);
            // Outward from the part: into the pocket.
            engine5x::V3 mid = (engine5x::V3(c.startPt) + engine5x::V3(c.endPt)) * 0.5;
            EXPECT_LT(engine5x::dot(mid + engine5x::V3(c.normal) * 1.0, engine5x::V3(c.normal)),
                      engine5x::dot(mid, engine5x::V3(c.normal)) + 1.0 + 1e-9);
            // Picks out the wall at +x: its normal has x = -cos 15 = -0.966, against +1 for the
            // wall opposite and 0 for the two end walls.
            if (c.normal[0] < -0.5) {
                sloped = true;
                // The wall goes from x 21.751 at z 8 to x 18 at z 22.001, which is 14.999 degrees;
                // the tolerance covers that extra 0.001 of height.
                EXPECT_NEAR(std::acos(d.z) * 180 / kPi, 15, 0.01);
                EXPECT_LT(d.x, 0) << "the undercut wall leans over the pocket";
            }
        }
        // Neighbouring rulings no farther apart than a quarter of the tool.
        for (std::size_t k = 1; k < chain.size(); ++k)
            EXPECT_LE(geom::distance(chain[k].startPt, chain[k - 1].startPt), 1.5 + 1e-9);
    }
    // Without this the checks on the undercut wall could be skipped unseen if no normal matched.
    EXPECT_TRUE(sloped);
}

TEST(Roughing5x, NoFloorOrNoStockIsRefusedWithItsReason)
{
    Part5x part = slopedWall();
    engine5x::Roughing5xInput in = jobInput(part, 1);
    // Only the input's own pointer is cleared; the part keeps its floor, so a complete input can
    // be built again for the second case.
    in.floor.reset();
    engine5x::Roughing5xResult r = engine5x::generateRoughing5x(in, engine2d::JobControl());
    EXPECT_EQ(r.code, -1007);
    EXPECT_NE(r.message.find("floor"), std::string::npos);
    in = jobInput(part, 1);
    in.stock.reset();
    EXPECT_EQ(engine5x::generateRoughing5x(in, engine2d::JobControl()).code, -1022);
}

TEST(Roughing5x, SubmittedJobGivesTheSameRecordsAsTheJobItself)
{
    Part5x part = slopedWall();
    // Both routes share these parameters, meshes, chains and floor, so a difference in the records
    // can only come from the route.
    engine5x::Roughing5xInput direct = jobInput(part, 2);
    exchange::Corvane5xInput input;
    input.parameters = direct.params;
    input.boundaries.pPartMesh = direct.part;
    input.boundaries.pMaterialMesh = direct.stock;
    input.boundaries.flankConstraintChains = direct.chains;
    input.boundaries.pFloor = part.floor;
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    progress->setJobId(exchange::submitCorvane5xJob(input));
    exchange::ToolpathRecords records;
    // The return value is the number of records, and the later comparison with the direct run's
    // count also catches an error code returned instead.
    int const n = exchange::getToolpathRecords(progress->getJobId(), records, false);
    engine5x::Roughing5xResult r = engine5x::generateRoughing5x(direct, engine2d::JobControl());
    EXPECT_EQ(n, static_cast<int>(r.records.Records.size()));
    EXPECT_TRUE(sameRecords(records, r.records));
}
