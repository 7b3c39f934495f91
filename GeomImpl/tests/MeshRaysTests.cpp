#include "GeomImpl/MeshRays.h"
#include "GeomImpl/StockMeshes.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MeshRays, ExactOrientationSignDecidesWhatRoundingCannot)
{
    // Corners a hair off the line y = x: evaluated in doubles the turn comes
    // out 0 or of either sign depending on which corner goes first. The
    // exact sign (worked out with rationals) is the same from every corner,
    // which is what lets two facets agree on their shared edge.
    struct Case {
        double ax, ay;
        int sign;
    } const cases[] = {{0.5000000000000009, 0.500000000000004, 1}, {0.5000000000000018, 0.5000000000000008, -1},
                       {0.5000000000000034, 0.5000000000000053, 1}, {0.5000000000000046, 0.5000000000000027, -1}};
    for (Case const& c : cases) {
        double const bx = 12, by = 12, cx = 24, cy = 24;
        EXPECT_EQ(c.sign, geom::orient2dSign(c.ax, c.ay, bx, by, cx, cy));
        EXPECT_EQ(c.sign, geom::orient2dSign(bx, by, cx, cy, c.ax, c.ay));
        EXPECT_EQ(c.sign, geom::orient2dSign(cx, cy, c.ax, c.ay, bx, by));
        EXPECT_EQ(-c.sign, geom::orient2dSign(bx, by, c.ax, c.ay, cx, cy));
    }
    EXPECT_EQ(0, geom::orient2dSign(0.1, 0.1, 0.3, 0.3, 0.7, 0.7));
    EXPECT_EQ(1, geom::orient2dSign(0, 0, 1, 0, 0, 1e-300));
    // On the line, the tie rule decides, and the reversed edge decides the
    // other way.
    double const edges[][4] = {{0, 0, 1, 1}, {3, 1, -2, 1}, {1, 5, 1, -5}};
    double const on[][2] = {{0.5, 0.5}, {0, 1}, {1, 0}};
    for (int k = 0; k < 3; ++k) {
        double const* e = edges[k];
        int p = geom::orient2dSignPerturbed(e[0], e[1], e[2], e[3], on[k][0], on[k][1]);
        EXPECT_NE(0, p);
        EXPECT_EQ(-p, geom::orient2dSignPerturbed(e[2], e[3], e[0], e[1], on[k][0], on[k][1]));
    }
}

TEST(MeshRays, TopsCoverDiagonalsAndTheOutline)
{
    // The height field's question: the highest point over each node. Nodes
    // on the top's diagonal and on the outline (x = 10, y = 6) get the top;
    // nodes beyond stay as they were.
    topo::mesh::TriMesh3 box;
    topo::mesh::makeBoxMesh(geom::PointNd<3>(0, 0, -2), geom::PointNd<3>(10, 6, 3), box);
    geom::MeshRays rays(box, 2);
    int const nu = 12, nv = 8;
    std::vector<double> top(nu * nv, -5);
    rays.raiseTops(-0.5, -0.5, 1, nu, nv, top.data());  // nodes at integers -0..11, 0..7
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            EXPECT_EQ(i <= 10 && j <= 6 ? 3 : -5, top[j * nu + i]) << i << " " << j;
}
