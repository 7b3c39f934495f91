// The upgrader's records are archived only through the library's
// polymorphic interface: over the older binary archive when reading, over
// the portable archive when writing.
#pragma once

#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>

#define UPGRADER_INSTANTIATE_SERIALIZE(Class)                                                    \
    template void Class::serialize<boost::archive::polymorphic_iarchive>(                       \
        boost::archive::polymorphic_iarchive&, const unsigned int);                             \
    template void Class::serialize<boost::archive::polymorphic_oarchive>(                       \
        boost::archive::polymorphic_oarchive&, const unsigned int);

#define UPGRADER_INSTANTIATE_SAVE_LOAD(Class)                                                    \
    template void Class::load<boost::archive::polymorphic_iarchive>(                            \
        boost::archive::polymorphic_iarchive&, const unsigned int);                             \
    template void Class::save<boost::archive::polymorphic_oarchive>(                            \
        boost::archive::polymorphic_oarchive&, const unsigned int) const;
