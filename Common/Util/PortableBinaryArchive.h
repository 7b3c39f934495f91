// eos::portable_oarchive / eos::portable_iarchive: the binary archive of the
// project file. Bytes do not depend on word size or byte order: integers of
// any width are a count byte plus their significant bytes, little-endian;
// floating-point values are their IEEE 754 bits in that same form; strings a
// length and their characters. The serialization library supplies the logic
// above the primitives (class records, tracking, object ids, versions).
//
// A project file is outside input, so the reader checks everything it can:
// string and collection lengths are bounded by what the stream still holds,
// class and object ids are checked against what was read before (a damaged
// id would otherwise make the library index out of bounds or alias objects of
// another class), and running out of memory while loading becomes an archive
// error.
//
// These archive types are deliberately not registered for export: exported
// classes are archived through the polymorphic forms
// (Common/Util/PolymorphicPortableArchive.h), so the registration files only
// instantiate their bodies for the polymorphic interface.
#pragma once

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/archive/basic_binary_iarchive.hpp>
#include <boost/archive/basic_binary_iprimitive.hpp>
#include <boost/archive/basic_binary_oarchive.hpp>
#include <boost/archive/basic_binary_oprimitive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>

// Also declares the serializer and type-info classes named below.
#include "Common/Util/ArchiveRecordChecks.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>

namespace eos {

// Archive flag of these primitives (the library's own flags pass through):
// refuse infinities and NaNs on writing and on reading.
const unsigned int no_infnan = 0x40;

// An archive error of these primitives; code other_exception, own text.
class BOOST_SYMBOL_VISIBLE portable_archive_exception : public boost::archive::archive_exception {
public:
    explicit portable_archive_exception(std::string const& message);
    portable_archive_exception(portable_archive_exception const&) = default;
    ~portable_archive_exception() noexcept override;
    const char* what() const noexcept override;

private:
    std::string m_message;
};

class portable_oarchive;
class portable_iarchive;

typedef boost::archive::basic_binary_oprimitive<portable_oarchive, std::ostream::char_type,
                                                std::ostream::traits_type>
    portable_oprimitive;
typedef boost::archive::basic_binary_iprimitive<portable_iarchive, std::istream::char_type,
                                                std::istream::traits_type>
    portable_iprimitive;

class BOOST_SYMBOL_VISIBLE portable_oarchive : public portable_oprimitive,
                                               public boost::archive::basic_binary_oarchive<portable_oarchive> {
    friend class boost::archive::detail::interface_oarchive<portable_oarchive>;
    friend class boost::archive::detail::common_oarchive<portable_oarchive>;
    friend class boost::archive::basic_binary_oarchive<portable_oarchive>;
    friend class boost::archive::save_access;

public:
    // Both write the archive header at once; no flag suppresses it.
    explicit portable_oarchive(std::ostream& os, unsigned int flags = 0);
    explicit portable_oarchive(std::streambuf& sb, unsigned int flags = 0);
    ~portable_oarchive();

    // Primitives. char is written as signed char so that the bytes do not
    // depend on the platform's choice of char signedness.
    void save(bool t);
    void save(char t) { saveInteger(static_cast<signed char>(t)); }
    template <class T>
    typename std::enable_if<std::is_integral<T>::value>::type save(T t)
    {
        saveInteger(t);
    }
    void save(float t);
    void save(double t);
    void save(std::string const& s);
    void save(std::wstring const& s);

    // The library's bookkeeping values.
    void save(boost::archive::tracking_type const& t) { save(static_cast<bool>(t)); }
    void save(boost::archive::class_id_type const& t);
    void save(boost::archive::class_id_reference_type const& t);
    void save(boost::archive::object_id_type const& t);
    void save(boost::archive::object_reference_type const& t);
    void save(boost::archive::version_type const& t);
    void save(boost::archive::library_version_type const& t);
    void save(boost::serialization::collection_size_type const& t);
    void save(boost::serialization::item_version_type const& t);

private:
    template <class T>
    void saveInteger(T t);
    void writeHeader();
};

class BOOST_SYMBOL_VISIBLE portable_iarchive : public portable_iprimitive,
                                               public boost::archive::basic_binary_iarchive<portable_iarchive> {
    friend class boost::archive::detail::interface_iarchive<portable_iarchive>;
    friend class boost::archive::detail::common_iarchive<portable_iarchive>;
    friend class boost::archive::basic_binary_iarchive<portable_iarchive>;
    friend class boost::archive::load_access;

public:
    // Both read and check the archive header and take its library version.
    explicit portable_iarchive(std::istream& is, unsigned int flags = 0);
    explicit portable_iarchive(std::streambuf& sb, unsigned int flags = 0);
    ~portable_iarchive();

    void load(bool& t);
    void load(char& t);
    template <class T>
    typename std::enable_if<std::is_integral<T>::value>::type load(T& t)
    {
        m_nextName = nullptr;
        loadInteger(t);
    }
    // Through the polymorphic interface a collection size arrives as a plain
    // std::size_t after the value name "count".
    void load(unsigned long& t);
    void load(float& t);
    void load(double& t);
    void load(std::string& s);
    void load(std::wstring& s);

    void load(boost::archive::tracking_type& t);
    void load(boost::archive::class_id_type& t);
    void load(boost::archive::class_id_reference_type& t);
    void load(boost::archive::object_id_type& t);
    void load(boost::archive::object_reference_type& t);
    void load(boost::archive::version_type& t);
    void load(boost::archive::library_version_type& t);
    void load(boost::serialization::collection_size_type& t);
    void load(boost::serialization::item_version_type& t);

    void load_binary(void* address, std::size_t count);

    // Value names are not stored; the reader only notes the next one.
    void load_start(const char* name);
    void load_end(const char* name);

    // Checked forms of the library's object and pointer loading.
    void load_object(void* t, boost::archive::detail::basic_iserializer const& bis);
    // The library registers the static class of a pointer before it reads
    // the pointer's class id (shared_ptr<Base> holding a Derived): the
    // mirror of its class table must count that class too.
    void register_basic_serializer(boost::archive::detail::basic_iserializer const& bis);
    boost::archive::detail::basic_pointer_iserializer const* load_pointer(
        void*& t, boost::archive::detail::basic_pointer_iserializer const* bpis,
        boost::archive::detail::basic_pointer_iserializer const* (*finder)(
            boost::serialization::extended_type_info const& type));

protected:
    // Every bookkeeping value goes to the load overloads above; the binary
    // archive's own version-dependent forms do not apply to this format.
    template <class T>
    void load_override(T& t)
    {
        this->detail_common_iarchive::load_override(t);
    }
    void load_override(boost::archive::class_id_optional_type&) {}
    void load_override(boost::archive::class_name_type& t);

private:
    template <class T>
    void loadInteger(T& t);
    void readHeader();
    void readBytes(void* address, std::size_t count);
    signed char readCountByte();
    void checkLength(std::uint64_t length, const char* what) const;
    std::streamsize remaining() const;
    // A collection's item count against the input left, or against a bound
    // where the input cannot tell its size.
    void checkCollectionSize(std::uint64_t count) const;
    [[noreturn]] void rethrowAsArchiveError();

    std::streamsize m_available = -1;  // bytes the stream held after the header; -1 unknown
    std::streamsize m_consumed = 0;
    const char* m_nextName = nullptr;
    util::ArchiveRecordChecks m_checks;
};

}  // namespace eos
