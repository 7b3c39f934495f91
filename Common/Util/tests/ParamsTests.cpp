/*
 * Exercises util::Parameterized, a set of named values that are int, double or string, through its
 * getters, setters, merging, copying and serialization. The tests build their own sets; the one
 * piece of state they share is the global assertion handler, which HandlerScope installs and
 * clears around a test. A failed lookup passes through that handler before an exception leaves the
 * getter, so both ends are checked together. The archive tests save a set to a string with the
 * corvane_test helpers, then compare that text or load it into a second set.
 */
#include "Common/Util/Params.h"
#include "Common/Util/tests/ArchiveTestUtil.h"

#include <boost/archive/archive_exception.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using corvane_test::ArchiveKind;
using util::Parameterized;

namespace {

// Keeps the last report and a running count, so that a test can look at them after it has caught
// the exception.
class RecordingHandler : public util::AssertionHandler {
public:
    void report(std::string const& message, const char* text, unsigned line, bool fatal) override
    {
        ++calls;
        lastMessage = message;
        // Assigning a null pointer to a std::string is undefined, so null becomes a visible
        // marker.
        lastText = text ? text : "<null>";
        lastLine = line;
        lastFatal = fatal;
    }
    int calls = 0;
    std::string lastMessage;
    std::string lastText;
    unsigned lastLine = 0;
    bool lastFatal = false;
};

// Installs a recording handler for one test and removes it again.
struct HandlerScope {
    HandlerScope() : handler(boost::make_shared<RecordingHandler>()) { util::setAssertionHandler(handler); }
    // This sets null instead of the handler that was there before, so scopes must not be nested:
    // the inner one would leave the outer one without its handler.
    ~HandlerScope() { util::setAssertionHandler(nullptr); }
    boost::shared_ptr<RecordingHandler> handler;
};

}  // namespace

TEST(Parameterized, SetParamChangesTheStoredType)
{
    Parameterized p;
    p.setParam("Color", 3);
    p.setParam("Color", 2.5);
    ASSERT_EQ(p.getParams().size(), 1u);
    EXPECT_EQ(p.getParam<double>("Color"), 2.5);
    // The stored type follows the last setParam: the double 2.5 replaced the int 3, so asking for
    // an int now throws.
    EXPECT_THROW(p.getParam<int>("Color"), boost::bad_get);

    // No conversion between alternatives, not even int to double.
    p.setParam("Flag", 1);
    EXPECT_THROW(p.getParam<double>("Flag"), boost::bad_get);
    EXPECT_THROW(p.getParam<std::string>("Flag"), boost::bad_get);
    Parameterized const& cp = p;
    EXPECT_THROW(cp.getParam<double>("Flag"), boost::bad_get);
    double d = -4.0;
    EXPECT_THROW(cp.getParam("Flag", &d), boost::bad_get);
    // The throw comes before anything is assigned, so the caller's variable keeps its value.
    EXPECT_EQ(d, -4.0);

    p.setParam("Name", std::string("part"));
    EXPECT_EQ(p.getParam<std::string>("Name"), "part");
    // A default-constructed variant holds its first alternative, here int, set to zero.
    EXPECT_EQ(util::ParamValue().which(), 0);
    EXPECT_EQ(boost::get<int>(util::ParamValue()), 0);
}

TEST(Parameterized, BoolGetterLeavesValueOnAbsentName)
{
    Parameterized p;
    p.setParam("Tool Diameter", 6.0);
    double d = 1.25;
    EXPECT_FALSE(p.getParam("Missing", &d));
    EXPECT_EQ(d, 1.25);
    EXPECT_TRUE(p.getParam("Tool Diameter", &d));
    EXPECT_EQ(d, 6.0);
    std::string s = "kept";
    // Names are case sensitive, so this lookup misses. Had it matched, the stored double would not
    // fit the string and the call would throw instead of returning false.
    EXPECT_FALSE(p.getParam("tool diameter", &s));
    EXPECT_EQ(s, "kept");
}

