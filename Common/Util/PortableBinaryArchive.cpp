/*
 * Turns values into a platform-neutral byte stream and back. Most save overloads convert their
 * value to an integer and pass it to saveInteger; the load overloads take the same form apart
 * through loadInteger and readBytes, checking lengths on the way. The reader carries state from
 * call to call: the bytes consumed against what the stream held at the start, the name noted for
 * the next value, and m_checks, which is told of class ids, object ids, class names and
 * serializers as they pass. The header comes first on both sides, because the library version in
 * it selects how later bookkeeping values are read.
 */
#include "Common/Util/PortableBinaryArchive.h"
#include "Common/Util/PolymorphicPortableArchive.h"

#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/archive/impl/basic_binary_oprimitive.ipp>
#include <boost/serialization/extended_type_info.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <new>
#include <sstream>
#include <stdexcept>

namespace eos {

namespace {

// Opens each archive; readHeader refuses input that starts with another byte.
const unsigned char magicByte = 0x7F;

// Strings of unknown remaining input are read in pieces of this size, so a
// damaged length cannot allocate more than the stream really holds.
const std::size_t stringChunk = 1 << 16;

template <class T>
std::string illegalValueText(T value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "serialization of illegal floating point value: " << value;
    return text.str();
}

// Bits written for a value: every NaN becomes the one quiet NaN with a clear
// sign, so archives do not carry the platform's payloads.
template <class Bits, class T>
Bits canonicalBits(T value)
{
    static_assert(sizeof(Bits) == sizeof(T), "bit pattern width");
    // For 32 bits this gives 0x7FFFFFFF, and signBit below becomes 0x80000000. With exponent and
    // mantissa bits all set the pattern is itself a NaN, so it doubles as the canonical one.
    const Bits exponentAndMantissa = static_cast<Bits>(~Bits(0) >> 1);
    const Bits signBit = static_cast<Bits>(~exponentAndMantissa);
    if (std::isnan(value))
        return exponentAndMantissa;
    if (std::isinf(value)) {
        // Negative infinity adds the sign bit: as a float it is 0xFF800000.
        const Bits infinity = sizeof(T) == 4 ? Bits(0x7F800000u) : Bits(0x7FF0000000000000ull);
        return std::signbit(value) ? static_cast<Bits>(infinity | signBit) : infinity;
    }
    // Finite values keep their exact bits, including the sign of -0.0. Copying with memcpy avoids
    // the aliasing violation of a pointer cast.
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <class T>
bool isNegative(T t)
{
    // For unsigned types the comparison is not compiled at all, as it could not be true.
    if constexpr (std::is_signed<T>::value)
        return t < 0;
    else
        return false;
}

}  // namespace

// ---------------------------------------------------------------------------

portable_archive_exception::portable_archive_exception(std::string const& message)
    : boost::archive::archive_exception(other_exception), m_message(message)
{
}

portable_archive_exception::~portable_archive_exception() noexcept = default;

// Replaces the base class's text; the pointer is good only while this exception object lives.
const char* portable_archive_exception::what() const noexcept { return m_message.c_str(); }

// ---------------------------------------------------------------------------

portable_oarchive::portable_oarchive(std::ostream& os, unsigned int flags)
    : portable_oprimitive(*os.rdbuf(), true), boost::archive::basic_binary_oarchive<portable_oarchive>(flags)
{
    writeHeader();
}

// The `true` is the primitive's no_codecvt argument, which leaves the buffer's locale alone. The
// archive keeps a reference to the buffer, so the buffer must outlive it.
portable_oarchive::portable_oarchive(std::streambuf& sb, unsigned int flags)
    : portable_oprimitive(sb, true), boost::archive::basic_binary_oarchive<portable_oarchive>(flags)
{
    writeHeader();
}

portable_oarchive::~portable_oarchive() = default;

// A library version from 1 to 255 makes a header of three bytes: the magic byte, the count 1 and
// the version.
void portable_oarchive::writeHeader()
{
    save_binary(&magicByte, 1);
    saveInteger(static_cast<std::uint16_t>(boost::archive::BOOST_ARCHIVE_VERSION()));
}

// The sign lives in the count byte, not in the top bit of the data. So 300 (0x012C) becomes 02 2C
// 01, 128 becomes 01 80, and -200 becomes FF 38, where FF is the count -1 and the reader restores
// the dropped sign bytes. Zero is the single byte 00.
template <class T>
void portable_oarchive::saveInteger(T t)
{
    static_assert(sizeof(T) <= 8, "integers of up to 64 bits");
    if (t == 0) {
        const unsigned char zero = 0;
        save_binary(&zero, 1);
        return;
    }
    // Count the bytes that carry information: shift until nothing but sign
    // bits is left.
    signed char size = 0;
    T rest = t;
    // The body runs before the test because -1 meets the stop condition from the start, yet still
    // needs one data byte: it is written as FF FF.
    do {
        rest = static_cast<T>(rest >> 8);
        ++size;
    } while (rest != 0 && !(std::is_signed<T>::value && rest == static_cast<T>(-1)));

    unsigned char bytes[9];
    // At most eight data bytes follow, so the negated size fits a signed char and the array holds
    // count and data together.
    bytes[0] = static_cast<unsigned char>(isNegative(t) ? -size : size);
    const std::uint64_t bits = static_cast<std::uint64_t>(static_cast<typename std::make_unsigned<T>::type>(t));
    for (int i = 0; i < size; ++i)
        bytes[1 + i] = static_cast<unsigned char>(bits >> (8 * i));
    save_binary(bytes, 1 + size);
}

void portable_oarchive::save(bool t)
{
    // The pair 1, 1 is what saveInteger would write for the number 1, so a flag has the same form
    // as any other integer.
    if (t) {
        const unsigned char bytes[2] = {1, 1};
        save_binary(bytes, 2);
    } else {
        saveInteger(0);
    }
}

void portable_oarchive::save(float t)
{
    // The test comes before any output, so a refused value leaves nothing in the stream.
    if ((get_flags() & no_infnan) && !std::isfinite(t))
        throw portable_archive_exception(illegalValueText(t));
    // The bits are shortened like any integer: 1.0f is 0x3F800000 and takes 04 00 00 80 3F, 0.0f
    // takes a single zero byte, and -0.0f needs all four data bytes for its sign.
    saveInteger(canonicalBits<std::uint32_t>(t));
}

void portable_oarchive::save(double t)
{
    if ((get_flags() & no_infnan) && !std::isfinite(t))
        throw portable_archive_exception(illegalValueText(t));
    saveInteger(canonicalBits<std::uint64_t>(t));
}

void portable_oarchive::save(std::string const& s)
{
    // The length is explicit, so embedded zero characters survive; "ab" becomes 01 02 61 62 and an
    // empty string just 00.
    saveInteger(static_cast<std::uint64_t>(s.size()));
    if (!s.empty())
        save_binary(s.data(), s.size());
}

// Wide characters go one integer each: their width differs between
// platforms, the integer encoding does not care.
void portable_oarchive::save(std::wstring const& s)
{
    // This counts characters, not bytes; the reader loops over the same number.
    saveInteger(static_cast<std::uint64_t>(s.size()));
    for (wchar_t c : s)
        saveInteger(c);
}

void portable_oarchive::save(boost::archive::class_id_type const& t)
{
    // -1, the null-pointer mark, becomes 0xFFFF.
    saveInteger(static_cast<std::uint16_t>(static_cast<std::int16_t>(t)));
}

void portable_oarchive::save(boost::archive::class_id_reference_type const& t)
{
    // The cast picks the overload for the base id type. Without it the call would choose this same
    // method again and recurse without end.
    save(static_cast<boost::archive::class_id_type const&>(t));
}

void portable_oarchive::save(boost::archive::object_id_type const& t)
{
    saveInteger(static_cast<std::uint32_t>(t));
}

void portable_oarchive::save(boost::archive::object_reference_type const& t)
{
    save(static_cast<boost::archive::object_id_type const&>(t));
}

// Written with up to 32 bits, which is the width load(version_type&) expects for library versions
// from 8 on.
void portable_oarchive::save(boost::archive::version_type const& t) { saveInteger(static_cast<std::uint32_t>(t)); }

void portable_oarchive::save(boost::archive::library_version_type const& t)
{
    saveInteger(static_cast<std::uint16_t>(t));
}

void portable_oarchive::save(boost::serialization::collection_size_type const& t)
{
    // Widened to 64 bits, the type in which the reader takes the count before checking it.
    saveInteger(static_cast<std::uint64_t>(static_cast<std::size_t>(t)));
}

void portable_oarchive::save(boost::serialization::item_version_type const& t)
{
    saveInteger(static_cast<std::uint32_t>(static_cast<unsigned int>(t)));
}

// ---------------------------------------------------------------------------

namespace {

// Bytes from the current position to the end, or -1 when the buffer cannot
// seek. The position is left where it was.
std::streamsize bytesLeft(std::streambuf& sb)
{
    const std::streampos here = sb.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == std::streampos(std::streamoff(-1)))
        return -1;
    const std::streampos end = sb.pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Measuring moved the read position to the end. If it cannot be put back, later reads would
    // start at the wrong place, so this is an error and not an unknown length.
    if (sb.pubseekpos(here, std::ios_base::in) != here)
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    if (end == std::streampos(std::streamoff(-1)) || end < here)
        return -1;
    return static_cast<std::streamsize>(end - here);
}

// Both reader constructors hand this to m_checks. It gives its errors the same type and opening
// words as the length checks below.
[[noreturn]] void archiveDamaged(std::string const& detail)
{
    throw portable_archive_exception("archive damaged: " + detail);
}

const char* const neverThroughPointer = " names a class that is never loaded through a pointer";

}  // namespace

portable_iarchive::portable_iarchive(std::istream& is, unsigned int flags)
    : portable_iprimitive(*is.rdbuf(), true),
      boost::archive::basic_binary_iarchive<portable_iarchive>(flags),
      m_checks(archiveDamaged, neverThroughPointer)
{
    // A bad header throws out of the constructor, so no reader object ever exists for input with a
    // wrong magic byte or a newer library version.
    readHeader();
}

portable_iarchive::portable_iarchive(std::streambuf& sb, unsigned int flags)
    : portable_iprimitive(sb, true),
      boost::archive::basic_binary_iarchive<portable_iarchive>(flags),
      m_checks(archiveDamaged, neverThroughPointer)
{
    readHeader();
}

portable_iarchive::~portable_iarchive() = default;

void portable_iarchive::readHeader()
{
    // Measured before the magic byte is read. The header bytes are therefore part of m_available
    // and of m_consumed alike, and cancel out in remaining().
    m_available = bytesLeft(m_sb);
    unsigned char magic = 0;
    readBytes(&magic, 1);
    if (magic != magicByte)
        throw boost::archive::archive_exception(boost::archive::archive_exception::invalid_signature);
    std::uint16_t version = 0;
    loadInteger(version);
    // Only newer versions are refused; older ones are accepted and read in their own widths.
    if (version > static_cast<std::uint16_t>(boost::archive::BOOST_ARCHIVE_VERSION()))
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_version);
    // The loads of tracking types, class ids and class versions branch on this value, so it must
    // be set before any of them runs.
    set_library_version(boost::archive::library_version_type(version));
}

