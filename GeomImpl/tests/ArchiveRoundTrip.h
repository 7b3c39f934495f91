// Test helpers: write a value into one archive kind and read it back. The
// polymorphic forms go through the polymorphic interface, as the project file
// does.
#pragma once

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace archivetest {

// The two Poly kinds write through the abstract polymorphic archive interface, the other two
// through the concrete archive class.
enum Kind { Binary, Xml, PolyBinary, PolyXml };

inline const char* kindName(Kind k)
{
    switch (k) {
    case Binary: return "binary";
    case Xml: return "xml";
    case PolyBinary: return "polymorphic binary";
    case PolyXml: return "polymorphic xml";
    }
    return "?";
}

// Lets a test loop over the kinds. A new Kind has to be added here by hand, and to the switches in
// kindName, saveAs and loadAs.
const Kind allKinds[] = {Binary, Xml, PolyBinary, PolyXml};

// Returns the whole archive as a string. The name becomes the element name in the XML kinds, so it
// must be a valid XML name, and loadAs needs the same one; the binary kinds do not store it.
template <class T>
std::string saveAs(Kind kind, T const& value, const char* name = "root")
{
    std::ostringstream os;
    {
        switch (kind) {
        case Binary: {
            // The braces of each case end the archive's life before os.str() is read. An XML
            // archive writes its closing root tag in its destructor, so reading earlier would give
            // a truncated document.
            boost::archive::binary_oarchive ar(os);
            ar << boost::serialization::make_nvp(name, value);
            break;
        }
        case Xml: {
            boost::archive::xml_oarchive ar(os);
            ar << boost::serialization::make_nvp(name, value);
            break;
        }
        case PolyBinary: {
            boost::archive::polymorphic_binary_oarchive pa(os);
            // Through this reference the value's serialization code sees only
            // polymorphic_oarchive, whose virtual calls reach the binary writer.
            boost::archive::polymorphic_oarchive& ar = pa;
            ar << boost::serialization::make_nvp(name, value);
            break;
        }
        case PolyXml: {
            boost::archive::polymorphic_xml_oarchive pa(os);
            boost::archive::polymorphic_oarchive& ar = pa;
            ar << boost::serialization::make_nvp(name, value);
            break;
        }
        }
    }
    return os.str();
}

// Reads into an existing object, and errors reach the caller as the archive's exceptions. The kind
// must be the one the data was saved with.
template <class T>
void loadAs(Kind kind, std::string const& data, T& value, const char* name = "root")
{
    std::istringstream is(data);
    switch (kind) {
    case Binary: {
        boost::archive::binary_iarchive ar(is);
        ar >> boost::serialization::make_nvp(name, value);
        break;
    }
    case Xml: {
        boost::archive::xml_iarchive ar(is);
        ar >> boost::serialization::make_nvp(name, value);
        break;
    }
    case PolyBinary: {
        boost::archive::polymorphic_binary_iarchive pa(is);
        boost::archive::polymorphic_iarchive& ar = pa;
        ar >> boost::serialization::make_nvp(name, value);
        break;
    }
    case PolyXml: {
        boost::archive::polymorphic_xml_iarchive pa(is);
        boost::archive::polymorphic_iarchive& ar = pa;
        ar >> boost::serialization::make_nvp(name, value);
        break;
    }
    }
}

// Needs a default-constructible T, since loading fills an object that already exists. Both calls
// use the default name, so the XML tags match.
template <class T>
T roundTrip(Kind kind, T const& value)
{
    T out;
    loadAs(kind, saveAs(kind, value), out);
    return out;
}

inline std::string readFile(std::string const& path)
{
    // Binary mode keeps the bytes as they are, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::ostringstream os;
    // For an empty file this inserts nothing and sets only the failbit of os; str() then returns
    // an empty string.
    os << in.rdbuf();
    return os.str();
}

}  // namespace archivetest
