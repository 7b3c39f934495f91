// util::Parameterized: a set of named parameters, each an int, a double or a
// text. Components, curves, job inputs and scene nodes keep their settings in
// one; the names are the shared constants of ParamNames.h.
#pragma once

#include "Common/Util/Assert.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/variant.hpp>
#include <boost/serialization/version.hpp>
#include <boost/variant.hpp>

#include <map>
#include <string>

namespace util {

// The order of the alternatives is archived as "which".
typedef boost::variant<int, double, std::string> ParamValue;

class Parameterized {
public:
    typedef std::map<std::string, ParamValue> ParamMap;

    Parameterized() = default;
    Parameterized(Parameterized const&) = default;
    Parameterized& operator=(Parameterized const&) = default;
    virtual ~Parameterized() = default;

    virtual void setParam(std::string name, ParamValue const& value) { m_params[name] = value; }

    virtual void removeParam(std::string name) { m_params.erase(name); }

    template <class T>
    T const& getParam(std::string name) const
    {
        ParamMap::const_iterator it = m_params.find(name);
        KRX_ASSERT(it != m_params.end());
        return boost::get<T>(it->second);
    }

    template <class T>
    T& getParam(std::string name)
    {
        ParamMap::iterator it = m_params.find(name);
        KRX_ASSERT(it != m_params.end());
        return boost::get<T>(it->second);
    }

    // False, and *value untouched, when the name is absent.
    template <class T>
    bool getParam(std::string name, T* value) const
    {
        ParamMap::const_iterator it = m_params.find(name);
        if (it == m_params.end())
            return false;
        *value = boost::get<T>(it->second);
        return true;
    }

    template <class T>
    T& getOrCreateParam(std::string name, T const& defaultValue)
    {
        ParamMap::iterator it = m_params.find(name);
        if (it == m_params.end())
            it = m_params.emplace(name, ParamValue(defaultValue)).first;
        return boost::get<T>(it->second);
    }

    bool hasParam(std::string const& name) const { return m_params.count(name) != 0; }

    // Overwrites equal names directly on the map, bypassing setParam.
    void mergeParams(Parameterized const& other)
    {
        for (ParamMap::value_type const& entry : other.m_params)
            m_params[entry.first] = entry.second;
    }

    ParamMap const& getParams() const { return m_params; }

    bool operator==(Parameterized const& other) const { return m_params == other.m_params; }
    bool operator!=(Parameterized const& other) const { return !(*this == other); }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("params", m_params);
    }

protected:
    ParamMap m_params;
};

}  // namespace util

BOOST_CLASS_VERSION(util::Parameterized, 0)