// The loads in this reader take their bytes through here, which keeps m_consumed in step with the
// stream. A short read is counted before it throws.
void portable_iarchive::readBytes(void* address, std::size_t count)
{
    const std::streamsize wanted = static_cast<std::streamsize>(count);
    const std::streamsize got = m_sb.sgetn(static_cast<char*>(address), wanted);
    if (got > 0)
        m_consumed += got;
    if (got != wanted)
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
}

void portable_iarchive::load_binary(void* address, std::size_t count)
{
    // A noted name belongs to the next value only. Loads clear it so that a leftover "count"
    // cannot make a later unsigned long pass for a collection size.
    m_nextName = nullptr;
    checkLength(count, "binary block");
    readBytes(address, count);
}

std::streamsize portable_iarchive::remaining() const
{
    // The floor of 0 keeps a stream that yields more than was first measured from producing a
    // negative result, which callers would take for an unknown length.
    return m_available < 0 ? -1 : std::max<std::streamsize>(0, m_available - m_consumed);
}

// Passes any length when the input size is unknown. Otherwise a length equal to the rest is still
// allowed: with 10 bytes left, 10 passes and 11 throws.
void portable_iarchive::checkLength(std::uint64_t length, const char* what) const
{
    const std::streamsize left = remaining();
    if (left >= 0 && length > static_cast<std::uint64_t>(left))
        throw portable_archive_exception(std::string("archive damaged: ") + what + " of " + std::to_string(length)
                                         + " exceeds the " + std::to_string(left) + " bytes left in the input");
}

