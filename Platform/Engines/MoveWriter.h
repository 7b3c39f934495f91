// Appends moves to a move list while tracking the tool position and the
// current feed, so that feeds and spindle speeds are written only when they
// change, and polylines come out as arcs and lines within a tolerance.
#pragma once

#include "Platform/Engines/Engine2dTypes.h"

#include <string>
#include <vector>

namespace engine2d {

typedef geom::PointNd<2> P2;
typedef geom::PointNd<3> P3;

class MoveWriter {
public:
    // Arcs are fitted within tol unless linearize; segments longer than
    // maxSegment (when > 0) are split; feeds never go below minFeed.
    MoveWriter(double tol, bool linearize, double maxSegment, double minFeed);

    void spindle(double rpm);  // written when it changes
    void feed(double rate);
    void tag(std::string const& text);
    void rapid(P3 const& to);
    void line(P3 const& to);
    // An arc of at most half a turn ending at `to`; split by the caller.
    void arc(P3 const& to, double radius, bool ccw);

    // A polyline at constant z starting at the current position's xy
    // (pts[0] must be the current position); closed adds the closing edge.
    void polyline(std::vector<P2> const& pts, double z, bool closed);

    // How polyline(pts, z, false) comes out, whatever z: each piece's last
    // point, and the radius and turn of those that are arcs. Geometry
    // alone, so fits can be made on other threads ahead of the writing.
    struct Piece {
        std::size_t end;
        bool arc, ccw;
        double radius;
    };
    std::vector<Piece> fitPolyline(std::vector<P2> const& pts) const;
    // polyline(pts, z, false) with that fit of pts.
    void fittedPolyline(std::vector<P2> const& pts, std::vector<Piece> const& fit, double z);
    // A polyline with z varying linearly along its length: lines only.
    void rampPolyline(std::vector<P2> const& pts, double zFrom, double zTo);

    bool hasPosition() const { return m_hasPos; }
    P3 const& position() const { return m_pos; }
    MoveList const& moves() const { return m_moves; }
    MoveList take() { return std::move(m_moves); }

private:
    void lineSplit(P3 const& to);

    double m_tol;
    bool m_linearize;
    double m_maxSegment;
    double m_minFeed;
    bool m_hasPos = false;
    P3 m_pos;
    double m_feed = -1;
    double m_spindle = -1;
    MoveList m_moves;
};

// Arc geometry shared with the checks: the centre of an arc from its ends,
// radius and turn, on the side that makes it at most half a turn.
P2 arcCentre(P2 const& from, P2 const& to, double radius, bool ccw);
// Signed sweep (positive counter-clockwise) of that arc, in radians.
double arcSweep(P2 const& from, P2 const& to, double radius, bool ccw);

}  // namespace engine2d
