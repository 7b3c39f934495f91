/*
 * Reads and writes the 32-bit binary layout by replacing the library's primitives for types whose
 * width differs between hosts. Construction handles the header, after which the library drives the
 * records and calls back into the load and save overloads here. On reading, lengths are compared
 * with the bytes left in the stream, and class and object ids are passed to m_checks, which also
 * brackets object and pointer loads. The polymorphic classes route the virtual archive interface
 * to these two archives, and the explicit instantiations at the end supply the library templates
 * they derive from.
 */
#include "Upgrader/OlderBinaryArchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/serialization/extended_type_info.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/archive/impl/basic_binary_oprimitive.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_oarchive.ipp>
#include <boost/serialization/throw_exception.hpp>

#include <cstring>
#include <new>
#include <stdexcept>

namespace upgrader {

namespace {

const char* const signature = "serialization::archive";

[[noreturn]] void fail(boost::archive::archive_exception::exception_code code, const char* detail)
{
    boost::serialization::throw_exception(boost::archive::archive_exception(code, detail));
}

// Takes a std::string so that it can also be handed to m_checks as its error callback; both routes
// end in the same input stream error.
[[noreturn]] void damaged(std::string const& detail)
{
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error, detail.c_str()));
}

}  // namespace

// ---------------------------------------------------------------------------

older_binary_iarchive::older_binary_iarchive(std::istream& is, unsigned int flags)
    : older_binary_iprimitive(*is.rdbuf(), true),
      boost::archive::basic_binary_iarchive<older_binary_iarchive>(flags),
      m_checks(damaged, " names a class never loaded through a pointer")
{
    // The header goes through this class's own loads, so the signature's length is read as 4 bytes
    // whatever the host's size_t is.
    std::string fileSignature;
    load(fileSignature);
    if (fileSignature != signature)
        fail(boost::archive::archive_exception::invalid_signature, nullptr);
    std::uint16_t version = 0;
    load_binary(&version, 2);
    // Refuses zero and anything newer than the linked library, which could not know the layout of
    // a later version.
    if (version == 0 || version > boost::archive::BOOST_ARCHIVE_VERSION())
        fail(boost::archive::archive_exception::unsupported_version, nullptr);
    // Has to be set before the first record, because the library picks the width of its own
    // bookkeeping fields by this version.
    set_library_version(boost::archive::library_version_type(version));
    // Sizes of int, long, float and double, then the byte order.
    const unsigned char sizes[4] = {4, 4, 4, 8};
    const char* const names[4] = {"size of int", "size of long", "size of float", "size of double"};
    // One byte per type, in the order of names. A file from a build with 8-byte long passes i = 0
    // and fails at i = 1 with "size of long".
    for (int i = 0; i < 4; ++i) {
        unsigned char size = 0;
        load_binary(&size, 1);
        if (size != sizes[i])
            fail(boost::archive::archive_exception::incompatible_native_format, names[i]);
    }
    // The writer's int 1 is stored as 01 00 00 00. A big-endian file would hold 00 00 00 01, which
    // reads here as 16777216 and is refused.
    if (readUInt32() != 1)
        fail(boost::archive::archive_exception::incompatible_native_format, "endian setting");
}

older_binary_iarchive::~older_binary_iarchive() = default;

// Either fills the whole buffer or throws, so callers need not test for a short read.
void older_binary_iarchive::load_binary(void* address, std::size_t count)
{
    if (count == 0)
        return;
    std::streamsize got = m_sb.sgetn(static_cast<char*>(address), static_cast<std::streamsize>(count));
    if (got != static_cast<std::streamsize>(count))
        fail(boost::archive::archive_exception::input_stream_error, "the file ends inside a record");
}

// Assembles the value by shifts, so the host's byte order does not matter: 2C 01 00 00 gives 0x2C
// + (0x01 << 8) = 300.
std::uint32_t older_binary_iarchive::readUInt32()
{
    unsigned char bytes[4];
    load_binary(bytes, 4);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
           | std::uint32_t(bytes[3]) << 24;
}

// Measures by seeking to the end and back to the current position. A result of -1 means the stream
// cannot tell, and readLength then skips its check.
std::streamoff older_binary_iarchive::remaining()
{
    const std::streamoff here = m_sb.pubseekoff(0, std::ios::cur, std::ios::in);
    const std::streamoff end = m_sb.pubseekoff(0, std::ios::end, std::ios::in);
    m_sb.pubseekpos(here, std::ios::in);
    return (here < 0 || end < 0) ? -1 : end - here;
}

// Runs before the caller allocates, so a damaged length cannot ask for gigabytes. The product is
// taken in 64 bits and cannot wrap: length 10 with unitSize 2 needs 20 bytes and is refused when
// 19 are left.
std::uint32_t older_binary_iarchive::readLength(std::size_t unitSize, const char* what)
{
    const std::uint32_t length = readUInt32();
    const std::streamoff left = remaining();
    if (left >= 0 && std::uint64_t(length) * unitSize > std::uint64_t(left))
        fail(boost::archive::archive_exception::input_stream_error, what);
    return length;
}

