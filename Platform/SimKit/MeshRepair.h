// Mending the stock, fixture and target meshes before the simulation uses
// them. STL files repeat every corner per facet, some come with facets
// turned the wrong way, slivers, small gaps, or shells that run through
// each other. The repair welds corners, drops facets with no area,
// orients the facets consistently (neighbours agree, then each shell faces
// out, or in for a cavity inside another shell), closes gaps whose
// boundary loop is short and finds self-intersections. It says what it
// did and what it found; a mesh that stays open is reported as open and
// the caller decides.
#pragma once

#include "GeomImpl/TriMesh.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace simkit {

struct RepairOptions {
    // Corners nearer than this (mm) become one.
    double weldTolerance = 1e-4;
    // Boundary loops up to this perimeter (mm) are filled; below 0: 2 % of
    // the mesh's bounding box diagonal.
    double maxGapPerimeter = -1;
    // Loops of this many edges or fewer are filled whatever their size: a
    // missing facet is put back as it was.
    int maxGapEdges = 3;
    bool findSelfIntersections = true;
    // Points of the self-intersections kept for the report.
    std::size_t maxReportedIntersections = 20;
};

struct RepairReport {
    std::size_t weldedVertices = 0;      // corners merged into a nearer kept one
    std::size_t invalidFacets = 0;       // a missing or not finite corner: dropped
    std::size_t degenerateFacets = 0;    // fewer than three distinct corners: dropped
    std::size_t duplicateFacets = 0;     // repeating another's corners (pairs facing apart cancel): dropped
    std::size_t flippedFacets = 0;       // turned over, to agree with their neighbours or to face out
    std::size_t shells = 0;              // pieces connected across edges (that close together)
    std::size_t invertedShells = 0;      // shells turned over as a whole
    std::size_t unorientableShells = 0;  // shells whose neighbours cannot all agree
    std::size_t nonManifoldEdges = 0;    // edges with more than two facets
    std::size_t filledGaps = 0;          // boundary loops closed
    std::size_t addedFacets = 0;
    std::size_t openLoops = 0;           // boundary loops left open (too long, or not closed)
    std::size_t boundaryEdges = 0;       // after the repair: edges with no partner
    std::size_t selfIntersections = 0;   // pairs of facets that cross
    std::vector<geom::PointNd<3>> intersectionPoints;  // one per pair, up to the limit
    double volume = 0;                   // enclosed, after the repair (only meaningful when closed)

    // Every edge has a partner facing the other way: inside and outside are
    // defined everywhere.
    bool closed() const { return boundaryEdges == 0; }
    bool changedMesh() const
    {
        return weldedVertices || invalidFacets || degenerateFacets || duplicateFacets || flippedFacets ||
               addedFacets;
    }
};

// Repairs mesh in place; its vertices are renumbered (only used ones kept).
RepairReport repairMesh(topo::mesh::TriMesh3& mesh, RepairOptions const& options = RepairOptions());

// Only the search for self-intersections, on a mesh as it is; facets
// sharing an edge are not tested against each other, and touching within
// `tolerance` does not count. Returns the number of crossing pairs.
std::size_t findSelfIntersections(topo::mesh::TriMesh3 const& mesh, double tolerance, std::size_t maxPoints,
                                  std::vector<geom::PointNd<3>>* points,
                                  std::vector<std::pair<std::int32_t, std::int32_t>>* pairs = nullptr);

}  // namespace simkit
