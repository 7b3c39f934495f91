// Draws toolpath records in immediate mode: each move in the colour of its
// kind from the current tool position, arcs tessellated within a chord
// tolerance, one record highlighted, pre-drilled-hole glyphs from the custom
// value records and "$DRAW" drawing data.
#pragma once

#include "Component/Graphics/Drawer.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Point.h"

#include <string>
#include <utility>
#include <vector>

namespace graphics {

class GToolpath;

struct ToolpathHighlightInfo {
    int record = -1;
    int kind = -1;  // 0 rapid, 1 linear, 2 clockwise arc, 3 counter-clockwise arc
    double start[3] = {0, 0, 0};
    double end[3] = {0, 0, 0};
    double radius = 0;
    double feedRate = 0;
};

class ToolpathRecordRenderer {
public:
    struct RGB {
        double r, g, b;
    };

    // start: the tool position before the first record, x below -1e29 when
    // unknown. passAndRecord: the pass of these records and the highlighted
    // record index.
    ToolpathRecordRenderer(geom::PointNd<3> const& start, double referenceZ, double zOffset, double tolerance,
                           int highlightedPass, std::pair<int, int> passAndRecord,
                           std::vector<geom::VecNd<3>>* points, ToolpathHighlightInfo* info);

    void setColors(RGB rapid, RGB feed, RGB highlight, RGB hole, double alpha);
    void setLoadNames(bool load) { m_loadNames = load; }
    void drawRecord(exchange::ToolpathRecord const& record);

    geom::PointNd<3> const& getPosition() const { return m_position; }
    double getFeedRate() const { return m_feedRate; }

private:
    bool known() const { return m_position[0] > -1e29; }
    bool highlighted() const;
    // Outside a pre-drilled-hole toolpath nothing moves while only holes
    // are shown.
    bool filterAllows() const { return !m_justPredrilledHoles || m_inPredrilledHoleToolpath; }
    void setColor(RGB c) const;
    void fillInfo(int kind, geom::PointNd<3> const& end, double radius, double feed);
    void rapid(geom::PointNd<3> const& e);
    void linear(geom::PointNd<3> const& e);
    void arc(geom::PointNd<3> const& e, double radius, bool clockwise);
    void custom(std::string const& s);
    void drawHole();
    void drawCurves(std::string const& s);

    geom::PointNd<3> m_position;
    double m_feedRate = 0;
    bool m_loadNames = false;
    bool m_justPredrilledHoles;
    bool m_hidePredrilledHoles;
    bool m_inPredrilledHoleToolpath = false;
    double m_alpha = 1.0;
    RGB m_rapidColor{0, 0.5, 0};
    RGB m_feedColor{1, 1, 0};
    RGB m_holeColor{0, 0, 1};
    RGB m_highlightColor{1, 0, 0};
    double m_referenceZ;
    double m_zOffset;
    double m_tolerance;
    double m_holeCenter[3] = {0, 0, 0};
    double m_holeUsableDepth = 0, m_holeDiameter = 0, m_holeAngle = 0;
    int m_holeType = 0;
    int m_pass, m_highlightedRecord, m_highlightedPass;
    int m_recordIndex = 0;
    std::vector<geom::VecNd<3>>* m_points;
    ToolpathHighlightInfo* m_info;
};

// The toolpath visit of the drawing visitor.
void drawToolpathNode(Drawer& drawer, GToolpath const& node, DrawingMode mode);

}  // namespace graphics
