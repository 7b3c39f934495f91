// The render hooks plug-ins install in the 3-D view, and the view's
// render-loop state without the toolkit: the dirty flags, the render
// callback that replaces the view's own render, and the stack of render
// signals run at the start of every own render.
#pragma once

#include "Client/HostApi.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// A render hook. render() runs on the UI thread; its result is ignored.
class CORVANE_HOST_API KRXRenderCallBack {
public:
    virtual ~KRXRenderCallBack();
    virtual int render() = 0;
};

namespace client {

class ViewRenderState {
public:
    // Any thread may mark the view; only tick() clears the marks.
    void setDirty() { m_dirty = true; }
    void setOverlayDirty() { m_overlayDirty = true; }
    bool isDirty() const { return m_dirty; }
    bool isOverlayDirty() const { return m_overlayDirty; }

    // An empty pointer removes the callback.
    void setRenderCallback(boost::shared_ptr<KRXRenderCallBack> callback);
    boost::shared_ptr<KRXRenderCallBack> getRenderCallback() const;
    void pushRenderSignal(boost::shared_ptr<KRXRenderCallBack> signal);
    // Removes the last pushed; nothing on an empty stack.
    void popRenderSignal();
    // Every signal, last pushed first.
    void renderSignal();

    // One timer tick: nothing when neither mark is set; else the callback
    // when one is installed, otherwise ownRender(sceneDirty). Both marks
    // are cleared after either. True when something was drawn or handed
    // to the callback.
    bool tick(std::function<void(bool sceneDirty)> const& ownRender);

private:
    std::atomic<bool> m_dirty{false};
    std::atomic<bool> m_overlayDirty{false};
    mutable std::mutex m_callbackLock;
    boost::shared_ptr<KRXRenderCallBack> m_pCallback;
    std::mutex m_signalLock;
    std::vector<boost::shared_ptr<KRXRenderCallBack>> m_signals;
};

// Half the width of the orthographic projection for a client area: the
// aspect ratio, or the width alone when the height is 0.
double projectionHalfWidth(int width, int height);

}  // namespace client