void portable_iarchive::checkCollectionSize(std::uint64_t count) const
{
    // Treats each item as taking at least one byte, so with 100 bytes left a count of 101 is
    // refused.
    checkLength(count, "collection size");
    // Where the input cannot tell its size, a count no project comes near
    // is refused here: the library would allocate for it before reading.
    const std::uint64_t unknownInputLimit = std::uint64_t(1) << 28;
    // The limit is 268435456 items; that exact count still passes.
    if (remaining() < 0 && count > unknownInputLimit)
        throw portable_archive_exception("archive damaged: collection size of " + std::to_string(count)
                                         + " exceeds the " + std::to_string(unknownInputLimit)
                                         + " items read from an input of unknown length");
}

signed char portable_iarchive::readCountByte()
{
    unsigned char c = 0;
    readBytes(&c, 1);
    return static_cast<signed char>(c);
}

// Reverses saveInteger. The stored width need not match T: a value fits any type with room for its
// data bytes, so a number written from a 64-bit integer can be read into a short one if it is
// small enough.
template <class T>
void portable_iarchive::loadInteger(T& t)
{
    static_assert(sizeof(T) <= 8, "integers of up to 64 bits");
    const signed char count = readCountByte();
    if (count == 0) {
        t = 0;
        return;
    }
    if (std::is_unsigned<T>::value && count < 0)
        throw portable_archive_exception("cannot read a negative number into an unsigned type");
    // Negated as int, because a count of -128 has no positive counterpart in a signed char.
    const int size = count < 0 ? -int(count) : int(count);
    // Must come before the read: it also keeps size within the eight bytes of the buffer below.
    if (size > static_cast<int>(sizeof(T)))
        throw portable_archive_exception("requested integer size exceeds type size: " + std::to_string(int(count)));
    unsigned char bytes[8];
    readBytes(bytes, static_cast<std::size_t>(size));
    // A negative number starts with all bits set, which supplies the sign bytes the writer
    // dropped. Reading FF 38 into a short replaces the lowest byte with 38 and gives 0xFF38, that
    // is -200.
    std::uint64_t bits = count < 0 ? ~std::uint64_t(0) : 0;
    for (int i = 0; i < size; ++i) {
        // The slot is cleared first, since OR alone could not turn the preset ones of a negative
        // number into zeros.
        bits &= ~(std::uint64_t(0xFF) << (8 * i));
        bits |= std::uint64_t(bytes[i]) << (8 * i);
    }
    t = static_cast<T>(static_cast<typename std::make_unsigned<T>::type>(bits));
}

