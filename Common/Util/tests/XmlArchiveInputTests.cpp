#include "Common/Util/XmlArchiveInput.h"
#include "Common/Util/Params.h"
#include "Common/Util/tests/ArchiveTestUtil.h"

#include <boost/serialization/shared_ptr.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

using corvane_test::ArchiveKind;

namespace {

std::string paramsXml()
{
    util::Parameterized p;
    p.setParam("Depth of Cut", 2.5);
    p.setParam("Name", std::string("a \"quoted\" <text> & more"));
    return corvane_test::saveArchive(ArchiveKind::Xml, p, "params");
}

std::string replaced(std::string text, std::string const& what, std::string const& with)
{
    std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

struct Node {
    int value = 0;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("value", value);
    }
};

// Two pointers to one node, a null one, and a node of its own.
struct Shared {
    boost::shared_ptr<Node> a, b, none, other;
    Node kept;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& boost::serialization::make_nvp("a", a);
        ar& boost::serialization::make_nvp("b", b);
        ar& boost::serialization::make_nvp("none", none);
        ar& boost::serialization::make_nvp("other", other);
        ar& boost::serialization::make_nvp("kept", kept);
    }
};

std::string sharedXml()
{
    Shared s;
    s.a = s.b = boost::make_shared<Node>();
    s.a->value = 7;
    s.other = boost::make_shared<Node>();
    s.other->value = 8;
    return corvane_test::saveArchive(ArchiveKind::Xml, s, "shared");
}

TEST(XmlArchiveInput, PointersSharedAndNullReadBack)
{
    std::istringstream in(sharedXml());
    util::XmlArchiveInput input(in);
    Shared loaded;
    input.read("shared", loaded);
    ASSERT_TRUE(loaded.a);
    EXPECT_EQ(loaded.a, loaded.b);
    EXPECT_EQ(loaded.a->value, 7);
    EXPECT_FALSE(loaded.none);
    ASSERT_TRUE(loaded.other);
    EXPECT_EQ(loaded.other->value, 8);
}

TEST(XmlArchiveInput, DamagedClassAndObjectRecordsAreRefused)
{
    // The reader indexes its tables with these unchecked, or makes a pointer
    // of an object of another class.
    std::string const xml = sharedXml();
    struct Case {
        const char* what;
        std::string damaged;
    } const cases[] = {
        {"a class id out of order", replaced(xml, "class_id=\"1\"", "class_id=\"7\"")},
        {"a negative class id", replaced(xml, "class_id=\"1\"", "class_id=\"-5\"")},
        {"a reference to an unknown class", replaced(xml, "class_id_reference=\"2\"", "class_id_reference=\"9\"")},
        {"a tracking level of 5", replaced(xml, "tracking_level=\"0\"", "tracking_level=\"5\"")},
        {"a tracked object without an id", replaced(xml, "tracking_level=\"0\"", "tracking_level=\"1\"")},
        {"an object id out of order", replaced(xml, "object_id=\"_1\"", "object_id=\"_4\"")},
        {"a reference to an unknown object", replaced(xml, "object_id_reference=\"_0\"", "object_id_reference=\"_3\"")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(util::checkXmlTagsMatch(c.damaged), std::runtime_error) << c.damaged;
    }
}

TEST(XmlArchiveInput, ReadsWhatTheXmlArchiveWrote)
{
    std::string const xml = paramsXml();
    std::istringstream in(xml);
    util::XmlArchiveInput input(in);
    util::Parameterized loaded;
    input.archive() >> boost::serialization::make_nvp("params", loaded);
    EXPECT_EQ(loaded.getParam<double>("Depth of Cut"), 2.5);
    EXPECT_EQ(loaded.getParam<std::string>("Name"), "a \"quoted\" <text> & more");

    // Comments and a '>' inside an attribute value are no tags.
    EXPECT_NO_THROW(util::checkXmlTagsMatch("<!-- <a> --><a note=\"x>y\"><b/></a>"));
}

TEST(XmlArchiveInput, ADamagedEndAfterTheRecordDoesNotEndTheProgram)
{
    // boost reads the end tag while its reader is destroyed: a throw there
    // ended the program. What was read stays read.
    std::string const xml = paramsXml();
    std::string const end = "</boost_serialization>";
    for (std::string const& damaged :
         {xml.substr(0, xml.find(end)), xml.substr(0, xml.find(end)) + "GOTO/20,10,10\nCI\xb3\x8b\x96\x90\x91\xc1",
          xml.substr(0, xml.find(end)) + "<item>1</item>" + end}) {
        std::istringstream in(damaged);
        util::Parameterized loaded;
        {
            util::XmlArchiveInput input(in);
            input.read("params", loaded);
        }
        EXPECT_EQ(loaded.getParam<double>("Depth of Cut"), 2.5);
    }
}

TEST(XmlArchiveInput, ATagThatClosesAnotherElementIsRefused)
{
    // boost compares the first case's closing tag by reading the expected
    // name at the tag's length: 200 kB past a short name, which crashes.
    std::string const xml = paramsXml();
    struct Case {
        const char* what;
        std::string damaged;
    } const cases[] = {
        {"a very long closing tag", replaced(xml, "</first>", "</" + std::string(200000, 'f') + ">")},
        {"a longer closing tag", replaced(xml, "</first>", "</firstname>")},
        {"a shorter closing tag", replaced(xml, "</value>", "</v>")},
        {"closing tags swapped", replaced(replaced(xml, "</which>", "</WHICH>"), "</value>", "</which>")},
        {"a closing tag without an element", "<a></a></b>"},
        {"a cut-off tag", replaced(xml, "</params>", "</params")},
        {"a tag without a name", replaced(xml, "<count>", "< count>")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.damaged);
        util::Parameterized loaded;
        loaded.setParam("Kept", 1);
        try {
            util::XmlArchiveInput input(in);
            input.archive() >> boost::serialization::make_nvp("params", loaded);
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string(e.what()).rfind("damaged XML: ", 0), 0u) << e.what();
            EXPECT_LT(std::string(e.what()).size(), 200u);
        }
        EXPECT_EQ(loaded.getParam<int>("Kept"), 1);
    }
}

TEST(XmlArchiveInput, ACountBeyondTheItemsHeldIsRefusedBeforeAnythingIsRead)
{
    // The reader makes the collection as large as its count first: 2e9 is
    // tens of gigabytes, more than a file of a few items can fill.
    std::string const xml = paramsXml();
    for (const char* count : {"<count>3</count>", "<count>2000000000</count>", "<count>1e300</count>",
                              "<count>99999999999999999999999999</count>", "<count>-1</count>"}) {
        SCOPED_TRACE(count);
        std::istringstream in(replaced(xml, "<count>2</count>", count));
        try {
            util::XmlArchiveInput input(in);
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            std::string const what = e.what();
            EXPECT_NE(what.find("damaged XML: the element <params> counts "), std::string::npos) << what;
            EXPECT_NE(what.find(" items but holds 2 at byte "), std::string::npos) << what;
        }
    }
    // Also in a text cut short.
    EXPECT_THROW(util::checkXmlTagsMatch("<a><count>3</count><item/><item>x</item>"), std::runtime_error);
    // As many or fewer are left to the reader; an element named count that
    // holds no number too.
    EXPECT_NO_THROW(util::checkXmlTagsMatch("<a><count>1</count><item/><item>x</item></a><count>x</count>"));
}

}  // namespace
