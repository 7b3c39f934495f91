/*
 * Checks the text forms a custom record can carry: drawing data behind a "$DRAW" prefix, as raw
 * bytes and as archived curves, and value elements with a number between tags. Most tests write a
 * text with the make functions and read it back, with fixed texts beside them so that a writer and
 * a reader sharing one mistake do not pass.
 */
#include "Exchange/CustomRecordText.h"

#include <stdexcept>

using namespace exchange;

TEST(CustomRecordText, DrawingDataRoundTrip)
{
    // Zero, bytes above 0x7f and the prefix's own '$' must all come through unchanged.
    std::vector<unsigned char> bytes{0, 1, 2, 0xfe, 0xff, '$'};
    std::string text = makeDrawRecordText(bytes);
    EXPECT_EQ(text.substr(0, 5), "$DRAW");
    EXPECT_TRUE(isDrawRecord(text));
    EXPECT_EQ(drawRecordBytes(text), bytes);
    EXPECT_EQ(drawRecordBytes("$DRAWZm9v"), (std::vector<unsigned char>{'f', 'o', 'o'}));
}

TEST(CustomRecordText, NonDrawingTextsAreRefusedAsDrawingData)
{
    EXPECT_FALSE(isDrawRecord("<rapid>"));
    EXPECT_FALSE(isDrawRecord("$DRA"));
    EXPECT_THROW(drawRecordBytes("<rapid>"), std::invalid_argument);
    // The prefix is right here, but '*' is not in the Base64 alphabet, so the refusal comes from
    // the decoding.
    EXPECT_THROW(drawRecordBytes("$DRAW**"), std::invalid_argument);
}

TEST(CustomRecordText, ValueElements)
{
    struct Case { const char* text; const char* key; bool found; double value; };
    const Case cases[] = {
        {"<predrilledholediameter>6.5</predrilledholediameter>", "predrilledholediameter", true, 6.5},
        {"<predrilledholecenterx>-1e-3</predrilledholecenterx>", "predrilledholecenterx", true, -0.001},
        {"<predrilledholecenterx> 2 </predrilledholecenterx>", "predrilledholecenterx", true, 2},
        {"<predrilledholecenterx>2", "predrilledholecenterx", true, 2},
        {"<predrilledhole>", "predrilledhole", false, 0},                         // a tag, no value
        {"<predrilledholecentery>1</predrilledholecentery>", "predrilledholecenterx", false, 0},
        {"<predrilledholecenterxx>1</predrilledholecenterxx>", "predrilledholecenterx", false, 0},
        {"<predrilledholecenterx>1.5mm</predrilledholecenterx>", "predrilledholecenterx", false, 0},
        {"<predrilledholecenterx>1,5</predrilledholecenterx>", "predrilledholecenterx", false, 0},
        {"predrilledholecenterx>1", "predrilledholecenterx", false, 0},
        {"", "predrilledholecenterx", false, 0},
    };
    for (Case const& c : cases) {
        // 42 marks an untouched output: a refused text must leave the caller's value as it was,
        // not set it to 0.
        double v = 42;
        EXPECT_EQ(customRecordValue(c.text, c.key, v), c.found) << c.text;
        EXPECT_EQ(v, c.found ? c.value : 42) << c.text;
    }
}

TEST(CustomRecordText, IntegerValuesAndWriting)
{
    int type = 0;
    EXPECT_TRUE(customRecordValue("<predrilledholetype>3</predrilledholetype>", "predrilledholetype", type));
    EXPECT_EQ(type, 3);
    EXPECT_FALSE(customRecordValue("<predrilledholetype>3.5</predrilledholetype>", "predrilledholetype", type));
    EXPECT_EQ(type, 3);

    EXPECT_EQ(makeCustomRecordValue("predrilledholetype", 7), "<predrilledholetype>7</predrilledholetype>");
    // These values have no exact short decimal form. They come back equal, without a tolerance,
    // only if the writer puts out enough digits; 17 significant ones suffice for a double.
    for (double v : {0.1, -123.456, 1e-300, 2.0 / 3.0}) {
        double back = 0;
        EXPECT_TRUE(customRecordValue(makeCustomRecordValue("predrilledholeusabledepth", v),
                                      "predrilledholeusabledepth", back));
        EXPECT_EQ(back, v);
    }
}

#include "GeomImpl/CurveImpl.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/make_shared.hpp>

TEST(CustomRecordText, DrawingCurvesRoundTrip)
{
    DrawCurves curves;
    curves.push_back(geom::createLine<2>(geom::PointNd<2>(0, 0), geom::PointNd<2>(1, 2)));
    curves.push_back(boost::make_shared<geom::Arc2Impl>(geom::PointNd<2>(1, 1), 0.5, 0.0, 1.0));
    // A parameter attached to a curve has to travel with it through the archive.
    curves.back()->setParam("Color", 0x00ff00);
    std::string text = makeDrawRecordText(curves);
    ASSERT_TRUE(isDrawRecord(text));
    DrawCurves back = drawRecordCurves(text);
    ASSERT_EQ(back.size(), 2u);
    // The list holds base pointers, so the casts show that the archive restored the concrete curve
    // types.
    ASSERT_TRUE(boost::dynamic_pointer_cast<geom::Line<2>>(back[0]));
    EXPECT_EQ(boost::dynamic_pointer_cast<geom::Line<2>>(back[0])->getControlPoint(1), geom::PointNd<2>(1, 2));
    boost::shared_ptr<geom::Arc<2>> arc = boost::dynamic_pointer_cast<geom::Arc<2>>(back[1]);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->getRadius(), 0.5);
    EXPECT_EQ(arc->getParam<int>("Color"), 0x00ff00);

    // Valid Base64 that is no archive fails with the archive's own error.
    EXPECT_THROW(drawRecordCurves("$DRAWZm9vYmFy"), boost::archive::archive_exception);
}
