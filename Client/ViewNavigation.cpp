/*
 * Computes new model matrices for fitting, standard views, zooming, panning and rotating, and
 * converts points between window and world. A ModelMatrix is column-major and maps world to view
 * coordinates; the functions copy it into a row-major geom::Transform, work there, and write the
 * result back with fromTransform. Products apply from right to left, so a factor on the left acts
 * in view coordinates and one on the right in world coordinates. fit and zoomToRectangle rebuild
 * the matrix from viewing direction, centre and scale, while pan, rotate and zoomAbout multiply an
 * existing one.
 */
#include "Client/ViewNavigation.h"

#include "Client/RenderCallBack.h"

#include <algorithm>
#include <cmath>

namespace client {
namespace view {

namespace {

geom::VecNd<3> unit(geom::VecNd<3> const& v)
{
    double l = v.length();
    // A zero vector stays zero instead of causing a division by zero.
    return l > 0 ? v * (1.0 / l) : geom::VecNd<3>(0, 0, 0);
}

geom::PointNd<3> midpoint(geom::PointNd<3> const& a, geom::PointNd<3> const& b)
{
    return geom::PointNd<3>((a.coord[0] + b.coord[0]) / 2, (a.coord[1] + b.coord[1]) / 2,
                            (a.coord[2] + b.coord[2]) / 2);
}

}  // namespace

// A rotation has determinant 1 or, if mirrored, -1, and a uniform scale k multiplies it by k
// cubed. A matrix that doubles sizes has determinant 8, and the cube root gives 2.
double currentScale(ModelMatrix const m)
{
    // Column-major: element (row r, column c) is m[4c + r].
    auto a = [m](int r, int c) { return m[4 * c + r]; };
    double det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                 a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    return std::cbrt(std::fabs(det));
}

geom::Transform rowMajorCopy(ModelMatrix const m)
{
    geom::Transform t(m);
    t.transpose();
    return t;
}

void fromTransform(geom::Transform const& t, ModelMatrix m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * c + r] = t(r, c);
}

// Builds a rotation whose rows are the right, up and backward directions, applied after moving the
// eye to the origin; the viewer looks along -z. The eye must differ from the centre and up must
// not be parallel to the line of sight, or a cross product vanishes and leaves zero rows.
geom::Transform lookAt(geom::PointNd<3> const& eye, geom::PointNd<3> const& centre, geom::VecNd<3> const& up)
{
    geom::VecNd<3> f = unit(centre - eye);
    geom::VecNd<3> s = unit(cross(f, up));
    geom::VecNd<3> u = cross(s, f);
    double rows[16] = {s.coord[0],  s.coord[1],  s.coord[2],  0, u.coord[0], u.coord[1], u.coord[2], 0,
                       -f.coord[0], -f.coord[1], -f.coord[2], 0, 0,          0,          0,          1};
    geom::Transform t(rows);
    geom::Transform move = translation(-eye.coord[0], -eye.coord[1], -eye.coord[2]);
    return t * move;
}

geom::Transform uniformScale(double k)
{
    geom::Transform t;
    t(0, 0) = t(1, 1) = t(2, 2) = k;
    return t;
}

geom::Transform translation(double x, double y, double z)
{
    geom::Transform t;
    t.setTranslation(geom::VecNd<3>(x, y, z));
    return t;
}

// Sends the view's z and y axes back to the world through the inverse. Subtracting the transformed
// origin removes the translation, and unit() removes the scale. The matrix must be invertible.
void viewDirections(ModelMatrix const m, geom::VecNd<3>& towardsEye, geom::VecNd<3>& up)
{
    geom::Transform inverse = rowMajorCopy(m);
    inverse.invert();
    geom::PointNd<3> origin = inverse.transformPoint(geom::PointNd<3>(0, 0, 0));
    towardsEye = unit(inverse.transformPoint(geom::PointNd<3>(0, 0, 1)) - origin);
    up = unit(inverse.transformPoint(geom::PointNd<3>(0, 1, 0)) - origin);
}

// Measures the box in view coordinates, finds the height that must fit, and rebuilds the matrix
// around the box centre, keeping the viewing direction.
void fit(ModelMatrix m, geom::BoundingBox<geom::PointNd<3>> const& box, int clientWidth, int clientHeight)
{
    geom::PointNd<3> c = midpoint(box.min, box.max);
    geom::Transform s = rowMajorCopy(m);
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose max or min per axis: i = 5 takes max x, min y and max z.
        geom::PointNd<3> corner((i & 1 ? box.max : box.min).coord[0], (i & 2 ? box.max : box.min).coord[1],
                                (i & 4 ? box.max : box.min).coord[2]);
        geom::PointNd<3> v = s.transformPoint(corner);
        minX = std::min(minX, v.coord[0]);
        maxX = std::max(maxX, v.coord[0]);
        minY = std::min(minY, v.coord[1]);
        maxY = std::max(maxY, v.coord[1]);
    }
    double f = std::fabs(maxX - minX);
    double g = std::fabs(maxY - minY);
    double d = currentScale(m);
    // A box seen edge-on has almost no height, so f / g would blow up; the larger extent is used
    // instead. The same goes for a window without a size.
    if (g < 1e-4 || clientHeight == 0 || clientWidth == 0) {
        g = std::max(f, g);
    } else {
        double a = double(clientWidth) / double(clientHeight);
        // A box too wide for the window is measured by the height that its width demands. For 800
        // by 400 pixels a is 2; a box 6 wide and 2 high gives g = 3.
        if (a < f / g)
            g = f / a;
    }
    // Nothing to fit, or a degenerate matrix: keep the view as it is.
    if (!(g > 0) || !(d > 0) || !std::isfinite(g / d))
        return;
    // Taken from the old matrix, before it is overwritten.
    geom::VecNd<3> e, u;
    viewDirections(m, e, u);
    // g / d is the height in world units. The view is 2 units high, so 1.9 leaves a small margin:
    // g = 3 at scale 1 gives k = 0.633, and the box 6 wide becomes 3.8 wide.
    double k = 1.9 / (g / d);
    fromTransform(uniformScale(k) * lookAt(c + e, c, u), m);
}

