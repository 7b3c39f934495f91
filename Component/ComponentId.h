// Identity of a component inside its project: one 32-bit integer, -1 for
// none. The project hands out 0, 1, 2, ... and never reuses a value.
#pragma once

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include <cstdint>

namespace component {

class ComponentId {
public:
    // Implicit both ways so that ids read like the integers they are
    // (map keys, comparisons with -1, node ids).
    ComponentId(std::int32_t id = -1) : m_id(id) {}
    operator std::int32_t() const { return m_id; }

    std::int32_t getValue() const { return m_id; }
    bool isValid() const { return m_id != -1; }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("id", m_id);
    }

private:
    std::int32_t m_id;
};

}  // namespace component

BOOST_CLASS_VERSION(component::ComponentId, 0)
