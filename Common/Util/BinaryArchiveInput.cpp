/*
 * Copies the whole input stream into memory and lets boost deserialize from that copy. Because the
 * remaining byte count is then known, collection counts and string lengths are compared with it
 * before the loading goes on to use them.
 */
#include "Common/Util/BinaryArchiveInput.h"

#include <boost/archive/detail/archive_serializer_map.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>

#include <iterator>
#include <stdexcept>

namespace boost {
namespace archive {
// The member bodies of these boost templates are in the .ipp files, so a custom archive type needs
// its own explicit instantiations to link.
template class detail::archive_serializer_map<util::BinaryArchiveInput>;
template class basic_binary_iprimitive<util::BinaryArchiveInput, std::istream::char_type, std::istream::traits_type>;
template class basic_binary_iarchive<util::BinaryArchiveInput>;
template class binary_iarchive_impl<util::BinaryArchiveInput, std::istream::char_type, std::istream::traits_type>;
}  // namespace archive
}  // namespace boost

namespace util {

namespace detail {

BinaryArchiveText::BinaryArchiveText(std::istream& in)
{
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("the file cannot be read");
    text.str(std::move(bytes));
}

}  // namespace detail

// BinaryArchiveText is the first base, so text is already filled when binary_iarchive_impl takes
// its buffer. With flags 0, init reads and checks the archive header before any object.
BinaryArchiveInput::BinaryArchiveInput(std::istream& in)
    : BinaryArchiveText(in), binary_iarchive_impl(text, 0)
{
    init(0);
}

void BinaryArchiveInput::checkLength(unsigned long long length, std::size_t itemSize, char const* what)
{
    std::streamsize const left = text.rdbuf()->in_avail();
    unsigned long long const room = left > 0 ? static_cast<unsigned long long>(left) : 0;
    // Dividing room instead of multiplying length cannot overflow. A length of 1000 with 12 bytes
    // left and one-byte items throws.
    if (length > room / itemSize) {
        std::streamoff const at = static_cast<std::streamoff>(text.str().size()) - left;
        throw std::runtime_error("damaged binary archive: " + std::string(what) + " of " + std::to_string(length) +
                                 " with " + std::to_string(room) + " bytes left, at byte " + std::to_string(at));
    }
}

void BinaryArchiveInput::load_override(boost::serialization::collection_size_type& t)
{
    binary_iarchive_impl::load_override(t);
    // Every item takes a byte at least.
    checkLength(static_cast<std::size_t>(t), 1, "a collection");
}

void BinaryArchiveInput::load(std::string& s)
{
    std::size_t length = 0;
    load_binary(&length, sizeof length);
    // Must come before resize, which would otherwise allocate whatever the stored length asks for.
    checkLength(length, 1, "a text");
    s.resize(length);
    if (length > 0)
        load_binary(&s[0], length);
}

}  // namespace util
