// B-rep handles as they cross modules: a boost::shared_ptr<void> that owns a
// heap TopoDS_Shape. Only this plug-in makes or reads them; a shell handle
// is different (it points at a component::ShellComponent).
#pragma once

#include <TopoDS_Shape.hxx>

#include <boost/shared_ptr.hpp>

namespace shapebridge {

// A new handle holding its own copy of the shape.
boost::shared_ptr<void> makeShapeHandle(TopoDS_Shape const& shape);
// The shape a handle holds; a null shape for an empty handle.
TopoDS_Shape const& shapeOf(boost::shared_ptr<void> const& handle);

}  // namespace shapebridge
