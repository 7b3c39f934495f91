/*
 * Turns toolpath records into a machine program by setting named variables and writing the section
 * template that matches each record. postProcessOperations reads the definition, linearizes arcs
 * and checks the records, then drives one visitor per operation: setRotary, beginOperation, handle
 * for each record, endOperation. The PostData and the rotary state live through the whole run, so
 * number formats and the table's last written place carry over between operations. With table
 * kinematics, moves take a separate path that splits turns into steps. proposeOutputFilename uses
 * the same definition to suggest a name without posting.
 */
#include "Plugins/PathKit/PostEngine.h"

#include "Common/Util/EventTags.h"
#include "Common/Util/MathConstants.h"
#include "Common/Util/ParamNames.h"
#include "Exchange/CustomRecordText.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/Tessellate.h"
#include "Plugins/PathKit/PostError.h"
#include "Plugins/PathKit/PostNumberFormat.h"
#include "Plugins/PathKit/PostSections.h"

#include <boost/variant/get.hpp>
#include <boost/variant/static_visitor.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <sstream>

namespace pathkit {

// A parameter the post needs: a missing or wrongly typed one is named in the
// error instead of surfacing as an empty assertion.
template <class T>
T const& requiredParam(util::Parameterized const& params, std::string const& name)
{
    if (!params.hasParam(name))
        throw PostError("the operation has no parameter \"" + name + "\"");
    // The presence test above and this catch keep the two faults apart in the message: a name that
    // is absent, and one stored with another type.
    try {
        return params.getParam<T>(name);
    } catch (boost::bad_get const&) {
        throw PostError("the operation's parameter \"" + name + "\" has the wrong type");
    }
}


char const* const postStartMacroParam = "Start Macro";
char const* const postOutputFilenameParam = "Output Filename";

namespace {

char const* const sectionStartup = "startup";
char const* const sectionToolChange = "toolchange";
char const* const sectionNoToolChange = "notoolchange";
char const* const sectionShutdown = "shutdown";

// Every section a run writes, in the order they are built.
char const* const writtenSections[] = {"startup", "toolchange", "notoolchange", "shutdown",     "rapid", "linear",
                                       "cw",      "ccw",        "feedrate",     "spindlespeed", "dwell"};

// The section each kind of positioned record needs; a definition without it
// cannot write such a toolpath.
struct RequiredSection {
    int kind;
    char const* section;
    char const* records;
};
RequiredSection const requiredSections[] = {{exchange::kRapidMove, "rapid", "rapid moves"},
                                            {exchange::kLinearMove, "linear", "feed moves"},
                                            {exchange::kArcCW, "cw", "clockwise arcs"},
                                            {exchange::kArcCCW, "ccw", "counter-clockwise arcs"}};

// Chords of one linearized arc beyond this would not meet the tolerance
// anyway (the tessellation's own limit); moves of a whole run beyond the
// second bound would only exhaust the memory.
double const maxChordsPerArc = 65536;
double const maxLinearizedMoves = 5e6;
// Lines of one move while the table turns, at most (a half turn at a
// micron over a metre's reach needs fewer).
double const maxRotarySteps = 4096;

// The work offsets LinuxCNC knows, as the "G" word takes them.
char const* const workOffsets[] = {"54", "55", "56", "57", "58", "59", "59.1", "59.2", "59.3"};

// I and J closer to zero than this are written as 0.
double const arcOffsetEpsilon = 1e-4;
// End z further than this from the start z makes an arc helical.
double const helixEpsilon = 1e-5;

void setXYZ(PostData& data, char const* x, char const* y, char const* z, geom::PointNd<3> const& p)
{
    data.setVariable(x, p[0]);
    data.setVariable(y, p[1]);
    data.setVariable(z, p[2]);
}

// Gives the end point of a move or arc. Other records, such as a feed rate, leave the tool where
// it is: they clear the flag, and the returned point must then be ignored.
geom::PointNd<3> positionOf(exchange::ToolpathRecord const& record, bool* positioned)
{
    *positioned = true;
    switch (record.which()) {
    case exchange::kRapidMove:
        return boost::get<exchange::RapidMove>(record).endPt;
    case exchange::kLinearMove:
        return boost::get<exchange::LinearMove>(record).endPt;
    case exchange::kArcCW:
        return boost::get<exchange::ArcCW>(record).endPt;
    case exchange::kArcCCW:
        return boost::get<exchange::ArcCCW>(record).endPt;
    default:
        *positioned = false;
        return geom::PointNd<3>();
    }
}

// Default stream formatting gives up to six significant digits and no padding, so 0.1 reads "0.1".
// That suits the error messages it serves here; words of the program go through the variables' own
// formats.
std::string numberText(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

double toDegrees(double radians)
{
    return radians * 180.0 / util::pi;
}

}  // namespace

PostProcessingVisitor::PostProcessingVisitor(PostData& data, std::ostream& out, int flags)
    : PostOutput(data, out), m_lastPosition(0, 0, 0), m_flags(flags)
{
}

void PostProcessingVisitor::writeSection(std::string const& name)
{
    // A section the definition lacks writes nothing and is no error here. The sections that moves
    // and arcs depend on are checked by postProcessOperations before the first line, so this
    // leniency concerns optional ones such as "feedrate" or "shutdown".
    PostData::TemplateTable const& templates = data().templates();
    PostData::TemplateTable::const_iterator it = templates.find(name);
    if (it != templates.end())
        writeTemplate(*this, it->second);
}

void PostProcessingVisitor::beginOperation()
{
    // Empty modal texts make the opening section write its words in full. The written names are
    // emptied as well, because noteSpindleSpeed below must see just what this section wrote, not
    // what an earlier one did.
    data().clearModalTexts();
    writtenNames().clear();
    if (m_flags & postFirstOperation)
        writeSection(sectionStartup);
    else if (m_flags & postNoToolChange)
        writeSection(sectionNoToolChange);
    else if (m_flags & postToolChange)
        writeSection(sectionToolChange);
    noteSpindleSpeed();
    // Cleared again after the section, so the first move repeats its words even where the opening
    // section already gave the same values.
    data().clearModalTexts();
}

void PostProcessingVisitor::endOperation()
{
    // The shutdown section starts from empty modal texts, and clearing them once more leaves
    // nothing of it remembered for later output.
    data().clearModalTexts();
    if (m_flags & postLastOperation)
        writeSection(sectionShutdown);
    data().clearModalTexts();
}

void PostProcessingVisitor::handleMove(geom::PointNd<3> const& endPt, char const* section)
{
    // The template gets transformed coordinates, while m_lastPosition keeps the untransformed end
    // point, because handleArc works out centres and angles from it before applying the transform.
    // While the section is written, prevX to prevZ still hold the previous position; moving their
    // update before writeSection would make start and end look the same to the template.
    geom::PointNd<3> const p = data().transform().transformPoint(endPt);
    setXYZ(data(), "X", "Y", "Z", p);
    writeSection(section);
    setXYZ(data(), "prevX", "prevY", "prevZ", p);
    m_lastPosition = endPt;
}

template <int Clockwise>
void PostProcessingVisitor::handleArc(exchange::Arc<Clockwise> const& arc)
{
    bool const clockwise = exchange::Arc<Clockwise>::clockwise;
    geom::PointNd<3> const& l = m_lastPosition;
    geom::PointNd<3> const& e = arc.endPt;
    geom::PointNd<2> const k = exchange::arcCenter(l, e, arc.radius, clockwise);

    double i = k[0] - l[0];
    double j = k[1] - l[1];
    if (std::fabs(i) < arcOffsetEpsilon)
        i = 0.0;
    if (std::fabs(j) < arcOffsetEpsilon)
        j = 0.0;

    // atan2 gives angles from -180 to 180 degrees, so a sweep across that seam comes out negative
    // and needs a full turn added. Counter-clockwise from 170 to -170 degrees: b - a is -340, a is
    // greater than b, and the result is 20. Equal start and end directions give 0, not 360.
    double const a = std::atan2(l[1] - k[1], l[0] - k[0]);
    double const b = std::atan2(e[1] - k[1], e[0] - k[0]);
    double angle = clockwise ? toDegrees(a - b) : toDegrees(b - a);
    if (clockwise ? b > a : a > b)
        angle += 360.0;

    // The tangent at the start, in the sense of travel.
    double const rx = l[0] - k[0];
    double const ry = l[1] - k[1];
    double const dist = std::sqrt(rx * rx + ry * ry);
    geom::VecNd<3> dir(0, 0, 0);
    // The unit radius vector is turned by a quarter: from (1, 0) relative to the centre,
    // counter-clockwise travel starts along (0, 1) and clockwise along (0, -1). A start on the
    // centre has no direction, and the zero vector stays rather than dividing by zero.
    if (dist > 0)
        dir = clockwise ? geom::VecNd<3>(ry / dist, -rx / dist, 0) : geom::VecNd<3>(-ry / dist, rx / dist, 0);

    PostData& d = data();
    geom::Transform const& t = d.transform();
    geom::PointNd<3> const p = t.transformPoint(e);
    setXYZ(d, "X", "Y", "Z", p);
    d.setVariable("I", i);
    d.setVariable("J", j);
    d.setVariable("R", arc.radius);
    // The centre is taken at the end point's z, so on a helix it lies level with the end and not
    // with the start.
    setXYZ(d, "centerX", "centerY", "centerZ", t.transformPoint(geom::PointNd<3>(k[0], k[1], e[2])));
    d.setVariable("angle", angle);
    geom::VecNd<3> const td = t.transformVector(dir);
    d.setVariable("dirX", td[0]);
    d.setVariable("dirY", td[1]);
    d.setVariable("dirZ", td[2]);
    writeSection(clockwise ? "cw" : "ccw");
    setXYZ(d, "prevX", "prevY", "prevZ", p);
    m_lastPosition = e;
}

// Attaches the table state for one operation; null selects the plain path for moves and arcs. The
// data's transform must already be that of the operation, as the initial tool axis is the part's z
// direction taken through it. Apart from the words, the state survives from the previous
// operation, so the first move here is interpolated from the tip and angles last written.
void PostProcessingVisitor::setRotary(PostRotaryState* rotary)
{
    m_pRotary = rotary;
    if (!rotary)
        return;
    // The modal texts start empty in each operation: its first move writes
    // every word.
    rotary->words.clear();
    setToolAxis(data().transform().transformVector(geom::VecNd<3>(0, 0, 1)));
}

// Chooses the target angles but writes no line: the table turns along with the next move, which
// interpolates from the written angles to these. The angles in force are handed to the solver and
// replaced only after it succeeds, so a refused axis leaves the state unchanged. It needs a rotary
// state attached.
void PostProcessingVisitor::setToolAxis(geom::VecNd<3> const& axis)
{
    PostRotaryState& r = *m_pRotary;
    TableTiltAngles next;
    if (!tableTiltAngles(r.machine, axis, r.angles, &next))
        throw PostError("the tool axis (" + numberText(axis[0]) + ", " + numberText(axis[1]) + ", " +
                        numberText(axis[2]) + ") needs an A beyond the machine's travel of " +
                        numberText(r.machine.aMinimum) + " to " + numberText(r.machine.aMaximum) + " degrees");
    r.angles = next;
    data().setVariable("A", next.a);
    data().setVariable("C", next.c);
}

namespace {

// How many lines a move takes so that the tip, while the machine turns its
// table and moves its slides each at an even pace, strays no further than
// tolerance from the straight move along the part: a turn by dt about an
// axis at distance R bows the tip out by about R dt^2 / 8; turns about both
// axes at once and the slides' own travel add to that, so steps are kept to
// half that angle.
int rotarySteps(PostRotaryState const& r, geom::PointNd<3> const& from, TableTiltAngles const& fromAngles,
                geom::PointNd<3> const& to, TableTiltAngles const& toAngles)
{
    double const turn = std::max(std::fabs(toAngles.a - fromAngles.a), std::fabs(toAngles.c - fromAngles.c)) *
                        util::pi / 180.0;
    // The negated tests also catch NaN. A tolerance of 0 or a move without a turn needs no
    // splitting and takes one line.
    if (!(r.tolerance > 0) || !(turn > 1e-12))
        return 1;
    TableTiltMachine const& m = r.machine;
    // Adds the distance from the A axis, measured in the machine's YZ plane, to the distance from
    // the C axis in the part's XY plane, so that one radius covers turns about both axes.
    auto reach = [&m](geom::PointNd<3> const& q, TableTiltAngles const& angles) {
        geom::PointNd<3> const onMachine = tableTiltMachinePoint(m, q, angles);
        return std::hypot(onMachine[1] - m.aAxisY, onMachine[2] - m.aAxisZ) + std::hypot(q[0] - m.cAxisX, q[1] - m.cAxisY);
    };
    // The ends alone may lie nearer to the axes than the points between them; adding the length of
    // the move allows for that.
    double const radius = std::max(reach(from, fromAngles), reach(to, toAngles)) + (to - from).length();
    if (!(radius > 0))
        return 1;
    // Setting R dt^2 / 8 equal to the tolerance gives dt = sqrt(8 tolerance / R), and half of it
    // is the square root used here. With a turn of 90 degrees, a radius of 100 and a tolerance of
    // 0.01, the step is about 0.01414 radians and 1.5708 / 0.01414 rounds up to 112 steps.
    double const steps = std::ceil(turn / std::sqrt(2.0 * r.tolerance / radius));
    // The bounds are applied while the count is still a double, as converting a huge value to int
    // would be undefined.
    return int(std::min(std::max(steps, 1.0), maxRotarySteps));
}

}  // namespace

void PostProcessingVisitor::handleRotaryMove(geom::PointNd<3> const& endPt, bool feed)
{
    PostRotaryState& r = *m_pRotary;
    geom::PointNd<3> const p = data().transform().transformPoint(endPt);
    m_lastPosition = endPt;
    // Before the first written step there is no known start to interpolate from, so the move goes
    // out as a single line at the current angles.
    if (!r.placed) {
        writeRotaryStep(p, r.angles, feed);
        return;
    }
    geom::PointNd<3> const start = r.tip;
    // writtenAngles is where the table stands according to the program, and angles is where the
    // latest tool axis wants it. A tool axis change between two moves is what makes them differ.
    TableTiltAngles const from = r.writtenAngles, to = r.angles;
    int const steps = rotarySteps(r, start, from, p, to);
    // With four steps this writes t = 0.25, 0.5 and 0.75. The end is written after the loop from
    // the exact values, so rounding in the interpolation never reaches it.
    for (int k = 1; k < steps; ++k) {
        double const t = double(k) / steps;
        TableTiltAngles const at{from.a + (to.a - from.a) * t, from.c + (to.c - from.c) * t};
        writeRotaryStep(start + (p - start) * t, at, feed);
    }
    writeRotaryStep(p, to, feed);
}

// Writes one line with the tip at p, given after the transform, and the table at the given angles.
// X, Y and Z are the slide positions that bring the tip there once the table has turned, so they
// differ from p whenever the turn shifts the part. The state at the end describes the last line
// written, and the next step measures its length from it.
void PostProcessingVisitor::writeRotaryStep(geom::PointNd<3> const& p, TableTiltAngles const& angles, bool feed)
{
    PostRotaryState& r = *m_pRotary;
    PostData& d = data();
    geom::PointNd<3> const onMachine = tableTiltMachinePoint(r.machine, p, angles);
    setXYZ(d, "X", "Y", "Z", onMachine);
    d.setVariable("A", angles.a);
    d.setVariable("C", angles.c);
    // The words as written, a zero's sign aside ("-0." stands where "0."
    // did).
    std::string words;
    for (char const* name : {"X", "Y", "Z", "A", "C"}) {
        std::string text = d.variableText(name);
        // "-0.000" holds nothing but zeros and separators after its sign and becomes "0.000",
        // while "-0.5" is kept. Without this, a value hovering around zero would look like a
        // change of position.
        if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.,", 1) == std::string::npos)
            text.erase(0, 1);
        // The space keeps neighbouring words apart; otherwise "1" with "23" would compare equal to
        // "12" with "3".
        words += text + " ";
    }
    // A feed step that formats to the same words would move nothing, so it is dropped. The return
    // comes before the state is updated: the tip stays at the last written step, and the next
    // length includes the distance skipped here. Rapids are written even when their words repeat.
    if (feed && words == r.words)
        return;
    if (feed) {
        // Inverse time: the feed holds along the part, whatever the table
        // does meanwhile; a turn on the spot takes its degrees at F.
        double length = r.placed ? (p - r.tip).length() : 0.0;
        if (!(length > 1e-9))
            length = std::max(std::fabs(angles.a - r.writtenAngles.a), std::fabs(angles.c - r.writtenAngles.c));
        // Reached when a line has neither travel nor turn, for instance when the words were
        // cleared for a new operation and its first feed move repeats the present place. A length
        // of 1 avoids dividing by zero.
        if (!(length > 1e-9))
            length = 1.0;
        // setOperationVariables has given F a value before any record is handled, so the lookup
        // finds it.
        double const f = toReal(d.findVariable("F")->value);
        if (!(f > 0) || !std::isfinite(f))
            throw PostError("a feed rate of " + numberText(f) + " cannot be written as inverse time");
        // A feed of 600 along a step 2 long gives 300: the step is to be done in 1/300 of the time
        // unit of the feed.
        d.setVariable("inverseFeed", f / length);
    }
    writeSection(feed ? "linear" : "rapid");
    setXYZ(d, "prevX", "prevY", "prevZ", onMachine);
    r.placed = true;
    r.tip = p;
    r.writtenAngles = angles;
    r.words = words;
}

void PostProcessingVisitor::handle(exchange::ToolpathRecord const& record)
{
    // Only records with a position are diverted here. Feed rates, spindle speeds, dwells and tool
    // axes leave this switch and are handled below, the same with or without a table.
    if (m_pRotary) {
        // Arcs of a tilted part are no machine arcs: the run linearized
        // them, and one without a sweep is a move to its end.
        switch (record.which()) {
        case exchange::kRapidMove:
            return handleRotaryMove(boost::get<exchange::RapidMove>(record).endPt, false);
        case exchange::kLinearMove:
            return handleRotaryMove(boost::get<exchange::LinearMove>(record).endPt, true);
        case exchange::kArcCW:
            return handleRotaryMove(boost::get<exchange::ArcCW>(record).endPt, true);
        case exchange::kArcCCW:
            return handleRotaryMove(boost::get<exchange::ArcCCW>(record).endPt, true);
        default:
            break;
        }
    }
    switch (record.which()) {
    case exchange::kRapidMove:
        handleMove(boost::get<exchange::RapidMove>(record).endPt, "rapid");
        break;
    case exchange::kLinearMove:
        handleMove(boost::get<exchange::LinearMove>(record).endPt, "linear");
        break;
    case exchange::kArcCW:
        handleArc(boost::get<exchange::ArcCW>(record));
        break;
    case exchange::kArcCCW:
        handleArc(boost::get<exchange::ArcCCW>(record));
        break;
    case exchange::kFeedRate:
        // The value stays in F after the section is written, and writeRotaryStep reads it from
        // there for its inverse-time feed.
        data().setVariable("F", boost::get<exchange::FeedRate>(record).feedrate);
        writeSection("feedrate");
        break;
    case exchange::kSpindleSpeed: {
        // The cast drops the fraction, so 1200.9 becomes 1200. noteSpindleSpeed truncates in the
        // same way, which keeps the two comparable. S takes the new value even when the command is
        // then skipped.
        int const speed = static_cast<int>(boost::get<exchange::SpindleSpeed>(record).speed);
        data().setVariable("S", speed);
        // The speed the spindle already runs at is not commanded again.
        if (m_spindleWritten && m_spindleSpeed == speed)
            break;
        // Emptied first, so that noteSpindleSpeed finds S only if this very section wrote it.
        writtenNames().clear();
        writeSection("spindlespeed");
        noteSpindleSpeed();
        break;
    }
    case exchange::kCustomRecord: {
        double seconds = 0;
        // Custom records that are not a dwell are passed over without output. A dwell overwrites
        // the variable, which holds until another dwell or the variables of the next operation
        // replace it.
        if (exchange::customRecordValue(boost::get<exchange::CustomRecord>(record).string, util::eventTags::Dwell,
                                        seconds)) {
            if (!std::isfinite(seconds) || seconds < 0)
                throw PostError("a dwell of " + numberText(seconds) + " seconds cannot be written");
            data().setVariable("dwell", seconds);
            writeSection("dwell");
        }
        break;
    }
    case exchange::kToolAxis: {
        // Transformed as a direction, so a shift of the part has no effect on it. The record
        // writes no section itself: XD, YD and ZD wait for whichever template uses them, and with
        // a table the axis also sets the angles of the next move.
        geom::VecNd<3> const v = data().transform().transformVector(boost::get<exchange::ToolAxis>(record).axis);
        data().setVariable("XD", v[0]);
        data().setVariable("YD", v[1]);
        data().setVariable("ZD", v[2]);
        if (m_pRotary)
            setToolAxis(v);
        break;
    }
    default:
        break;
    }
}

// Remembers the speed only if S was really written since the names were last cleared. A definition
// whose opening section contains S thereby spares the following spindle record of the same speed,
// while one that leaves S out still gets its "spindlespeed" section.
void PostProcessingVisitor::noteSpindleSpeed()
{
    if (!writtenNames().count("S"))
        return;
    m_spindleWritten = true;
    m_spindleSpeed = static_cast<int>(toReal(data().findVariable("S")->value));
}

// The order of the tests matters. A diameter of 10 with a corner radius of 5 is a ball mill, with
// 0 an end mill and with 1 a bull mill; a tool with both at 0 already meets the first test. The
// 1e-8 absorbs rounding in the stored sizes.
std::string toolDescription(double diameter, double cornerRadius)
{
    if (2.0 * cornerRadius > diameter - 1e-8)
        return "BALLMILL";
    if (cornerRadius < 1e-8)
        return "ENDMILL";
    return "BULLMILL";
}

void setFileVariables(PostData& data, std::string const& documentPath)
{
    // stem drops just the last extension, so "part.v2.txt" gives "part.v2". An empty document path
    // makes the three variables empty strings, which proposeOutputFilename allows for.
    std::filesystem::path const path(documentPath);
    data.setVariable("filePath", documentPath);
    data.setVariable("fileName", path.stem().string());
    data.setVariable("fileDirectory", path.parent_path().string());
}

double realVariableOrZero(PostData const& data, std::string const& name)
{
    PostVariable const* v = data.findVariable(name);
    if (!v)
        return 0.0;
    // Unlike toReal, this accepts the real alternative alone: an integer or a string counts as 0,
    // just like an absent variable.
    double const* real = boost::get<double>(&v->value);
    return real ? *real : 0.0;
}

// Leaves *position untouched and returns false when no record has a position, so callers preset it
// to the origin and may ignore the result.
bool firstPosition(exchange::ToolpathRecords const& records, geom::PointNd<3>* position)
{
    for (exchange::ToolpathRecord const& r : records.Records) {
        bool positioned = false;
        geom::PointNd<3> p = positionOf(r, &positioned);
        if (positioned) {
            *position = p;
            return true;
        }
    }
    return false;
}

bool lastPosition(exchange::ToolpathRecords const& records, geom::PointNd<3>* position)
{
    // Searches from the back, so trailing feed or spindle records are stepped over until the last
    // move or arc is met.
    for (auto it = records.Records.rbegin(); it != records.Records.rend(); ++it) {
        bool positioned = false;
        geom::PointNd<3> p = positionOf(*it, &positioned);
        if (positioned) {
            *position = p;
            return true;
        }
    }
    return false;
}

namespace {

// Appends the linear moves of one arc; false when the arc has no sweep.
bool appendLinearizedArc(geom::PointNd<3> const& c, geom::PointNd<3> const& e, double radius, bool clockwise,
                         double tolerance, std::deque<exchange::ToolpathRecord>& out)
{
    geom::PointNd<2> const k = exchange::arcCenter(c, e, radius, clockwise);
    geom::PointNd<2> const s2(c[0], c[1]);
    geom::PointNd<2> const e2(e[0], e[1]);
    // The sign of the radius means nothing here, as for the centre.
    double const r = std::fabs(radius);
    // A null result means that no arc could be built. The caller then keeps the original record in
    // place of lines.
    boost::shared_ptr<geom::Arc<2>> arc = clockwise ? geom::makeClockwiseArcFromCenterAndEnds(k, s2, e2, r)
                                                    : geom::makeArcFromCenterAndEnds(k, s2, e2, r);
    if (!arc)
        return false;
    std::vector<geom::PointNd<2>> points;
    geom::tessellate(*arc, tolerance, &points);
    std::size_t const n = points.size();
    if (n < 2)
        return false;
    // Point 0 is the start, where the tool already stands, so n points make n - 1 moves.
    for (std::size_t i = 1; i < n; ++i) {
        exchange::LinearMove move;
        // The last move ends exactly on the arc's end point, whatever the
        // rounding of the evaluation.
        if (i + 1 == n) {
            move.endPt = e;
        } else {
            // The arc is cut in the plane and z is spread evenly over its chords. From z 0 to -2
            // with five points, the moves get -0.5, -1 and -1.5, and the last one takes -2 from
            // the end point itself.
            double const z = c[2] + (e[2] - c[2]) * double(i) / double(n - 1);
            move.endPt = geom::PointNd<3>(points[i][0], points[i][1], z);
        }
        out.push_back(move);
    }
    return true;
}

}  // namespace

// Replaces arcs by chords while other records are copied in their order. The two tolerances work
// separately: 0 for either keeps that kind of arc, and with both at 0 the input is returned as a
// copy. The start should be where the tool is before the first record, as an arc record holds only
// its end and radius.
exchange::ToolpathRecords linearizeArcs(exchange::ToolpathRecords const& records, geom::PointNd<3> const& start,
                                        double arcTolerance, double helixTolerance)
{
    if ((arcTolerance == 0.0 && helixTolerance == 0.0) || records.Records.empty())
        return records;
    exchange::ToolpathRecords result;
    geom::PointNd<3> c = start;
    for (exchange::ToolpathRecord const& record : records.Records) {
        int const which = record.which();
        bool done = false;
        if (which == exchange::kArcCW || which == exchange::kArcCCW) {
            bool const clockwise = which == exchange::kArcCW;
            geom::PointNd<3> const e =
                clockwise ? boost::get<exchange::ArcCW>(record).endPt : boost::get<exchange::ArcCCW>(record).endPt;
            double const radius =
                clockwise ? boost::get<exchange::ArcCW>(record).radius : boost::get<exchange::ArcCCW>(record).radius;
            bool const helical = std::fabs(e[2] - c[2]) > helixEpsilon;
            double const tolerance = helical ? helixTolerance : arcTolerance;
            if (tolerance != 0.0)
                done = appendLinearizedArc(c, e, radius, clockwise, tolerance, result.Records);
        }
        // Anything not cut, including an arc that has no sweep, passes through unchanged, so no
        // record is lost.
        if (!done)
            result.Records.push_back(record);
        bool positioned = false;
        // The position follows the original record and not the chords, so the next arc starts from
        // the exact end of this one.
        geom::PointNd<3> p = positionOf(record, &positioned);
        if (positioned)
            c = p;
    }
    return result;
}

// Fills in the variables an operation's templates may use, replacing the values of the operation
// before. A missing or wrongly typed required parameter throws, and optional ones have a fallback
// or are left out. Formats read from the definition survive, because setVariable replaces only the
// value of a known name.
void setOperationVariables(PostData& data, util::Parameterized const& postParams, PostOperationInput const& op)
{
    util::Parameterized const& p = op.params;
    geom::Transform const& t = op.transform;

    // Stored as a real although it is whole: a variable created here then takes the format of
    // "default", whereas the int overload would fix it at no decimals.
    data.setVariable("toolNumber", double(requiredParam<int>(p, util::paramNames::ToolNumber)));
    int lengthOffset = 0;
    if (p.getParam<int>(util::paramNames::LengthOffset, &lengthOffset))
        data.setVariable("lengthOffset", double(lengthOffset));
    std::string workOffset = "54";
    p.getParam<std::string>(util::paramNames::WorkOffset, &workOffset);
    // The comparison is by text, so "59.1" is accepted and "54.0" is not.
    if (std::find(std::begin(workOffsets), std::end(workOffsets), workOffset) == std::end(workOffsets)) {
        std::string shown;
        // Control characters become question marks, so a stray line break cannot split the
        // message.
        for (char c : workOffset)
            shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        throw PostError("the operation's \"" + std::string(util::paramNames::WorkOffset) + "\" \"" + shown +
                        "\" is not a work offset; use 54 to 59, 59.1, 59.2 or 59.3");
    }
    data.setVariable("workOffset", workOffset);
    double const diameter = requiredParam<double>(p, util::paramNames::ToolDiameter);
    double const cornerRadius = requiredParam<double>(p, util::paramNames::ToolCornerRadius);
    data.setVariable("toolDiameter", diameter);
    data.setVariable("toolCornerRadius", cornerRadius);
    data.setVariable("topMaterialZ", requiredParam<double>(p, util::paramNames::TopMaterialZ));
    data.setVariable("rapidPlaneZ", requiredParam<double>(p, util::paramNames::RapidPlaneZ));
    data.setVariable("dwell", requiredParam<double>(p, util::paramNames::DwellAfterPlunge));
    data.setVariable("ncFilename", requiredParam<std::string>(postParams, postOutputFilenameParam));

    // An operation without the parameter counts as 1, "coolantOn". The range test below guards the
    // index into the table of names.
    int coolant = 1;
    p.getParam<int>(util::paramNames::Coolant, &coolant);
    static char const* const coolantNames[] = {"coolantOff", "coolantOn", "coolantFlood", "coolantMist",
                                               "coolantThru"};
    if (coolant >= 0 && coolant <= 4)
        data.setVariable("coolant", coolantNames[coolant]);

    std::string name = "Operation";
    p.getParam<std::string>(util::paramNames::Name, &name);
    data.setVariable("opName", name);
    data.setVariable("toolDescription", toolDescription(diameter, cornerRadius));
    double tolerance = 0.0;
    p.getParam<double>(util::paramNames::CutTolerance, &tolerance);
    data.setVariable("tolerance", tolerance);

    // Without records, or with none that has a position, both points remain at the part's origin.
    geom::PointNd<3> first(0, 0, 0), last(0, 0, 0);
    if (op.records) {
        firstPosition(*op.records, &first);
        lastPosition(*op.records, &last);
    }
    geom::PointNd<3> const start = t.transformPoint(first);
    setXYZ(data, "startX", "startY", "startZ", start);
    setXYZ(data, "endX", "endY", "endZ", t.transformPoint(last));
    // The previous and the current position both begin at the first point, so an opening section
    // that uses them sees this operation's place and not the end of the last one. The original
    // records serve here, as cutting an arc into lines leaves its end point as it was.
    setXYZ(data, "prevX", "prevY", "prevZ", start);
    setXYZ(data, "X", "Y", "Z", start);
    geom::VecNd<3> const up = t.transformVector(geom::VecNd<3>(0, 0, 1));
    data.setVariable("XD", up[0]);
    data.setVariable("YD", up[1]);
    data.setVariable("ZD", up[2]);
    // The arc variables have no meaning before the first arc. Zeros give templates that mention
    // them a defined value and clear what the previous operation left.
    data.setVariable("I", 0.0);
    data.setVariable("J", 0.0);
    data.setVariable("R", 0.0);
    data.setVariable("F", requiredParam<double>(p, util::paramNames::Feedrate));
    data.setVariable("S", double(requiredParam<int>(p, util::paramNames::SpindleSpeed)));
    data.setVariable("centerX", 0.0);
    data.setVariable("centerY", 0.0);
    data.setVariable("centerZ", 0.0);
    data.setVariable("upX", up[0]);
    data.setVariable("upY", up[1]);
    data.setVariable("upZ", up[2]);
    data.setVariable("dirX", 0.0);
    data.setVariable("dirY", 0.0);
    data.setVariable("dirZ", 0.0);
    data.setVariable("angle", 0.0);
}

// Returns false for a definition without kinematics, which then posts on the plain path. Settings
// the definition leaves out keep the defaults of the structure. The result is built in a local
// copy and handed over after the last check, so a refused definition leaves *machine unchanged.
bool readRotaryMachine(PostData const& data, TableTiltMachine* machine)
{
    PostVariable const* kinematics = data.findVariable("kinematics");
    if (!kinematics)
        return false;
    std::string const name = data.variableText("kinematics");
    if (name != "tableAC")
        throw PostError("the post definition's kinematics \"" + name +
                        "\" is not known; the only one is \"tableAC\" (table tilting about A, turning about C)");
    TableTiltMachine m;
    struct Setting {
        char const* name;
        double* value;
    } const settings[] = {{"aAxisY", &m.aAxisY}, {"aAxisZ", &m.aAxisZ},     {"cAxisX", &m.cAxisX},
                          {"cAxisY", &m.cAxisY}, {"aMinimum", &m.aMinimum}, {"aMaximum", &m.aMaximum}};
    for (Setting const& s : settings) {
        PostVariable const* v = data.findVariable(s.name);
        if (!v)
            continue;
        if (boost::get<std::string>(&v->value))
            throw PostError(std::string("the post definition's ") + s.name + " must be a number");
        *s.value = toReal(v->value);
        if (!std::isfinite(*s.value))
            throw PostError(std::string("the post definition's ") + s.name + " is no finite number");
    }
    // A travel of -120 to 30 passes and one of 10 to 100 is refused. Either limit may itself be 0.
    if (!(m.aMinimum <= 0 && 0 <= m.aMaximum))
        throw PostError("the post definition's A travel " + numberText(m.aMinimum) + " to " +
                        numberText(m.aMaximum) + " must hold 0, where the table is level");
    *machine = m;
    return true;
}

int operationFlags(std::vector<PostOperationInput> const& ops, std::size_t i, PostData const& data)
{
    int flags = 0;
    // Set in addition to one of the others: a run of one operation is both first and last and so
    // gets startup as well as shutdown.
    if (i + 1 == ops.size())
        flags |= postLastOperation;
    // Returning here also keeps the comparison below from reaching before the first operation.
    if (i == 0)
        return flags | postFirstOperation;
    bool const sameTool = requiredParam<int>(ops[i].params, util::paramNames::ToolNumber) ==
                          requiredParam<int>(ops[i - 1].params, util::paramNames::ToolNumber);
    // Two operations with the same tool skip the tool change only if the definition has a section
    // for that case; otherwise the full "toolchange" section is written again.
    if (sameTool && data.templates().count(sectionNoToolChange))
        return flags | postNoToolChange;
    return flags | postToolChange;
}

namespace {

// A linearization tolerance of the definition: 0 keeps the arcs, a positive
// length is the chordal tolerance; anything else is refused.
double linearizationTolerance(PostData const& data, char const* name)
{
    double const tolerance = realVariableOrZero(data, name);
    if (!std::isfinite(tolerance) || tolerance < 0)
        throw PostError(std::string("the post definition's ") + name + " is " + numberText(tolerance) +
                        ": it must be 0 (arcs kept) or a positive chordal tolerance");
    return tolerance;
}

// Refuses, before anything is written, tolerances that would make more
// moves than any machine program needs.
void checkLinearizedSize(exchange::ToolpathRecords const& records, geom::PointNd<3> const& start,
                         double arcTolerance, double helixTolerance, double* total)
{
    // Follows the position and chooses between the tolerances just as linearizeArcs does. The two
    // must stay in step, or the check would measure other arcs than those that get cut.
    geom::PointNd<3> c = start;
    for (exchange::ToolpathRecord const& record : records.Records) {
        int const which = record.which();
        bool positioned = false;
        geom::PointNd<3> const e = positionOf(record, &positioned);
        if (which == exchange::kArcCW || which == exchange::kArcCCW) {
            double const radius = std::fabs(which == exchange::kArcCW ? boost::get<exchange::ArcCW>(record).radius
                                                                       : boost::get<exchange::ArcCCW>(record).radius);
            bool const helical = std::fabs(e[2] - c[2]) > helixEpsilon;
            double const tolerance = helical ? helixTolerance : arcTolerance;
            if (tolerance > 0 && radius > 0 && std::isfinite(radius)) {
                // A chord spanning the angle step bows r (1 - cos(step / 2)) from the arc, and
                // solving for the tolerance gives this formula. Radius 10 and tolerance 0.01 give
                // a step of about 0.0895 and 71 chords. The max keeps acos in its domain when the
                // tolerance exceeds the diameter.
                double const step = 2.0 * std::acos(std::max(-1.0, 1.0 - tolerance / radius));
                // Counts a full circle whatever the real sweep, which makes the figure an upper
                // estimate for shorter arcs. If the tolerance vanishes beside the radius, the step
                // is 0 and the count infinite, and the negated test below refuses that too.
                double const chords = std::ceil(2.0 * util::pi / step);
                char const* name = helical ? "linearizeHelix" : "linearizeArc";
                if (!(chords <= maxChordsPerArc))
                    throw PostError(std::string("the post definition's ") + name + " of " +
                                    numberText(tolerance) + " would cut an arc of radius " +
                                    numberText(radius) + " into more than " +
                                    std::to_string(int(maxChordsPerArc)) + " moves; use a larger tolerance");
                *total += chords;
                if (*total > maxLinearizedMoves)
                    throw PostError(std::string("the post definition's ") + name + " of " +
                                    numberText(tolerance) + " would make more than " +
                                    std::to_string(int(maxLinearizedMoves)) +
                                    " moves of the arcs; use a larger tolerance");
            }
        }
        if (positioned)
            c = e;
    }
}

}  // namespace

void postProcessOperations(util::Parameterized const& postParams, std::vector<PostOperationInput> const& ops,
                           std::ostream& out, std::map<std::string, std::string> const& extraVariables,
                           std::string const& documentPath)
{
    // With no operations nothing is written, and the definition is not even opened.
    if (ops.empty())
        return;
    PostData data;
    PostSectionTable const table = readPostSections(requiredParam<std::string>(postParams, postStartMacroParam));
    // The order decides who wins: these defaults come first, then the definition's directives,
    // then the extra variables, which replace a value already held under their name but keep its
    // format. Extra text that is not a number counts as 0.
    data.setVariable("sequenceNumber", 1.0);
    data.setVariable("sequenceIncrement", 1.0);
    setFileVariables(data, documentPath);
    readPostDirectives(table, data, true);
    for (auto const& extra : extraVariables)
        data.setVariable(extra.first, readRealC(extra.second));
    // The templates are built once here and serve each operation of the run.
    for (char const* name : writtenSections)
        buildTemplate(table, name, data.modalTable(), data.templates());

    // Every record as it will be written, checked before the first line: a
    // definition that cannot write them is refused, not left to write a
    // program without its moves.
    double const arcTolerance = linearizationTolerance(data, "linearizeArc");
    double const helixTolerance = linearizationTolerance(data, "linearizeHelix");
    PostRotaryState rotary;
    bool const hasRotary = readRotaryMachine(data, &rotary.machine);
    if (hasRotary)
        rotary.tolerance = linearizationTolerance(data, "linearizeRotary");
    // Checked once for the whole run, before the records are looked at, so such a definition is
    // refused even if the toolpath has no arcs.
    if (hasRotary && (arcTolerance == 0 || helixTolerance == 0))
        throw PostError("the post definition " + table.source +
                        " turns the table (kinematics) but keeps arcs: give linearizeArc and linearizeHelix a "
                        "chordal tolerance, as an arc on a tilted part is no arc of the machine");
    double linearized = 0;
    std::vector<exchange::ToolpathRecords> records(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // An operation without records keeps an empty list: it still gets its opening and closing
        // sections, with no moves between them.
        if (!ops[i].records)
            continue;
        geom::PointNd<3> start(0, 0, 0);
        firstPosition(*ops[i].records, &start);
        // The estimate comes before the cutting, so that a tiny tolerance is refused before its
        // moves take up memory. The running total is shared by the operations, which bounds the
        // run as a whole.
        checkLinearizedSize(*ops[i].records, start, arcTolerance, helixTolerance, &linearized);
        records[i] = linearizeArcs(*ops[i].records, start, arcTolerance, helixTolerance);
        for (exchange::ToolpathRecord const& record : records[i].Records)
            for (RequiredSection const& required : requiredSections)
                if (record.which() == required.kind && !data.templates().count(required.section))
                    throw PostError("the post definition " + table.source + " has no section \"" +
                                    required.section + "\" for the toolpath's " + required.records +
                                    "; it cannot post these operations");
    }

    for (std::size_t i = 0; i < ops.size(); ++i) {
        PostOperationInput const& op = ops[i];
        // Must come before setRotary, which takes the tool axis through this transform. setRotary
        // in turn precedes beginOperation, so the opening section already finds A and C for this
        // operation.
        data.transform() = op.transform;
        setOperationVariables(data, postParams, op);
        PostProcessingVisitor visitor(data, out, operationFlags(ops, i, data));
        visitor.setRotary(hasRotary ? &rotary : nullptr);
        visitor.beginOperation();
        for (exchange::ToolpathRecord const& record : records[i].Records)
            visitor.handle(record);
        visitor.endOperation();
    }
}

// Each part of the name comes from the definition if it gives one and otherwise from the current
// output. With "out/part.nc" and a definition that sets just the extension "tap", the proposal is
// "out/part.tap".
std::string proposeOutputFilename(std::string const& definitionPath, std::string const& currentOutput,
                                  std::string const& documentPath)
{
    PostData data;
    PostSectionTable table;
    setFileVariables(data, documentPath);
    try {
        table = readPostSections(definitionPath);
        readPostDirectives(table, data, false);
    } catch (PostError const&) {
        // The dialog proposes while the user types; a missing or broken
        // definition proposes from what was read. Posting reports the fault.
    }

    std::filesystem::path const current(currentOutput);
    std::string ext = data.variableText("outputExtension");
    if (ext.empty()) {
        ext = current.extension().string();
        // The point is dropped because the final step adds one; keeping it would give "part..nc".
        if (!ext.empty())
            ext.erase(0, 1);
    }
    std::string name = data.variableText("outputName");
    if (name.empty())
        name = current.stem().string();
    std::string dir = data.variableText("outputDirectory");
    if (dir.empty())
        dir = current.parent_path().string();

    PostOutput output(data, std::cerr);
    // A name is no NC word: only what would break a path is refused, and a
    // proposal that cannot be expanded keeps the current name.
    output.setInComment(true);
    std::string expandedExt, expandedName, expandedDir;
    try {
        // The three parts are expanded before the name is put together, so a failure in any of
        // them returns the current output whole and not half replaced.
        expandWord(output, expandedExt, ext);
        expandWord(output, expandedName, name);
        expandWord(output, expandedDir, dir);
    } catch (PostError const&) {
        return currentOutput;
    }
    // An unsaved project expands [fileDirectory] and [fileName] to nothing:
    // keep the current folder and name rather than proposing the root folder
    // or a bare extension.
    if (expandedDir.empty())
        expandedDir = current.parent_path().string();
    if (expandedName.empty())
        expandedName = current.stem().string();

    std::filesystem::path result = std::filesystem::path(expandedDir) / expandedName;
    // Appending to the text keeps points inside the name: "part.v2" with "nc" becomes
    // "part.v2.nc", where replace_extension would cut it to "part.nc".
    std::string text = result.string();
    if (!expandedExt.empty())
        text += "." + expandedExt;
    return text;
}

}  // namespace pathkit
