/*
 * Holds what a view's timer needs to decide whether and how to draw. Setters mark the view dirty,
 * and tick() turns those marks into one render by the installed callback or by the view itself.
 * The callback and the signal stack have separate locks.
 */
#include "Client/RenderCallBack.h"

KRXRenderCallBack::~KRXRenderCallBack() = default;

namespace client {

void ViewRenderState::setRenderCallback(boost::shared_ptr<KRXRenderCallBack> callback)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_pCallback = std::move(callback);
}

boost::shared_ptr<KRXRenderCallBack> ViewRenderState::getRenderCallback() const
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    return m_pCallback;
}

void ViewRenderState::pushRenderSignal(boost::shared_ptr<KRXRenderCallBack> signal)
{
    std::lock_guard<std::mutex> lock(m_signalLock);
    m_signals.push_back(std::move(signal));
}

void ViewRenderState::popRenderSignal()
{
    std::lock_guard<std::mutex> lock(m_signalLock);
    if (!m_signals.empty())
        m_signals.pop_back();
}

void ViewRenderState::renderSignal()
{
    // Pushes and pops happen on the UI thread, as this does.
    for (auto it = m_signals.rbegin(); it != m_signals.rend(); ++it)
        if (*it)
            (*it)->render();
}

bool ViewRenderState::tick(std::function<void(bool sceneDirty)> const& ownRender)
{
    bool scene = m_dirty;
    if (!scene && !m_overlayDirty)
        return false;
    // The local shared pointer keeps the callback alive while it renders, and the lock is already
    // released by then.
    if (boost::shared_ptr<KRXRenderCallBack> callback = getRenderCallback())
        callback->render();
    else
        ownRender(scene);
    m_dirty = false;
    m_overlayDirty = false;
    return true;
}

double projectionHalfWidth(int width, int height)
{
    // 800 by 400 gives 2.0; a height of 0 gives 800.0 without dividing.
    return height == 0 ? double(width) : double(width) / double(height);
}

}  // namespace client