TEST(Parameterized, GetOrCreateKeepsTheFirstDefault)
{
    Parameterized p;
    EXPECT_EQ(p.getOrCreateParam("Hidden", 7), 7);
    EXPECT_EQ(p.getOrCreateParam("Hidden", 9), 7);
    EXPECT_EQ(p.getParam<int>("Hidden"), 7);

    // The reference writes through (dialog data exchange relies on it).
    p.getOrCreateParam("Hidden", 0) = 1;
    // The plain getter returns a reference as well: the 1 assigned above plus 1 gives the 2 read
    // back.
    p.getParam<int>("Hidden") += 1;
    EXPECT_EQ(p.getParam<int>("Hidden"), 2);

    p.setParam("Name", std::string("x"));
    // An entry of another type is not replaced by the default; the call throws and the string
    // stays.
    EXPECT_THROW(p.getOrCreateParam("Name", 0), boost::bad_get);
    EXPECT_EQ(p.getParam<std::string>("Name"), "x");
}

TEST(Parameterized, MissingNameIsAFatalAssertion)
{
    Parameterized p;
    p.setParam("Color", 1);
    Parameterized const& cp = p;
    // These two calls run before a handler is installed: the getters must throw without one too.
    EXPECT_THROW(cp.getParam<int>("color"), std::runtime_error);
    EXPECT_THROW(p.getParam<int>("color"), std::runtime_error);
    // The failed lookup through the non-const object must not insert the name, as operator[] on a
    // map would.
    EXPECT_EQ(p.getParams().size(), 1u);

    HandlerScope scope;
    struct Case {
        bool constGetter;
        unsigned line;
    };
    // The numbers are the source lines of the two assertions in Params.h, so moving code in that
    // header means changing them here.
    for (Case c : {Case{true, 61}, Case{false, 69}}) {
        SCOPED_TRACE(c.line);
        try {
            if (c.constGetter)
                cp.getParam<double>("Missing");
            else
                p.getParam<double>("Missing");
            FAIL() << "no exception";
        } catch (std::runtime_error const& e) {
            // The exception text is empty; the expression and the file reach the handler instead.
            EXPECT_STREQ(e.what(), "");
        }
        EXPECT_EQ(scope.handler->lastLine, c.line);
        EXPECT_TRUE(scope.handler->lastFatal);
        // With a start position of 0, rfind can match at index 0 alone, which makes this a
        // starts-with test.
        EXPECT_EQ(scope.handler->lastText.rfind("Expression 'it != m_params.end()' failed in '", 0), 0u)
            << scope.handler->lastText;
        std::string const suffix = "Common/Util/Params.h";
        EXPECT_EQ(scope.handler->lastText.substr(scope.handler->lastText.size() - suffix.size()), suffix);
    }
    EXPECT_EQ(scope.handler->calls, 2);
}

TEST(Parameterized, RemoveAndMerge)
{
    Parameterized p;
    p.setParam("Color", std::string("red"));
    p.setParam("Tool Diameter", 2.0);
    Parameterized const before = p;
    p.removeParam("Absent");
    p.mergeParams(Parameterized());
    EXPECT_EQ(p, before);

    Parameterized other;
    other.setParam("Color", 1);
    p.mergeParams(other);
    // On a name clash the merged value wins and brings its type along, string to int here. Names
    // missing from the other set stay as they were.
    EXPECT_EQ(p.getParam<int>("Color"), 1);
    EXPECT_EQ(p.getParam<double>("Tool Diameter"), 2.0);
    EXPECT_EQ(p.getParams().size(), 2u);

    p.removeParam("Color");
    EXPECT_FALSE(p.hasParam("Color"));
    EXPECT_TRUE(p.hasParam("Tool Diameter"));
}

// Merging writes the map directly: an override of setParam is not called.
TEST(Parameterized, MergeBypassesVirtualSetParam)
{
    // A subclass that has to see every change cannot rely on overriding setParam alone.
    struct Counting : Parameterized {
        void setParam(std::string name, util::ParamValue const& value) override
        {
            ++calls;
            Parameterized::setParam(name, value);
        }
        int calls = 0;
    };
    Counting c;
    Parameterized other;
    other.setParam("A", 1);
    other.setParam("B", 2);
    c.mergeParams(other);
    EXPECT_EQ(c.calls, 0);
    EXPECT_EQ(c.getParams().size(), 2u);
}

TEST(Parameterized, CopiesAreIndependent)
{
    Parameterized a;
    a.setParam("Stepover", 0.5);
    Parameterized b = a;
    b.getParam<double>("Stepover") = 0.75;
    EXPECT_EQ(a.getParam<double>("Stepover"), 0.5);
    a = b;
    EXPECT_EQ(a.getParam<double>("Stepover"), 0.75);
}

