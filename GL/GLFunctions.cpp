/*
 * Looks up the GL extension functions for pixel buffers and occlusion queries at run time and
 * offers small helpers for pixel formats, screen-space shapes and bitmaps. glSetup reads the
 * extension list of the current context and fills two tables of function pointers, each guarded by
 * a flag. The wrappers go through those tables and do nothing, or return a fixed value, while
 * their flag is off, so glSetup has to run first. Flags, tables and the texture for bitmaps are
 * plain globals without a lock.
 */
#include "GL/GLFunctions.h"

#include "GL/Bitmap.h"

#include <GL/glu.h>
#include <GL/glx.h>
#include <wx/app.h>
#include <wx/glcanvas.h>

#include <algorithm>
#include <sstream>

namespace glx {

namespace {

bool g_useHardware = false;
bool g_pboSupported = false;
bool g_occlusionSupported = false;
std::vector<std::string> g_extensions;
// While this is null, lookUp asks GLX. A function set here has to be in place before glSetup runs
// to have an effect on it.
ProcAddressFunction g_procAddress = nullptr;

// The eight entry points of each extension, in the order they are looked up.
const char* const pboNames[8] = {"glGenBuffersARB",     "glBindBufferARB",           "glBufferDataARB",
                                 "glBufferSubDataARB",  "glDeleteBuffersARB",        "glGetBufferParameterivARB",
                                 "glMapBufferARB",      "glUnmapBufferARB"};
const char* const queryNames[8] = {"glGenQueriesARB",       "glDeleteQueriesARB",   "glIsQueryARB",
                                   "glBeginQueryARB",       "glEndQueryARB",        "glGetQueryivARB",
                                   "glGetQueryObjectivARB", "glGetQueryObjectuivARB"};

// Slot i belongs to entry i of the name list, and the wrappers use fixed slot numbers. Reordering
// the names would call a function through the wrong signature.
ProcAddress g_pbo[8] = {};
ProcAddress g_query[8] = {};

ProcAddress lookUp(const char* name)
{
    if (g_procAddress)
        return g_procAddress(name);
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}

// All eight resolved, or none kept.
bool resolve(const char* const names[8], ProcAddress out[8])
{
    bool all = true;
    for (int i = 0; i < 8; ++i) {
        out[i] = lookUp(names[i]);
        all = all && out[i] != nullptr;
    }
    // One missing function empties the whole table, so a set flag means that all eight can be
    // called.
    if (!all)
        std::fill(out, out + 8, nullptr);
    return all;
}

// Turns a slot into a typed function pointer, or null while the extension is off. The wrappers
// test only this result.
template <class F>
F query(int i)
{
    return g_occlusionSupported ? reinterpret_cast<F>(g_query[i]) : nullptr;
}

template <class F>
F pbo(int i)
{
    return g_pboSupported ? reinterpret_cast<F>(g_pbo[i]) : nullptr;
}

GLuint g_bitmapTexture = 0;

// Doubles from 1 until n fits: 100 gives 128, 64 stays 64, and 0 or less gives 1.
int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

}  // namespace

void glSetUseHardware(bool on) { g_useHardware = on; }
bool glGetUseHardware() { return g_useHardware; }
bool glIsPboSupported() { return g_pboSupported; }
bool glIsOcclusionSupported() { return g_occlusionSupported; }
void setProcAddressFunction(ProcAddressFunction function) { g_procAddress = function; }

std::vector<std::string> const& glGetExtensions() { return g_extensions; }

// Compares whole names, so the beginning of a longer extension name does not match. It relies on
// the order made in glSetup.
bool glHasExtension(std::string const& name)
{
    return std::binary_search(g_extensions.begin(), g_extensions.end(), name);
}

// Can be run again for another context, as list and flags are reset first. Without a current
// context GL gives no text, and both extensions stay off.
void glSetup()
{
    g_extensions.clear();
    g_pboSupported = false;
    g_occlusionSupported = false;
    const GLubyte* text = ::glGetString(GL_EXTENSIONS);
    if (text) {
        std::string all(reinterpret_cast<const char*>(text));
        std::size_t start = 0;
        // Cuts the text at spaces. For "a b" it takes "a" from 0 and "b" from 2, then start
        // becomes 4, past the length of 3, and the loop ends. Doubled or trailing spaces give an
        // empty piece, which is skipped.
        while (start <= all.size()) {
            std::size_t space = all.find(' ', start);
            if (space == std::string::npos)
                space = all.size();
            if (space > start)
                g_extensions.push_back(all.substr(start, space - start));
            start = space + 1;
        }
    }
    // Has to come before the two tests below, which search the list by halving.
    std::sort(g_extensions.begin(), g_extensions.end());
    // The extension is tested before its functions are looked up, because GLX may return a pointer
    // even for a function the context does not support.
    if (glHasExtension("GL_ARB_pixel_buffer_object"))
        g_pboSupported = resolve(pboNames, g_pbo);
    if (glHasExtension("GL_ARB_occlusion_query"))
        g_occlusionSupported = resolve(queryNames, g_query);
}

void glGenQueriesARB(int n, unsigned* ids)
{
    if (auto f = query<PFNGLGENQUERIESARBPROC>(0))
        f(n, ids);
}
void glDeleteQueriesARB(int n, const unsigned* ids)
{
    if (auto f = query<PFNGLDELETEQUERIESARBPROC>(1))
        f(n, ids);
}
unsigned char glIsQueryARB(unsigned id)
{
    auto f = query<PFNGLISQUERYARBPROC>(2);
    return f ? f(id) : 0;
}
void glBeginQueryARB(unsigned target, unsigned id)
{
    if (auto f = query<PFNGLBEGINQUERYARBPROC>(3))
        f(target, id);
}
void glEndQueryARB(unsigned target)
{
    if (auto f = query<PFNGLENDQUERYARBPROC>(4))
        f(target);
}
void glGetQueryivARB(unsigned target, unsigned pname, int* params)
{
    if (auto f = query<PFNGLGETQUERYIVARBPROC>(5))
        f(target, pname, params);
}
void glGetQueryObjectivARB(unsigned id, unsigned pname, int* params)
{
    if (auto f = query<PFNGLGETQUERYOBJECTIVARBPROC>(6))
        f(id, pname, params);
}
// Without the extension params is left untouched, so callers set it to a value of their own first,
// as the picking code does with 0.
void glGetQueryObjectuivARB(unsigned id, unsigned pname, unsigned* params)
{
    if (auto f = query<PFNGLGETQUERYOBJECTUIVARBPROC>(7))
        f(id, pname, params);
}

void glGenBuffersARB(int n, unsigned* buffers)
{
    if (auto f = pbo<PFNGLGENBUFFERSARBPROC>(0))
        f(n, buffers);
}
void glBindBufferARB(unsigned target, unsigned buffer)
{
    if (auto f = pbo<PFNGLBINDBUFFERARBPROC>(1))
        f(target, buffer);
}
void glBufferDataARB(unsigned target, std::int64_t size, const void* data, unsigned usage)
{
    if (auto f = pbo<PFNGLBUFFERDATAARBPROC>(2))
        f(target, GLsizeiptrARB(size), data, usage);
}
void glBufferSubDataARB(unsigned target, std::int64_t offset, std::int64_t size, const void* data)
{
    if (auto f = pbo<PFNGLBUFFERSUBDATAARBPROC>(3))
        f(target, GLintptrARB(offset), GLsizeiptrARB(size), data);
}
void glDeleteBuffersARB(int n, const unsigned* buffers)
{
    if (auto f = pbo<PFNGLDELETEBUFFERSARBPROC>(4))
        f(n, buffers);
}
void glGetBufferParameterivARB(unsigned target, unsigned pname, int* params)
{
    if (auto f = pbo<PFNGLGETBUFFERPARAMETERIVARBPROC>(5))
        f(target, pname, params);
}
void* glMapBufferARB(unsigned target, unsigned access)
{
    auto f = pbo<PFNGLMAPBUFFERARBPROC>(6);
    return f ? f(target, access) : nullptr;
}
// Answers 1, which GL uses for success, when there is no extension; 0 would tell the caller that
// the buffer contents were lost.
unsigned char glUnmapBufferARB(unsigned target)
{
    auto f = pbo<PFNGLUNMAPBUFFERARBPROC>(7);
    return f ? f(target) : 1;
}

// With samples it asks for 16 bits of depth, without them for 24. The reset drops whatever the
// caller's attribute list held, since the calls after it append.
void glInitFormat(wxGLAttributes& attributes, int samples)
{
    attributes.Reset();
    if (samples > 0)
        attributes.PlatformDefaults().RGBA().MinRGBA(8, 8, 8, 8).Depth(16).Stencil(8).DoubleBuffer()
            .SampleBuffers(1).Samplers(samples).EndList();
    else
        attributes.PlatformDefaults().RGBA().Depth(24).Stencil(8).DoubleBuffer().EndList();
}

bool glIsMultisampleSupported(int samples, int* format)
{
    *format = 0;
    try {
        // The probe asks the display, so it needs the toolkit up.
        if (!wxTheApp)
            return false;
        // Halves the request until the display accepts one: 8 tries 8, 4, 2, 1 and 6 tries 6, 3,
        // 1. The first accepted number is handed back in format, which stays 0 if none is.
        for (int n = samples; n > 0; n /= 2) {
            wxGLAttributes attributes;
            glInitFormat(attributes, n);
            if (wxGLCanvas::IsDisplaySupported(attributes)) {
                *format = n;
                break;
            }
        }
    } catch (...) {
        *format = 0;
    }
    return *format != 0;
}

// Gives the sample count to use, or 0 for no multisampling. The tests run from left to right, so
// an empty probe is never called. A request for 8 that the probe can only meet with 4 returns 4.
int glCanvasSamples(int requested, bool hardware, std::function<bool(int, int*)> const& probe)
{
    int format = 0;
    if (!hardware || requested <= 0 || !probe || !probe(requested, &format))
        return 0;
    return format;
}

// Makes one unit equal one pixel with the origin at the bottom left. It overwrites both matrices,
// so a caller that needs them afterwards saves them with glPushAttr first.
void glSetViewportToScreen(int width, int height)
{
    ::glViewport(0, 0, width, height);
    ::glMatrixMode(GL_PROJECTION);
    ::glLoadIdentity();
    ::glOrtho(0, width, 0, height, 0, 1);
    ::glMatrixMode(GL_MODELVIEW);
    ::glLoadIdentity();
}

// Attributes do not include the matrices, so both are pushed separately. GL guarantees only two
// levels for the projection stack, so nested calls can run out of room.
void glPushAttr()
{
    ::glPushAttrib(0xFFFFF);
    ::glMatrixMode(GL_PROJECTION);
    ::glPushMatrix();
    ::glMatrixMode(GL_MODELVIEW);
    ::glPushMatrix();
}

// Undoes glPushAttr in reverse. The attributes come last because they also bring back the matrix
// mode that was current before.
void glPopAttr()
{
    ::glMatrixMode(GL_MODELVIEW);
    ::glPopMatrix();
    ::glMatrixMode(GL_PROJECTION);
    ::glPopMatrix();
    ::glPopAttrib();
}

namespace {

// Draws tightly packed x, y, z triples in the current colour. The client array state is restored,
// but blending stays on for the caller.
void drawBlended(GLenum mode, const float* vertices, int count)
{
    ::glEnable(GL_BLEND);
    ::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ::glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    ::glEnableClientState(GL_VERTEX_ARRAY);
    ::glVertexPointer(3, GL_FLOAT, 0, vertices);
    // Six indices are the limit, so count must not exceed 6.
    GLubyte indices[6] = {0, 1, 2, 3, 4, 5};
    ::glDrawElements(mode, count, GL_UNSIGNED_BYTE, indices);
    ::glPopClientAttrib();
}

}  // namespace

void glDrawRect(GLRect const& r)
{
    const float l = float(r.left), t = float(r.top), rt = float(r.right), b = float(r.bottom);
    // Two triangles that share the edge from bottom left to top right.
    const float v[18] = {l, t, 0, l, b, 0, rt, t, 0, l, b, 0, rt, b, 0, rt, t, 0};
    drawBlended(GL_TRIANGLES, v, 6);
}

void glDrawFrameRect(GLRect const& r)
{
    const float l = float(r.left), t = float(r.top), rt = float(r.right), b = float(r.bottom);
    // The corners go round the rectangle, and the line loop closes the last side.
    const float v[12] = {l, t, 0, rt, t, 0, rt, b, 0, l, b, 0};
    drawBlended(GL_LINE_LOOP, v, 4);
}

void glDrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float v[9] = {x1, y1, 0, x2, y2, 0, x3, y3, 0};
    drawBlended(GL_TRIANGLES, v, 3);
}

