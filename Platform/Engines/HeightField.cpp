/*
 * Keeps stock as one top height per grid cell and lowers those heights as tools pass over them. A
 * field is built by fromMesh() or fromText(), cut by cutMoves(), which breaks a move list into
 * straight pieces for cutSegment(), and then measured or written out by volume(), toTriMesh(),
 * toGrid() and toText(). They share m_z, stored row by row with x running fastest. A cut stops at
 * the floor height, and the volume credited to a move depends on what earlier moves left.
 */
#include "Platform/Engines/HeightField.h"

#include "Platform/Engines/MoveWriter.h"

#include "GeomImpl/MeshRays.h"
#include "GeomImpl/ZGrid.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace engine {

typedef geom::PointNd<3> P3;

HeightField::HeightField(double x0, double y0, double cell, int nx, int ny, double floorZ, double z)
    : m_x0(x0), m_y0(y0), m_cell(cell), m_floor(floorZ), m_nx(nx), m_ny(ny),
      m_z(static_cast<std::size_t>(std::max(0, nx)) * static_cast<std::size_t>(std::max(0, ny)), z)
{
}

HeightField HeightField::fromMesh(exchange::StockTriMesh const& mesh, double floorZ, double cell)
{
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (P3 const& p : mesh.vertices) {
        x0 = std::min(x0, p[0]); x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]); y1 = std::max(y1, p[1]);
    }
    // The negated tests also reject NaN, and a mesh with no vertices fails them because the bounds
    // are still inverted. Such input gives an empty field, not an error.
    if (mesh.faces.empty() || !(x1 > x0) || !(y1 > y0) || !(cell > 0))
        return HeightField();
    // The small allowance keeps rounding from adding a cell: a quotient of 100.0000000001 gives
    // 100 cells, 100.5 gives 101.
    double const cellsX = std::ceil((x1 - x0) / cell - 1e-9), cellsY = std::ceil((y1 - y0) / cell - 1e-9);
    if (!(cellsX * cellsY <= 4e8))
        throw std::runtime_error("The stock is too large for a height field at this cell size");
    int nx = static_cast<int>(cellsX);
    int ny = static_cast<int>(cellsY);
    HeightField f(x0, y0, cell, nx, ny, floorZ, floorZ);
    geom::MeshRays(mesh, 2).raiseTops(x0, y0, cell, nx, ny, f.m_z.data());
    return f;
}

double HeightField::cutSegment(P3 const& a, P3 const& b, double radius, double cornerRadius)
{
    if (m_z.empty() || !(radius > 0))
        return 0;
    double rc = std::min(std::max(0.0, cornerRadius), radius);
    double flat = radius - rc;
    // The cells whose centres the tool's reach covers (spans are kept in
    // doubles: a tool far off the grid would overflow an int).
    int i0 = 0, i1 = -1, j0 = 0, j1 = -1;
    if (!geom::gridSpan(m_x0, m_cell, 0, m_nx - 1, std::min(a[0], b[0]) - radius, std::max(a[0], b[0]) + radius,
                        &i0, &i1) ||
        !geom::gridSpan(m_y0, m_cell, 0, m_ny - 1, std::min(a[1], b[1]) - radius, std::max(a[1], b[1]) + radius,
                        &j0, &j1))
        return 0;
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double len2 = dx * dx + dy * dy;
    double removed = 0;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            double x = cx(i), y = cy(j);
            // t is the place along the segment, seen from above, that is nearest to the cell
            // centre, held within 0 to 1 so that the swept ends are round. For a move along x from
            // 0 to 10, a cell at x 4 has t 0.4.
            double t = len2 > 0 ? std::min(1.0, std::max(0.0, ((x - a[0]) * dx + (y - a[1]) * dy) / len2)) : 0.0;
            double px = a[0] + t * dx, py = a[1] + t * dy;
            double d = std::hypot(x - px, y - py);
            if (d > radius)
                continue;
            double z = a[2] + t * (b[2] - a[2]);
            if (d > flat && rc > 0) {
                // The rounded corner lifts the cut towards the rim: radius 5 with corner 1 has a
                // flat of 4, so at d 4.6 e is 0.6 and z rises by 1 - 0.8 = 0.2.
                double e = d - flat;
                z += rc - std::sqrt(std::max(0.0, rc * rc - e * e));
            }
            double& h = at(i, j);
            if (z < h) {
                // Volume counts down to the floor and no further: a cell of side 0.5 cut from 10
                // to 4 gives 6 * 0.25 = 1.5, and a tip at -2 over floor 0 gives 10 * 0.25 = 2.5.
                // It must be added before h is overwritten.
                removed += (h - std::max(z, m_floor)) * m_cell * m_cell * (h > m_floor);
                h = std::max(z, m_floor);
            }
        }
    return removed;
}

