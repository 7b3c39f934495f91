/*
 * Tests the portable binary archive, from the bytes of single values up to whole object graphs,
 * and checks that damaged input ends in an archive error. encode and decode handle one value and
 * take off or put on the three header bytes, so the tables show the value's own bytes. makeSample,
 * writePolymorphic and readPolymorphic do the same for a model with containers, variants and
 * shared pointers, and supply the valid data that later tests cut short or alter. Where output is
 * read back, the writing archive is destroyed before the stream's contents are used.
 */
#include "Common/Util/PolymorphicPortableArchive.h"
#include "Common/Util/PortableBinaryArchive.h"

#include "Common/Util/Params.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/variant.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

typedef std::vector<unsigned char> Bytes;

std::string toString(Bytes const& b) { return std::string(b.begin(), b.end()); }

Bytes toBytes(std::string const& s) { return Bytes(s.begin(), s.end()); }

// Comparing byte strings as hex text makes a failed expectation print both sequences in readable
// form.
std::string hex(Bytes const& b)
{
    std::string out;
    // Two digits, a space and the terminating zero fill these four characters exactly.
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// The magic byte 0x7F, then library version 18 as an ordinary integer: a size byte of 1 and the
// value 0x12.
const Bytes header = {0x7F, 0x01, 0x12};

// The bytes one write produces after the archive header.
Bytes encode(std::function<void(eos::portable_oarchive&)> const& write, unsigned int flags = 0)
{
    std::ostringstream os;
    {
        eos::portable_oarchive oa(os, flags);
        write(oa);
    }
    Bytes all = toBytes(os.str());
    EXPECT_GE(all.size(), header.size());
    return Bytes(all.begin() + header.size(), all.end());
}

// The size byte in front of the version is fixed at 1, so version 0 appears as 01 00 and not as
// the single 00 that the writer gives for zero. The parameter lets a test pose as an archive of
// another library version.
std::string withHeader(Bytes const& body, unsigned char libraryVersion = 0x12)
{
    Bytes all = {0x7F, 0x01, libraryVersion};
    all.insert(all.end(), body.begin(), body.end());
    return toString(all);
}

// Reads one value of type T from header + body; returns the error text, or
// "" on success.
template <class T>
std::string decode(Bytes const& body, T& value, unsigned char libraryVersion = 0x12, unsigned int flags = 0)
{
    std::istringstream is(withHeader(body, libraryVersion));
    // The archive is constructed inside the try block, so an error in the header comes back as
    // text just like one in the value. Exceptions that are not archive exceptions pass through and
    // fail the test.
    try {
        eos::portable_iarchive ia(is, flags);
        // Calling load directly reads the bare value. The >> operator would go through the
        // serialization layer, which can expect class records first.
        ia.load(value);
    } catch (boost::archive::archive_exception const& e) {
        return e.what();
    }
    return "";
}

// A stream buffer over a string that cannot seek: the reader then cannot know
// how much input is left, as with a pipe.
class UnseekableBuf : public std::streambuf {
public:
    explicit UnseekableBuf(std::string data) : m_data(std::move(data))
    {
        // The whole string becomes the read area. The seeking and refilling functions of
        // std::streambuf are left at their defaults, which report failure and end of input. The
        // pointers lead into m_data, so the string must not change while the buffer is in use.
        setg(&m_data[0], &m_data[0], &m_data[0] + m_data.size());
    }

private:
    std::string m_data;
};

// --- a small polymorphic model ---------------------------------------------

class Shape {
public:
    virtual ~Shape() = default;
    virtual double size() const = 0;
    std::string m_name;
    // Set by Circle::serialize and not stored itself. The start value 99 differs from Circle's
    // version 3, so a load that never got there shows up.
    unsigned int m_loadedVersion = 99;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("name", m_name);
    }
};

class Circle : public Shape {
public:
    double size() const override { return m_radius; }
    double m_radius = 0;
    geom::PointNd<2> m_center;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        m_loadedVersion = version;
        // base_object also registers the relation between Circle and Shape, which loading through
        // a pointer to Shape needs. Calling Shape::serialize directly would leave that out.
        ar& boost::serialization::make_nvp("Shape", boost::serialization::base_object<Shape>(*this));
        ar& boost::serialization::make_nvp("radius", m_radius);
        ar& boost::serialization::make_nvp("center", m_center);
    }
};

// The archive stores the position of the alternative in this list, so changing the order changes
// the meaning of existing data.
typedef boost::variant<int, double, std::string> Value;

// Brings together the kinds of data the archive has to carry: value classes, containers, variants,
// tracked pointers, a null pointer and plain numbers.
struct Sample {
    util::Parameterized params;
    geom::PointNd<3> point;
    geom::Transform transform;
    std::vector<double> values;
    std::vector<boost::shared_ptr<Shape>> shapes;
    boost::shared_ptr<Shape> none;
    Value variant;
    std::vector<Value> variants;
    std::string text;
    float single = 0;
    bool flag = false;
    long long big = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        // Names are not stored in this format, so a reader depends on the order of these lines
        // alone. Adding, removing or swapping one changes the layout.
        ar& boost::serialization::make_nvp("params", params);
        ar& boost::serialization::make_nvp("point", point);
        ar& boost::serialization::make_nvp("transform", transform);
        ar& boost::serialization::make_nvp("values", values);
        ar& boost::serialization::make_nvp("shapes", shapes);
        ar& boost::serialization::make_nvp("none", none);
        ar& boost::serialization::make_nvp("variant", variant);
        ar& boost::serialization::make_nvp("variants", variants);
        ar& boost::serialization::make_nvp("text", text);
        ar& boost::serialization::make_nvp("single", single);
        ar& boost::serialization::make_nvp("flag", flag);
        ar& boost::serialization::make_nvp("big", big);
    }
};

}  // namespace

