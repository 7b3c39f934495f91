// util::Parameterized: a set of named parameters, each an int, a double or a
// text. Components, curves, job inputs and scene nodes keep their settings in
// one; the names are the shared constants of ParamNames.h.
//
// Header only: every deliverable compiles its own copy, so the archive form
// below is the same wherever a parameter set is written or read.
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

// The order of the alternatives is archived as "which": never reorder.
// A default-constructed value is the int 0.
typedef boost::variant<int, double, std::string> ParamValue;

// Names are compared byte by byte ("Name" and "name" differ) and kept in
// ascending order, which is also the archive order. There is no conversion
// between alternatives: a typed getter of the wrong type throws boost::bad_get.
class Parameterized {
public:
    typedef std::map<std::string, ParamValue> ParamMap;

    Parameterized() = default;
    // Copies own their whole map: no sharing between copies. Classes derive
    // from this (curves) or hold it as a member (components, job inputs,
    // scene nodes).
    Parameterized(Parameterized const&) = default;
    Parameterized& operator=(Parameterized const&) = default;

    // Virtual slots in this order: destructor, setParam, removeParam.
    virtual ~Parameterized() = default;

    // Inserts or overwrites; the stored type becomes that of value.
    virtual void setParam(std::string name, ParamValue const& value) { m_params[name] = value; }

    // An absent name is not an error.
    virtual void removeParam(std::string name) { m_params.erase(name); }

    bool hasParam(std::string const& name) const { return m_params.count(name) != 0; }
    // Entries in name order.
    ParamMap const& getParams() const { return m_params; }

    // A missing name is a fatal assertion (std::runtime_error); the set is
    // unchanged. A handler is told the line of the site, so the two
    // assertions below keep their lines (61 and 69).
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

    // Stores defaultValue only when the name is absent; an existing value,
    // even one stored by an earlier default, wins.
    template <class T>
    T& getOrCreateParam(std::string name, T const& defaultValue)
    {
        ParamMap::iterator it = m_params.find(name);
        if (it == m_params.end())
            it = m_params.emplace(name, ParamValue(defaultValue)).first;
        return boost::get<T>(it->second);
    }

    // Overwrites equal names directly on the map, bypassing the virtual
    // setParam; entries only in this set stay.
    void mergeParams(Parameterized const& other)
    {
        for (ParamMap::value_type const& entry : other.m_params)
            m_params[entry.first] = entry.second;
    }

    bool operator==(Parameterized const& other) const { return m_params == other.m_params; }
    bool operator!=(Parameterized const& other) const { return !(*this == other); }

    // The library's standard map and variant forms; loading clears the map
    // first and refuses a "which" above 2.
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
