// Arc-ball: turns a mouse drag across the 3-D view into a rotation. The
// window holds a unit sphere whose silhouette is the ellipse inscribed in
// it; the rotation carries the sphere point under the press to the sphere
// point under the cursor.
//
// One object serves one drag: build it from the viewport when the button
// goes down, map the press point into clickVector, then ask for the drag
// rotation on every move. The rotation is always measured from the press.
#pragma once

// Plain record of floats (no base, nothing virtual); held by boost::shared_ptr.
struct ArcBall_t {
    float clickVector[3];  // sphere point of the press
    float dragVector[3];   // sphere point of the latest drag position
    float widthFactor;     // 1 / ((W - 1) * 0.5); 0 when the window is too narrow
    float heightFactor;    // 1 / ((H - 1) * 0.5); 0 when the window is too low

    // Window size in pixels. A window of one pixel or less in either
    // direction cannot hold the ball: both factors become 0 and every drag
    // gives the zero quaternion (no rotation) instead of dividing by zero.
    ArcBall_t(float width, float height);

    bool refusesDrag() const { return !(widthFactor > 0.0f && heightFactor > 0.0f); }

    // point: window pixel (x, y), y growing downwards. Writes the unit sphere
    // vector (towards the viewer where z > 0). A point outside the ball maps
    // to the nearest point of its silhouette; with a refused window every
    // point maps to the ball's centre (0, 0, 1).
    void mapToSphere(const float point[2], float vector[3]) const;

    // Maps point into dragVector; when quaternion is not null, writes the
    // rotation from clickVector to dragVector as (x, y, z, w): the cross
    // product and the dot product, not halved, so it turns by twice the angle
    // on the sphere. Vectors that coincide or are opposite give (0, 0, 0, 0).
    void computeDragRotation(const float point[2], float quaternion[4]);
};