// Places the eye one axis vector from o for views 1 to 6. Any other number gives the isometric
// view, whose eye and up are computed in the frame's coordinates.
void standardView(int view, geom::PointNd<3> const& o, geom::VecNd<3> const& x, geom::VecNd<3> const& y,
                  geom::VecNd<3> const& z, geom::Transform const& frame, geom::PointNd<3>& eye,
                  geom::PointNd<3>& centre, geom::VecNd<3>& up)
{
    centre = o;
    switch (view) {
    case 1: eye = o + z; up = y; break;
    case 2: eye = o - y; up = z; break;
    case 3: eye = o + x; up = z; break;
    case 4: eye = o + y; up = z; break;
    case 5: eye = o - x; up = z; break;
    case 6: eye = o - z; up = y; break;
    default: {
        // theta is about 35.26 degrees, which makes p about (0.577, -0.577, 0.577), equally far
        // along the three axes; q is the unit vector at right angles to it that points upwards.
        double theta = std::asin(std::tan(M_PI / 6));
        double c45 = std::cos(M_PI / 4), s45 = std::sin(M_PI / 4);
        geom::PointNd<3> p(c45 * std::cos(theta), -s45 * std::cos(theta), std::sin(theta));
        geom::PointNd<3> q(-c45 * std::sin(theta), s45 * std::sin(theta), std::cos(theta));
        eye = frame.transformPoint(p);
        // q is transformed as a point, so subtracting o leaves a direction only if the frame has
        // its origin at o.
        up = frame.transformPoint(q) - o;
        break;
    }
    }
}

bool zoomToRectangle(ModelMatrix m, int pressX, int pressY, int releaseX, int releaseY,
                     geom::PointNd<3> const& worldPress, geom::PointNd<3> const& worldRelease, int clientWidth,
                     int clientHeight)
{
    // A rectangle without width or height would divide by zero; the matrix is left unchanged.
    if (releaseX == pressX || releaseY == pressY)
        return false;
    // The smaller ratio keeps the whole rectangle in view: 200 by 100 pixels in a window of 800 by
    // 600 gives 4 and 6, so the zoom is 4. The absolute values allow a drag in any direction.
    double f = std::min(std::fabs(double(clientHeight) / (releaseY - pressY)),
                        std::fabs(double(clientWidth) / (releaseX - pressX)));
    double d = currentScale(m);
    geom::VecNd<3> e, u;
    viewDirections(m, e, u);
    geom::PointNd<3> c = midpoint(worldRelease, worldPress);
    // lookAt has scale 1, so the old scale d must be multiplied in again.
    fromTransform(uniformScale(d * f) * lookAt(c + e, c, u), m);
    return true;
}

void pan(ModelMatrix m, int dx, int dy, int clientWidth, int clientHeight)
{
    // View units per pixel; a side of zero contributes nothing. In a window of 800 by 400, s is
    // 0.005 and a drag of 40 pixels moves the model 0.2.
    double s = std::max(clientHeight > 0 ? 2.0 / clientHeight : 0.0, clientWidth > 0 ? 2.0 / clientWidth : 0.0);
    // dy is negated because window y grows downwards while view y grows upwards.
    fromTransform(translation(dx * s, -dy * s, 0) * rowMajorCopy(m), m);
}

