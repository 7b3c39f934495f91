// Reading a binary archive (boost's own binary format) from a file nobody
// vouches for. boost makes a string or a collection as large as the length
// stored before it and only then reads its contents, so one damaged length
// asks for any amount of memory. Here the whole stream is read first and
// every length must fit in the bytes that are left.
#pragma once

#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <iosfwd>
#include <sstream>
#include <string>

namespace util {

namespace detail {
// Holds the text before the archive base that reads it is made.
struct BinaryArchiveText {
    explicit BinaryArchiveText(std::istream& in);
    std::istringstream text;
};
}  // namespace detail

// Throws std::runtime_error ("damaged binary archive: ...") for a length the
// stream cannot hold; boost's exceptions for everything else pass through.
class BinaryArchiveInput
    : private detail::BinaryArchiveText,
      public boost::archive::binary_iarchive_impl<BinaryArchiveInput, std::istream::char_type,
                                                  std::istream::traits_type> {
public:
    explicit BinaryArchiveInput(std::istream& in);

    BinaryArchiveInput& archive() { return *this; }

    // Called by the serialization library.
    template <class T>
    void load_override(T& t)
    {
        binary_iarchive_impl::load_override(t);
    }
    void load_override(boost::serialization::collection_size_type& t);
    using binary_iarchive_impl::load;
    void load(std::string& s);

private:
    friend class boost::archive::detail::interface_iarchive<BinaryArchiveInput>;
    friend class boost::archive::basic_binary_iarchive<BinaryArchiveInput>;
    friend class boost::archive::load_access;
    void checkLength(unsigned long long length, std::size_t itemSize, char const* what);
};

}  // namespace util

// The same bytes as boost's binary archive: arrays of primitives in one block.
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(util::BinaryArchiveInput)
