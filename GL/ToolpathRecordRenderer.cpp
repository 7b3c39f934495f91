/*
 * Replays toolpath records one after the other as OpenGL lines, keeping the tool position, feed
 * rate and record index between them. A node visit chooses the range of records, the starting
 * position and the colours for the drawing mode, then hands each record to one renderer. Moves
 * draw from the stored position to their end and then store that end, so records must come in
 * order and none may be left out, even when it draws nothing. Custom records gather the values of
 * a hole until its closing tag draws it, or carry curves that are drawn at once.
 */
#include "GL/ToolpathRecordRenderer.h"

#include "Common/Util/Assert.h"
#include "Common/Util/ParamNames.h"
#include "Component/Graphics/GNode.h"
#include "Exchange/CustomRecordText.h"
#include "GL/DrawStats.h"
#include "GL/ParamOr.h"
#include "GeomImpl/Tessellate.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace graphics {

namespace {

// Marks a missing start position. It must stay below the -1e29 that known() compares x with.
const double unknown = -1e30;

// Only the variable's presence counts: set to 0 or to an empty text, it still switches the option
// on.
bool envSet(const char* name) { return std::getenv(name) != nullptr; }

// "<tag>value<" with the tag as the first bracketed name; sscanf reads the
// value as the record's own format.
template <class T>
bool tagValue(std::string const& s, const char* tag, const char* format, T* value)
{
    // The number is read into a local first, so the caller's value stays as it was when the tag
    // differs or the text is not a number.
    std::string name, number;
    if (!exchange::splitTagAndValue(s, &name, &number) || name != tag)
        return false;
    T read;
    if (std::sscanf(number.c_str(), format, &read) != 1)
        return false;
    *value = read;
    return true;
}

}  // namespace

// The environment switches are read once for each renderer. Both pointers may be null, and what
// they point to must outlive the renderer.
ToolpathRecordRenderer::ToolpathRecordRenderer(geom::PointNd<3> const& start, double referenceZ, double zOffset,
                                               double tolerance, int highlightedPass,
                                               std::pair<int, int> passAndRecord,
                                               std::vector<geom::VecNd<3>>* points, ToolpathHighlightInfo* info)
    : m_position(start),
      m_justPredrilledHoles(envSet("CORVANE_DISPLAY_JUST_PREDRILLED_HOLES")),
      m_hidePredrilledHoles(envSet("CORVANE_DONT_DISPLAY_PREDRILLED_HOLES")),
      m_referenceZ(referenceZ),
      m_zOffset(zOffset),
      m_tolerance(tolerance),
      m_pass(passAndRecord.first),
      m_highlightedRecord(passAndRecord.second),
      m_highlightedPass(highlightedPass),
      m_points(points),
      m_info(info)
{
}

void ToolpathRecordRenderer::setColors(RGB rapid, RGB feed, RGB highlight, RGB hole, double alpha)
{
    m_rapidColor = rapid;
    m_feedColor = feed;
    m_highlightColor = highlight;
    m_holeColor = hole;
    m_alpha = alpha;
}

bool ToolpathRecordRenderer::highlighted() const
{
    return m_pass == m_highlightedPass && m_recordIndex == m_highlightedRecord;
}

void ToolpathRecordRenderer::setColor(RGB c) const { ::glColor4d(c.r, c.g, c.b, m_alpha); }

// Takes the start of the move from m_position, so the move methods must call it before they store
// their end point.
void ToolpathRecordRenderer::fillInfo(int kind, geom::PointNd<3> const& end, double radius, double feed)
{
    if (!m_info || !highlighted())
        return;
    m_info->record = m_recordIndex;
    m_info->kind = kind;
    for (int i = 0; i < 3; ++i) {
        m_info->start[i] = m_position[i];
        m_info->end[i] = end[i];
    }
    m_info->radius = radius;
    m_info->feedRate = feed;
}

