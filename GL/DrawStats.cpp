/*
 * Keeps two static counter blocks and a pointer to the one in use. start() picks and clears a
 * block, the drawing code counts through current(), end() stores the elapsed time in that same
 * block, and print() sends the result line by line to a printer.
 */
#include "GL/DrawStats.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <ctime>

namespace graphics {

namespace {

DrawStats g_rendering;
DrawStats g_selection;
DrawStats* g_current = &g_rendering;

double clockMs() { return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

DrawStats& DrawStats::rendering() { return g_rendering; }
DrawStats& DrawStats::selection() { return g_selection; }
DrawStats& DrawStats::current() { return *g_current; }

void DrawStats::start(bool selection)
{
    g_current = selection ? &g_selection : &g_rendering;
    *g_current = DrawStats();
    // Set after the reset, which would wipe it. A start at 1200 ms and an end at 1216 ms leave a
    // time of 16.
    g_current->startClock = clockMs();
}

void DrawStats::end() { g_current->time = clockMs() - g_current->startClock; }

void DrawStats::print(const char* title, DrawStatsPrinter& printer) const
{
    char buffer[1024];
    // glGetError clears the flag it returns, so an error is reported once.
    GLenum error = ::glGetError();
    if (error != GL_NO_ERROR) {
        std::snprintf(buffer, sizeof buffer, "OpenGL error: [%s]",
                      reinterpret_cast<const char*>(::gluErrorString(error)));
        printer.print(buffer);
    }
    // The one buffer is reused for each line, so a printer that keeps the text must copy it before
    // it returns.
    std::snprintf(buffer, sizeof buffer, "GToolPath:%d GPolyline:%d Mesh:%d", toolpaths, polylines, meshes);
    printer.print(buffer);
    std::snprintf(buffer, sizeof buffer, "GridMesh:%d GNodeVec:%d GText:%d", gridMeshes, groups, texts);
    printer.print(buffer);
    std::snprintf(buffer, sizeof buffer, "GBitmap:%d GTable:%d", bitmaps, tables);
    printer.print(buffer);
    std::snprintf(buffer, sizeof buffer, "GToolPathVisi:%d GPolylineVisi:%d GridVisi:%d", toolpathsDrawn,
                  polylinesDrawn, meshesDrawn);
    printer.print(buffer);
    std::snprintf(buffer, sizeof buffer, "GridMeshVisi:%d GNodeVecVisi:%d GTextVisi:%d", gridMeshesDrawn,
                  groupsDrawn, textsDrawn);
    printer.print(buffer);
    std::snprintf(buffer, sizeof buffer, "GBitmapVisi:%d GTableVisi:%d", bitmapsDrawn, tablesDrawn);
    printer.print(buffer);
    std::snprintf(buffer, sizeof buffer, "Triangle:%d Line:%d List:%d", triangles, lines, lists);
    printer.print(buffer);
    std::snprintf(buffer, sizeof buffer, "time:%.0lfms", time);
    printer.print(buffer);
    printer.print(title);
}

}  // namespace graphics
