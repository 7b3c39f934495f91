/*
 * Keeps one process-wide handler behind a mutex and routes failed assertions to it. Both reporting
 * functions fetch it through the locking getter; the fatal one then throws, the warning one
 * returns.
 */
#include "Common/Util/Assert.h"

#include <mutex>
#include <stdexcept>

namespace util {

namespace {
std::mutex g_handlerMutex;
boost::shared_ptr<AssertionHandler> g_handler;
}  // namespace

boost::shared_ptr<AssertionHandler> getAssertionHandler()
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return g_handler;
}

void setAssertionHandler(boost::shared_ptr<AssertionHandler> handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handler = std::move(handler);
}

void assertionFailed(std::string const& message, const char* text, unsigned line)
{
    // The local copy keeps the handler alive, and report runs with the mutex already released.
    if (auto handler = getAssertionHandler())
        handler->report(message, text, line, true);
    throw std::runtime_error(message);
}

void assertionWarning(std::string const& message, const char* text, unsigned line)
{
    if (auto handler = getAssertionHandler())
        handler->report(message, text, line, false);
}

}  // namespace util