// Copies part of a bitmap to the screen as pixels. The source is clipped but the destination is
// not, so a clipped part is stretched over the whole destination.
void glDrawBitmap(CBitmap const* bitmap, GLRect const& source, GLRect const& destination)
{
    if (!bitmap || !bitmap->isValid())
        return;
    const int w = bitmap->getWidth(), h = bitmap->getHeight();
    // Clip the source to the bitmap; GL wants the lowest row first.
    const int left = std::max(0, source.left), right = std::min(w, source.right);
    const int top = std::max(0, source.top), bottom = std::min(h, source.bottom);
    if (right <= left || bottom <= top)
        return;
    const int sw = right - left, sh = bottom - top;
    std::vector<std::uint8_t> packed(std::size_t(sw) * std::size_t(sh) * 4);
    std::vector<std::uint8_t> const& bits = bitmap->getBits();
    std::size_t out = 0;
    for (int row = bottom - 1; row >= top; --row) {
        // Four bytes a pixel: in a bitmap 10 wide, row 2 and left 3 start at byte (2 * 10 + 3) * 4
        // = 92.
        const std::uint8_t* src = &bits[(std::size_t(row) * std::size_t(w) + std::size_t(left)) * 4];
        std::copy(src, src + std::size_t(sw) * 4, &packed[out]);
        out += std::size_t(sw) * 4;
    }
    ::glDisable(GL_ALPHA_TEST);
    ::glEnable(GL_BLEND);
    ::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ::glRasterPos2i(destination.left, destination.top);
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Stretched to the destination: a button of a scaled screen is drawn
    // larger than its image.
    const bool zoom = destination.width() > 0 && destination.height() > 0 &&
                      (destination.width() != sw || destination.height() != sh);
    if (zoom)
        ::glPixelZoom(float(destination.width()) / float(sw), float(destination.height()) / float(sh));
    ::glDrawPixels(sw, sh, GL_BGRA, GL_UNSIGNED_BYTE, packed.data());
    // The zoom is global GL state and would scale later pixel drawing too.
    if (zoom)
        ::glPixelZoom(1.0f, 1.0f);
}

