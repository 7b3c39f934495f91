/*
 * Keeps one table from resource id to loader for the whole program and lets a bitmap node fetch
 * its image through it once, after which copies of the node share the loaded image.
 */
#include "GL/GBitmap.h"

#include <boost/make_shared.hpp>

#include <map>
#include <mutex>

namespace graphics {

namespace {

std::mutex g_resourceMutex;
std::map<int, std::function<CBitmap()>>& resources()
{
    static std::map<int, std::function<CBitmap()>> table;
    return table;
}

}  // namespace

void registerBitmapResource(int resId, std::function<CBitmap()> loader)
{
    std::lock_guard<std::mutex> lock(g_resourceMutex);
    resources()[resId] = std::move(loader);
}

void unregisterBitmapResource(int resId)
{
    std::lock_guard<std::mutex> lock(g_resourceMutex);
    resources().erase(resId);
}

GBitmap::GBitmap(geom::PointNd<3> const& position, int resId) : m_position(position), m_resId(resId)
{
    getBitmap();
}

GBitmap::GBitmap(geom::PointNd<3> const& position, boost::shared_ptr<CBitmap> const& bitmap)
    : m_position(position), m_bitmap(bitmap)
{
}

boost::shared_ptr<GNode> GBitmap::clone() const { return boost::make_shared<GBitmap>(*this); }

CBitmap* GBitmap::getBitmap() const
{
    if (!m_bitmap) {
        // The loader is copied out so that it runs without the lock; one that registers a resource
        // itself would otherwise block on a mutex this thread already holds.
        std::function<CBitmap()> loader;
        {
            std::lock_guard<std::mutex> lock(g_resourceMutex);
            auto it = resources().find(m_resId);
            if (it != resources().end())
                loader = it->second;
        }
        // The empty bitmap is kept too, so registering the id later does not change this node.
        m_bitmap = boost::make_shared<CBitmap>(loader ? loader() : CBitmap());
    }
    return m_bitmap.get();
}

}  // namespace graphics
