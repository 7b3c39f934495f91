// Serialization bodies of polymorphic classes live in registration files, not
// headers; these macros instantiate a body for every archive kind the system
// uses: binary (undo snapshots), XML (settings) and polymorphic (project file,
// over the portable archive).
#pragma once

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

#define CORVANE_FOR_EACH_IARCHIVE(X)       \
    X(boost::archive::binary_iarchive)     \
    X(boost::archive::xml_iarchive)        \
    X(boost::archive::polymorphic_iarchive)

#define CORVANE_FOR_EACH_OARCHIVE(X)       \
    X(boost::archive::binary_oarchive)     \
    X(boost::archive::xml_oarchive)        \
    X(boost::archive::polymorphic_oarchive)

// CORVANE_INSTANTIATE_SERIALIZE(Class): Class::serialize for every archive.
#define CORVANE_DETAIL_SERIALIZE_ONE(Class, Archive) \
    template void Class::serialize<Archive>(Archive&, const unsigned int);
#define CORVANE_INSTANTIATE_SERIALIZE(Class)                                        \
    CORVANE_DETAIL_SERIALIZE_ONE(Class, boost::archive::binary_iarchive)            \
    CORVANE_DETAIL_SERIALIZE_ONE(Class, boost::archive::xml_iarchive)               \
    CORVANE_DETAIL_SERIALIZE_ONE(Class, boost::archive::polymorphic_iarchive)       \
    CORVANE_DETAIL_SERIALIZE_ONE(Class, boost::archive::binary_oarchive)            \
    CORVANE_DETAIL_SERIALIZE_ONE(Class, boost::archive::xml_oarchive)               \
    CORVANE_DETAIL_SERIALIZE_ONE(Class, boost::archive::polymorphic_oarchive)

// CORVANE_INSTANTIATE_SAVE_LOAD(Class): split members save and load.
#define CORVANE_DETAIL_SAVE_ONE(Class, Archive) \
    template void Class::save<Archive>(Archive&, const unsigned int) const;
#define CORVANE_DETAIL_LOAD_ONE(Class, Archive) \
    template void Class::load<Archive>(Archive&, const unsigned int);
#define CORVANE_INSTANTIATE_SAVE_LOAD(Class)                                        \
    CORVANE_DETAIL_LOAD_ONE(Class, boost::archive::binary_iarchive)                 \
    CORVANE_DETAIL_LOAD_ONE(Class, boost::archive::xml_iarchive)                    \
    CORVANE_DETAIL_LOAD_ONE(Class, boost::archive::polymorphic_iarchive)            \
    CORVANE_DETAIL_SAVE_ONE(Class, boost::archive::binary_oarchive)                 \
    CORVANE_DETAIL_SAVE_ONE(Class, boost::archive::xml_oarchive)                    \
    CORVANE_DETAIL_SAVE_ONE(Class, boost::archive::polymorphic_oarchive)