// Decodes by hand because std::make_unsigned, which loadInteger relies on, does not accept bool.
// Counts other than 0 and 1 are refused, while any nonzero data byte reads as true.
void portable_iarchive::load(bool& t)
{
    m_nextName = nullptr;
    const signed char count = readCountByte();
    if (count == 0) {
        t = false;
        return;
    }
    if (count != 1)
        throw portable_archive_exception("requested integer size exceeds type size: " + std::to_string(int(count)));
    unsigned char byte = 0;
    readBytes(&byte, 1);
    t = byte != 0;
}

void portable_iarchive::load(char& t)
{
    m_nextName = nullptr;
    // Read as signed char to mirror save(char), then converted to whatever signedness char has
    // here.
    signed char c = 0;
    loadInteger(c);
    t = static_cast<char>(c);
}

void portable_iarchive::load(unsigned long& t)
{
    // The name has to be examined before it is cleared, and is compared by content because the
    // caller's pointer may be to any copy of the text.
    const bool collectionSize = m_nextName && std::strcmp(m_nextName, "count") == 0;
    m_nextName = nullptr;
    loadInteger(t);
    if (collectionSize)
        checkCollectionSize(t);
}

void portable_iarchive::load(float& t)
{
    m_nextName = nullptr;
    std::uint32_t bits = 0;
    loadInteger(bits);
    // The integer carries the IEEE bits, not a numeric value, so it is copied and not converted.
    // When no_infnan refuses the value, t has already been overwritten.
    std::memcpy(&t, &bits, sizeof t);
    if ((get_flags() & no_infnan) && !std::isfinite(t))
        throw portable_archive_exception(illegalValueText(t));
}