TEST(Parameterized, RoundTripsThroughEveryArchiveKind)
{
    Parameterized p;
    p.setParam("name", 2.5);
    p.setParam("Name", std::string("a \"quoted\" <text> & more"));
    p.setParam("Color", 0xE1E1E1);
    p.setParam("Tiny", 4.9406564584124654e-324);
    // Written as a subtraction because 2147483648 does not fit an int: its negation would have a
    // wider type and not pick the int alternative directly.
    p.setParam("Negative", -2147483647 - 1);
    p.setParam("", std::string());

    for (ArchiveKind kind : corvane_test::allArchiveKinds) {
        SCOPED_TRACE(corvane_test::archiveKindName(kind));
        std::string const data = corvane_test::saveArchive(kind, p);
        // Entries are written in key order, and upper case sorts before lower case, although
        // "name" was set first.
        EXPECT_LT(data.find("Name"), data.find("name"));

        // Loading replaces what the set held before.
        Parameterized q;
        q.setParam("Stale", 1);
        corvane_test::loadArchive(kind, data, q);
        EXPECT_EQ(q, p);
        EXPECT_EQ(q.getParams().at("Tiny").which(), 1);

        // q still holds the entries loaded above, so ending up empty shows that an empty set also
        // clears its target.
        corvane_test::roundTrip(kind, Parameterized(), q);
        EXPECT_TRUE(q.getParams().empty());
    }
}

TEST(Parameterized, XmlFormIsTheStandardMapAndVariantForm)
{
    Parameterized p;
    p.setParam("name", 2);
    p.setParam("Name", std::string("a"));
    std::string const xml = corvane_test::saveArchive(ArchiveKind::Xml, p, "p");
    // The library's own forms, its variant tracking included.
    std::string const expected =
        "<p class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
        "\t<params class_id=\"1\" tracking_level=\"0\" version=\"0\">\n"
        "\t\t<count>2</count>\n"
        "\t\t<item_version>0</item_version>\n"
        "\t\t<item class_id=\"2\" tracking_level=\"0\" version=\"0\">\n"
        "\t\t\t<first>Name</first>\n"
        "\t\t\t<second class_id=\"3\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">\n"
        "\t\t\t\t<which>2</which>\n"
        "\t\t\t\t<value>a</value>\n"
        "\t\t\t</second>\n"
        "\t\t</item>\n"
        "\t\t<item>\n"
        "\t\t\t<first>name</first>\n"
        "\t\t\t<second object_id=\"_1\">\n"
        "\t\t\t\t<which>0</which>\n"
        "\t\t\t\t<value>2</value>\n"
        "\t\t\t</second>\n"
        "\t\t</item>\n"
        "\t</params>\n"
        "</p>\n";
    // The second item has no class ids or versions, because class information is written where a
    // class first occurs, while object ids count on from _0 to _1. The which values are positions
    // in the variant: 2 for string, 0 for int.
    EXPECT_NE(xml.find(expected), std::string::npos) << xml;

    std::string const emptyXml = corvane_test::saveArchive(ArchiveKind::Xml, Parameterized(), "p");
    EXPECT_NE(emptyXml.find("<count>0</count>"), std::string::npos);
    // The first item's tag carries attributes and later ones are bare, so both spellings are
    // searched. The item_version tag matches neither.
    EXPECT_EQ(emptyXml.find("<item>"), std::string::npos);
    EXPECT_EQ(emptyXml.find("<item "), std::string::npos);
}

TEST(Parameterized, UnknownAlternativeFailsTheLoad)
{
    Parameterized p;
    p.setParam("Color", 1);
    std::string xml = corvane_test::saveArchive(ArchiveKind::Xml, p);
    std::string const which = "<which>0</which>";
    ASSERT_NE(xml.find(which), std::string::npos);
    // The alternatives are numbered 0 to 2, so 3 is the first index that names no type.
    xml.replace(xml.find(which), which.size(), "<which>3</which>");
    Parameterized q;
    try {
        corvane_test::loadArchive(ArchiveKind::Xml, xml, q);
        FAIL() << "no exception";
    } catch (boost::archive::archive_exception const& e) {
        EXPECT_EQ(e.code, boost::archive::archive_exception::unsupported_version);
    }
}
