/*
 * Saves curves through base-class pointers in four archive forms, loads them back and compares
 * type, parameter set and evaluated points. Other tests fix the XML layout by listing its element
 * names, or edit saved XML text to imitate older, damaged or unusual input before loading it.
 * These edits rely on exact tag names and on the order of elements, so a change to a curve's
 * serialization affects them as well as the layout test. The helpers saveAs and loadAs use one
 * fixed element name, and saveXml and loadXml narrow them to 2-D curves in plain XML.
 */
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/tests/CurveTestUtil.h"

#include "Common/Util/MathConstants.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include <regex>
#include <sstream>
#include <typeinfo>

using geom::PointNd;
using namespace curvetest;

namespace {

typedef PointNd<2> P2;
typedef PointNd<3> P3;
const double pi = util::pi;

enum class Form { Binary, Xml, PolymorphicXml, PolymorphicBinary };
// Tests that loop over the forms take them from here, so a new form must be added to this list as
// well as to the switches.
const Form kForms[] = {Form::Binary, Form::Xml, Form::PolymorphicXml, Form::PolymorphicBinary};

const char* formName(Form f)
{
    switch (f) {
    case Form::Binary: return "binary";
    case Form::Xml: return "xml";
    case Form::PolymorphicXml: return "polymorphic xml";
    case Form::PolymorphicBinary: return "polymorphic binary";
    }
    return "";
}

// Each case closes its archive at the end of its own braces, before os.str() is taken, because an
// XML archive writes its last tag on destruction.
template <class T>
std::string saveAs(Form form, T const& value)
{
    std::ostringstream os;
    switch (form) {
    case Form::Binary: {
        boost::archive::binary_oarchive oa(os);
        oa << boost::serialization::make_nvp("curve", value);
        break;
    }
    case Form::Xml: {
        boost::archive::xml_oarchive oa(os);
        oa << boost::serialization::make_nvp("curve", value);
        break;
    }
    case Form::PolymorphicXml: {
        boost::archive::polymorphic_xml_oarchive oa(os);
        boost::archive::polymorphic_oarchive& pa = oa;
        pa << boost::serialization::make_nvp("curve", value);
        break;
    }
    case Form::PolymorphicBinary: {
        boost::archive::polymorphic_binary_oarchive oa(os);
        boost::archive::polymorphic_oarchive& pa = oa;
        pa << boost::serialization::make_nvp("curve", value);
        break;
    }
    }
    return os.str();
}

// The element name must equal the one in saveAs, since XML loading checks closing tags against it.
// Archive exceptions pass through to the caller, which the tests on broken input depend on.
template <class T>
void loadAs(Form form, std::string const& text, T& value)
{
    std::istringstream is(text);
    switch (form) {
    case Form::Binary: {
        boost::archive::binary_iarchive ia(is);
        ia >> boost::serialization::make_nvp("curve", value);
        break;
    }
    case Form::Xml: {
        boost::archive::xml_iarchive ia(is);
        ia >> boost::serialization::make_nvp("curve", value);
        break;
    }
    case Form::PolymorphicXml: {
        boost::archive::polymorphic_xml_iarchive ia(is);
        boost::archive::polymorphic_iarchive& pa = ia;
        pa >> boost::serialization::make_nvp("curve", value);
        break;
    }
    case Form::PolymorphicBinary: {
        boost::archive::polymorphic_binary_iarchive ia(is);
        boost::archive::polymorphic_iarchive& pa = ia;
        pa >> boost::serialization::make_nvp("curve", value);
        break;
    }
    }
}

template <int N>
struct Stored {
    // The name under which the class is exported to the archives. It is part of the stored format,
    // so renaming it makes existing archives unreadable.
    const char* key;
    boost::shared_ptr<geom::ParametricCurve<N>> curve;
};

template <int N>
void expectSameCurve(geom::ParametricCurve<N> const& loaded, geom::ParametricCurve<N> const& original)
{
    // On references to polymorphic objects typeid gives the dynamic type, so a curve restored as
    // another kind fails here even if its points agree.
    EXPECT_EQ(typeid(loaded), typeid(original));
    // The cast selects the comparison of the parameter sets alone; the geometry is compared
    // through evaluation below.
    EXPECT_EQ(static_cast<util::Parameterized const&>(loaded), static_cast<util::Parameterized const&>(original));
    // The values -0.25 and 1.2 lie outside 0 to 1, so behaviour beyond the ends must survive too.
    // Equality is exact in every form, which means the XML text must carry enough digits to
    // restore each double.
    for (double t : {-0.25, 0.0, 0.3, 0.5, 1.0, 1.2}) {
        PointNd<N> a, b;
        std::vector<geom::VecNd<N>> da(1), db(1);
        original.evaluate(t, a, 1, &da);
        loaded.evaluate(t, b, 1, &db);
        EXPECT_EQ(a, b) << "t = " << t;
        EXPECT_EQ(da[0], db[0]) << "t = " << t;
    }
}

template <int N>
void roundTripAll(std::vector<Stored<N>> const& stored)
{
    for (Stored<N> const& s : stored) {
        // Without these two entries an empty set would be compared with an empty set, and losing
        // the parameters would go unnoticed. A string and a double cover two value types.
        s.curve->setParam("Name", std::string("contour"));
        s.curve->setParam("Tolerance", 0.25);
        for (Form form : kForms) {
            SCOPED_TRACE(std::string(s.key) + ", " + formName(form));
            std::string const text = saveAs(form, s.curve);
            // Every form names the class by its export key.
            EXPECT_NE(text.find(s.key), std::string::npos);
            // In XML the key must also sit in the class_name attribute, which is what the loader
            // uses to pick the class to create behind the base pointer.
            if (form == Form::Xml || form == Form::PolymorphicXml) {
                EXPECT_NE(text.find(std::string("class_name=\"") + s.key + "\""), std::string::npos);
            }
            boost::shared_ptr<geom::ParametricCurve<N>> loaded;
            loadAs(form, text, loaded);
            // The pointer is dereferenced next, so a null must stop here. ASSERT returns from this
            // helper only: the remaining forms and curves are skipped, but the calling test goes
            // on.
            ASSERT_TRUE(loaded);
            expectSameCurve<N>(*loaded, *s.curve);
        }
    }
}

// Taking the base pointer makes the archive hold a polymorphic pointer, as loadXml expects,
// whatever derived pointer the caller passes.
std::string saveXml(boost::shared_ptr<geom::ParametricCurve<2>> const& curve) { return saveAs(Form::Xml, curve); }

boost::shared_ptr<geom::ParametricCurve<2>> loadXml(std::string const& text)
{
    boost::shared_ptr<geom::ParametricCurve<2>> curve;
    loadAs(Form::Xml, text, curve);
    return curve;
}

// The element names of an XML archive in document order.
std::vector<std::string> elementNames(std::string const& xml)
{
    std::vector<std::string> names;
    // A name must follow the bracket directly, so closing tags, the XML declaration and the
    // DOCTYPE are passed over. For example, <pts> gives "pts" and </pts> gives nothing.
    std::regex open("<([A-Za-z_][A-Za-z0-9_]*)[ >/]");
    for (std::sregex_iterator it(xml.begin(), xml.end(), open), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

}  // namespace

TEST(CurveArchive, EveryKindRoundTripsByBasePointer)
{
    // The polyline ends where it starts, so a closed curve is covered too, and -pi has no short
    // decimal form, which tests the digits written to XML.
    roundTripAll<2>({
        {"GeomLineImpl2", geom::createLine(P2(1, 2), P2(3, -4))},
        {"GeomPolylineImpl2", polyline<2>({P2(0, 0), P2(1, 0), P2(1, 1), P2(0, 0)})},
        {"GeomBSplineCurve2dImpl",
         bspline<2>({P2(0, 0), P2(1, 1), P2(2, 0), P2(3, 1), P2(4, 0)}, {0, 0, 0, 0.5, 1, 1, 1})},
        {"GeomArc2Impl", arc(1, 1, 2, 0.25, -pi)},
    });
    roundTripAll<3>({
        {"GeomLineImpl3", geom::createLine(P3(1, 2, 3), P3(3, -4, 0.1))},
        {"GeomPolylineImpl3", polyline<3>({P3(0, 0, 0), P3(1, 0, 2), P3(1, 1, 3)})},
        {"GeomBSplineCurve3dImpl", bspline<3>({P3(0, 0, 0), P3(1, 2, 1), P3(3, 2, 2), P3(4, 0, 3)}, {0, 0, 0, 1, 1, 1})},
        {"GeomPlaneCurve3dImpl", geom::createPlaneCurve3d(arc(0, 0, 3, 0, pi), translation(1, 2, 3))},
    });
}

TEST(CurveArchive, XmlBodiesNameTheirMembersInOrder)
{
    struct Case {
        boost::shared_ptr<geom::ParametricCurve<2>> curve;
        std::vector<std::string> names;
    };
    // The elements each curve kind writes for its base class, ahead of its own members. The
    // parameter set is empty here, so its count is followed by no items.
    std::vector<std::string> const base = {"ParametricCurveN", "utilParameterized", "params", "count", "item_version"};
    // Puts the common start before a kind's own names: the root, the name given by saveAs, the
    // pointer inside shared_ptr, then the base class part.
    auto with = [&](std::vector<std::string> own) {
        std::vector<std::string> all = {"boost_serialization", "curve", "px"};
        all.insert(all.end(), base.begin(), base.end());
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    // A line's two points are a fixed array: pts and count, then item, coord, count, item, item
    // for each point, 12 names in all. The polyline stores a vector, which adds item_version and
    // makes 13. The B-spline has one control point and one knot, enough to show the layout, as it
    // is never evaluated.
    std::vector<Case> cases = {
        {geom::createLine(P2(1, 2), P2(3, 4)),
         with({"pts", "count", "item", "coord", "count", "item", "item", "item", "coord", "count", "item", "item"})},
        {polyline<2>({P2(0, 0), P2(1, 0)}),
         with({"pts", "count", "item_version", "item", "coord", "count", "item", "item", "item", "coord", "count",
               "item", "item"})},
        {bspline<2>({P2(0, 0)}, {0}),
         with({"m_cpts", "count", "item_version", "item", "coord", "count", "item", "item", "m_knots", "count",
               "item_version", "item"})},
        {arc(1, 1, 2, 0, 1), with({"center", "coord", "count", "item", "item", "radius", "angleRange", "first", "second"})},
    };
    for (Case const& c : cases) {
        std::string const xml = saveXml(c.curve);
        EXPECT_EQ(elementNames(xml), c.names) << xml;
    }

    boost::shared_ptr<geom::ParametricCurve<3>> placed = geom::createPlaneCurve3d(geom::createLine(P2(), P2(1, 0)));
    std::vector<std::string> names = elementNames(saveAs(Form::Xml, placed));
    std::vector<std::string> head(names.begin(), names.begin() + 9);
    EXPECT_EQ(head, (std::vector<std::string>{"boost_serialization", "curve", "px", "ParametricCurveN",
                                              "utilParameterized", "params", "count", "item_version", "pPlaneCurve"}));
    EXPECT_EQ(names[9], "px");
    // The last 17 names are trf and the 16 matrix entries. Checking that trf comes first among
    // them also shows that nothing is written after the matrix.
    std::vector<std::string> tail(names.end() - 17, names.end());
    EXPECT_EQ(tail.front(), "trf");
    EXPECT_EQ(std::count(tail.begin(), tail.end(), "item"), 16);
}

TEST(CurveArchive, SharedPlaneCurveIsWrittenOnceAndStaysShared)
{
    // Both placed curves below point to this one line, so the test can tell sharing from copying.
    auto flat = geom::createLine(P2(0, 0), P2(1, 0));
    // All four go into one archive because pointer tracking works only within an archive; saved
    // separately, the first two would come back with a line each. The third has no plane curve,
    // and the fourth is a null pointer, which must stay distinct from it.
    std::vector<boost::shared_ptr<geom::ParametricCurve<3>>> curves = {
        geom::createPlaneCurve3d(flat), geom::createPlaneCurve3d(flat, translation(0, 0, 1)),
        boost::make_shared<geom::PlaneCurve3dImpl>(), nullptr};
    for (Form form : kForms) {
        SCOPED_TRACE(formName(form));
        std::vector<boost::shared_ptr<geom::ParametricCurve<3>>> loaded;
        loadAs(form, saveAs(form, curves), loaded);
        ASSERT_EQ(loaded.size(), 4u);
        auto a = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(loaded[0]);
        auto b = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(loaded[1]);
        auto bare = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(loaded[2]);
        ASSERT_TRUE(a && b && bare);
        // Checked before the comparison, since two null pointers would be equal as well.
        EXPECT_TRUE(a->getPlaneCurve());
        EXPECT_EQ(a->getPlaneCurve(), b->getPlaneCurve());
        EXPECT_EQ(b->getTransform(), translation(0, 0, 1));
        EXPECT_FALSE(bare->getPlaneCurve());
        EXPECT_FALSE(loaded[3]);
    }
}

TEST(CurveArchive, LoadedPolylineComputesItsParametersOnFirstUse)
{
    for (Form form : kForms) {
        boost::shared_ptr<geom::ParametricCurve<2>> loaded;
        loadAs(form, saveAs(form, polyline<2>({P2(0, 0), P2(1, 0), P2(1, 1)})), loaded);
        auto poly = boost::dynamic_pointer_cast<geom::Polyline<2>>(loaded);
        ASSERT_TRUE(poly);
        // This check must come before evaluate, which fills the parameters.
        EXPECT_TRUE(poly->getParams().empty());
        P2 p;
        // The two segments have length 1 each, so the corners get 0, 0.5 and 1. The value 0.75 is
        // halfway along the second segment, at (1, 0.5).
        loaded->evaluate(0.75, p, 0, nullptr);
        EXPECT_TRUE(near<2>(p, P2(1, 0.5))) << formName(form);
        EXPECT_EQ(poly->getParams(), (std::vector<double>{0, 0.5, 1}));
    }
}

TEST(CurveArchive, VersionZeroBodyLoadsWithEmptyParameterSet)
{
    auto original = arc(1, 1, 2, 0, 1);
    original->setParam("Name", std::string("old"));
    std::string xml = saveXml(original);
    // Rewrite the body as curves stored it before they had a parameter set.
    std::regex baseVersion("(<ParametricCurveN class_id=\"[0-9]+\" tracking_level=\"[0-9]+\" version=\")1\"");
    // regex_replace returns the text unchanged when nothing matches, so without this check the
    // test could load the current format and prove nothing about the old one.
    ASSERT_TRUE(std::regex_search(xml, baseVersion)) << xml;
    // The replacement reads as group 01 followed by a literal 0, turning version="1" into
    // version="0". Written as $10 it could be taken for group 10.
    xml = std::regex_replace(xml, baseVersion, "$010\"");
    std::size_t const from = xml.find("<utilParameterized");
    std::size_t const to = xml.find("</utilParameterized>");
    ASSERT_NE(to, std::string::npos);
    // The length runs to the end of the closing tag, so the whole element goes and the arc's own
    // members follow directly.
    xml.erase(from, to + std::string("</utilParameterized>").size() - from);

    auto loaded = loadXml(xml);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->getParams().empty());
    auto a = boost::dynamic_pointer_cast<geom::Arc<2>>(loaded);
    // The arc's members come after the base class part, so correct values here show that the
    // loader did not try to read the removed element.
    EXPECT_EQ(a->getAngleRange(), std::make_pair(0.0, 1.0));
    EXPECT_EQ(a->getRadius(), 2.0);
}

TEST(CurveArchive, BrokenBodiesFailWithArchiveErrors)
{
    std::string const line = saveXml(geom::createLine(P2(1, 2), P2(3, 4)));
    // A line holds exactly two points.
    std::string tooMany = line;
    // The search starts at the points because other elements have counts too. The text replaced
    // below is 16 characters long.
    std::size_t const count = tooMany.find("<count>2</count>", tooMany.find("<pts"));
    ASSERT_NE(count, std::string::npos);
    tooMany.replace(count, 16, "<count>3</count>");
    EXPECT_THROW(loadXml(tooMany), boost::archive::archive_exception);

    // The renamed class matches no exported key, so the loader cannot create an object for the
    // pointer.
    std::string unknown = std::regex_replace(line, std::regex("GeomLineImpl2"), "GeomNoSuchCurve");
    EXPECT_THROW(loadXml(unknown), boost::archive::archive_exception);

    EXPECT_THROW(loadXml(line.substr(0, line.size() / 2)), boost::archive::archive_exception);
}

TEST(CurveArchive, LoadingStoresWhatItReads)
{
    // A polyline of one point can only come from an archive: it is closed,
    // and evaluating it is refused with an error, not undefined behaviour.
    std::string xml = saveXml(polyline<2>({P2(3, 3), P2(4, 4)}));
    std::size_t const count = xml.find("<count>2</count>", xml.find("<pts"));
    ASSERT_NE(count, std::string::npos);
    xml.replace(count, 16, "<count>1</count>");
    // Drop the last point.
    std::size_t const end = xml.find("</pts>");
    // Each coordinate is an <item> as well, so searching back from </pts> for <item> would find
    // only the last number. Going to the last <coord> first and then back leads to the <item> that
    // holds the whole point.
    std::size_t const last = xml.rfind("<item>", xml.rfind("<coord>", end));
    xml.erase(last, end - last);
    auto loaded = loadXml(xml);
    ASSERT_TRUE(loaded);
    // The single point is both first and last, so the ends coincide.
    EXPECT_TRUE(loaded->isClosed());
    P2 p;
    EXPECT_THROW(loaded->evaluate(0.5, p, 0, nullptr), std::runtime_error);

    // Arc angles are not normalised on loading.
    std::string arcXml = saveXml(arc(0, 0, 1, 0.5, 1));
    // Both 7 and 8 exceed a full turn of about 6.28, so any normalising on load would change them
    // and fail the comparison below.
    arcXml = std::regex_replace(arcXml, std::regex("<first>[^<]*</first>"), "<first>7</first>");
    arcXml = std::regex_replace(arcXml, std::regex("<second>[^<]*</second>"), "<second>8</second>");
    auto a = boost::dynamic_pointer_cast<geom::Arc<2>>(loadXml(arcXml));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getAngleRange(), std::make_pair(7.0, 8.0));
}