void older_binary_iarchive::load(bool& t)
{
    unsigned char byte = 0;
    load_binary(&byte, 1);
    // A bool holding any other byte value would be undefined behaviour, so the raw byte is tested
    // before it is converted.
    if (byte > 1)
        fail(boost::archive::archive_exception::input_stream_error, "a flag is neither 0 nor 1");
    t = byte != 0;
}

// The cast through int32_t keeps the sign where long is 8 bytes: FF FF FF FF becomes -1, not
// 4294967295.
void older_binary_iarchive::load(long& t) { t = static_cast<std::int32_t>(readUInt32()); }

// Through the polymorphic interface a collection's size arrives here, named
// "count": every element takes at least one byte of what is left.
void older_binary_iarchive::load(unsigned long& t)
{
    const bool count = m_nextName && std::strcmp(m_nextName, "count") == 0;
    // The name serves one value only; left in place, a further unsigned long read before the next
    // load_start or load_end would be taken for a count as well.
    m_nextName = nullptr;
    t = count ? readLength(1, "collection longer than the file") : readUInt32();
}

// The file holds 2 bytes per character even where the host's wchar_t has 4, so the unit is read at
// its stored width and then widened.
void older_binary_iarchive::load(wchar_t& t)
{
    std::uint16_t unit = 0;
    load_binary(&unit, 2);
    t = static_cast<wchar_t>(unit);
}

void older_binary_iarchive::load(std::string& s)
{
    const std::uint32_t length = readLength(1, "string longer than the file");
    s.resize(length);
    if (length > 0)
        load_binary(&s[0], length);
}

// The length counts 2-byte units, not bytes: a length of 5 stands for 10 bytes in the file.
void older_binary_iarchive::load(std::wstring& s)
{
    const std::uint32_t length = readLength(2, "string longer than the file");
    s.resize(length);
    for (std::uint32_t i = 0; i < length; ++i)
        load(s[i]);
}

void older_binary_iarchive::load(boost::serialization::collection_size_type& t)
{
    // Every element takes at least one byte.
    t = boost::serialization::collection_size_type(readLength(1, "collection longer than the file"));
}

// Stored as a signed 16-bit value, so FF FF gives -1, the library's tag for a null pointer. The id
// is reported to m_checks as soon as it is read, before the library can index a table with it.
void older_binary_iarchive::load(boost::archive::class_id_type& t)
{
    std::int16_t raw = 0;
    load_binary(&raw, 2);
    const int id = raw;
    t = boost::archive::class_id_type(id);
    m_checks.classIdRead(id);
}

// Goes through the base type's overload, so a reference to a class is checked like a first
// mention.
void older_binary_iarchive::load(boost::archive::class_id_reference_type& t)
{
    load(static_cast<boost::archive::class_id_type&>(t));
}

void older_binary_iarchive::load_override(boost::archive::class_name_type& t)
{
    const std::uint32_t length = readUInt32();
    // The library's name buffer has a fixed size and needs one place for the terminator. With the
    // usual key size of 128, a length of 127 is accepted and 128 is refused. This bound also makes
    // a check against the remaining bytes unnecessary.
    if (length > BOOST_SERIALIZATION_MAX_KEY_SIZE - 1)
        fail(boost::archive::archive_exception::invalid_class_name, nullptr);
    std::string name(length, '\0');
    if (length > 0)
        load_binary(&name[0], length);
    std::memcpy(t, name.data(), name.size());
    // The file stores no terminator, so it is added here.
    t.t[name.size()] = '\0';
    m_checks.classNameRead(name);
}

void older_binary_iarchive::load(boost::archive::object_id_type& t)
{
    const std::uint32_t id = readUInt32();
    t = boost::archive::object_id_type(id);
    m_checks.objectIdRead(id);
}

void older_binary_iarchive::load(boost::archive::object_reference_type& t)
{
    load(static_cast<boost::archive::object_id_type&>(t));
}

// Loading an object re-enters this method for nested objects. An allocation failure is turned into
// an archive error in the innermost frame, and the outer frames let that error pass, as they catch
// only the two standard types.
void older_binary_iarchive::load_object(void* t, boost::archive::detail::basic_iserializer const& bis)
{
    // Kept as a named local so that it lives until the nested load has finished or thrown.
    const util::ArchiveRecordChecks::Load load = m_checks.objectLoad(bis);
    try {
        boost::archive::detail::basic_iarchive::load_object(t, bis);
    } catch (std::bad_alloc const&) {
        damaged("out of memory while reading");
    } catch (std::length_error const&) {
        damaged("length beyond limits");
    }
}

// The library registers first, so if it throws, the mirror in m_checks has not moved ahead of the
// real table.
void older_binary_iarchive::register_basic_serializer(boost::archive::detail::basic_iserializer const& bis)
{
    boost::archive::detail::basic_iarchive::register_basic_serializer(bis);
    m_checks.serializerRegistered(bis);
}

