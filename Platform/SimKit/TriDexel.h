// The stock as a tri-dexel model: three grids of lines parallel to x, y and
// z on one lattice, each line holding the sorted, disjoint segments of
// material it runs through. Each segment end carries the number of the cut
// that made that face (kInitialFace for faces of the stock as it was set
// up), so a pick can say which cut made a face. Unlike a height field it
// keeps undercuts and material a tilted tool leaves hanging.
//
// Lattice: line i along an axis stands at coord(axis, i) =
// origin[axis] + (i + 0.5) * cell, for i in [0, count(axis)). The z lines
// stand at (coord(0, i), coord(1, j)), the x lines at (coord(1, j),
// coord(2, k)), the y lines at (coord(2, k), coord(0, i)); so every lattice
// node lies on one line of each grid. The model is padded by one cell round
// the bounds it was made for, so nodes on the border are outside material.
#pragma once

#include "GeomImpl/ZGrid.h"
#include "Platform/SimKit/RayShape.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace simkit {

constexpr std::int32_t kInitialFace = -1;
// Segments shorter than this are dropped and gaps narrower than this are
// closed; a cut that reaches into material by no more than this leaves it
// as it was (faces met again keep their cut number).
constexpr double kDexelSliver = 1e-9;

struct Segment {
    double lo, hi;
    std::int32_t loCut, hiCut;
};

// What one cut changed: the lines it changed as they were before, so the
// cut can be undone exactly (last cut first). The lines come in a fixed
// order (grid, row, line), whatever the thread count; their segments lie
// one after another in `segments` (no allocation per line).
class Removal {
public:
    double volume = 0;  // removed, measured on the z lines
    struct Line {
        std::int8_t axis;
        std::int32_t p, q;
        std::uint32_t first, count;  // of `segments`
    };
    std::vector<Line> lines;
    std::vector<Segment> segments;
    bool empty() const { return lines.empty(); }
    std::size_t memoryBytes() const
    {
        return sizeof(*this) + lines.capacity() * sizeof(Line) + segments.capacity() * sizeof(Segment);
    }
};

// Lines a shape that cuts nothing met by more than `tolerance`, as they
// were when it was asked (subtractInTurn's contacts, contactsAcross): every
// line on which a shape lying within that one may meet material. touches()
// over them answers as over the model then.
struct LineContacts {
    double tolerance = 0;
    struct Line {
        std::int8_t axis;
        std::int32_t p, q;
        std::vector<Segment> segments;
    };
    std::vector<Line> lines;  // in no order until sorted
    std::mutex mutex;         // rows record from several threads
};

// Operations split their lines over TBB threads by rows; every result
// (the model, volumes, the recorded lines, contact points) is the same for
// any thread count. A line asks a shape for its ranges only when the
// shape's bounds reach it and its material.
class TriDexel {
public:
    TriDexel();
    // An empty model (no material) covering `bounds` with lines `cell` apart.
    // Material never reaches the padding: add() keeps to the lines inside
    // and to `bounds` rounded out to whole cells. Throws
    // std::invalid_argument for unbounded `bounds` and std::length_error for
    // a lattice of more than 2e9 lines.
    TriDexel(Box3 const& bounds, double cell);
    ~TriDexel();
    TriDexel(TriDexel const& o);
    TriDexel(TriDexel&& o) noexcept;
    TriDexel& operator=(TriDexel const& o);
    TriDexel& operator=(TriDexel&& o) noexcept;

    double cell() const { return m_cell; }
    V3 origin() const { return m_origin; }
    int count(int axis) const { return m_n[axis]; }
    double coord(int axis, int i) const { return geom::gridCentre(m_origin[axis], m_cell, i); }
    // Lattice index of the line nearest to coordinate c along `axis`
    // (may lie outside [0, count)).
    int nearest(int axis, double c) const;
    bool emptyGrid() const { return m_n[0] == 0; }

    // Line (p, q) of grid `axis`: p indexes nextAxis(axis), q nextNextAxis(axis).
    std::size_t lineCount(int axis) const;
    // Valid until the line changes.
    Segment const* segments(int axis, int p, int q, std::size_t* n) const;
    // `s` sorted and disjoint. Lines of one grid may be replaced from
    // several threads at once when they are different lines.
    void replaceLine(int axis, int p, int q, Segment const* s, std::size_t n);
    // A model on the same lattice with no material.
    TriDexel emptyLike() const;

