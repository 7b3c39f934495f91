/*
 * Draws controls over a rendered scene and keeps a copy of that scene, so that a change in a
 * control can be shown without rendering it again. grabScene takes the copy from the back buffer,
 * restoreScene paints it back, and both then draw the controls. A resize discards the copy, so
 * grabScene must run again before restoreScene has a scene to paint. The accept/reject control
 * computes its rectangles in layout; draw and handleMouse share them, and a click posts a command
 * id that handleCommand recognises.
 */
#include "Client/Overlay.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Component/Selection.h"
#include "GL/GLFunctions.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace overlay {

OverlayControl::~OverlayControl() = default;

// ---------------------------------------------------------------- overlay

Overlay::Overlay() = default;

Overlay::~Overlay() = default;

void Overlay::postCommand(int commandId) const
{
    if (m_postCommand)
        m_postCommand(commandId);
}

void Overlay::setToolTip(std::string const& text) const
{
    if (m_setToolTip)
        m_setToolTip(text);
}

void Overlay::resize(int width, int height)
{
    m_width = width;
    m_height = height;
    // The old copy has the wrong dimensions now. A pixel buffer keeps its name, because the next
    // grabScene gives it new storage of the right size.
    m_imageBits.clear();
    m_copyValid = false;
    for (auto const& control : m_controls)
        control->layout(this);
}

void Overlay::grabScene()
{
    if (m_width > 0 && m_height > 0) {
        // Four bytes per pixel: 800 by 600 needs 1,920,000. Widening before the multiplication
        // keeps large sizes from overflowing int.
        std::size_t const bytes = std::size_t(m_width) * std::size_t(m_height) * 4;
        ::glReadBuffer(GL_BACK);
        ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if (glx::glGetUseHardware() && glx::glIsPboSupported()) {
            // The copy stays on the card.
            if (!m_pixelBufferMade) {
                glx::glGenBuffersARB(1, &m_pixelBuffer);
                m_pixelBufferMade = true;
            }
            // While a pack buffer is bound, glReadPixels takes its pointer as an offset into the
            // buffer, so the null below means its start.
            glx::glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, m_pixelBuffer);
            glx::glBufferDataARB(GL_PIXEL_PACK_BUFFER_ARB, std::int64_t(bytes), nullptr, GL_STREAM_READ_ARB);
            ::glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            // Left bound, it would make a later glReadPixels into memory treat the address as an
            // offset.
            glx::glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
        } else {
            m_imageBits.resize(bytes);
            ::glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, m_imageBits.data());
        }
        m_copyValid = true;
    }
    drawControls();
}

void Overlay::restoreScene()
{
    if (m_copyValid && m_width > 0 && m_height > 0) {
        glx::glPushAttr();
        // glRasterPos2i is transformed by the matrices and viewport in force, so these must be set
        // before it.
        glx::glSetViewportToScreen(m_width, m_height);
        ::glDisable(GL_DEPTH_TEST);
        ::glDisable(GL_BLEND);
        ::glRasterPos2i(0, 0);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (m_pixelBufferMade) {
            glx::glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, m_pixelBuffer);
            ::glDrawPixels(m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            glx::glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
        } else if (!m_imageBits.empty()) {
            ::glDrawPixels(m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, m_imageBits.data());
        }
        glx::glPopAttr();
    }
    drawControls();
}

// Needs the GL context that owns the buffer to be current. Clearing the flags makes the next
// grabScene create a new buffer, and until then restoreScene draws only the controls.
void Overlay::releaseGL()
{
    if (m_pixelBufferMade)
        glx::glDeleteBuffersARB(1, &m_pixelBuffer);
    m_pixelBufferMade = false;
    m_pixelBuffer = 0;
    m_copyValid = false;
}

void Overlay::drawControls()
{
    for (auto const& control : m_controls)
        control->draw(this);
}

// ------------------------------------------------------- accept / reject