// Returns the serializer the library settled on for the pointer. Both handlers end in damaged,
// which does not return, so no path leaves without a value.
boost::archive::detail::basic_pointer_iserializer const* older_binary_iarchive::load_pointer(
    void*& t, boost::archive::detail::basic_pointer_iserializer const* bpis,
    boost::archive::detail::basic_pointer_iserializer const* (*finder)(
        boost::serialization::extended_type_info const& type))
{
    const util::ArchiveRecordChecks::Load load = m_checks.pointerLoad(bpis, finder);
    try {
        return boost::archive::detail::basic_iarchive::load_pointer(t, bpis, finder);
    } catch (std::bad_alloc const&) {
        damaged("out of memory while reading");
    } catch (std::length_error const&) {
        damaged("length beyond limits");
    }
}

// ---------------------------------------------------------------------------

older_binary_oarchive::older_binary_oarchive(std::ostream& os, unsigned int flags)
    : older_binary_oprimitive(*os.rdbuf(), true), boost::archive::basic_binary_oarchive<older_binary_oarchive>(flags)
{
    // The explicit std::string selects the overload with a 4-byte length; a plain character
    // pointer would go to the base primitive, which writes a size of the host's width. The header
    // comes to 36 bytes: 4 for the length, 22 for the signature, 2 for the version, 4 for the
    // sizes and 4 for the byte order mark.
    save(std::string(signature));
    const std::uint16_t version = olderLibraryVersion;
    save_binary(&version, 2);
    const unsigned char sizes[4] = {4, 4, 4, 8};
    save_binary(sizes, 4);
    saveUInt32(1);
}

older_binary_oarchive::~older_binary_oarchive() = default;

// The inverse of readUInt32, lowest byte first: 300 is written as 2C 01 00 00.
void older_binary_oarchive::saveUInt32(std::uint32_t value)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    save_binary(bytes, 4);
}

// Keeps the low 32 bits, which the reader sign-extends again: -2 is stored as FE FF FF FF and
// comes back as -2. Values within the 32-bit range survive the round trip.
void older_binary_oarchive::save(long t) { saveUInt32(static_cast<std::uint32_t>(static_cast<std::int32_t>(t))); }

void older_binary_oarchive::save(unsigned long t) { saveUInt32(static_cast<std::uint32_t>(t)); }

void older_binary_oarchive::save(wchar_t t)
{
    const std::uint16_t unit = static_cast<std::uint16_t>(t);
    save_binary(&unit, 2);
}

void older_binary_oarchive::save(std::string const& s)
{
    saveUInt32(static_cast<std::uint32_t>(s.size()));
    save_binary(s.data(), s.size());
}

// Writes the number of characters, then 2 bytes for each, matching the wide string load.
void older_binary_oarchive::save(std::wstring const& s)
{
    saveUInt32(static_cast<std::uint32_t>(s.size()));
    for (wchar_t c : s)
        save(c);
}

// Narrowed to 4 bytes, since the host's size_t may be 8 and the reader expects the older width.
void older_binary_oarchive::save(boost::serialization::collection_size_type const& t)
{
    saveUInt32(static_cast<std::uint32_t>(std::size_t(t)));
}

// ---------------------------------------------------------------------------

polymorphic_older_binary_iarchive::polymorphic_older_binary_iarchive(std::istream& is, unsigned int flags)
    : boost::archive::detail::polymorphic_iarchive_route<older_binary_iarchive>(is, flags)
{
}

polymorphic_older_binary_iarchive::~polymorphic_older_binary_iarchive() = default;

// The route base builds the older archive on the stream, so the header is written during
// construction, before any record.
polymorphic_older_binary_oarchive::polymorphic_older_binary_oarchive(std::ostream& os, unsigned int flags)
    : boost::archive::detail::polymorphic_oarchive_route<older_binary_oarchive>(os, flags)
{
}

polymorphic_older_binary_oarchive::~polymorphic_older_binary_oarchive() = default;

}  // namespace upgrader

namespace boost {
namespace archive {
// The member definitions of these templates come from the .ipp files included above. The library
// is not built for these archive types, so without the instantiations their members would be
// undefined at link time.
template class basic_binary_iprimitive<upgrader::older_binary_iarchive, std::istream::char_type,
                                       std::istream::traits_type>;
template class basic_binary_oprimitive<upgrader::older_binary_oarchive, std::ostream::char_type,
                                       std::ostream::traits_type>;
template class basic_binary_iarchive<upgrader::older_binary_iarchive>;
template class basic_binary_oarchive<upgrader::older_binary_oarchive>;
namespace detail {
// The serializer maps are separate for each archive type, so the reader and the writer both need
// their own.
template class archive_serializer_map<upgrader::older_binary_iarchive>;
template class archive_serializer_map<upgrader::older_binary_oarchive>;
}  // namespace detail
}  // namespace archive
}  // namespace boost