void portable_iarchive::load(double& t)
{
    m_nextName = nullptr;
    std::uint64_t bits = 0;
    loadInteger(bits);
    std::memcpy(&t, &bits, sizeof t);
    if ((get_flags() & no_infnan) && !std::isfinite(t))
        throw portable_archive_exception(illegalValueText(t));
}

void portable_iarchive::load(std::string& s)
{
    m_nextName = nullptr;
    std::uint64_t length = 0;
    loadInteger(length);
    checkLength(length, "string length");
    // Needed mainly for input of unknown size, where checkLength lets every length through.
    if (length > s.max_size())
        throw portable_archive_exception("archive damaged: string length of " + std::to_string(length)
                                         + " is beyond any string");
    s.clear();
    // With a known size the length has already been checked against the bytes left, so one
    // allocation and one read are enough.
    if (remaining() >= 0) {
        s.resize(static_cast<std::size_t>(length));
        if (length > 0)
            readBytes(&s[0], s.size());
        return;
    }
    // With an unknown size the string grows only as data arrives. A length of 150000 is read as
    // 65536, 65536 and 18928 bytes; a stream that ends early throws with at most one unfilled
    // piece allocated.
    while (s.size() < length) {
        const std::size_t done = s.size();
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(stringChunk, length - done));
        s.resize(done + piece);
        readBytes(&s[done], piece);
    }
}

void portable_iarchive::load(std::wstring& s)
{
    m_nextName = nullptr;
    std::uint64_t length = 0;
    loadInteger(length);
    // Every character takes at least one byte.
    checkLength(length, "string length");
    // No space is reserved from the stored length, so on input of unknown size memory grows only
    // with the characters actually read.
    s.clear();
    for (std::uint64_t i = 0; i < length; ++i) {
        wchar_t c = 0;
        loadInteger(c);
        s.push_back(c);
    }
}

void portable_iarchive::load(boost::archive::tracking_type& t)
{
    m_nextName = nullptr;
    // From version 7 on the flag is read as a bool; before that as a signed 8-bit number, where
    // any nonzero value means tracked.
    if (get_library_version() >= boost::archive::library_version_type(7)) {
        bool flag = false;
        load(flag);
        t = boost::archive::tracking_type(flag);
    } else {
        std::int8_t flag = 0;
        loadInteger(flag);
        t = boost::archive::tracking_type(flag != 0);
    }
}

void portable_iarchive::load(boost::archive::class_id_type& t)
{
    m_nextName = nullptr;
    const boost::archive::library_version_type version = get_library_version();
    int id = 0;
    if (version >= boost::archive::library_version_type(8)) {
        std::uint16_t raw = 0;
        loadInteger(raw);
        id = static_cast<std::int16_t>(raw);
    } else if (version == boost::archive::library_version_type(7)) {
        // Keeping the low 16 bits makes a null pointer come out as -1 whether it was stored as -1
        // or as 65535.
        std::int32_t raw = 0;
        loadInteger(raw);
        id = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw & 0xFFFF));
    } else {
        std::int16_t raw = 0;
        loadInteger(raw);
        id = raw;
    }
    t = boost::archive::class_id_type(id);
    // By now the id has its signed form in every branch, so the null-pointer mark reaches m_checks
    // as -1 whatever the version.
    m_checks.classIdRead(id);
}

void portable_iarchive::load(boost::archive::class_id_reference_type& t)
{
    // As on the writing side, the cast avoids endless recursion; it also sends references through
    // the same m_checks call.
    load(static_cast<boost::archive::class_id_type&>(t));
}