// The cases rely on the kind constants matching the order of the variant's alternatives; if they
// did not, boost::get would throw.
void ToolpathRecordRenderer::drawRecord(exchange::ToolpathRecord const& record)
{
    switch (record.which()) {
    case exchange::kRapidMove:
        rapid(boost::get<exchange::RapidMove>(record).endPt);
        break;
    case exchange::kLinearMove:
        linear(boost::get<exchange::LinearMove>(record).endPt);
        break;
    case exchange::kArcCW: {
        exchange::ArcCW const& a = boost::get<exchange::ArcCW>(record);
        arc(a.endPt, a.radius, true);
        break;
    }
    case exchange::kArcCCW: {
        exchange::ArcCCW const& a = boost::get<exchange::ArcCCW>(record);
        arc(a.endPt, a.radius, false);
        break;
    }
    case exchange::kFeedRate:
        m_feedRate = boost::get<exchange::FeedRate>(record).feedrate;
        break;
    case exchange::kCustomRecord:
        custom(boost::get<exchange::CustomRecord>(record).string);
        break;
    default:
        break;
    }
    // Counts every record, feed rates and custom ones included, because pick names and the
    // highlighted index refer to records and not to moves.
    ++m_recordIndex;
}

void ToolpathRecordRenderer::rapid(geom::PointNd<3> const& end)
{
    geom::PointNd<3> e = end;
    // Only rapids above the reference height are lowered, while cutting moves are shifted in every
    // case. With reference 5 and offset 2, a rapid to z 10 ends at 8 and one to z 5 stays there.
    // The small margin keeps a height equal to the reference from counting as above it.
    if (e[2] - m_referenceZ > 0.00001)
        e[2] -= m_zOffset;
    if (m_points)
        m_points->push_back(geom::VecNd<3>(e[0], e[1], e[2]));
    if (m_loadNames)
        ::glLoadName(GLuint(m_recordIndex));
    // A negative red component means that rapids are hidden. The position below still advances, so
    // the next cutting move starts where the hidden rapid ended.
    if (m_rapidColor.r >= 0 && known()) {
        ++DrawStats::current().lines;
        if (filterAllows()) {
            setColor(highlighted() ? m_highlightColor : m_rapidColor);
            ::glBegin(GL_LINES);
            ::glVertex3d(m_position[0], m_position[1], m_position[2]);
            ::glVertex3d(e[0], e[1], e[2]);
            ::glEnd();
        }
        fillInfo(0, e, 0, 0);
    }
    m_position = e;
}

void ToolpathRecordRenderer::linear(geom::PointNd<3> const& end)
{
    geom::PointNd<3> e = end;
    e[2] -= m_zOffset;
    if (m_loadNames)
        ::glLoadName(GLuint(m_recordIndex));
    // From an unknown position there is no line to draw.
    if (known()) {
        ++DrawStats::current().lines;
        if (m_feedColor.r >= 0 && filterAllows()) {
            setColor(highlighted() ? m_highlightColor : m_feedColor);
            ::glBegin(GL_LINES);
            ::glVertex3d(m_position[0], m_position[1], m_position[2]);
            ::glVertex3d(e[0], e[1], e[2]);
            ::glEnd();
        }
    }
    if (m_points)
        m_points->push_back(geom::VecNd<3>(e[0], e[1], e[2]));
    fillInfo(1, e, 0, m_feedRate);
    m_position = e;
}

