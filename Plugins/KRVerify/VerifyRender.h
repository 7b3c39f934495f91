// The simulation picture in the host's 3-D view. While a run is shown the
// view's render callback (VerifyRenderCallBack, installed with each scene)
// asks the worker for the next frame and draws the latest one on the UI
// thread, with the view's camera: the background, the stock in bricks (or
// coloured by the comparison), the fixture, the tool, shank and holder, and
// then the toolpath overlay and the project's system components. The
// worker prepares frames (VerifyFrame.h) and never touches GL.
#pragma once

#include "Client/RenderCallBack.h"
#include "Plugins/KRVerify/VerifyFrame.h"

namespace krverify {

class VerifyRenderCallBack : public KRXRenderCallBack {
public:
    // Asks the worker for a frame (replacing a request still pending),
    // then draws the latest one; 0.
    int render() override;
};

// The worker's side of RenderFrame: prepares the plain picture, or the
// comparison; the view draws again when the frame changed. 0.
int renderMwViewport();
int renderMwViewportCompare();

// Draws a frame with the current GL context, viewport and projection and
// the model-view matrix `view` (16 doubles, GL order). plain draws the
// stock in place of the comparison (while the user turns the view).
void drawVerifyFrame(VerifyFrame const& frame, double const* view, bool plain);
// Lets go of the GL lists the drawing keeps of the stock's bricks; the
// view's context current (the run ended).
void releaseVerifyDrawing();
// The gradient of the frame's two colours over the whole viewport.
void drawVerifyBackground(unsigned top, unsigned bottom);

// The worker's pick: a window point (client coordinates, y down) as a
// world ray through the camera of the latest picture drawn; false before
// the first.
bool projectWindowPoint(PickPoint const& point, simkit::V3* origin, simkit::V3* direction);

// Inside the picture, with the camera's matrices current: the last records
// before the cursor in the toolpath colours of the options, then the
// host's system components as seen by that camera. Nothing in the
// comparison picture.
void drawToolpathOverlay();

// The scene build installs the render callback (and the 20 ms period) on
// the view, and the worker's RenderFrame prepares frames. Called by the
// module's entry.
void installVerifyRendering();

}  // namespace krverify
