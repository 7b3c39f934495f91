// Hides (or shows) toolpaths for as long as it lives, for a dialog that wants
// the view free of them; the previous state comes back when it goes. Each
// change asks for a redraw through the installed redraw request.
#pragma once

#include <boost/shared_ptr.hpp>

#include <functional>

namespace graphics {

class Drawer;

class DisplayToolpathSetter {
public:
    DisplayToolpathSetter(boost::shared_ptr<Drawer> drawer, bool display);
    DisplayToolpathSetter(DisplayToolpathSetter const&) = delete;
    DisplayToolpathSetter& operator=(DisplayToolpathSetter const&) = delete;
    virtual ~DisplayToolpathSetter();

private:
    boost::shared_ptr<Drawer> m_drawer;
    bool m_previous;
};

// What redraws the view (the active editor's redraw); none by default.
void setRedrawRequest(std::function<void()> request);
void requestRedraw();

}  // namespace graphics