// Finds the centre from the two ends and the radius, then draws a strip whose angle and height
// change together, so ends at different heights give a helix. The centre lies to the left of the
// chord from a to b, which selects the arc of at most half a turn.
void ToolpathRecordRenderer::arc(geom::PointNd<3> const& end, double r, bool clockwise)
{
    geom::PointNd<3> e = end;
    e[2] -= m_zOffset;
    if (m_loadNames)
        ::glLoadName(GLuint(m_recordIndex));
    geom::PointNd<3> const s = m_position;
    const double chordX = e[0] - s[0], chordY = e[1] - s[1];
    const double chord = std::sqrt(chordX * chordX + chordY * chordY);
    // No centre without a position, a chord or a radius: only the start.
    if (known() && m_feedColor.r >= 0 && filterAllows() && chord > 0 && r > 0) {
        setColor(highlighted() ? m_highlightColor : m_feedColor);
        // Counter-clockwise from A = start to B = end; clockwise the other way.
        geom::PointNd<3> const& a = clockwise ? e : s;
        geom::PointNd<3> const& b = clockwise ? s : e;
        const double ux = (b[0] - a[0]) / chord, uy = (b[1] - a[1]) / chord;
        // h is the distance from the chord's middle to the centre. From (1,0) to (0,1)
        // counter-clockwise with radius 1, h is 0.707 and the centre comes out at (0,0). The max
        // keeps a radius of half the chord, or slightly less through rounding, from giving the
        // root of a negative number.
        const double h = std::sqrt(std::max(r * r - chord * chord / 4, 0.0));
        const double cx = 0.5 * (a[0] + b[0]) - h * uy, cy = 0.5 * (a[1] + b[1]) + h * ux;
        const double a0 = std::atan2(s[1] - cy, s[0] - cx);
        double a1 = std::atan2(e[1] - cy, e[0] - cx);
        // atan2 jumps at half a turn, so the end angle is moved by a full turn when it lies on the
        // wrong side of the start. Counter-clockwise from 170 to -170 degrees becomes 170 to 190,
        // a sweep of 20. The margin stops rounding between equal angles from producing a whole
        // circle.
        if (clockwise && a1 > a0 + 0.00001)
            a1 -= 2 * M_PI;
        if (!clockwise && a1 < a0 - 0.00001)
            a1 += 2 * M_PI;
        // A segment spanning the angle step departs from the arc by r * (1 - cos(step / 2)), and
        // setting this equal to the tolerance gives the step. With tolerance 0.0001 and radius 1
        // the step is about 0.0283, so a quarter circle takes 56 segments.
        double d = 1 - m_tolerance / r;
        // Reached when the tolerance is at least twice the radius; written as a negation, the test
        // catches NaN too. The clamp keeps acos within its domain.
        if (!(d > -1)) {
            util::assertionWarning("GL/GLFunctions", "angle > -1", 301);
            d = -1;
        }
        const double step = 2 * std::acos(d);
        // A tolerance tiny against the radius can round d to 1 and the step to 0; one segment then
        // avoids a division by zero.
        const int n = step > 0 ? int(std::floor(std::fabs(a1 - a0) / step)) + 1 : 1;
        DrawStats::current().lines += n;
        ::glBegin(GL_LINE_STRIP);
        ::glVertex3d(s[0], s[1], s[2]);
        // Starts at 1 because the strip already holds the start point.
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n;
            const double angle = (1 - t) * a0 + t * a1;
            geom::VecNd<3> p(cx + r * std::cos(angle), cy + r * std::sin(angle), (1 - t) * s[2] + t * e[2]);
            if (m_points)
                m_points->push_back(p);
            ::glVertex3d(p[0], p[1], p[2]);
        }
        ::glEnd();
    }
    fillInfo(clockwise ? 2 : 3, e, r, m_feedRate);
    m_position = e;
}

void ToolpathRecordRenderer::custom(std::string const& s)
{
    // Unless only pre-drilled holes are shown, custom records have no effect, drawing data
    // included.
    if (!m_justPredrilledHoles || s.size() <= 5)
        return;
    if (s == "<predrilledholetoolpath>") {
        m_inPredrilledHoleToolpath = true;
        return;
    }
    if (s == "</predrilledholetoolpath>") {
        m_inPredrilledHoleToolpath = false;
        return;
    }
    // Each value comes in a record of its own and the first matching tag ends the chain. The
    // values are kept after a hole is drawn, so a later hole that omits one takes it from the hole
    // before.
    if (tagValue(s, "predrilledholecenterx", "%lf", &m_holeCenter[0])
        || tagValue(s, "predrilledholecentery", "%lf", &m_holeCenter[1])
        || tagValue(s, "predrilledholecenterz", "%lf", &m_holeCenter[2])
        || tagValue(s, "predrilledholeusabledepth", "%lf", &m_holeUsableDepth)
        || tagValue(s, "predrilledholediameter", "%lf", &m_holeDiameter)
        || tagValue(s, "predrilledholeangle", "%lf", &m_holeAngle)
        || tagValue(s, "predrilledholetype", "%d", &m_holeType))
        return;
    if (s == "</predrilledhole>") {
        if (!m_hidePredrilledHoles)
            drawHole();
        return;
    }
    if (exchange::isDrawRecord(s))
        drawCurves(s);
}

