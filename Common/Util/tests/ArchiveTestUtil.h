// Test helpers: write a value through each archive kind the system uses and
// read it back. Binary archives carry undo snapshots, XML archives settings,
// and the project file goes through the polymorphic interface.
#pragma once

#include "Common/Util/XmlArchiveInput.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include <sstream>
#include <string>

namespace corvane_test {

// Picks the boost archive pair that saveArchive and loadArchive use. Data must be loaded with the
// kind it was saved with, as the bytes carry no ArchiveKind of their own.
enum class ArchiveKind { Binary, Xml, Polymorphic };

inline const char* archiveKindName(ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::Binary: return "binary";
    case ArchiveKind::Xml: return "xml";
    case ArchiveKind::Polymorphic: return "polymorphic";
    }
    // Reached when kind holds none of the enumerators, for example after a cast.
    return "?";
}

// Kept by hand: a new enumerator has to be added here and to the switches below. A kind without a
// case saves as an empty string and leaves the loaded value untouched.
constexpr ArchiveKind allArchiveKinds[] = {ArchiveKind::Binary, ArchiveKind::Xml, ArchiveKind::Polymorphic};

// Each archive lives in its own block and is destroyed before os.str() is taken. That order
// matters for XML, where boost writes the archive's closing tag in the destructor.
template <class T>
std::string saveArchive(ArchiveKind kind, T const& value, const char* name = "value")
{
    std::ostringstream os;
    switch (kind) {
    case ArchiveKind::Binary: {
        boost::archive::binary_oarchive oa(os);
        oa << boost::serialization::make_nvp(name, value);
        break;
    }
    case ArchiveKind::Xml: {
        boost::archive::xml_oarchive oa(os);
        oa << boost::serialization::make_nvp(name, value);
        break;
    }
    case ArchiveKind::Polymorphic: {
        boost::archive::polymorphic_binary_oarchive poa(os);
        // Writing through the interface reference runs the value's serialize code against
        // polymorphic_oarchive, not against the concrete binary class.
        boost::archive::polymorphic_oarchive& oa = poa;
        oa << boost::serialization::make_nvp(name, value);
        break;
    }
    }
    return os.str();
}

template <class T>
void loadArchive(ArchiveKind kind, std::string const& data, T& value, const char* name = "value")
{
    std::istringstream is(data);
    switch (kind) {
    case ArchiveKind::Binary: {
        boost::archive::binary_iarchive ia(is);
        ia >> boost::serialization::make_nvp(name, value);
        break;
    }
    case ArchiveKind::Xml: {
        // Uses archive() instead of read(), so an exception thrown while the value loads reaches
        // the test as boost threw it.
        util::XmlArchiveInput input(is);
        input.archive() >> boost::serialization::make_nvp(name, value);
        break;
    }
    case ArchiveKind::Polymorphic: {
        boost::archive::polymorphic_binary_iarchive pia(is);
        boost::archive::polymorphic_iarchive& ia = pia;
        ia >> boost::serialization::make_nvp(name, value);
        break;
    }
    }
}

// Loads into `into` so callers can check that loading replaces old state.
template <class T>
void roundTrip(ArchiveKind kind, T const& value, T& into)
{
    // The save has finished before loading starts, so value and into may be the same object.
    loadArchive(kind, saveArchive(kind, value), into);
}

}  // namespace corvane_test
