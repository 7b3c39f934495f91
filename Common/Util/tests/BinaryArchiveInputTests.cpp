/*
 * Checks that BinaryArchiveInput reads what boost's binary_oarchive writes and refuses stored
 * lengths larger than the data. A Record is written to a string, withLength overwrites one length
 * inside it, and reading the result must end in a std::runtime_error with a fixed prefix.
 */
#include "Common/Util/BinaryArchiveInput.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Holds one text and one collection, so its archive contains both kinds of length that the damage
// test changes.
struct Record {
    std::string name;
    std::vector<float> heights;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("name", name);
        ar& boost::serialization::make_nvp("heights", heights);
    }
};

std::string written(Record const& r)
{
    std::ostringstream out;
    boost::archive::binary_oarchive archive(out);
    archive << r;
    return out.str();
}

// The 8-byte length or count in front of `what` set to `value`.
std::string withLength(std::string bytes, std::string const& what, std::uint64_t value)
{
    std::size_t const at = bytes.find(what);
    EXPECT_NE(at, std::string::npos);
    // Copied as raw bytes because the position need not be aligned for a 64-bit number. The number
    // goes in with this machine's byte order, the one the archive was written with.
    std::memcpy(&bytes[at - 8], &value, 8);
    return bytes;
}

TEST(BinaryArchiveInput, ReadsWhatTheBinaryArchiveWrote)
{
    Record const r{"stock", {1.5f, 2.5f, 3.5f}};
    std::istringstream in(written(r));
    util::BinaryArchiveInput archive(in);
    Record loaded;
    archive >> loaded;
    EXPECT_EQ(loaded.name, "stock");
    EXPECT_EQ(loaded.heights, r.heights);
}

TEST(BinaryArchiveInput, LengthsBeyondTheBytesLeftAreRefusedBeforeAnythingIsMade)
{
    // boost would make a text or a vector of the stored length first: here
    // tens of gigabytes from a file of a hundred bytes.
    std::string const bytes = written(Record{"stock", {1.5f, 2.5f, 3.5f}});
    // The bytes of the first height stand directly behind the collection's count, so searching for
    // them leads withLength to that count.
    float const first = 1.5f;
    std::string const heights(reinterpret_cast<char const*>(&first), sizeof first);
    // Each case damages a fresh copy of the same bytes in one place. The count of 5000000000 would
    // mean 20 GB of floats, and 1ull << 40 is a text of about 1.1 TB.
    struct Case {
        char const* what;
        std::string damaged;
    } const cases[] = {
        {"the signature's length", withLength(bytes, "serialization::archive", 0x90000000)},
        {"a text's length", withLength(bytes, "stock", 1ull << 40)},
        {"a collection's count", withLength(bytes, heights, 5000000000ull)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.damaged);
        // The reader is constructed inside the try, so a refusal by the constructor counts as well
        // as one by the read.
        try {
            util::BinaryArchiveInput archive(in);
            Record loaded;
            archive >> loaded;
            ADD_FAILURE() << "read";
        } catch (std::runtime_error const& e) {
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the message begins with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("damaged binary archive: ", 0), 0u) << e.what();
        }
    }
}

}  // namespace