// Draws a wire model of the hole: a cross and a circle at the top and at the bottom, the axis, and
// four lines down to the tip. The z offset of the moves is not applied here.
void ToolpathRecordRenderer::drawHole()
{
    const double cx = m_holeCenter[0], cy = m_holeCenter[1], top = m_holeCenter[2];
    const double q = m_holeDiameter / 2;
    const double bottom = top - m_holeUsableDepth;
    // The cone's depth follows from its full point angle. For 118 degrees and diameter 10, tan(31
    // degrees) * 5 puts the tip about 3 below the bottom; 180 degrees gives a flat end.
    const double tip = bottom - std::tan((90 - m_holeAngle / 2) * M_PI / 180) * q;
    if (m_loadNames)
        ::glLoadName(GLuint(m_recordIndex));
    ++DrawStats::current().lines;
    // The current width is saved because the moves after the hole rely on the one set before the
    // records were drawn.
    GLfloat previousWidth = 1;
    ::glGetFloatv(GL_LINE_WIDTH, &previousWidth);
    if (m_holeType == 1) {
        ::glLineWidth(4);
        setColor(m_holeColor);
    } else if (m_holeType == 2) {
        ::glLineWidth(4);
        setColor(RGB{0.5, 0, 0});
    } else {
        ::glLineWidth(2);
        ::glColor4d(m_holeColor.r / 2, m_holeColor.g / 2, m_holeColor.b / 2, 0.5);
    }
    ::glBegin(GL_LINES);
    for (double z : {top, bottom}) {
        ::glVertex3d(cx - q, cy, z);
        ::glVertex3d(cx + q, cy, z);
        ::glVertex3d(cx, cy - q, z);
        ::glVertex3d(cx, cy + q, z);
    }
    ::glVertex3d(cx, cy, top);
    ::glVertex3d(cx, cy, bottom);
    for (double z : {top, bottom}) {
        // Sixteen chords of 22.5 degrees, each given with both its ends, since the surrounding
        // GL_LINES takes vertices in pairs.
        for (int i = 1; i <= 16; ++i) {
            const double a0 = (i - 1) * 2 * M_PI / 16, a1 = i * 2 * M_PI / 16;
            ::glVertex3d(cx + q * std::cos(a0), cy + q * std::sin(a0), z);
            ::glVertex3d(cx + q * std::cos(a1), cy + q * std::sin(a1), z);
        }
    }
    const double ends[4][2] = {{cx - q, cy}, {cx + q, cy}, {cx, cy - q}, {cx, cy + q}};
    for (auto const& p : ends) {
        ::glVertex3d(p[0], p[1], bottom);
        ::glVertex3d(cx, cy, tip);
    }
    ::glEnd();
    ::glLineWidth(previousWidth);
}

void ToolpathRecordRenderer::drawCurves(std::string const& s)
{
    // The drawing data comes with the toolpath from outside: a record that
    // does not decode is passed over.
    exchange::DrawCurves curves;
    try {
        curves = exchange::drawRecordCurves(s);
    } catch (...) {
        return;
    }
    for (boost::shared_ptr<geom::ParametricCurve<2>> const& curve : curves) {
        if (!curve)
            continue;
        std::vector<geom::PointNd<2>> points;
        // A curve that cannot be tessellated is dropped alone, and the others of the record are
        // still drawn.
        try {
            geom::tessellate(*curve, m_tolerance, &points);
        } catch (...) {
            continue;
        }
        // Here red is in the high byte, the reverse of colorref below. The fallback 0x00FFFF gives
        // red 0, green 1 and blue 1, which is cyan.
        const int rgb = paramOr<int>(*curve, util::paramNames::Color, 0x00FFFF);
        ::glColor4d(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0);
        DrawStats::current().lines += int(points.size());
        ::glBegin(GL_LINE_STRIP);
        for (geom::PointNd<2> const& p : points)
            ::glVertex3d(p[0], p[1], 0);
        ::glEnd();
    }
}

