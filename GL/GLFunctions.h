// Process-wide OpenGL capabilities and the small helpers the view, its
// overlay and the scene-graph drawing share. Every function that issues GL
// calls expects the caller to have the view's context current.
//
// Set-up, in this order, once the view's context exists:
//   glx::glSetUseHardware(...);  glx::glSetup();
// A context that is not GLX (tests draw through OSMesa) installs its own
// entry-point lookup with glx::setProcAddressFunction before glSetup.
#pragma once

#include "Component/Graphics/GNode.h"
#include "GeomImpl/Point.h"

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBitmap;
class wxGLAttributes;

namespace glx {

// A window rectangle; which edge is "top" is the caller's convention (the
// bitmap copy takes window rectangles already flipped to GL's upward y).
struct GLRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    GLRect() = default;
    GLRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

void glSetUseHardware(bool on);
bool glGetUseHardware();
bool glIsPboSupported();
bool glIsOcclusionSupported();

typedef void (*ProcAddress)();
typedef ProcAddress (*ProcAddressFunction)(const char* name);
// glXGetProcAddressARB unless set; null restores it.
void setProcAddressFunction(ProcAddressFunction function);

// Reads the current context's extensions and resolves the optional ARB entry
// points; an extension counts only when all its entry points resolve.
void glSetup();
// Extension names, sorted; a name is found only when it matches whole.
std::vector<std::string> const& glGetExtensions();
bool glHasExtension(std::string const& name);

// Guarded entry points: they do nothing while their extension is missing.
void glGenQueriesARB(int n, unsigned* ids);
void glDeleteQueriesARB(int n, const unsigned* ids);
unsigned char glIsQueryARB(unsigned id);
void glBeginQueryARB(unsigned target, unsigned id);
void glEndQueryARB(unsigned target);
void glGetQueryivARB(unsigned target, unsigned pname, int* params);
void glGetQueryObjectivARB(unsigned id, unsigned pname, int* params);
void glGetQueryObjectuivARB(unsigned id, unsigned pname, unsigned* params);

void glBindBufferARB(unsigned target, unsigned buffer);
void glDeleteBuffersARB(int n, const unsigned* buffers);
void glGenBuffersARB(int n, unsigned* buffers);
void glBufferDataARB(unsigned target, std::int64_t size, const void* data, unsigned usage);
void glBufferSubDataARB(unsigned target, std::int64_t offset, std::int64_t size, const void* data);
void glGetBufferParameterivARB(unsigned target, unsigned pname, int* params);
void* glMapBufferARB(unsigned target, unsigned access);
unsigned char glUnmapBufferARB(unsigned target);

// The view's pixel format: RGBA, double buffered, 24 depth and 8 stencil
// bits; with samples > 0 a multisample format of that many samples.
void glInitFormat(wxGLAttributes& attributes, int samples);
// True with the sample count found (requested, else halved down to 1) in
// *format when the display offers a multisample window format; false and 0
// otherwise. Needs a display.
bool glIsMultisampleSupported(int samples, int* format);
// The samples a new view window asks for from its "Antialiasing" option:
// on the hardware path what the probe finds for it, else (software path,
// no samples asked for, none offered) 0; the software path never probes.
int glCanvasSamples(int requested, bool hardware,
                    std::function<bool(int, int*)> const& probe = glIsMultisampleSupported);

// Window coordinates, y up: viewport and orthographic projection of the
// given size, identity model-view, matrix mode model-view.
void glSetViewportToScreen(int width, int height);
// All attributes, projection and model-view matrices; popped in reverse.
void glPushAttr();
void glPopAttr();

// Blended primitives at z 0 in the current colour (blending stays on).
void glDrawRect(GLRect const& rect);
void glDrawFrameRect(GLRect const& rect);
void glDrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3);

// Copies the source rectangle of a bitmap to the raster position (left,
// top) of the destination, unscaled.
void glDrawBitmap(CBitmap const* bitmap, GLRect const& source, GLRect const& destination);
// Draws a bitmap at its pixel size, placed by positionType (see
// graphics::GPositionType) at the window point onto which `at` projects.
// Without keepAlpha every pixel is opaque. Returns the texture size used.
void glDrawBitmap(geom::PointNd<3> const& at, CBitmap const* bitmap, graphics::GPositionType positionType,
                  bool keepAlpha, int* textureWidth = nullptr, int* textureHeight = nullptr);

}  // namespace glx