void rotate(ModelMatrix m, ModelMatrix const start, float const quaternion[4], geom::PointNd<3> const& centre)
{
    float r[9];
    geom::setRotationMatrixFromQuaternion(quaternion, r);
    geom::Transform rotation;
    // r is stored column by column.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            rotation(row, c) = r[3 * c + row];
    geom::Transform s = rowMajorCopy(start);
    geom::PointNd<3> p = s.transformPoint(centre);
    // Reads from the right: apply the start matrix, move the centre to the origin, rotate, move
    // back. The centre thus keeps its place in the view while the model turns about it.
    geom::Transform result = translation(p.coord[0], p.coord[1], p.coord[2]) * rotation *
                             translation(-p.coord[0], -p.coord[1], -p.coord[2]) * s;
    fromTransform(result, m);
}

geom::PointNd<3> unproject(ModelMatrix const m, double x, double y, double depth, int clientWidth, int clientHeight)
{
    int w = std::max(clientWidth, 1);
    int h = std::max(clientHeight, 1);
    double a = projectionHalfWidth(w, h);
    // Window to normalised device coordinates, then through the inverse of
    // glOrtho(-a, a, -1, 1, -1000, 1000) into view coordinates.
    double xn = 2.0 * x / w - 1.0;
    double yn = 2.0 * (h - y) / h - 1.0;
    double zn = 2.0 * depth - 1.0;
    // Depth 0 gives z = 1000, the near side, and depth 1 gives z = -1000, the far side.
    geom::PointNd<3> v(xn * a, yn, -zn * 1000.0);
    geom::Transform inverse = rowMajorCopy(m);
    inverse.invert();
    return inverse.transformPoint(v);
}

geom::PointNd<3> project(ModelMatrix const m, geom::PointNd<3> const& world, int clientWidth, int clientHeight)
{
    int w = std::max(clientWidth, 1);
    int h = std::max(clientHeight, 1);
    double a = projectionHalfWidth(w, h);
    geom::PointNd<3> v = rowMajorCopy(m).transformPoint(world);
    // The resulting y is counted from the bottom of the window, whereas unproject takes y from the
    // top; a round trip needs h - y in between.
    return geom::PointNd<3>((v.coord[0] / a + 1.0) * 0.5 * w, (v.coord[1] + 1.0) * 0.5 * h,
                            (-v.coord[2] / 1000.0 + 1.0) * 0.5);
}

// Finds the world point under the cursor at the depth of the box: the line of sight is cut with
// the plane through the box centre, across the axis along which the line runs furthest.
geom::PointNd<3> cursorPoint(ModelMatrix const m, geom::BoundingBox<geom::PointNd<3>> const& box, int x, int y,
                             int clientWidth, int clientHeight)
{
    geom::PointNd<3> nearPoint = unproject(m, x, y, 0.0, clientWidth, clientHeight);
    geom::PointNd<3> farPoint = unproject(m, x, y, 1.0, clientWidth, clientHeight);
    int u = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(farPoint.coord[i] - nearPoint.coord[i]) > std::fabs(farPoint.coord[u] - nearPoint.coord[u]))
            u = i;
    double c = 0.5 * (box.min.coord[u] + box.max.coord[u]);
    // v is the fraction of the way from near to far. With near at 1000, far at -1000 and c = 100
    // it is 0.45, which leads back to 100. A line with hardly any extent takes its middle.
    double v = std::fabs(nearPoint.coord[u] - farPoint.coord[u]) < 1e-5
                   ? 0.5
                   : (nearPoint.coord[u] - c) / (nearPoint.coord[u] - farPoint.coord[u]);
    geom::PointNd<3> q;
    for (int i = 0; i < 3; ++i)
        q.coord[i] = (1 - v) * nearPoint.coord[i] + v * farPoint.coord[i];
    return q;
}

void zoomAbout(ModelMatrix m, geom::BoundingBox<geom::PointNd<3>> const& box, int x, int y, double f,
               int clientWidth, int clientHeight)
{
    geom::PointNd<3> q = cursorPoint(m, box, x, y, clientWidth, clientHeight);
    geom::Transform s = rowMajorCopy(m);
    geom::PointNd<3> p = s.transformPoint(q);
    // Scaling about p, the cursor point in view coordinates, leaves that point where it is on the
    // screen.
    fromTransform(translation(p.coord[0], p.coord[1], p.coord[2]) * uniformScale(f) *
                      translation(-p.coord[0], -p.coord[1], -p.coord[2]) * s,
                  m);
}

// The scale is on the right, so it acts about the world origin, unlike zoomAbout.
void scaleModel(ModelMatrix m, double f) { fromTransform(rowMajorCopy(m) * uniformScale(f), m); }

}  // namespace view
}  // namespace client
