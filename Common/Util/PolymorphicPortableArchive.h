// The portable archives behind the library's polymorphic archive interface:
// the project file is written and read through these, so the serialize
// bodies compiled once for boost::archive::polymorphic_[io]archive run on the
// portable format.
#pragma once

#include "Common/Util/PortableBinaryArchive.h"

#include <boost/archive/detail/polymorphic_iarchive_route.hpp>
#include <boost/archive/detail/polymorphic_oarchive_route.hpp>

namespace eos {

class BOOST_SYMBOL_VISIBLE polymorphic_portable_oarchive
    : public boost::archive::detail::polymorphic_oarchive_route<portable_oarchive> {
public:
    explicit polymorphic_portable_oarchive(std::ostream& os, unsigned int flags = 0);
    ~polymorphic_portable_oarchive() override;
};

class BOOST_SYMBOL_VISIBLE polymorphic_portable_iarchive
    : public boost::archive::detail::polymorphic_iarchive_route<portable_iarchive> {
public:
    explicit polymorphic_portable_iarchive(std::istream& is, unsigned int flags = 0);
    ~polymorphic_portable_iarchive() override;
};

}  // namespace eos
