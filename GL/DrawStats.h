// Per-frame drawing statistics: what the visitors visited and drew, lines,
// triangles and display lists, and the time. One block for rendering, one
// for picking; the frame starts the block of its kind and the visitors count
// into the current one. Printed into the view with CORVANE_DISPLAY_STATISTICS.
#pragma once

namespace graphics {

struct DrawStats {
    // Visited, then drawn, per kind.
    int toolpaths = 0, polylines = 0, meshes = 0, gridMeshes = 0, groups = 0, texts = 0, bitmaps = 0, tables = 0;
    int toolpathsDrawn = 0, polylinesDrawn = 0, meshesDrawn = 0, gridMeshesDrawn = 0, groupsDrawn = 0,
        textsDrawn = 0, bitmapsDrawn = 0, tablesDrawn = 0;
    int lines = 0, triangles = 0, lists = 0;
    double time = 0;  // milliseconds
    double startClock = 0;

    class DrawStatsPrinter {
    public:
        virtual ~DrawStatsPrinter() = default;
        virtual void print(const char* text) = 0;
    };

    // The block of the pass (selection for picking) becomes current, zeroed.
    static void start(bool selection);
    static void end();
    static DrawStats& current();
    static DrawStats& rendering();
    static DrawStats& selection();
    // The lines of the block, the title last; a pending GL error first.
    void print(const char* title, DrawStatsPrinter& printer) const;
};

}  // namespace graphics