namespace {

// Red is in the low byte: 0x0000FF gives pure red.
ToolpathRecordRenderer::RGB colorref(int c)
{
    return ToolpathRecordRenderer::RGB{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

}  // namespace

void drawToolpathNode(Drawer& drawer, GToolpath const& node, DrawingMode mode)
{
    if (!drawer.getDisplayToolpaths())
        return;
    DrawStats& stats = DrawStats::current();
    // Counted before the tests below, so this is the number of nodes visited while toolpaths are
    // displayed; toolpathsDrawn counts those that pass.
    ++stats.toolpaths;
    if ((node.m_flags & Hidden) || !node.m_records || node.m_records->Records.empty())
        return;
    if (mode == DrawPick && !(drawer.getSnapType() & 0x4))
        return;
    if (mode == DrawStencilMask || mode == DrawOutline)
        return;
    ++stats.toolpathsDrawn;
    std::deque<exchange::ToolpathRecord> const& records = node.m_records->Records;

    // The height of the first record with an end point, searched from the start of the list and
    // not from the node's first record. It stays 0 when no record has one.
    double referenceZ = 0;
    for (exchange::ToolpathRecord const& r : records)
        if (geom::PointNd<3> p; exchange::recordEndPoint(r, &p)) {
            referenceZ = p[2];
            break;
        }

    const bool dashed = (node.m_flags & Dashed) != 0;
    if (dashed) {
        ::glLineStipple(1, 0xAAAA);
        ::glEnable(GL_LINE_STIPPLE);
    }
    ::glDisable(GL_LIGHTING);
    // Without the depth test the pre-highlighted path shows through whatever lies in front of it.
    if (mode == DrawPreHighlighted)
        ::glDisable(GL_DEPTH_TEST);

    // A drawing that starts later begins where the last move before its
    // first record left the tool.
    geom::PointNd<3> start(unknown, unknown, unknown);
    // Records without an end point are stepped over. If drawing starts at record 5, record 4 is a
    // feed rate and record 3 a move, the tool starts at the end of record 3. With first record 0
    // the start stays unknown, and the first move only sets the position.
    if (node.m_firstRecord >= 0 && std::size_t(node.m_firstRecord) < records.size()) {
        for (int i = node.m_firstRecord - 1; i >= 0; --i) {
            geom::PointNd<3> p;
            if (exchange::recordEndPoint(records[std::size_t(i)], &p)) {
                start = p;
                break;
            }
        }
    }

    ToolpathHighlightInfo info;
    // Both pass numbers are 0, so the record index alone decides the highlight. The zero offset
    // leaves all heights as recorded.
    ToolpathRecordRenderer renderer(start, referenceZ, 0, 0.0001, 0, std::make_pair(0, node.m_highlightedRecord),
                                    nullptr, &info);
    typedef ToolpathRecordRenderer::RGB RGB;
    RGB rapid{1, 1, 1}, feed{1, 1, 1}, highlight{1, 1, 1}, hole{1, 1, 1};
    double alpha = 1;
    if (mode == DrawSelected) {
        rapid = RGB{0.9765625, 0.1953125, 0};
        feed = hole = RGB{1, 1, 0};
        highlight = RGB{0, 1, 1};
    } else if (mode == DrawPreHighlighted) {
        rapid = RGB{0.9765625, 0.1953125, 0};
        feed = hole = RGB{1, 0.56640625, 0.25390625};
        highlight = RGB{0, 1, 1};
        alpha = 0.75;
    } else if (mode != DrawPick) {
        rapid = colorref(drawer.getToolpathRapidColor());
        feed = colorref(drawer.getToolpathFeedColor());
        highlight = RGB{0, 1, 1};
        hole = RGB{0, 0, 1};
    }
    // Picking ignores the hide setting and keeps its white rapids.
    if (mode != DrawPick && getHideRapidMoves() != 0)
        rapid.r = -1;
    renderer.setColors(rapid, feed, highlight, hole, alpha);
    ::glLineWidth((mode == DrawPreHighlighted || (node.m_flags & Thick)) ? 3.0f : 1.5f);

    // The range is half open and clamped to the list: an end of 100 with 40 records stops after
    // record 39, and a negative first record starts at 0.
    const int end = std::min<int>(node.m_endRecord, int(records.size()));
    for (int i = std::max(node.m_firstRecord, 0); i < end; ++i)
        renderer.drawRecord(records[std::size_t(i)]);

    ::glEnable(GL_LIGHTING);
    // Lighting, depth test and depth writing are switched on whatever they were before the call,
    // whereas the line width stays as set above.
    if (dashed)
        ::glDisable(GL_LINE_STIPPLE);
    ::glDepthMask(GL_TRUE);
    ::glEnable(GL_DEPTH_TEST);
}

}  // namespace graphics
