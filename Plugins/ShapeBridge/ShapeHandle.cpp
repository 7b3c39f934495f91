/*
 * Keeps a heap copy of a shape behind an untyped pointer; reading casts back unchecked, so the
 * handle must hold a TopoDS_Shape.
 */
#include "Plugins/ShapeBridge/ShapeHandle.h"

#include <boost/make_shared.hpp>

namespace shapebridge {

boost::shared_ptr<void> makeShapeHandle(TopoDS_Shape const& shape)
{
    return boost::make_shared<TopoDS_Shape>(shape);
}

TopoDS_Shape const& shapeOf(boost::shared_ptr<void> const& handle)
{
    // Static, so the reference returned for an empty handle outlives the call.
    static const TopoDS_Shape none;
    return handle ? *static_cast<TopoDS_Shape const*>(handle.get()) : none;
}

}  // namespace shapebridge