void portable_iarchive::load_override(boost::archive::class_name_type& t)
{
    m_nextName = nullptr;
    std::uint64_t length = 0;
    loadInteger(length);
    // Leaves room for the terminating zero in the library's key buffer of
    // BOOST_SERIALIZATION_MAX_KEY_SIZE characters. This also bounds the allocation below.
    if (length > BOOST_SERIALIZATION_MAX_KEY_SIZE - 1)
        throw boost::archive::archive_exception(boost::archive::archive_exception::invalid_class_name);
    // Read into a temporary first, so a stream that ends early leaves the caller's buffer
    // untouched.
    std::string name(static_cast<std::size_t>(length), '\0');
    if (length > 0)
        readBytes(&name[0], name.size());
    std::memcpy(t, name.data(), name.size());
    t.t[name.size()] = '\0';
    m_checks.classNameRead(name);
}

void portable_iarchive::load(boost::archive::object_id_type& t)
{
    m_nextName = nullptr;
    std::uint32_t id = 0;
    loadInteger(id);
    t = boost::archive::object_id_type(id);
    m_checks.objectIdRead(id);
}

void portable_iarchive::load(boost::archive::object_reference_type& t)
{
    load(static_cast<boost::archive::object_id_type&>(t));
}

void portable_iarchive::load(boost::archive::version_type& t)
{
    m_nextName = nullptr;
    const boost::archive::library_version_type version = get_library_version();
    using boost::archive::library_version_type;
    // Versions up to 2 and from 8 on use 32 bits, version 6 uses 16, and 3, 4, 5 and 7 use 8. The
    // width acts as a limit: a stored 300 needs two data bytes, so loadInteger refuses it in the
    // 8-bit branch.
    if (version >= library_version_type(8) || version <= library_version_type(2)) {
        std::uint32_t v = 0;
        loadInteger(v);
        t = boost::archive::version_type(v);
    } else if (version == library_version_type(6)) {
        std::uint16_t v = 0;
        loadInteger(v);
        t = boost::archive::version_type(v);
    } else {
        std::uint8_t v = 0;
        loadInteger(v);
        t = boost::archive::version_type(v);
    }
}

// Only delivers the value; the version that steers this reader stays the one set in readHeader.
void portable_iarchive::load(boost::archive::library_version_type& t)
{
    m_nextName = nullptr;
    std::uint16_t v = 0;
    loadInteger(v);
    t = boost::archive::library_version_type(v);
}

void portable_iarchive::load(boost::serialization::collection_size_type& t)
{
    m_nextName = nullptr;
    std::uint64_t v = 0;
    loadInteger(v);
    // Checked before t is assigned, so the library never gets a refused count to allocate for.
    checkCollectionSize(v);
    t = boost::serialization::collection_size_type(static_cast<std::size_t>(v));
}

void portable_iarchive::load(boost::serialization::item_version_type& t)
{
    m_nextName = nullptr;
    std::uint32_t v = 0;
    loadInteger(v);
    t = boost::serialization::item_version_type(v);
}

// Keeps the pointer, not a copy: the text must stay alive until the next load or load_end.
void portable_iarchive::load_start(const char* name) { m_nextName = name; }

void portable_iarchive::load_end(const char*) { m_nextName = nullptr; }

// Must be called from inside a catch handler, since a bare throw with no current exception ends
// the program. Exceptions of other types would pass through unchanged.
void portable_iarchive::rethrowAsArchiveError()
{
    try {
        throw;
    } catch (std::bad_alloc const& error) {
        throw portable_archive_exception(std::string("archive damaged or too large: out of memory while reading (")
                                         + error.what() + ")");
    } catch (std::length_error const& error) {
        throw portable_archive_exception(std::string("archive damaged: length beyond limits (") + error.what()
                                         + ")");
    }
}

void portable_iarchive::load_object(void* t, boost::archive::detail::basic_iserializer const& bis)
{
    m_nextName = nullptr;
    // A named local, so it lasts through the library's nested loading and is destroyed when that
    // returns or throws.
    const util::ArchiveRecordChecks::Load load = m_checks.objectLoad(bis);
    try {
        boost::archive::detail::basic_iarchive::load_object(t, bis);
    } catch (std::bad_alloc const&) {
        // For nested objects the innermost call does the conversion; outer calls do not catch the
        // resulting archive exception, so the text is wrapped once.
        rethrowAsArchiveError();
    } catch (std::length_error const&) {
        rethrowAsArchiveError();
    }
}

