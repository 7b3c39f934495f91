// A bitmap drawn at its pixel size where a 3-D position projects. Lives in
// the GL library because it holds the image itself.
#pragma once

#include "Component/Graphics/GNode.h"
#include "GL/Bitmap.h"

#include <boost/shared_ptr.hpp>

#include <functional>

namespace graphics {

class GBitmap : public GNode {
public:
    // Loads the bitmap of the resource id at once (see registerBitmapResource).
    GBitmap(geom::PointNd<3> const& position, int resId);
    GBitmap(geom::PointNd<3> const& position, boost::shared_ptr<CBitmap> const& bitmap);
    GBitmap(GBitmap const&) = default;
    GBitmap& operator=(GBitmap const&) = default;

    LOKI_DEFINE_CONST_VISITABLE()
    boost::shared_ptr<GNode> clone() const override;

    int getResId() const { return m_resId; }
    void setResId(int id) { m_resId = id; }
    geom::PointNd<3> const& getPosition() const { return m_position; }
    void setPosition(geom::PointNd<3> const& p) { m_position = p; }
    GPositionType getPositionType() const { return m_positionType; }
    void setPositionType(GPositionType t) { m_positionType = t; }
    // Loads the resource on first use; an unknown resource gives an empty
    // bitmap, which drawing skips.
    CBitmap* getBitmap() const;

private:
    geom::PointNd<3> m_position;
    mutable boost::shared_ptr<CBitmap> m_bitmap;
    GPositionType m_positionType = PositionCentered;
    int m_resId = 0;
};

// Bitmap resources by id: the program and plug-ins register theirs at
// start-up, so a node built anywhere finds them.
void registerBitmapResource(int resId, std::function<CBitmap()> loader);
void unregisterBitmapResource(int resId);

}  // namespace graphics
