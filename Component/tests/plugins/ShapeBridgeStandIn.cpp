// Test stand-in of the CAD plug-in's shape conversions: the "shape" is a
// std::string owned by this module (its deleter lives here, as the real
// plug-in's does), and its text is the string itself. A shape reading
// "<throw>" makes the save throw.
#include "Component/ShellComponent.h"

#include <boost/make_shared.hpp>

#include <stdexcept>
#include <string>

namespace {
typedef component::ShellComponent::SerializationHelper Helper;

boost::shared_ptr<Helper> helperOf(boost::shared_ptr<void> const* request)
{
    return boost::static_pointer_cast<Helper>(*request);
}
}  // namespace

extern "C" int saveShapeToString(boost::shared_ptr<component::Project> const*, boost::shared_ptr<void> const* request)
{
    boost::shared_ptr<Helper> helper = helperOf(request);
    if (!helper->model)
        return 1;
    std::string const& shape = *boost::static_pointer_cast<std::string>(helper->model);
    if (shape == "<throw>")
        throw std::runtime_error("stand-in shape cannot be written");
    helper->text += shape;
    return 0;
}

extern "C" int loadShapeFromString(boost::shared_ptr<component::Project> const*,
                                   boost::shared_ptr<void> const* request)
{
    boost::shared_ptr<Helper> helper = helperOf(request);
    if (helper->text.empty())
        return 1;
    helper->model = boost::make_shared<std::string>(helper->text);
    return 0;
}