void portable_iarchive::register_basic_serializer(boost::archive::detail::basic_iserializer const& bis)
{
    // The library goes first: if its registration throws, m_checks is not told of a class the
    // library does not have.
    boost::archive::detail::basic_iarchive::register_basic_serializer(bis);
    m_checks.serializerRegistered(bis);
}

boost::archive::detail::basic_pointer_iserializer const* portable_iarchive::load_pointer(
    void*& t, boost::archive::detail::basic_pointer_iserializer const* bpis,
    boost::archive::detail::basic_pointer_iserializer const* (*finder)(
        boost::serialization::extended_type_info const& type))
{
    m_nextName = nullptr;
    // The check gets the same serializer and finder as the library call below, and runs before the
    // library touches the pointer's record.
    const util::ArchiveRecordChecks::Load load = m_checks.pointerLoad(bpis, finder);
    try {
        return boost::archive::detail::basic_iarchive::load_pointer(t, bpis, finder);
    } catch (std::bad_alloc const&) {
        // This call does not return, so the function needs no return value after the handlers.
        rethrowAsArchiveError();
    } catch (std::length_error const&) {
        rethrowAsArchiveError();
    }
}

// ---------------------------------------------------------------------------

polymorphic_portable_oarchive::polymorphic_portable_oarchive(std::ostream& os, unsigned int flags)
    : boost::archive::detail::polymorphic_oarchive_route<portable_oarchive>(os, flags)
{
}

polymorphic_portable_oarchive::~polymorphic_portable_oarchive() = default;

// The route base contains the portable reader, so the header is read, and may be refused, during
// this construction.
polymorphic_portable_iarchive::polymorphic_portable_iarchive(std::istream& is, unsigned int flags)
    : boost::archive::detail::polymorphic_iarchive_route<portable_iarchive>(is, flags)
{
}

polymorphic_portable_iarchive::~polymorphic_portable_iarchive() = default;

// The header's integer primitives reach these for every integer type; an
// optimised build would otherwise inline the ones used here and emit none.
#define CORVANE_PORTABLE_INTEGER(T)                   \
    template void portable_oarchive::saveInteger<T>(T); \
    template void portable_iarchive::loadInteger<T>(T&);
// bool and char are absent on purpose: bool has its own load and save, and char travels as signed
// char.
CORVANE_PORTABLE_INTEGER(signed char)
CORVANE_PORTABLE_INTEGER(unsigned char)
CORVANE_PORTABLE_INTEGER(short)
CORVANE_PORTABLE_INTEGER(unsigned short)
CORVANE_PORTABLE_INTEGER(int)
CORVANE_PORTABLE_INTEGER(unsigned int)
CORVANE_PORTABLE_INTEGER(long)
CORVANE_PORTABLE_INTEGER(unsigned long)
CORVANE_PORTABLE_INTEGER(long long)
CORVANE_PORTABLE_INTEGER(unsigned long long)
CORVANE_PORTABLE_INTEGER(wchar_t)
CORVANE_PORTABLE_INTEGER(char16_t)
CORVANE_PORTABLE_INTEGER(char32_t)
#undef CORVANE_PORTABLE_INTEGER

}  // namespace eos

namespace boost {
namespace archive {
// The bodies of these library templates come from the .ipp files included above; instantiating
// them here provides the definitions for code that sees only the headers.
template class basic_binary_oprimitive<eos::portable_oarchive, std::ostream::char_type, std::ostream::traits_type>;
template class basic_binary_iprimitive<eos::portable_iarchive, std::istream::char_type, std::istream::traits_type>;
namespace detail {
// The serializer maps are kept per archive type, so the writer and the reader each need their own.
template class archive_serializer_map<eos::portable_oarchive>;
template class archive_serializer_map<eos::portable_iarchive>;
}  // namespace detail
}  // namespace archive
}  // namespace boost
