// Shared helpers of the tests of the structure components: a project made
// by init(), and archive round trips through a component pointer.
#pragma once

#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <sstream>
#include <string>

namespace component {
namespace test {

inline boost::shared_ptr<Project> makeInitialisedProject()
{
    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    project->init();
    return project;
}

inline std::string toXml(boost::shared_ptr<Component> const& component)
{
    std::ostringstream os;
    {
        boost::archive::xml_oarchive oa(os);
        oa << boost::serialization::make_nvp("component", component);
    }
    return os.str();
}

inline boost::shared_ptr<Component> fromXml(std::string const& xml)
{
    std::istringstream is(xml);
    boost::archive::xml_iarchive ia(is);
    boost::shared_ptr<Component> component;
    ia >> boost::serialization::make_nvp("component", component);
    return component;
}

template <class T>
boost::shared_ptr<T> xmlRoundTrip(boost::shared_ptr<T> const& component)
{
    return boost::dynamic_pointer_cast<T>(fromXml(toXml(component)));
}

template <class T>
boost::shared_ptr<T> binaryRoundTrip(boost::shared_ptr<T> const& component)
{
    std::stringstream s;
    {
        boost::archive::binary_oarchive oa(s);
        boost::shared_ptr<Component> base = component;
        oa << base;
    }
    boost::archive::binary_iarchive ia(s);
    boost::shared_ptr<Component> back;
    ia >> back;
    return boost::dynamic_pointer_cast<T>(back);
}

// Replaces the first occurrence of from; the test fails loudly when the
// archive no longer has the form the edit expects.
inline std::string replaceOnce(std::string text, std::string const& from, std::string const& to)
{
    std::string::size_type at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("archive text lacks: " + from);
    return text.replace(at, from.size(), to);
}

}  // namespace test
}  // namespace component
