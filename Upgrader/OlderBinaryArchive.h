// The binary archive of the older 32-bit build: the serialization library's
// native binary layout with 4-byte int, long and size, 4-byte float, 8-byte
// double, little-endian. The library's own native archive refuses it on a
// 64-bit host (its size of long differs), so these primitives read and write
// that layout whatever the host's word size. The writer only makes test
// files; the upgrader reads.
#pragma once

#include <boost/archive/basic_binary_iarchive.hpp>
#include <boost/archive/basic_binary_iprimitive.hpp>
#include <boost/archive/basic_binary_oarchive.hpp>
#include <boost/archive/basic_binary_oprimitive.hpp>
#include <boost/archive/detail/polymorphic_iarchive_route.hpp>
#include <boost/archive/detail/polymorphic_oarchive_route.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>

// Also declares the serializer and type-info classes named below.
#include "Common/Util/ArchiveRecordChecks.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace upgrader {

// Library version the older build wrote into its header.
const unsigned int olderLibraryVersion = 9;

class older_binary_iarchive;
class older_binary_oarchive;

typedef boost::archive::basic_binary_iprimitive<older_binary_iarchive, std::istream::char_type,
                                                std::istream::traits_type>
    older_binary_iprimitive;
typedef boost::archive::basic_binary_oprimitive<older_binary_oarchive, std::ostream::char_type,
                                                std::ostream::traits_type>
    older_binary_oprimitive;

class older_binary_iarchive : public older_binary_iprimitive,
                              public boost::archive::basic_binary_iarchive<older_binary_iarchive> {
    friend class boost::archive::detail::interface_iarchive<older_binary_iarchive>;
    friend class boost::archive::detail::common_iarchive<older_binary_iarchive>;
    friend class boost::archive::basic_binary_iarchive<older_binary_iarchive>;
    friend class boost::archive::load_access;

public:
    // Reads and checks the header: signature, library version, the sizes of
    // int, long, float and double and the byte order.
    explicit older_binary_iarchive(std::istream& is, unsigned int flags = 0);
    ~older_binary_iarchive();

    using older_binary_iprimitive::load;
    void load(bool& t);
    void load(long& t);
    void load(unsigned long& t);
    void load(wchar_t& t);
    void load(std::string& s);
    void load(std::wstring& s);
    void load(boost::serialization::collection_size_type& t);
    void load(boost::archive::class_id_type& t);
    void load(boost::archive::class_id_reference_type& t);
    void load(boost::archive::object_id_type& t);
    void load(boost::archive::object_reference_type& t);

    void load_binary(void* address, std::size_t count);

    // The library indexes its class and object tables with ids read from
    // the file, unchecked: these keep a mirror of both tables and refuse an
    // id that names nothing read before, as the portable reader does.
    void load_object(void* t, boost::archive::detail::basic_iserializer const& bis);
    void register_basic_serializer(boost::archive::detail::basic_iserializer const& bis);
    boost::archive::detail::basic_pointer_iserializer const* load_pointer(
        void*& t, boost::archive::detail::basic_pointer_iserializer const* bpis,
        boost::archive::detail::basic_pointer_iserializer const* (*finder)(
            boost::serialization::extended_type_info const& type));

    // Value names are not stored; the reader notes the next one, so that a
    // collection's count can be checked against what the file still holds.
    void load_start(const char* name) { m_nextName = name; }
    void load_end(const char*) { m_nextName = nullptr; }

protected:
    template <class T>
    void load_override(T& t)
    {
        this->basic_binary_iarchive<older_binary_iarchive>::load_override(t);
    }
    void load_override(boost::archive::class_name_type& t);

private:
    util::ArchiveRecordChecks m_checks;

    std::uint32_t readUInt32();
    // A length or count read from the file, refused when the rest of the
    // file cannot hold that many units of unitSize bytes.
    std::uint32_t readLength(std::size_t unitSize, const char* what);
    std::streamoff remaining();
    const char* m_nextName = nullptr;
};

class older_binary_oarchive : public older_binary_oprimitive,
                              public boost::archive::basic_binary_oarchive<older_binary_oarchive> {
    friend class boost::archive::detail::interface_oarchive<older_binary_oarchive>;
    friend class boost::archive::detail::common_oarchive<older_binary_oarchive>;
    friend class boost::archive::basic_binary_oarchive<older_binary_oarchive>;
    friend class boost::archive::save_access;

public:
    // Writes the header of the older build.
    explicit older_binary_oarchive(std::ostream& os, unsigned int flags = 0);
    ~older_binary_oarchive();

    using older_binary_oprimitive::save;
    void save(long t);
    void save(unsigned long t);
    void save(wchar_t t);
    void save(std::string const& s);
    void save(std::wstring const& s);
    void save(boost::serialization::collection_size_type const& t);

private:
    void saveUInt32(std::uint32_t value);
};

class polymorphic_older_binary_iarchive
    : public boost::archive::detail::polymorphic_iarchive_route<older_binary_iarchive> {
public:
    explicit polymorphic_older_binary_iarchive(std::istream& is, unsigned int flags = 0);
    ~polymorphic_older_binary_iarchive() override;
};

class polymorphic_older_binary_oarchive
    : public boost::archive::detail::polymorphic_oarchive_route<older_binary_oarchive> {
public:
    explicit polymorphic_older_binary_oarchive(std::ostream& os, unsigned int flags = 0);
    ~polymorphic_older_binary_oarchive() override;
};

}  // namespace upgrader
