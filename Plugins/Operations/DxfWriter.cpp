/*
 * Converts curves to a flat list of Entity records and writes them with dxflib as an AC1015
 * drawing. writeCurvesDXF and writeBoundariesDXF build the list through appendCurve3d and
 * appendCurve2d, the 3D path handing plane curves on to the 2D one together with their height.
 * writeEntities then checks the numbers, opens the file and puts down the frame, the entities and
 * the closing sections, in that order. Lines and circular arcs are converted; other kinds of curve
 * are left out without an error.
 */
#include "Plugins/Operations/DxfWriter.h"

#include "Common/Util/MathConstants.h"
#include "Exchange/JobBoundaries.h"

#include <dl_dxf.h>

#include <boost/pointer_cast.hpp>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace operations {

namespace {

char const* const partLayer = "mainlayer";
char const* const materialLayer = "anotherlayer";

// The standard line types of the frame with their descriptions and dash
// patterns (drawing units; the ISO ones in millimetres, as their names
// say). dxflib writes only what it is given.
struct LineType {
    char const* name;
    char const* description;
    // Positive numbers are dashes, negative ones gaps and 0 a dot: 0.5, -0.25, 0, -0.25 draws a
    // dash, a gap, a dot and a gap, with a total length of 1.0.
    std::vector<double> pattern;
};

std::vector<LineType> const& lineTypes()
{
    static std::vector<LineType> const types = {
        {"BYBLOCK", "", {}},
        {"BYLAYER", "", {}},
        {"CONTINUOUS", "Solid line", {}},
        {"ACAD_ISO02W100", "ISO dash __ __ __ __ __ __ __ __ __ __ __ __ __", {12.0, -3.0}},
        {"ACAD_ISO03W100", "ISO dash space __    __    __    __    __    __", {12.0, -18.0}},
        {"ACAD_ISO04W100", "ISO long-dash dot ____ . ____ . ____ . ____ . _", {24.0, -3.0, 0.0, -3.0}},
        {"ACAD_ISO05W100", "ISO long-dash double-dot ____ .. ____ .. ____ . ", {24.0, -3.0, 0.0, -3.0, 0.0, -3.0}},
        {"BORDER", "Border __ __ . __ __ . __ __ . __ __ . __ __ .", {0.5, -0.25, 0.5, -0.25, 0.0, -0.25}},
        {"BORDER2", "Border (.5x) __.__.__.__.__.__.__.__.__.__.__.", {0.25, -0.125, 0.25, -0.125, 0.0, -0.125}},
        {"BORDERX2", "Border (2x) ____  ____  .  ____  ____  .  ___", {1.0, -0.5, 1.0, -0.5, 0.0, -0.5}},
        {"CENTER", "Center ____ _ ____ _ ____ _ ____ _ ____ _ ____", {1.25, -0.25, 0.25, -0.25}},
        {"CENTER2", "Center (.5x) ___ _ ___ _ ___ _ ___ _ ___ _ ___", {0.75, -0.125, 0.125, -0.125}},
        {"CENTERX2", "Center (2x) ________  __  ________  __  _____", {2.5, -0.5, 0.5, -0.5}},
        {"DASHDOT", "Dash dot __ . __ . __ . __ . __ . __ . __ . __", {0.5, -0.25, 0.0, -0.25}},
        {"DASHDOT2", "Dash dot (.5x) _._._._._._._._._._._._._._._.", {0.25, -0.125, 0.0, -0.125}},
        {"DASHDOTX2", "Dash dot (2x) ____  .  ____  .  ____  .  ___", {1.0, -0.5, 0.0, -0.5}},
        {"DASHED", "Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", {0.5, -0.25}},
        {"DASHED2", "Dashed (.5x) _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _", {0.25, -0.125}},
        {"DASHEDX2", "Dashed (2x) ____  ____  ____  ____  ____  ___", {1.0, -0.5}},
        {"DIVIDE", "Divide ____ . . ____ . . ____ . . ____ . . ____", {0.5, -0.25, 0.0, -0.25, 0.0, -0.25}},
        {"DIVIDE2", "Divide (.5x) __..__..__..__..__..__..__..__.._", {0.25, -0.125, 0.0, -0.125, 0.0, -0.125}},
        {"DIVIDEX2", "Divide (2x) ________  .  .  ________  .  .  _", {1.0, -0.5, 0.0, -0.5, 0.0, -0.5}},
        {"DOT", "Dot . . . . . . . . . . . . . . . . . . . . . . . .", {0.0, -0.25}},
        {"DOT2", "Dot (.5x) ........................................", {0.0, -0.125}},
        {"DOTX2", "Dot (2x) .  .  .  .  .  .  .  .  .  .  .  .  .  .", {0.0, -0.5}},
    };
    return types;
}

// An entity worked out before the file is opened, so that a curve that
// cannot be written never leaves half a file behind.
struct Entity {
    enum Kind { Line, Arc, Circle } kind;
    // A circle still fills its two spare places with 0.0, because writeEntities checks all six
    // numbers whatever the kind.
    double a[6];  // line: two points; arc: centre, radius, start and end degrees; circle: centre, radius
    char const* layer;
};

// The height is 0 unless useZMax asks for the one stored with the curve as its parameter "Z Max".
double heightOf(geom::ParametricCurve<2> const& curve, bool useZMax)
{
    double z = 0.0;
    if (useZMax)
        curve.getParam("Z Max", &z);
    return z;
}

void appendCurve2d(geom::ParametricCurve<2> const& curve, char const* layer, double z, std::vector<Entity>* out)
{
    if (auto line = dynamic_cast<geom::Line<2> const*>(&curve)) {
        geom::PointNd<2> p0, p1;
        line->evaluate(0.0, p0, 0, nullptr);
        line->evaluate(1.0, p1, 0, nullptr);
        out->push_back({Entity::Line, {p0[0], p0[1], z, p1[0], p1[1], z}, layer});
        return;
    }
    auto arc = dynamic_cast<geom::Arc<2> const*>(&curve);
    if (!arc)
        return;
    geom::PointNd<2> const& c = arc->getCenter();
    double a = arc->getAngleRange().first;
    double b = arc->getAngleRange().second;
    // DXF arcs run counter-clockwise: a clockwise arc is the same points
    // the other way round.
    if (a > b)
        std::swap(a, b);
    // Brings the angles into the first turn. A clockwise arc from 90 to -90 degrees is swapped to
    // -90 and 90, shifted to 270 and 450, and its end then wrapped to 90, which runs
    // counter-clockwise through 0 as it should. One turn is added at most, which is enough while
    // the start is not below -360 degrees.
    if (a < 0.0) {
        a += 2.0 * util::pi;
        b += 2.0 * util::pi;
    }
    if (b >= 2.0 * util::pi)
        b -= 2.0 * util::pi;
    // Depends on the wrap above: a full turn from 0 to 360 degrees has become 0 and 0 by now.
    // Written as an arc, it would have equal start and end angles and no longer say that it is a
    // whole circle.
    if (std::fabs(a - b) < 1e-8)
        out->push_back({Entity::Circle, {c[0], c[1], z, arc->getRadius(), 0.0, 0.0}, layer});
    else
        out->push_back(
            {Entity::Arc, {c[0], c[1], z, arc->getRadius(), a * 180.0 / util::pi, b * 180.0 / util::pi}, layer});
}

void appendCurve3d(geom::ParametricCurve<3> const& curve, char const* layer, std::vector<Entity>* out)
{
    if (auto line = dynamic_cast<geom::Line<3> const*>(&curve)) {
        geom::PointNd<3> p0, p1;
        line->evaluate(0.0, p0, 0, nullptr);
        line->evaluate(1.0, p1, 0, nullptr);
        out->push_back({Entity::Line, {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}, layer});
        return;
    }
    // A 3D arc arrives as a 2D curve set in a plane; a curve that is neither this nor a line is
    // skipped.
    auto plane = dynamic_cast<geom::PlaneCurve3d const*>(&curve);
    if (!plane || !plane->getPlaneCurve())
        return;
    // Only the plane's height is taken: toolpath arcs lie in planes parallel
    // to XY with their own x and y.
    geom::PointNd<3> const origin = plane->getTransform().transformPoint(geom::PointNd<3>(0.0, 0.0, 0.0));
    appendCurve2d(*plane->getPlaneCurve(), layer, origin[2], out);
}

void writeFrame(DL_Dxf& dxf, DL_WriterA& dw)
{
    // writeHeader leaves the header section open, so the variables below still belong to it until
    // sectionEnd closes it.
    dxf.writeHeader(dw);
    dw.dxfString(9, "$INSUNITS");
    dw.dxfInt(70, 1);
    dw.dxfString(9, "$DIMEXE");
    dw.dxfReal(40, 1.25);
    dw.dxfString(9, "$TEXTSTYLE");
    dw.dxfString(7, "Standard");
    dw.dxfString(9, "$LIMMIN");
    dw.dxfReal(10, 0.0);
    dw.dxfReal(20, 0.0);
    dw.sectionEnd();

    dw.sectionTables();
    dxf.writeVPort(dw);

    std::vector<LineType> const& types = lineTypes();
    dw.tableLinetypes(static_cast<int>(types.size()));
    for (LineType const& type : types) {
        // Copied because DL_LinetypeData takes a pointer to non-const doubles, while the shared
        // table is const.
        std::vector<double> pattern = type.pattern;
        double length = 0.0;
        for (double dash : pattern)
            length += std::fabs(dash);
        dxf.writeLinetype(dw, DL_LinetypeData(type.name, type.description, 0, static_cast<int>(pattern.size()),
                                              length, pattern.empty() ? nullptr : pattern.data()));
    }
    dw.tableEnd();

    dw.tableLayers(3);
    dxf.writeLayer(dw, DL_LayerData("0", 0), DL_Attributes("", 250, 100, "CONTINUOUS", 1.0));
    dxf.writeLayer(dw, DL_LayerData(partLayer, 0), DL_Attributes("", 1, 100, "CONTINUOUS", 1.0));
    dxf.writeLayer(dw, DL_LayerData(materialLayer, 0), DL_Attributes("", 250, 100, "CONTINUOUS", 1.0));
    dw.tableEnd();

    dw.tableStyle(1);
    dxf.writeStyle(dw, DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw.tableEnd();
    dxf.writeView(dw);
    dxf.writeUcs(dw);

    dw.tableAppid(1);
    dw.tableAppidEntry(0x12);
    dw.dxfString(2, "ACAD");
    dw.dxfInt(70, 0);
    dw.tableEnd();

    dxf.writeDimStyle(dw, 1.0, 1.0, 1.0, 1.0, 1.0);

    // The first call opens the block record table with the standard spaces, and the next two add
    // the named blocks. Each name needs its matching block in the blocks section below, even
    // though those blocks are empty.
    dxf.writeBlockRecord(dw);
    dxf.writeBlockRecord(dw, "myblock1");
    dxf.writeBlockRecord(dw, "myblock2");
    dw.tableEnd();
    dw.sectionEnd();

    dw.sectionBlocks();
    for (char const* name : {"*Model_Space", "*Paper_Space", "*Paper_Space0", "myblock1", "myblock2"}) {
        dxf.writeBlock(dw, DL_BlockData(name, 0, 0.0, 0.0, 0.0));
        dxf.writeEndBlock(dw, name);
    }
    dw.sectionEnd();
}

// The checks come before dxf.out because opening the file truncates it: a curve with a bad number
// then leaves an existing drawing of that name as it was.
void writeEntities(std::vector<Entity> const& entities, std::string const& path)
{
    // dxflib prints each real in full into a buffer of its own size: a
    // value that does not fit overruns it, so none gets that far.
    for (Entity const& e : entities)
        for (double v : e.a)
            if (!std::isfinite(v) || std::fabs(v) > kMaxDxfValue) {
                // The isfinite test is what catches a NaN, since comparing one with the limit
                // gives false.
                std::ostringstream text;
                text << "Cannot write the DXF file \"" << path << "\": a "
                     << (e.kind == Entity::Line ? "line" : e.kind == Entity::Arc ? "arc" : "circle") << " holds "
                     << v << ", beyond the " << kMaxDxfValue << " a drawing may hold";
                throw std::runtime_error(text.str());
            }
    DL_Dxf dxf;
    // dxf.out returns a raw pointer that the caller owns, or null when the file cannot be opened;
    // the unique_ptr frees the writer on an exception too.
    std::unique_ptr<DL_WriterA> dw(dxf.out(path.c_str(), DL_Codes::AC1015));
    if (!dw)
        throw std::runtime_error("Cannot open the DXF file \"" + path + "\" for writing");
    writeFrame(dxf, *dw);
    dw->sectionEntities();
    for (Entity const& e : entities) {
        // Colour 256 and width -1 mean "by layer", so part and material curves differ in colour
        // only through the layers set up in writeFrame.
        DL_Attributes const attributes(e.layer, 256, -1, "BYLAYER", 1.0);
        switch (e.kind) {
        case Entity::Line:
            dxf.writeLine(*dw, DL_LineData(e.a[0], e.a[1], e.a[2], e.a[3], e.a[4], e.a[5]), attributes);
            break;
        case Entity::Arc:
            dxf.writeArc(*dw, DL_ArcData(e.a[0], e.a[1], e.a[2], e.a[3], e.a[4], e.a[5]), attributes);
            break;
        case Entity::Circle:
            dxf.writeCircle(*dw, DL_CircleData(e.a[0], e.a[1], e.a[2], e.a[3]), attributes);
            break;
        }
    }
    // The entities section has to be closed before the objects section begins, and the end-of-file
    // mark comes after both.
    dw->sectionEnd();
    dxf.writeObjects(*dw);
    dxf.writeObjectsEnd(*dw);
    dw->dxfEOF();
    dw->close();
}

}  // namespace

// Null entries are skipped, and an empty list still gives a valid drawing with the frame alone.
void writeCurvesDXF(Curve3dList const& curves, std::string const& path)
{
    std::vector<Entity> entities;
    for (boost::shared_ptr<geom::ParametricCurve<3>> const& curve : curves)
        if (curve)
            appendCurve3d(*curve, partLayer, &entities);
    writeEntities(entities, path);
}

// Part and material curves share one file and are told apart by layer. Each curve gets its own
// height, so with useZMax boundaries of different levels lie at different z.
void writeBoundariesDXF(exchange::Corvane2dBoundaries const& boundaries, bool useZMax, std::string const& path)
{
    std::vector<Entity> entities;
    for (auto const& curve : boundaries.partBoundaries)
        if (curve)
            appendCurve2d(*curve, partLayer, heightOf(*curve, useZMax), &entities);
    for (auto const& curve : boundaries.materialBoundaries)
        if (curve)
            appendCurve2d(*curve, materialLayer, heightOf(*curve, useZMax), &entities);
    writeEntities(entities, path);
}

}  // namespace operations
