/*
 * Switches a drawer's toolpath display and asks for a redraw only when the flag really changes.
 * The redraw callback is process-wide and kept behind one mutex.
 */
#include "GL/DisplayToolpathSetter.h"

#include "Component/Graphics/Drawer.h"

#include <mutex>

namespace graphics {

namespace {

std::mutex g_redrawMutex;
std::function<void()>& redrawRequest()
{
    static std::function<void()> request;
    return request;
}

}  // namespace

void setRedrawRequest(std::function<void()> request)
{
    std::lock_guard<std::mutex> lock(g_redrawMutex);
    redrawRequest() = std::move(request);
}

void requestRedraw()
{
    // The callback is copied under the lock and called after it is released, since the mutex is
    // not recursive and a callback that calls setRedrawRequest would otherwise deadlock.
    std::function<void()> request;
    {
        std::lock_guard<std::mutex> lock(g_redrawMutex);
        request = redrawRequest();
    }
    if (request)
        request();
}

DisplayToolpathSetter::DisplayToolpathSetter(boost::shared_ptr<Drawer> drawer, bool display)
    : m_drawer(std::move(drawer)), m_previous(m_drawer ? m_drawer->getDisplayToolpaths() : true)
{
    if (m_drawer && m_previous != display) {
        m_drawer->setDisplayToolpaths(display);
        requestRedraw();
    }
}

DisplayToolpathSetter::~DisplayToolpathSetter()
{
    if (m_drawer && m_drawer->getDisplayToolpaths() != m_previous) {
        m_drawer->setDisplayToolpaths(m_previous);
        requestRedraw();
    }
}

}  // namespace graphics