void HeightField::cutMoves(engine2d::MoveList const& moves, double radius, double cornerRadius, double* rapidCut,
                           double* allCut)
{
    // Lines are swept whole; arcs in chords whose sag stays within a
    // quarter cell.
    bool has = false;
    P3 pos;
    for (engine2d::Move const& m : moves) {
        if (!m.isMotion())
            continue;
        // The first motion gives just a position, since where the tool came from is unknown; it
        // cuts nothing.
        if (!has) {
            has = true;
            pos = m.end;
            continue;
        }
        double v = 0;
        if (m.kind == engine2d::Move::ArcCW || m.kind == engine2d::Move::ArcCCW) {
            bool ccw = m.kind == engine2d::Move::ArcCCW;
            geom::PointNd<2> a(pos[0], pos[1]), b(m.end[0], m.end[1]);
            geom::PointNd<2> c = engine2d::arcCentre(a, b, m.radius, ccw);
            double sweep = engine2d::arcSweep(a, b, m.radius, ccw);
            double a0 = std::atan2(a[1] - c[1], a[0] - c[0]);
            double sag = std::min(0.25 * m_cell, m.radius);
            // A chord of sag s on radius R spans 2 * acos(1 - s / R). With R 10 and cell 0.4 the
            // sag is 0.1 and the step about 0.283, so a quarter turn takes 6 chords.
            double step = m.radius > 0 ? 2 * std::acos(std::max(-1.0, 1 - sag / m.radius)) : 1.0;
            int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / std::max(step, 1e-3))));
            P3 prev = pos;
            for (int k = 1; k <= n; ++k) {
                double t = double(k) / n, ang = a0 + t * sweep;
                // The last chord ends on m.end itself, so rounding in the angles cannot open a gap
                // to the next move. Between the ends z changes evenly with the angle, as in a
                // helix.
                P3 p = k == n ? m.end
                              : P3(c[0] + m.radius * std::cos(ang), c[1] + m.radius * std::sin(ang),
                                   pos[2] + t * (m.end[2] - pos[2]));
                v += cutSegment(prev, p, radius, cornerRadius);
                prev = p;
            }
        } else {
            v = cutSegment(pos, m.end, radius, cornerRadius);
        }
        // The totals are added to, not reset, so the caller must set them to 0 first and can sum
        // several lists.
        if (rapidCut && m.kind == engine2d::Move::Rapid)
            *rapidCut += v;
        if (allCut)
            *allCut += v;
        pos = m.end;
    }
}

double HeightField::volume() const
{
    double v = 0;
    for (double z : m_z)
        v += std::max(0.0, z - m_floor);
    return v * m_cell * m_cell;
}

boost::shared_ptr<exchange::StockTriMesh> HeightField::toTriMesh() const
{
    auto mesh = boost::make_shared<exchange::StockTriMesh>();
    // Each quad brings its own four corners and is split along a-c. The corner order sets which
    // way it faces: anticlockwise as seen from outside the stock.
    auto quad = [&](P3 const& a, P3 const& b, P3 const& c, P3 const& d) {
        std::int32_t n = static_cast<std::int32_t>(mesh->vertices.size());
        for (P3 const& p : {a, b, c, d})
            mesh->vertices.push_back(p);
        topo::mesh::TriMeshFacet f1, f2;
        f1.idx[0] = n; f1.idx[1] = n + 1; f1.idx[2] = n + 2;
        f2.idx[0] = n; f2.idx[1] = n + 2; f2.idx[2] = n + 3;
        mesh->faces.push_back(f1);
        mesh->faces.push_back(f2);
    };
    // Cells beyond the grid count as floor, so the wall loops below close the outer sides with no
    // special case.
    auto height = [&](int i, int j) { return i < 0 || j < 0 || i >= m_nx || j >= m_ny ? m_floor : std::max(m_floor, at(i, j)); };
    double f = m_floor;
    for (int j = 0; j < m_ny; ++j) {
        double ya = m_y0 + j * m_cell, yb = ya + m_cell;
        // Runs of equal height share one top and one floor quad.
        for (int i = 0; i < m_nx;) {
            double h = height(i, j);
            int e = i;
            while (e + 1 < m_nx && height(e + 1, j) == h)
                ++e;
            double xa = m_x0 + i * m_cell, xb = m_x0 + (e + 1) * m_cell;
            if (h > f) {
                quad(P3(xa, ya, h), P3(xb, ya, h), P3(xb, yb, h), P3(xa, yb, h));
                quad(P3(xa, ya, f), P3(xa, yb, f), P3(xb, yb, f), P3(xb, ya, f));
            }
            i = e + 1;
        }
    }
    // Walls where neighbouring heights differ, facing the lower side.
    for (int j = 0; j < m_ny; ++j)
        for (int i = 0; i <= m_nx; ++i) {
            // i runs one past the last cell to reach the right-hand edge. With 5 on the left and 3
            // on the right, the wall spans 3 to 5 and faces right.
            double hl = height(i - 1, j), hr = height(i, j);
            double x = m_x0 + i * m_cell, ya = m_y0 + j * m_cell, yb = ya + m_cell;
            if (hl > hr)
                quad(P3(x, ya, hr), P3(x, yb, hr), P3(x, yb, hl), P3(x, ya, hl));
            else if (hr > hl)
                quad(P3(x, ya, hl), P3(x, ya, hr), P3(x, yb, hr), P3(x, yb, hl));
        }
    for (int j = 0; j <= m_ny; ++j)
        for (int i = 0; i < m_nx; ++i) {
            double hb = height(i, j - 1), ht = height(i, j);
            double y = m_y0 + j * m_cell, xa = m_x0 + i * m_cell, xb = xa + m_cell;
            if (hb > ht)
                quad(P3(xa, y, ht), P3(xa, y, hb), P3(xb, y, hb), P3(xb, y, ht));
            else if (ht > hb)
                quad(P3(xa, y, hb), P3(xb, y, hb), P3(xb, y, ht), P3(xa, y, ht));
        }
    return mesh;
}