    // Material := material + shape; new faces get `cut`.
    void add(RayShape const& shape, std::int32_t cut);
    // Material := material - shape; new faces get `cut`. Returns the volume
    // removed; with `undo`, adds to it what changed (one record may gather
    // several cuts; restore undoes them all). `startCut`: as for
    // subtractInTurn.
    double subtract(RayShape const& shape, std::int32_t cut, Removal* undo = nullptr, bool startCut = false);
    // Subtracts the shapes in turn, as subtract() on each one after another
    // would (the same lines, faces and volumes, whatever the thread count),
    // but visits each line once for the whole run: a run of short moves
    // fetches its lines once and shares out more work at a time.
    // `removed[k]` receives the volume shape k removed. With `startCut`,
    // startCut[k] says the shape at the start of move k was cut away
    // already (the move before it ended there, cutting): the lines in its
    // startHole() are passed by.
    // With `alongZOnly` the x and y lines are left as they were: a
    // subtractAcross() of the same shapes must follow before anything else
    // reads or changes them.
    // With `contacts` (alongZOnly only), a shape k whose contacts[k] is set
    // cuts nothing: it records the z lines it meets at its place in turn.
    void subtractInTurn(RayShape const* const* shapes, std::int32_t const* cuts, std::size_t count, double* removed,
                        bool const* startCut = nullptr, bool alongZOnly = false,
                        LineContacts* const* contacts = nullptr);
    // subtractInTurn in two halves. The batch made ready (each shape's rows
    // and the lines it reaches in each, gathered by row) reads the shapes
    // and the lattice alone, not the lines: it may be made while another
    // batch cuts. Batches cut in the order they are to take effect, each
    // on the model (or a copy) it was made for. Shapes, cuts and startCut
    // must stay until the batch has cut. `reuse`: a batch done with, whose
    // room the new one takes.
    struct InTurnBatch;
    std::shared_ptr<InTurnBatch> inTurnBatch(RayShape const* const* shapes, std::int32_t const* cuts,
                                             std::size_t count, bool const* startCut = nullptr,
                                             bool alongZOnly = false,
                                             std::shared_ptr<InTurnBatch> reuse = nullptr) const;
    void cutInTurn(InTurnBatch& batch, double* removed, LineContacts* const* contacts = nullptr);
    // The x and y lines less all the shapes at once: each line takes the
    // union of what the shapes reach on it, once. The same lines as
    // subtract() on each shape in turn (faces, cut numbers), except where
    // shapes end within kDexelSliver of each other on a line: there a face
    // may stand up to a few kDexelSliver off and carry the cut of another
    // of those shapes.
    void subtractAcross(RayShape const* const* shapes, std::int32_t const* cuts, std::size_t count);
    // Gives back what the lines' store holds idle once it has grown well
    // past what the lines use. The batch passes leave it to their caller:
    // they run beside each other, and this may move every line. Call it
    // with no other operation at work on the model.
    void tidy();
    // How many cells high a shape must stand before subtractAcross()
    // keeps the summaries of the columns it reaches, by blocks of heights
    // (384: a long tool); returns the one before. Tests lower it so small
    // models take that path too.
    static int setSummedReach(int heights);
    // Material := material * shape (what lies inside both); the shape's
    // faces get `cut`.
    void intersect(RayShape const& shape, std::int32_t cut = kInitialFace);
    // Puts back what `r` recorded (the latest cut first, for exactness).
    void restore(Removal const& r);
    // The material the shape would remove, without changing anything: true
    // when some line meets material over more than `tolerance`; `where`
    // receives the middle of the first such overlap in lattice order (z
    // grid, then x, then y; rows, then lines), whatever the thread count.
    bool touches(RayShape const& shape, double tolerance, V3* where = nullptr) const;
    // Records the x and y lines the shape meets by more than
    // out.tolerance, as they are now.
    void contactsAcross(RayShape const& shape, LineContacts& out) const;
    // touches() as it was over the lines recorded (sorted here), for a
    // shape that lies within the one that recorded them.
    bool touches(LineContacts& recorded, RayShape const& shape, V3* where = nullptr) const;
    // The lines across z in steps that may overlap: a group of shapes to
    // cut (as subtractAcross) or a shape whose contacts to record (as
    // contactsAcross), each made ready once, then taken block by block of
    // columns. Every block must take the steps in their order; blocks do
    // not depend on each other, so one may take a step while another still
    // takes the one before. Shapes, cuts and `out` must stay until every
    // block has taken the step.
    struct AcrossStep;
    std::shared_ptr<AcrossStep> acrossCut(RayShape const* const* shapes, std::int32_t const* cuts,
                                          std::size_t count) const;
    std::shared_ptr<AcrossStep> acrossContacts(RayShape const& shape, LineContacts& out) const;
    std::size_t acrossBlocks() const;
    // Whether the step has anything to do in the block (a block it does not
    // reach may pass it without taking it).
    bool acrossReaches(AcrossStep const& step, std::size_t block) const;
    void takeAcross(AcrossStep const& step, std::size_t block);
    double volume() const;  // of the z lines: sum of lengths times cell squared
    Box3 materialBounds() const;
    std::size_t memoryBytes() const;  // lines and their segments

private:
    void contactsIn(AcrossStep const& step, std::size_t block) const;

    double m_cell = 1;
    V3 m_origin;
    int m_n[3] = {0, 0, 0};
    struct Impl;
    std::unique_ptr<Impl> m_impl;  // copies deep-copy
};

// The model as a shape: lets one model be cut or tested against another on
// the same lattice (fixture, target, a removed piece). A line asks the
// model's nearest line. The model must not change while the shape is used
// (its bounds are taken once).
class DexelShape : public RayShape {
public:
    explicit DexelShape(TriDexel const& model);
    Box3 bounds() const override { return m_bounds; }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override;

private:
    TriDexel const& m_model;
    Box3 m_bounds;
};

}  // namespace simkit