void layoutAcceptReject(int overlayWidth, int w, int h, ButtonRect* done, ButtonRect* clear)
{
    // The buttons step down diagonally from the top right, with a margin of an eighth of their
    // size. For a width of 800 and 48-pixel buttons, done covers x 698 to 746 and y 6 to 54, clear
    // x 746 to 794 and y 54 to 102. y counts downward.
    int const W = overlayWidth;
    *done = ButtonRect{W - 2 * w - w / 8, h / 8, W - w - w / 8, h + h / 8};
    *clear = ButtonRect{W - w - w / 8, h + h / 8, W - w / 8, 2 * h + h / 8};
}

namespace {

const int buttonSize = 48;

// Projects the point onto the line and clamps to the ends: (40, 40) against (15, 15)-(33, 33)
// gives t = 1.39, cut to 1, so the distance is measured to (33, 33), about 9.9. The two ends must
// differ, since their squared distance is the divisor.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    double const dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The two button images side by side: a red cross (clear) and a green
// tick (done) on light round plates.
CBitmap makeButtons()
{
    int const s = buttonSize;
    // Starts as all zeros, so pixels skipped outside the plates stay fully transparent.
    std::vector<std::uint8_t> bits(std::size_t(2 * s) * std::size_t(s) * 4, 0);
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < 2 * s; ++x) {
            int const local = x % s;
            // Measures from the pixel's centre, so the plate comes out symmetrical about 24.
            double const cx = local + 0.5, cy = y + 0.5;
            double const r = std::hypot(cx - s / 2.0, cy - s / 2.0);
            std::uint8_t* p = &bits[(std::size_t(y) * std::size_t(2 * s) + std::size_t(x)) * 4];
            if (r > s / 2.0 - 2)
                continue;
            int b = 245, g = 245, red = 245, a = 235;
            // With a size of 48 the plate ends at radius 22, and the ring from 20 to 22 becomes an
            // opaque grey rim.
            if (r > s / 2.0 - 4)
                b = g = red = 90, a = 255;
            bool const clear = x < s;
            double mark = clear ? std::min(segmentDistance(cx, cy, 15, 15, 33, 33), segmentDistance(cx, cy, 33, 15, 15, 33))
                                : std::min(segmentDistance(cx, cy, 13, 25, 21, 33), segmentDistance(cx, cy, 21, 33, 36, 15));
            // Strokes reach 3.2 pixels to each side of their segments, so they are about 6.4 wide
            // with round ends.
            if (mark < 3.2) {
                if (clear)
                    red = 200, g = 30, b = 30;
                else
                    red = 30, g = 150, b = 40;
                a = 255;
            }
            // Stored as blue, green, red, alpha.
            p[0] = std::uint8_t(b), p[1] = std::uint8_t(g), p[2] = std::uint8_t(red), p[3] = std::uint8_t(a);
        }
    }
    return CBitmap(2 * s, s, std::move(bits));
}

// Layout and mouse coordinates count down from the top, GL's count up from the bottom. At height
// 600, a top of 6 and a bottom of 54 become 594 and 546.
glx::GLRect toWindow(ButtonRect const& r, int height)
{
    return glx::GLRect(r.left, height - r.bottom, r.right, height - r.top);
}

}  // namespace

AcceptRejectControl::AcceptRejectControl()
    : OverlayControl(controlId), m_doneText("Done selecting"), m_clearText("Clear selection"),
      m_buttons(makeButtons())
{
    if (m_buttons.isValid())
        m_buttonWidth = m_buttonHeight = m_buttons.getHeight();
}

void AcceptRejectControl::layout(Overlay* overlay)
{
    // The images are drawn stretched on a scaled screen, so that the
    // buttons keep their size to the eye.
    double const k = overlay->getContentScale();
    // At a content scale of 1.5 the 48-pixel image gets a 72-pixel button.
    int const size = m_buttons.isValid() ? int(std::lround(m_buttons.getHeight() * k)) : 0;
    m_buttonWidth = m_buttonHeight = size;
    m_corner = int(std::lround(cornerSize * k));
    layoutAcceptReject(overlay->getWidth(), m_buttonWidth, m_buttonHeight, &m_doneRect, &m_clearRect);
}

