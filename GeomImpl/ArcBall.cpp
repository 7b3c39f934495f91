/*
 * Maps window pixels onto a unit sphere and derives a drag's rotation from two such points. The
 * constructor fixes the pixel scaling, mapToSphere() applies it, and computeDragRotation()
 * combines the stored press vector with the newly mapped cursor. The caller must have filled
 * clickVector first, since it starts as zero.
 */
#include "GeomImpl/ArcBall.h"

#include <cmath>

// Everything is single precision on purpose: the view's rotation matches
// what users have always seen, rounding included.

ArcBall_t::ArcBall_t(float width, float height)
    : clickVector{0.0f, 0.0f, 0.0f}, dragVector{0.0f, 0.0f, 0.0f}, widthFactor(0.0f), heightFactor(0.0f)
{
    // Written as !(x > 1) so that NaN sizes are refused too.
    if (!(width > 1.0f) || !(height > 1.0f))
        return;
    // Pixel centres span -1 to 1: for a width of 201 the factor is 0.01, taking pixel 0 to -1, 100
    // to 0 and 200 to 1.
    widthFactor = 1.0f / ((width - 1.0f) * 0.5f);
    heightFactor = 1.0f / ((height - 1.0f) * 0.5f);
}

void ArcBall_t::mapToSphere(const float point[2], float vector[3]) const
{
    if (refusesDrag()) {
        vector[0] = 0.0f;
        vector[1] = 0.0f;
        vector[2] = 1.0f;
        return;
    }
    const float x = point[0] * widthFactor - 1.0f;
    const float y = 1.0f - point[1] * heightFactor;
    const float length2 = x * x + y * y;
    if (length2 > 1.0f) {
        const float norm = 1.0f / std::sqrt(length2);
        vector[0] = x * norm;
        vector[1] = y * norm;
        vector[2] = 0.0f;
    } else {
        vector[0] = x;
        vector[1] = y;
        vector[2] = std::sqrt(1.0f - length2);
    }
}

void ArcBall_t::computeDragRotation(const float point[2], float quaternion[4])
{
    mapToSphere(point, dragVector);
    if (!quaternion)
        return;
    const float* c = clickVector;
    const float* d = dragVector;
    const float px = c[1] * d[2] - c[2] * d[1];
    const float py = c[2] * d[0] - c[0] * d[2];
    const float pz = c[0] * d[1] - c[1] * d[0];
    const float length = std::sqrt(px * px + py * py + pz * pz);
    // A cross product this short gives no reliable axis.
    if (static_cast<double>(length) > 1e-5 && !refusesDrag()) {
        quaternion[0] = px;
        quaternion[1] = py;
        quaternion[2] = pz;
        // For vectors 90 degrees apart w is 0 and (x, y, z) has length 1, a half turn.
        quaternion[3] = c[0] * d[0] + c[1] * d[1] + c[2] * d[2];
    } else {
        quaternion[0] = quaternion[1] = quaternion[2] = quaternion[3] = 0.0f;
    }
}