// Draws a bitmap at its pixel size at a point in space. The point is projected to the window, the
// rectangle is laid out there in pixels, and its corners are taken back to model space at the same
// depth for a textured quad. Depth testing is off, so the quad covers what is already drawn.
void glDrawBitmap(geom::PointNd<3> const& at, CBitmap const* bitmap, graphics::GPositionType positionType,
                  bool keepAlpha, int* textureWidth, int* textureHeight)
{
    if (!bitmap || !bitmap->isValid())
        return;
    const int w = bitmap->getWidth(), h = bitmap->getHeight();
    ::glPushAttrib(0xFFFFF);
    GLdouble model[16], projection[16];
    GLint viewport[4];
    ::glGetDoublev(GL_MODELVIEW_MATRIX, model);
    ::glGetDoublev(GL_PROJECTION_MATRIX, projection);
    ::glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble px = 0, py = 0, pz = 0;
    ::gluProject(at[0], at[1], at[2], model, projection, viewport, &px, &py, &pz);

    // The two low bits place the image sideways and the next two upwards. With px = 100 and w =
    // 40, both low bits give 80 (centred), 0x2 alone gives 60 (right edge on the point), and
    // otherwise the left edge stays at 100.
    double x0 = px, y0 = py;
    if ((positionType & 0x3) == 0x3)
        x0 = px - w / 2.0;
    else if (positionType & 0x2)
        x0 = px - w;
    if ((positionType & 0xC) == 0xC)
        y0 = py - h / 2.0;
    else if (positionType & 0x8)
        y0 = py - h;

    const double cx[4] = {x0, x0 + w, x0 + w, x0};
    const double cy[4] = {y0, y0, y0 + h, y0 + h};
    GLdouble corner[4][3];
    for (int i = 0; i < 4; ++i)
        ::gluUnProject(cx[i], cy[i], pz, model, projection, viewport, &corner[i][0], &corner[i][1], &corner[i][2]);

    // The texture is rounded up to powers of two, so 100 by 30 needs 128 by 32. The caller can ask
    // for these sizes; null pointers are skipped.
    const int tw = powerOfTwoAtLeast(w), th = powerOfTwoAtLeast(h);
    if (textureWidth)
        *textureWidth = tw;
    if (textureHeight)
        *textureHeight = th;
    std::vector<std::uint8_t> texture(std::size_t(tw) * std::size_t(th) * 4, 0);
    std::vector<std::uint8_t> const& bits = bitmap->getBits();
    for (int row = 0; row < h; ++row) {
        // The top row of the bitmap is the highest row of the texture.
        std::uint8_t* dst = &texture[std::size_t(h - 1 - row) * std::size_t(tw) * 4];
        const std::uint8_t* src = &bits[std::size_t(row) * std::size_t(w) * 4];
        for (int i = 0; i < w; ++i) {
            // Red and blue change places, as the bitmap stores blue first and the texture is
            // uploaded as RGBA.
            dst[4 * i + 0] = src[4 * i + 2];
            dst[4 * i + 1] = src[4 * i + 1];
            dst[4 * i + 2] = src[4 * i + 0];
            dst[4 * i + 3] = keepAlpha ? src[4 * i + 3] : 255;
        }
    }

    // One texture name is made on the first call and reused; its image is replaced on each call.
    if (g_bitmapTexture == 0)
        ::glGenTextures(1, &g_bitmapTexture);
    ::glEnable(GL_TEXTURE_2D);
    ::glColor4f(1, 1, 1, 1);
    ::glBindTexture(GL_TEXTURE_2D, g_bitmapTexture);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data());

    ::glDisable(GL_LIGHTING);
    ::glDisable(GL_DEPTH_TEST);
    ::glDepthMask(GL_FALSE);
    ::glDisable(GL_ALPHA_TEST);
    ::glEnable(GL_BLEND);
    ::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Only the filled part of the texture is mapped: 100 of 128 gives u = 0.78125 and 30 of 32
    // gives v = 0.9375. The padding stays outside the quad.
    const double u = double(w) / tw, v = double(h) / th;
    ::glBegin(GL_QUADS);
    ::glTexCoord2d(0, 0);
    ::glVertex3dv(corner[0]);
    ::glTexCoord2d(u, 0);
    ::glVertex3dv(corner[1]);
    ::glTexCoord2d(u, v);
    ::glVertex3dv(corner[2]);
    ::glTexCoord2d(0, v);
    ::glVertex3dv(corner[3]);
    ::glEnd();
    ::glBindTexture(GL_TEXTURE_2D, 0);
    ::glPopAttrib();
}

}  // namespace glx
