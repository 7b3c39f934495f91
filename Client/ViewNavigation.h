// The arithmetic of navigating the 3-D view: every command changes the
// drawer's model matrix (16 doubles, OpenGL's column-major order) under a
// fixed orthographic projection of half-height 1. No toolkit and no GL
// here, so the view's fit, standard views, zoom, pan and rotate are
// tested without a display.
#pragma once

#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"

namespace client {
namespace view {

typedef double ModelMatrix[16];

// The uniform scale of a model matrix: the cube root of the absolute
// determinant of its 3x3 block.
double currentScale(ModelMatrix const m);
// The matrix as a transform of world points to view coordinates.
geom::Transform rowMajorCopy(ModelMatrix const m);
void fromTransform(geom::Transform const& t, ModelMatrix m);
// The look-at matrix of eye, centre and up (as the GL utility builds it).
geom::Transform lookAt(geom::PointNd<3> const& eye, geom::PointNd<3> const& centre, geom::VecNd<3> const& up);
geom::Transform uniformScale(double k);
geom::Transform translation(double x, double y, double z);

// The current direction towards the eye and the current up direction in
// world coordinates (unit vectors; zero when degenerate).
void viewDirections(ModelMatrix const m, geom::VecNd<3>& towardsEye, geom::VecNd<3>& up);

// Centres box in the view and scales it to fill 95 % of the height (or of
// the width when the box is relatively wider than the window), keeping the
// viewing and up directions.
void fit(ModelMatrix m, geom::BoundingBox<geom::PointNd<3>> const& box, int clientWidth, int clientHeight);

// The seven standard views (1 top, 2 front, 3 right, 4 back, 5 left,
// 6 bottom, 7 isometric) of the frame origin, x, y, z and its transform.
void standardView(int view, geom::PointNd<3> const& origin, geom::VecNd<3> const& x, geom::VecNd<3> const& y,
                  geom::VecNd<3> const& z, geom::Transform const& frame, geom::PointNd<3>& eye,
                  geom::PointNd<3>& centre, geom::VecNd<3>& up);

// Zooms to the window rectangle from press to release (pixels), whose
// corners lie over the world points worldPress and worldRelease. False,
// nothing changed, when the rectangle has no width or no height.
bool zoomToRectangle(ModelMatrix m, int pressX, int pressY, int releaseX, int releaseY,
                     geom::PointNd<3> const& worldPress, geom::PointNd<3> const& worldRelease, int clientWidth,
                     int clientHeight);

// Moves the model with the cursor by (dx, dy) pixels.
void pan(ModelMatrix m, int dx, int dy, int clientWidth, int clientHeight);

// start rotated by the quaternion (x, y, z, w) about the view point of
// the world point centre.
void rotate(ModelMatrix m, ModelMatrix const start, float const quaternion[4], geom::PointNd<3> const& centre);

// The world point under the client point (x, y downward) at window depth
// 0 (near) to 1 (far), as the GL utility unprojects it under the view's
// projection and a viewport of the client size.
geom::PointNd<3> unproject(ModelMatrix const m, double x, double y, double depth, int clientWidth, int clientHeight);
// The other way: a world point to GL window coordinates (x, y counted up
// from the bottom edge, depth 0 to 1), as the GL utility projects it.
geom::PointNd<3> project(ModelMatrix const m, geom::PointNd<3> const& world, int clientWidth, int clientHeight);

// The point of the cursor ray under (x, y) level with the box centre along
// the axis the ray runs most along: the model point "under the cursor".
geom::PointNd<3> cursorPoint(ModelMatrix const m, geom::BoundingBox<geom::PointNd<3>> const& box, int x, int y,
                             int clientWidth, int clientHeight);

// Zooms by f about the point under the cursor (x, y): the point of the
// cursor ray level with the box centre along the axis the ray runs most
// along.
void zoomAbout(ModelMatrix m, geom::BoundingBox<geom::PointNd<3>> const& box, int x, int y, double f,
               int clientWidth, int clientHeight);

// Scales by f about the model origin.
void scaleModel(ModelMatrix m, double f);

}  // namespace view
}  // namespace client