void HeightField::toGrid(exchange::StockGridMesh* grid) const
{
    grid->numX = m_nx;
    grid->numY = m_ny;
    grid->deltaX = m_cell;
    grid->deltaY = m_cell;
    // The box spans the first to the last cell centre, not the outer edges: 100 cells of 0.5 from
    // 0 give 0.25 to 49.75.
    grid->bbox = geom::BoundingBox<geom::PointNd<2>>(geom::PointNd<2>(cx(0), cy(0)),
                                                     geom::PointNd<2>(cx(m_nx - 1), cy(m_ny - 1)));
    grid->z.assign(static_cast<std::size_t>(m_ny), std::vector<float>(static_cast<std::size_t>(m_nx)));
    for (int j = 0; j < m_ny; ++j)
        for (int i = 0; i < m_nx; ++i)
            grid->z[j][i] = static_cast<float>(at(i, j));
}

std::string HeightField::toText() const
{
    std::ostringstream out;
    // 17 significant digits bring a double back unchanged when fromText() reads it.
    out << std::setprecision(17) << "corvane-heightfield 1\n"
        << m_nx << ' ' << m_ny << ' ' << m_x0 << ' ' << m_y0 << ' ' << m_cell << ' ' << m_floor << '\n';
    for (std::size_t k = 0; k < m_z.size(); ++k)
        out << m_z[k] << ((k + 1) % static_cast<std::size_t>(std::max(1, m_nx)) == 0 ? '\n' : ' ');
    return out.str();
}

HeightField HeightField::fromText(std::string const& text)
{
    std::istringstream in(text);
    std::string magic;
    int version = 0;
    HeightField f;
    if (!(in >> magic >> version) || magic != "corvane-heightfield" || version != 1)
        throw std::runtime_error("The stock cache text is not a height field this version can read");
    // A grid of 0 cells passes. The far edges are tested too, because finite corner and cell
    // values can still overflow together.
    if (!(in >> f.m_nx >> f.m_ny >> f.m_x0 >> f.m_y0 >> f.m_cell >> f.m_floor) || f.m_nx < 0 || f.m_ny < 0 ||
        !(f.m_cell > 0) || !std::isfinite(f.m_x0 + f.m_nx * f.m_cell) || !std::isfinite(f.m_y0 + f.m_ny * f.m_cell) ||
        !std::isfinite(f.m_floor))
        throw std::runtime_error("The stock cache text has a damaged grid");
    // Each height takes two characters at least (a digit and a space): a
    // grid the rest of the text cannot fill is damaged, and is refused
    // before its heights are made.
    std::streamoff const at = in.tellg();
    double const left = at < 0 ? 0.0 : static_cast<double>(text.size()) - static_cast<double>(at);
    // The last height needs no space after it, hence the + 1: 7 characters hold at most 4 heights,
    // as in 1 2 3 4. The product is formed in doubles, since two ints could overflow.
    if (static_cast<double>(f.m_nx) * f.m_ny > (left + 1) / 2)
        throw std::runtime_error("The stock cache text's grid of " + std::to_string(f.m_nx) + " x " +
                                 std::to_string(f.m_ny) + " cells needs more heights than its " +
                                 std::to_string(text.size()) + " characters hold");
    f.m_z.resize(static_cast<std::size_t>(f.m_nx) * static_cast<std::size_t>(f.m_ny));
    for (double& z : f.m_z)
        if (!(in >> z) || !std::isfinite(z))
            throw std::runtime_error("The stock cache text holds fewer heights than its grid");
    return f;
}

}  // namespace engine