void AcceptRejectControl::hidden(Overlay* overlay)
{
    // Clears the tooltip only if this control was hovered, so that hiding it doesn't wipe a text
    // set by something else.
    if (m_clearHover || m_doneHover)
        overlay->setToolTip(std::string());
    m_clearHover = m_doneHover = false;
}

void AcceptRejectControl::draw(Overlay* overlay)
{
    if (!isVisible())
        return;
    int const W = overlay->getWidth(), H = overlay->getHeight();
    // The source rectangles use the bitmap's own size, while the targets come from layout and
    // carry the content scale.
    int const w = m_buttons.getHeight(), h = m_buttons.getHeight();
    int const cornerSize = m_corner;
    glx::glPushAttr();
    glx::glSetViewportToScreen(W, H);
    ::glDisable(GL_DEPTH_TEST);
    ::glDisable(GL_LIGHTING);
    ::glColor4f(1.0f, 1.0f, 1.0f, 0.2f);
    // The corner in GL coordinates; the last line of handleMouse tests the same triangle with y
    // counted downward, so both must use m_corner.
    glx::glDrawTriangle(float(W - cornerSize), float(H), float(W), float(H), float(W), float(H - cornerSize));
    struct Button {
        ButtonRect const& rect;
        glx::GLRect source;
        bool hover;
    } const buttons[] = {{m_clearRect, glx::GLRect(0, 0, w, h), m_clearHover},
                         {m_doneRect, glx::GLRect(w, 0, 2 * w, h), m_doneHover}};
    for (Button const& b : buttons) {
        glx::GLRect const at = toWindow(b.rect, H);
        glx::glDrawBitmap(&m_buttons, b.source, at);
        if (b.hover) {
            ::glColor4ub(51, 153, 255, 48);
            glx::glDrawRect(at);
            ::glColor4ub(51, 153, 255, 255);
            glx::glDrawFrameRect(at);
        }
    }
    glx::glPopAttr();
}

bool AcceptRejectControl::handleMouse(Overlay* overlay, Message const& message, bool* redraw)
{
    if (!isVisible())
        return false;
    int const x = message.x, y = message.y;
    if (message.type == Message::LButtonDown) {
        if (m_clearRect.contains(x, y)) {
            overlay->postCommand(clearCommand);
            return true;
        }
        if (m_doneRect.contains(x, y)) {
            overlay->postCommand(doneCommand);
            return true;
        }
        return false;
    }
    if (message.type != Message::MouseMove)
        return false;
    bool const clear = m_clearRect.contains(x, y), done = m_doneRect.contains(x, y);
    // Acts only when the hover state changes, so moves within one button cause neither a redraw
    // nor a new tooltip. redraw is only ever set, never cleared, so the caller must initialise it.
    if (clear != m_clearHover || done != m_doneHover) {
        *redraw = true;
        overlay->setToolTip(clear ? m_clearText : done ? m_doneText : std::string());
    }
    m_clearHover = clear;
    m_doneHover = done;
    // Moves over the faint corner are the control's, clicks only on a button.
    return (overlay->getWidth() - x) + y < m_corner;
}

bool AcceptRejectControl::handleCommand(Overlay*, int commandId, boost::shared_ptr<component::Project> const& project)
{
    // The local shared pointer keeps the manager alive during the calls below.
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    if (commandId == clearCommand) {
        if (project)
            component::unselectAllComponents(project);
        if (manager && manager->getActiveEditor())
            manager->getActiveEditor()->redraw();
        // The command counts as handled even without a project or an active editor.
        return true;
    }
    if (commandId == doneCommand) {
        if (manager)
            manager->popEditor();
        return true;
    }
    return false;
}

void hideAcceptRejectControl()
{
    // Does nothing when there is no view.
    if (CCorvaneUniversalClientView* view = editor::Editor::getView())
        view->setControlVisible(AcceptRejectControl::controlId, false);
}

}  // namespace overlay
