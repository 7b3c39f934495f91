// Controls drawn over the 3-D view in window pixels, outside the project:
// the accept/reject buttons of a multiple selection. The overlay keeps a
// copy of the last full render, so that a change of a control alone is
// redrawn by putting the copy back and drawing the controls again.
//
// The view owns one overlay, offers it the mouse and key events before the
// active editor (a control that takes an event ends it there), and routes
// the commands 31000 to 32000 that controls post to onCanvasControl.
#pragma once

#include "Client/HostApi.h"
#include "GL/Bitmap.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace component {
class Project;
}

namespace overlay {

class Overlay;

// What a control is offered: the kind of event and its client point
// (y downward).
struct Message {
    enum Type { KeyDown, SysKeyDown, MouseMove, LButtonDown, LButtonUp, RButtonDown, RButtonUp, MButtonDown,
                MButtonUp };
    Type type;
    int x;
    int y;
};

const int firstControlCommand = 31000;
const int lastControlCommand = 32000;

class CORVANE_HOST_API OverlayControl {
public:
    explicit OverlayControl(int id) : m_id(id) {}
    virtual ~OverlayControl();
    // Over the scene, after every full render and every restore; the GL
    // context is current.
    virtual void draw(Overlay* overlay) = 0;
    // The control's rectangles for the overlay's size.
    virtual void layout(Overlay* overlay) = 0;
    // True when the control consumed the event; *redraw when its look
    // changed.
    virtual bool handleMouse(Overlay* overlay, Message const& message, bool* redraw) = 0;
    // True when the command was the control's own.
    virtual bool handleCommand(Overlay* overlay, int commandId,
                               boost::shared_ptr<component::Project> const& project) = 0;
    // The control was hidden: what its hover left (a light, a tool tip)
    // goes with it.
    virtual void hidden(Overlay* overlay) {}

    int getId() const { return m_id; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

private:
    int m_id;
    bool m_visible = false;
};

class CORVANE_HOST_API Overlay {
public:
    Overlay();
    virtual ~Overlay();

    std::vector<boost::shared_ptr<OverlayControl>>& getControls() { return m_controls; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    // Framebuffer pixels to a logical one (2 under GDK_SCALE=2): the
    // controls' sizes grow with it. Set before resize.
    void setContentScale(double scale) { m_scale = scale > 0 ? scale : 1.0; }
    double getContentScale() const { return m_scale; }

    // How controls reach their window: posting a command (handled later by
    // onCanvasControl) and the tool tip under the cursor ("" for none).
    void setCommandPoster(std::function<void(int commandId)> poster) { m_postCommand = std::move(poster); }
    void setToolTipSetter(std::function<void(std::string const&)> setter) { m_setToolTip = std::move(setter); }
    void postCommand(int commandId) const;
    void setToolTip(std::string const& text) const;

    // The client size changed: the copy is dropped and every control laid
    // out again. The GL work waits for the next grab.
    void resize(int width, int height);
    // After a full render into the back buffer, before the swap: keeps a
    // copy of the scene, then draws the controls. GL context current.
    void grabScene();
    // Instead of a full render when only the controls changed: the copy,
    // then the controls. GL context current.
    void restoreScene();
    // Whether the last grab left a copy of the current size.
    bool hasCopy() const { return m_copyValid; }
    // Frees the pixel buffer; with the view's context current.
    void releaseGL();

private:
    void drawControls();

    std::vector<boost::shared_ptr<OverlayControl>> m_controls;
    // The copy in client memory (BGRA, bottom row first) when pixel-buffer
    // objects are missing.
    std::vector<unsigned char> m_imageBits;
    unsigned m_pixelBuffer = 0;
    bool m_pixelBufferMade = false;
    bool m_copyValid = false;
    int m_width = -1;
    int m_height = -1;
    double m_scale = 1.0;
    std::function<void(int)> m_postCommand;
    std::function<void(std::string const&)> m_setToolTip;
};

// The rectangles of the accept/reject buttons (client pixels, y downward;
// left and top inside, right and bottom outside) for an overlay of width W
// and buttons of w x h: done upper left of clear, on the diagonal of the
// top-right corner.
struct ButtonRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
CORVANE_HOST_API void layoutAcceptReject(int overlayWidth, int buttonWidth, int buttonHeight, ButtonRect* done,
                                         ButtonRect* clear);

// The buttons "Clear selection" (31001: unselects everything) and "Done
// selecting" (31002: pops the active editor) in the top-right corner.
class CORVANE_HOST_API AcceptRejectControl : public OverlayControl {
public:
    static const int controlId = 31000;
    static const int clearCommand = 31001;
    static const int doneCommand = 31002;
    // Legs of the faint corner triangle whose mouse moves are consumed, in
    // logical pixels.
    static const int cornerSize = 164;

    AcceptRejectControl();
    void draw(Overlay* overlay) override;
    void layout(Overlay* overlay) override;
    bool handleMouse(Overlay* overlay, Message const& message, bool* redraw) override;
    bool handleCommand(Overlay* overlay, int commandId,
                       boost::shared_ptr<component::Project> const& project) override;
    void hidden(Overlay* overlay) override;

    ButtonRect const& getClearRect() const { return m_clearRect; }
    ButtonRect const& getDoneRect() const { return m_doneRect; }
    bool isClearHover() const { return m_clearHover; }
    bool isDoneHover() const { return m_doneHover; }
    CBitmap const& getButtons() const { return m_buttons; }

private:
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    // The corner's legs in the overlay's pixels.
    int m_corner = cornerSize;
    std::string m_doneText;
    std::string m_clearText;
    // 96 x 48: the clear button's image left, the done button's right.
    CBitmap m_buttons;
    ButtonRect m_clearRect;
    ButtonRect m_doneRect;
    bool m_clearHover = false;
    bool m_doneHover = false;
};

// Hides the accept/reject control of the main window's view.
CORVANE_HOST_API void hideAcceptRejectControl();

}  // namespace overlay