// These macros specialize Boost templates, so they stand outside the unnamed namespace, after the
// classes and before the code that serializes them. The first tells Boost not to create a Shape
// itself. The key string is what the archive stores to find the class again, and 3 is the version
// that Circle::serialize receives.
BOOST_SERIALIZATION_ASSUME_ABSTRACT(Shape)
BOOST_CLASS_EXPORT_KEY2(Circle, "PortableTest::Circle")
BOOST_CLASS_EXPORT_IMPLEMENT(Circle)
BOOST_CLASS_VERSION(Circle, 3)

namespace {

Sample makeSample()
{
    Sample s;
    s.params.setParam("Name", std::string("pocket"));
    s.params.setParam("Depth", -2.5);
    s.params.setParam("Count", 7);
    s.point = geom::PointNd<3>(1.5, -2.25, 1e-300);
    const double axis[3] = {0, 0, 1};
    s.transform.setRotation(axis, 0.3);
    s.transform.setTranslation(geom::VecNd<3>(10, 20, -30));
    // Values that a detour through text or an ordinary comparison could spoil: negative zero, the
    // smallest subnormal and infinity among them.
    s.values = {0.0, -0.0, 1.0, -1e308, std::numeric_limits<double>::denorm_min(),
                std::numeric_limits<double>::infinity()};
    auto c = boost::make_shared<Circle>();
    c->m_name = "hole";
    c->m_radius = 4.75;
    c->m_center = geom::PointNd<2>(3, 4);
    auto d = boost::make_shared<Circle>();
    d->m_name = "boss";
    d->m_radius = 1;
    s.shapes = {c, d, c};  // the same object twice: written once, shared again
    s.variant = std::string("two");
    s.variants = {Value(1), Value(2.5), Value(std::string("x"))};
    // The explicit length keeps the zero byte and what follows it: 4 + 1 + 4 = 9 characters.
    // Without it the string would end after "with".
    s.text = std::string("with\0zero", 9);
    s.single = 0.1f;
    s.flag = true;
    // The most negative value has no positive counterpart of the same type, so code that negates
    // it to get a magnitude would overflow.
    s.big = std::numeric_limits<long long>::min();
    return s;
}

std::string writePolymorphic(Sample const& s)
{
    std::ostringstream os;
    {
        eos::polymorphic_portable_oarchive route(os);
        // Serialization runs against the base interface, so Sample is handled by the code built
        // for polymorphic_oarchive and reaches the portable format through virtual calls.
        boost::archive::polymorphic_oarchive& oa = route;
        oa << boost::serialization::make_nvp("sample", s);
    }
    return os.str();
}

void readPolymorphic(std::istream& is, Sample& s)
{
    eos::polymorphic_portable_iarchive route(is);
    boost::archive::polymorphic_iarchive& ia = route;
    ia >> boost::serialization::make_nvp("sample", s);
}

// Loads damaged data; passes when it loads or fails with an archive error.
// The stream can seek, as a file can, so that collection sizes are bounded.
void expectLoadsOrArchiveError(std::string const& data)
{
    Sample s;
    // Only archive exceptions count as a proper refusal. Anything else, such as a failed
    // allocation, escapes and fails the calling test. A load that succeeds is accepted too, since
    // a changed byte may still form valid data.
    try {
        std::istringstream is(data);
        readPolymorphic(is, s);
    } catch (boost::archive::archive_exception const&) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(PortableArchive, HeaderIsMagicByteAndLibraryVersion)
{
    std::ostringstream os;
    { eos::portable_oarchive oa(os); }
    EXPECT_EQ(hex(header), hex(toBytes(os.str())));
    // Ties the tests to the library version in the expected header, 0x12 being 18. Building
    // against a Boost with another archive version fails here, and the header constant then has to
    // change with this number.
    EXPECT_EQ(18, static_cast<int>(boost::archive::BOOST_ARCHIVE_VERSION()));
}

// An integer is a signed size byte followed by that many value bytes, lowest first. Zero is the
// size byte 00 alone. High bytes that only repeat the sign are dropped, and a negative size marks
// a negative number: 256 gives 02 00 01, while -129, which is FF7F in 16 bits, gives FF 7F, a size
// of -1 and the one byte that matters.
TEST(PortableArchive, EncodesPrimitivesByteForByte)
{
    struct Case {
        const char* what;
        std::function<void(eos::portable_oarchive&)> write;
        Bytes bytes;
    };
    // The payload here, and the minus sign added in the table, must both vanish: a NaN is written
    // in one fixed form.
    const double nan = std::nan("0x123");
    // Floating-point values are stored as their bit patterns in the same integer form, so 0.0
    // takes one byte, while -0.0 has its sign bit set and needs all nine. Strings are a length and
    // then the characters; in a wide string each character is an integer of its own, so U+20AC
    // becomes 02 AC 20. The null class id -1 is written as an unsigned 16-bit number, 02 FF FF,
    // unlike the plain integer -1, which is FF FF.
    const std::vector<Case> cases = {
        {"0", [](auto& a) { a.save(0); }, {0x00}},
        {"1", [](auto& a) { a.save(1); }, {0x01, 0x01}},
        {"255", [](auto& a) { a.save(255); }, {0x01, 0xFF}},
        {"256", [](auto& a) { a.save(256); }, {0x02, 0x00, 0x01}},
        {"-1", [](auto& a) { a.save(-1); }, {0xFF, 0xFF}},
        {"-256", [](auto& a) { a.save(-256); }, {0xFF, 0x00}},
        {"-129", [](auto& a) { a.save(short(-129)); }, {0xFF, 0x7F}},
        {"int max", [](auto& a) { a.save(std::numeric_limits<std::int32_t>::max()); }, {0x04, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"int min", [](auto& a) { a.save(std::numeric_limits<std::int32_t>::min()); }, {0xFC, 0x00, 0x00, 0x00, 0x80}},
        {"uint32 max", [](auto& a) { a.save(std::uint32_t(0xFFFFFFFFu)); }, {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int8 -128", [](auto& a) { a.save(std::int8_t(-128)); }, {0xFF, 0x80}},
        {"uint64 max", [](auto& a) { a.save(std::numeric_limits<std::uint64_t>::max()); },
         {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int64 min", [](auto& a) { a.save(std::numeric_limits<std::int64_t>::min()); },
         {0xF8, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"char a", [](auto& a) { a.save('a'); }, {0x01, 0x61}},
        {"false", [](auto& a) { a.save(false); }, {0x00}},
        {"true", [](auto& a) { a.save(true); }, {0x01, 0x01}},
        {"1.0", [](auto& a) { a.save(1.0); }, {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        {"1.0f", [](auto& a) { a.save(1.0f); }, {0x04, 0x00, 0x00, 0x80, 0x3F}},
        {"0.0", [](auto& a) { a.save(0.0); }, {0x00}},
        {"-0.0", [](auto& a) { a.save(-0.0); }, {0x08, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"NaN", [nan](auto& a) { a.save(-nan); }, {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"NaN float", [](auto& a) { a.save(std::nanf("7")); }, {0x04, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"inf float", [](auto& a) { a.save(std::numeric_limits<float>::infinity()); }, {0x04, 0x00, 0x00, 0x80, 0x7F}},
        {"-inf float", [](auto& a) { a.save(-std::numeric_limits<float>::infinity()); },
         {0x04, 0x00, 0x00, 0x80, 0xFF}},
        {"-inf", [](auto& a) { a.save(-std::numeric_limits<double>::infinity()); },
         {0x08, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF}},
        {"abc", [](auto& a) { a.save(std::string("abc")); }, {0x01, 0x03, 0x61, 0x62, 0x63}},
        {"empty string", [](auto& a) { a.save(std::string()); }, {0x00}},
        {"wide string", [](auto& a) { a.save(std::wstring(L"a\u20AC")); }, {0x01, 0x02, 0x01, 0x61, 0x02, 0xAC, 0x20}},
        {"null class id", [](auto& a) { a.save(boost::archive::class_id_type(-1)); }, {0x02, 0xFF, 0xFF}},
        {"class id", [](auto& a) { a.save(boost::archive::class_id_type(3)); }, {0x01, 0x03}},
        {"tracking", [](auto& a) { a.save(boost::archive::tracking_type(true)); }, {0x01, 0x01}},
        {"object id", [](auto& a) { a.save(boost::archive::object_id_type(300)); }, {0x02, 0x2C, 0x01}},
        {"class version", [](auto& a) { a.save(boost::archive::version_type(3)); }, {0x01, 0x03}},
        {"collection size", [](auto& a) { a.save(boost::serialization::collection_size_type(2)); }, {0x01, 0x02}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(hex(c.bytes), hex(encode(c.write))) << c.what;
}

TEST(PortableArchive, DecodesIntegersAndRefusesWhatDoesNotFit)
{
    std::int16_t i16 = 0;
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    bool b = false;

    // The same two bytes give different numbers by target type: 128 fits an int16, but fills an
    // int8 completely and becomes -128. The reader compares sizes, not values, so this is no
    // error.
    EXPECT_EQ("", decode({0x01, 0x80}, i16));
    EXPECT_EQ(128, i16);
    EXPECT_EQ("", decode({0x01, 0x80}, i8));
    EXPECT_EQ(-128, i8);
    EXPECT_EQ("requested integer size exceeds type size: 2", decode({0x02, 0x00, 0x01}, u8));
    // The size byte FF is -1, a negative number, and is refused for an unsigned target whatever
    // value follows.
    EXPECT_EQ("cannot read a negative number into an unsigned type", decode({0xFF, 0x01}, u32));
    EXPECT_EQ("", decode({0xFF, 0x01}, i32));
    // The bytes above the stored one are filled with ones: 01 becomes FFFFFF01, which is -255.
    EXPECT_EQ(-255, i32);
    EXPECT_EQ("requested integer size exceeds type size: -128", decode({0x80}, i32));
    // For a bool, any non-zero value byte reads as true.
    EXPECT_EQ("", decode({0x01, 0x07}, b));
    EXPECT_TRUE(b);
    EXPECT_EQ("", decode({0x00}, b));
    EXPECT_FALSE(b);
    // A bool may take one value byte at most, so this is refused although the number stored is 1.
    // The negative size in the next check is refused by the same rule.
    EXPECT_EQ("requested integer size exceeds type size: 2", decode({0x02, 0x01, 0x00}, b));
    EXPECT_EQ("requested integer size exceeds type size: -1", decode({0xFF, 0xFF}, b));
    // The size byte promises four bytes and two follow.
    EXPECT_EQ("input stream error", decode({0x04, 0x01, 0x02}, i32));
}

TEST(PortableArchive, IntegersMoveBetweenWidths)
{
    // The range holds all numbers that need one value byte, -256 to 255, and 256, the first that
    // needs two.
    for (int v = -256; v <= 256; ++v) {
        // Each number is written from three widths and read into three. They must agree in all
        // nine pairs, because the stored size depends on the value and not on the type that wrote
        // it.
        for (int writer = 0; writer < 3; ++writer) {
            Bytes bytes = encode([&](eos::portable_oarchive& a) {
                if (writer == 0)
                    a.save(static_cast<std::int16_t>(v));
                else if (writer == 1)
                    a.save(static_cast<std::int32_t>(v));
                else
                    a.save(static_cast<std::int64_t>(v));
            });
            std::int16_t r16 = 0;
            std::int32_t r32 = 0;
            std::int64_t r64 = 0;
            ASSERT_EQ("", decode(bytes, r16));
            ASSERT_EQ("", decode(bytes, r32));
            ASSERT_EQ("", decode(bytes, r64));
            ASSERT_EQ(v, r16);
            ASSERT_EQ(v, r32);
            ASSERT_EQ(v, r64);
        }
    }
    // Unsigned 32-bit all-ones reads into a 64-bit unsigned unchanged.
    std::uint64_t wide = 0;
    // The size byte 04 is positive, so the upper half is filled with zeros and not with the sign.
    EXPECT_EQ("", decode(encode([](auto& a) { a.save(std::uint32_t(0xFFFFFFFFu)); }), wide));
    EXPECT_EQ(0xFFFFFFFFull, wide);
}

TEST(PortableArchive, FloatingPointBitsSurvive)
{
    double nan = 0;
    ASSERT_EQ("", decode(encode([](auto& a) { a.save(std::nan("5")); }), nan));
    std::uint64_t bits = 0;
    // A NaN compares unequal even to itself, so its bits are copied out and compared as an
    // integer.
    std::memcpy(&bits, &nan, sizeof bits);
    EXPECT_EQ(0x7FFFFFFFFFFFFFFFull, bits);

    double negativeZero = 1;
    ASSERT_EQ("", decode(encode([](auto& a) { a.save(-0.0); }), negativeZero));
    EXPECT_EQ(0.0, negativeZero);
    // -0.0 == 0.0 holds, so the comparison above cannot see a lost sign; signbit can.
    EXPECT_TRUE(std::signbit(negativeZero));

    for (double v : {1.0 / 3.0, -1e-310, 6.02e23, std::numeric_limits<double>::max()}) {
        double r = 0;
        ASSERT_EQ("", decode(encode([v](auto& a) { a.save(v); }), r));
        EXPECT_EQ(0, std::memcmp(&v, &r, sizeof v)) << v;
    }
    float f = 0;
    // This value lies below the smallest normal float, about 1.18e-38, and must not be flushed to
    // zero.
    ASSERT_EQ("", decode(encode([](auto& a) { a.save(-1.5e-40f); }), f));
    EXPECT_EQ(-1.5e-40f, f);
}

TEST(PortableArchive, NoInfNanFlagRefusesNonFiniteValues)
{
    std::ostringstream os;
    eos::portable_oarchive oa(os, eos::no_infnan);
    // Finite values still pass with the flag set.
    oa.save(1.0);
    try {
        oa.save(std::numeric_limits<double>::infinity());
        FAIL() << "infinity written";
    } catch (eos::portable_archive_exception const& e) {
        EXPECT_STREQ("serialization of illegal floating point value: inf", e.what());
        EXPECT_EQ(boost::archive::archive_exception::other_exception, e.code);
    }
    EXPECT_THROW(oa.save(std::nanf("")), eos::portable_archive_exception);

    double d = 0;
    const Bytes infinity = encode([](auto& a) { a.save(-std::numeric_limits<double>::infinity()); });
    // Reader and writer apply the flag separately. The same bytes load without it and are refused
    // with it, so an archive written without the flag can still be turned away on reading.
    EXPECT_EQ("", decode(infinity, d));
    EXPECT_EQ("serialization of illegal floating point value: -inf", decode(infinity, d, 0x12, eos::no_infnan));
}

TEST(PortableArchive, HeaderErrors)
{
    struct Case {
        std::string data;
        boost::archive::archive_exception::exception_code code;
    };
    // The first row is how a Boost binary archive begins: an eight-byte length of 22 (0x16), then
    // the 22 characters of its signature. The explicit length of 30 keeps the zero bytes. Version
    // 19 is one above the current 18, and the last two rows end before the header is complete.
    const std::vector<Case> cases = {
        {std::string("\x16\0\0\0\0\0\0\0serialization::archive", 30),
         boost::archive::archive_exception::invalid_signature},
        {withHeader({}, 19), boost::archive::archive_exception::unsupported_version},
        {"", boost::archive::archive_exception::input_stream_error},
        {"\x7F", boost::archive::archive_exception::input_stream_error},
    };
    for (Case const& c : cases) {
        std::istringstream is(c.data);
        try {
            eos::portable_iarchive ia(is);
            ADD_FAILURE() << "accepted " << hex(toBytes(c.data));
        } catch (boost::archive::archive_exception const& e) {
            EXPECT_EQ(c.code, e.code) << hex(toBytes(c.data));
        }
    }
    // Older libraries' archives read, and report their version.
    std::istringstream old(withHeader({}, 7));
    // An older version is accepted and remembered, because it decides how the bookkeeping records
    // are read.
    eos::portable_iarchive ia(old);
    EXPECT_EQ(boost::archive::library_version_type(7), ia.get_library_version());
}

TEST(PortableArchive, ShortWritesGiveAnOutputError)
{
    // A buffer that takes the header and nothing more.
    struct FullBuf : std::streambuf {
        // Exactly the size of the archive header. std::streambuf refuses further characters once
        // the area is full, so constructing the archive succeeds and the save after it fails.
        char space[3];
        FullBuf() { setp(space, space + sizeof space); }
    } buf;
    std::ostream os(&buf);
    eos::portable_oarchive oa(os);
    try {
        oa.save(std::string("abc"));
        FAIL() << "written";
    } catch (boost::archive::archive_exception const& e) {
        EXPECT_EQ(boost::archive::archive_exception::output_stream_error, e.code);
    }
}

TEST(PortableArchive, BookkeepingOfOlderLibraryVersions)
{
    using boost::archive::class_id_type;
    using boost::archive::tracking_type;
    using boost::archive::version_type;
    // The library version in the header decides how wide a record is and whether it is signed, so
    // a row pairs a version with bytes and the result or error they must give.
    struct Case {
        unsigned char library;
        Bytes bytes;
        int kind;  // 0 tracking, 1 class id, 2 class version, 3 object id
        long long expected;
        std::string error;
    };
    const std::string tooBig = "requested integer size exceeds type size: ";
    // Class versions show the widths best: up to four bytes at version 18, one at 7, two at 6, one
    // at 3, and at least three at 2 and 0. Class ids change sign as well: FF FF is -1 at version 7
    // but refused as negative at 8. At version 7 four bytes are accepted and cut down, so
    // 0x00010005 gives 5.
    const std::vector<Case> cases = {
        {18, {0x01, 0x01}, 0, 1, ""},
        {7, {0x01, 0x05}, 0, 1, ""},
        {7, {0x02, 0x01, 0x00}, 0, 0, tooBig + "2"},
        {6, {0xFF, 0xFF}, 0, 1, ""},  // signed 8-bit: any non-zero value is true
        {2, {0x00}, 0, 0, ""},
        {18, {0x02, 0xFF, 0xFF}, 1, -1, ""},
        {18, {0x02, 0x34, 0x12}, 1, 0x1234, ""},
        {8, {0xFF, 0xFF}, 1, 0, "cannot read a negative number into an unsigned type"},
        {7, {0x04, 0x05, 0x00, 0x01, 0x00}, 1, 5, ""},  // low 16 bits kept
        {7, {0xFF, 0xFF}, 1, -1, ""},
        {6, {0xFF, 0xFF}, 1, -1, ""},
        {4, {0x04, 0x05, 0x00, 0x01, 0x00}, 1, 0, tooBig + "4"},
        {18, {0x04, 0x00, 0x00, 0x00, 0x01}, 2, 0x01000000, ""},
        {7, {0x01, 0x09}, 2, 9, ""},
        {7, {0x02, 0x00, 0x01}, 2, 0, tooBig + "2"},
        {6, {0x02, 0x00, 0x01}, 2, 256, ""},
        {6, {0x03, 0x00, 0x00, 0x01}, 2, 0, tooBig + "3"},
        {5, {0x01, 0xFE}, 2, 254, ""},
        {3, {0x02, 0x00, 0x01}, 2, 0, tooBig + "2"},
        {2, {0x03, 0x00, 0x00, 0x01}, 2, 0x10000, ""},
        {0, {0x03, 0x00, 0x00, 0x01}, 2, 0x10000, ""},
        {3, {0x04, 0x01, 0x02, 0x03, 0x04}, 3, 0x04030201, ""},
    };
    for (Case const& c : cases) {
        std::string error;
        long long got = 0;
        if (c.kind == 0) {
            tracking_type t;
            error = decode(c.bytes, t, c.library);
            // The cast reduces the record to 0 or 1, so a stored 5 is expected as 1.
            got = static_cast<bool>(t);
        } else if (c.kind == 1) {
            class_id_type t;
            error = decode(c.bytes, t, c.library);
            got = static_cast<int>(t);
        } else if (c.kind == 2) {
            version_type t;
            error = decode(c.bytes, t, c.library);
            got = static_cast<unsigned int>(t);
        } else {
            boost::archive::object_id_type t;
            error = decode(c.bytes, t, c.library);
            got = static_cast<unsigned int>(t);
        }
        const std::string what = "library " + std::to_string(c.library) + ": " + hex(c.bytes);
        EXPECT_EQ(c.error, error) << what;
        // In rows that expect an error the expected value is a mere filler, so it is not compared.
        if (c.error.empty()) {
            EXPECT_EQ(c.expected, got) << what;
        }
    }
}

TEST(PortableArchive, ModelTypesRoundTripThroughThePolymorphicInterface)
{
    const Sample original = makeSample();
    const std::string data = writePolymorphic(original);
    // The polymorphic archive must start with the same three bytes as the plain one, since both
    // share one format.
    EXPECT_EQ(hex(header), hex(toBytes(data.substr(0, 3))));

    Sample loaded;
    std::istringstream is(data);
    readPolymorphic(is, loaded);

    EXPECT_EQ(original.params, loaded.params);
    EXPECT_EQ(original.point, loaded.point);
    EXPECT_EQ(original.transform, loaded.transform);
    ASSERT_EQ(original.values.size(), loaded.values.size());
    // Compared by memory because == would accept 0.0 in place of -0.0.
    EXPECT_EQ(0, std::memcmp(original.values.data(), loaded.values.data(), sizeof(double) * original.values.size()));
    EXPECT_EQ(original.variant, loaded.variant);
    EXPECT_EQ(original.variants, loaded.variants);
    EXPECT_EQ(original.text, loaded.text);
    EXPECT_EQ(original.single, loaded.single);
    EXPECT_EQ(original.flag, loaded.flag);
    EXPECT_EQ(original.big, loaded.big);
    EXPECT_FALSE(loaded.none);

    // Class records by export key, tracking and object references: the
    // pointer that appeared twice shares one object again.
    ASSERT_EQ(3u, loaded.shapes.size());
    auto circle = boost::dynamic_pointer_cast<Circle>(loaded.shapes[0]);
    ASSERT_TRUE(circle);
    EXPECT_EQ("hole", circle->m_name);
    EXPECT_EQ(4.75, circle->m_radius);
    EXPECT_EQ(geom::PointNd<2>(3, 4), circle->m_center);
    // This is the number from BOOST_CLASS_VERSION, carried through the archive to serialize.
    EXPECT_EQ(3u, circle->m_loadedVersion);
    EXPECT_EQ(loaded.shapes[0], loaded.shapes[2]);
    EXPECT_NE(loaded.shapes[0], loaded.shapes[1]);
    EXPECT_EQ("boss", loaded.shapes[1]->m_name);
    // The count relies on the reading archive being gone: Boost keeps shared pointers of its own
    // while an archive loads, and readPolymorphic has destroyed its archive by now. That leaves
    // slots 0 and 2 and the local circle, 3 - 1 = 2.
    EXPECT_EQ(2, loaded.shapes[0].use_count() - 1);  // two in the vector, circle holds one more

    // The export key is in the archive; value names are not.
    EXPECT_NE(std::string::npos, data.find("PortableTest::Circle"));
    // "radius" is the name given to a field in Circle::serialize, so finding it would mean that
    // names had been written.
    EXPECT_EQ(std::string::npos, data.find("radius"));

    // Written again, the loaded sample gives the same bytes.
    EXPECT_EQ(hex(toBytes(data)), hex(toBytes(writePolymorphic(loaded))));
}

TEST(PortableArchive, PlainArchivesCarryValueTypes)
{
    util::Parameterized params = makeSample().params;
    const std::vector<geom::PointNd<3>> points = {geom::PointNd<3>(1, 2, 3), geom::PointNd<3>(-4, 0.5, 1e9)};
    const std::vector<std::string> names = {"a", "", "long name"};
    std::stringstream ss;
    {
        // Uses the plain archive class without the polymorphic interface, so the value types are
        // serialized by templates built for this archive type.
        eos::portable_oarchive oa(ss);
        oa << boost::serialization::make_nvp("params", params) << boost::serialization::make_nvp("points", points)
           << boost::serialization::make_nvp("names", names);
    }
    util::Parameterized params2;
    std::vector<geom::PointNd<3>> points2;
    std::vector<std::string> names2;
    eos::portable_iarchive ia(ss);
    ia >> boost::serialization::make_nvp("params", params2) >> boost::serialization::make_nvp("points", points2)
        >> boost::serialization::make_nvp("names", names2);
    EXPECT_EQ(params, params2);
    EXPECT_EQ(points, points2);
    EXPECT_EQ(names, names2);
}

TEST(PortableArchive, ValueNamesAreNotStored)
{
    // Writes the same object under the name given, so that two results can differ in nothing but
    // the effect of the name.
    auto write = [](const char* name) {
        std::ostringstream os;
        {
            eos::polymorphic_portable_oarchive route(os);
            boost::archive::polymorphic_oarchive& oa = route;
            auto p = boost::make_shared<util::Parameterized>();
            p->setParam("Name", std::string("n"));
            oa << boost::serialization::make_nvp(name, p);
        }
        return os.str();
    };
    const std::string a = write("m_pProject");
    EXPECT_EQ(a, write("pProject"));

    boost::shared_ptr<util::Parameterized> p;
    std::istringstream is(a);
    eos::polymorphic_portable_iarchive route(is);
    boost::archive::polymorphic_iarchive& ia = route;
    // The data was written as "m_pProject" and is read under another name, which shows that
    // renaming a member keeps existing archives readable.
    ia >> boost::serialization::make_nvp("pProject", p);
    ASSERT_TRUE(p);
    EXPECT_EQ("n", p->getParam<std::string>("Name"));
}

TEST(PortableArchive, TruncatedInputGivesAnInputError)
{
    const std::string data = writePolymorphic(makeSample());
    // The two kinds of stream take different paths: with a seekable one the reader can check sizes
    // against the bytes left, with the other it finds the end when it gets there.
    for (bool seekable : {true, false}) {
        // Tries every proper prefix, from no bytes at all to one byte short. All of them must
        // fail, so the archive's last byte has to be needed too.
        for (std::size_t length = 0; length < data.size(); ++length) {
            Sample s;
            try {
                if (seekable) {
                    std::istringstream is(data.substr(0, length));
                    readPolymorphic(is, s);
                } else {
                    UnseekableBuf buf(data.substr(0, length));
                    std::istream is(&buf);
                    readPolymorphic(is, s);
                }
                // Records the failure and goes on, so one run lists every length that loaded.
                ADD_FAILURE() << "loaded " << length << " of " << data.size() << " bytes";
            } catch (boost::archive::archive_exception const&) {
            }
        }
    }
}

TEST(PortableArchive, HugeLengthFieldsAreRefusedWithoutAllocating)
{
    // Eight value bytes, lowest first, giving 0x7FFFFFFFFFFFFFFF or 9223372036854775807, the
    // largest signed 64-bit number.
    const Bytes hugeLength = {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    Bytes stringBytes = hugeLength;
    stringBytes.push_back('a');

    // A string: refused against the bytes left, or read in pieces until the
    // input runs out when the stream cannot tell its size.
    std::string s;
    // One character follows the length, hence the "1 bytes left" in the message. The second check
    // below has none left at all.
    const std::string error = decode(stringBytes, s);
    EXPECT_NE(std::string::npos, error.find("string length of 9223372036854775807 exceeds the 1 bytes left"))
        << error;
    EXPECT_NE(std::string::npos, decode(hugeLength, s).find("exceeds"));
    {
        // Six value bytes with a 1 in the highest make a length of 2 to the power 40, and two
        // characters follow. Reading has to stop at the end of the input.
        const Bytes terabyte = {0x06, 0, 0, 0, 0, 0, 0x01, 'a', 'b'};
        UnseekableBuf buf(withHeader(terabyte));
        std::istream is(&buf);
        eos::portable_iarchive ia(is);
        try {
            ia.load(s);
            FAIL() << "loaded";
        } catch (boost::archive::archive_exception const& e) {
            EXPECT_EQ(boost::archive::archive_exception::input_stream_error, e.code);
        }
    }

    // A collection: its size is checked before the library allocates,
    // against the bytes left or, where the stream cannot tell them, against
    // a bound of its own. Layout of a std::vector<double> written on its own (no class
    // preamble for collections of primitives): count, item version, items.
    for (bool seekable : {true, false}) {
        // The second count is 2 to the power 59. As doubles that is 2 to the power 62 bytes, which
        // does not overflow 64 bits, so the check must hold without help from an overflowing
        // product.
        for (Bytes count : {hugeLength, Bytes{0x08, 0, 0, 0, 0, 0, 0, 0, 0x08}}) {
            Bytes body = count;
            // An item version of 0 and two bytes of item data, far fewer than the count announces.
            body.insert(body.end(), {0x00, 0x01, 0x01});
            const std::string data = withHeader(body);
            UnseekableBuf buf(data);
            std::istringstream seekableStream(data);
            std::istream unseekableStream(&buf);
            std::istream& is = seekable ? static_cast<std::istream&>(seekableStream) : unseekableStream;
            std::vector<double> values;
            try {
                eos::polymorphic_portable_iarchive route(is);
                boost::archive::polymorphic_iarchive& ia = route;
                ia >> boost::serialization::make_nvp("values", values);
                FAIL() << "loaded";
            } catch (boost::archive::archive_exception const& e) {
                // Refused before any allocation, also where the stream
                // cannot tell its size (no failed allocation relied on).
                EXPECT_NE(std::string::npos, std::string(e.what()).find("collection size of")) << e.what();
            }
        }
    }
}

TEST(PortableArchive, ReadsFromAFileAfterOtherData)
{
    // As in a project file: a header of the caller's own, then the archive.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("portable-archive-" + std::to_string(::getpid()))).string();
    const std::string prefix = "HEADER..";
    const std::string good = writePolymorphic(makeSample());
    // The count FF FF FF 0F is 0x0FFFFFFF or 268435455, and one byte follows it. The error must
    // report that single byte, so what is left is measured from the current position and the
    // prefix does not enter into it.
    const std::string hugeCount = withHeader({0x04, 0xFF, 0xFF, 0xFF, 0x0F, 0x00});
    for (bool damaged : {false, true}) {
        const std::string& archive = damaged ? hugeCount : good;
        {
            // Binary mode prevents newline translation, and the inner block closes the file so
            // that everything is written before it is opened for reading.
            std::ofstream out(path, std::ios::binary);
            out << prefix << archive;
        }
        std::ifstream in(path, std::ios::binary);
        // The reader starts wherever the stream stands, so the caller has to move past its own
        // header first.
        in.seekg(static_cast<std::streamoff>(prefix.size()));
        if (!damaged) {
            Sample s;
            readPolymorphic(in, s);
            EXPECT_EQ(makeSample().params, s.params);
        } else {
            std::vector<double> values;
            try {
                eos::polymorphic_portable_iarchive route(in);
                boost::archive::polymorphic_iarchive& ia = route;
                ia >> boost::serialization::make_nvp("values", values);
                ADD_FAILURE() << "loaded";
            } catch (eos::portable_archive_exception const& e) {
                EXPECT_STREQ("archive damaged: collection size of 268435455 exceeds the 1 bytes left in the input",
                             e.what());
            }
        }
    }
    std::filesystem::remove(path);
}

TEST(PortableArchive, RandomBytesAfterTheHeaderGiveArchiveErrors)
{
    // A fixed seed gives the same data in every run, so a failing round can be repeated.
    std::mt19937 random(20261216);
    // A byte from 09 to F7 taken as a size means more than eight bytes of either sign, which ends
    // the load early. In odd rounds about half of those bytes are therefore turned into 0, 1 or 2,
    // which are plausible sizes and counts.
    for (int round = 0; round < 3000; ++round) {
        Bytes body(1 + random() % 200);
        for (unsigned char& b : body)
            b = static_cast<unsigned char>(random());
        // Small counts make the random data go deeper into the structure.
        if (round % 2)
            for (unsigned char& b : body)
                if (b > 0x08 && b < 0xF8 && random() % 2)
                    b = static_cast<unsigned char>(random() % 3);
        expectLoadsOrArchiveError(withHeader(body));
    }
}

TEST(PortableArchive, DamagedBytesOfAValidArchiveGiveArchiveErrors)
{
    const std::string data = writePolymorphic(makeSample());
    std::mt19937 random(7);
    // Starts behind the three header bytes, whose errors have a test of their own.
    for (std::size_t i = 3; i < data.size(); ++i) {
        // As size bytes these are zero, small sizes, the two extremes 127 and -128, and -1.
        for (unsigned char value : {0x00, 0x01, 0x02, 0x03, 0x7F, 0x80, 0xFF}) {
            std::string damaged = data;
            damaged[i] = static_cast<char>(value);
            expectLoadsOrArchiveError(damaged);
        }
        std::string damaged = data;
        // Flips a single bit, which gives values close to the valid one that the fixed list would
        // miss.
        damaged[i] = static_cast<char>(damaged[i] ^ (1 << (random() % 8)));
        expectLoadsOrArchiveError(damaged);
    }
}


namespace {

// A base that is not abstract: saving or loading a pointer to it registers
// the base's own class before the derived class, on both sides.
class Part {
public:
    virtual ~Part() = default;
    int m_id = 0;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("id", m_id);
    }
};

// Adds a label to Part. Its base is saved first, through base_object, which also registers the
// relation needed to load a Slot through a pointer to Part.
class Slot : public Part {
public:
    std::string m_label;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("Part", boost::serialization::base_object<Part>(*this));
        ar& boost::serialization::make_nvp("label", m_label);
    }
};

}  // namespace

// Both classes are exported, since objects of Part itself are saved as well as Slots. The macros
// follow the class definitions and precede the test that uses them.
BOOST_CLASS_EXPORT_KEY2(Part, "PortableTest::Part")
BOOST_CLASS_EXPORT_IMPLEMENT(Part)
BOOST_CLASS_EXPORT_KEY2(Slot, "PortableTest::Slot")
BOOST_CLASS_EXPORT_IMPLEMENT(Slot)

TEST(PortableArchive, PointersToAConcreteBaseRoundTrip)
{
    std::vector<boost::shared_ptr<Part>> parts;
    auto slot = boost::make_shared<Slot>();
    slot->m_id = 4;
    slot->m_label = "t-slot";
    // Mixes a derived object, a plain base object and the first pointer again, so one archive has
    // to hold both classes and a reference back to an object already written.
    parts = {slot, boost::make_shared<Part>(), slot};
    parts[1]->m_id = 9;
    std::ostringstream os;
    {
        eos::polymorphic_portable_oarchive route(os);
        boost::archive::polymorphic_oarchive& oa = route;
        oa << boost::serialization::make_nvp("parts", parts);
    }
    std::vector<boost::shared_ptr<Part>> loaded;
    std::istringstream is(os.str());
    eos::polymorphic_portable_iarchive route(is);
    boost::archive::polymorphic_iarchive& ia = route;
    ia >> boost::serialization::make_nvp("parts", loaded);
    ASSERT_EQ(loaded.size(), 3u);
    auto loadedSlot = boost::dynamic_pointer_cast<Slot>(loaded[0]);
    ASSERT_TRUE(loadedSlot);
    EXPECT_EQ(loadedSlot->m_label, "t-slot");
    EXPECT_EQ(loadedSlot->m_id, 4);
    // The plain object must come back as a Part and not take on the class of the element before
    // it.
    EXPECT_FALSE(boost::dynamic_pointer_cast<Slot>(loaded[1]));
    EXPECT_EQ(loaded[1]->m_id, 9);
    // Compares addresses: the repeated pointer leads to one shared object, not to a second copy.
    EXPECT_EQ(loaded[2], loaded[0]);
}
