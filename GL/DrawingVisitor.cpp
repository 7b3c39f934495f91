/*
 * Renders a node tree with fixed-function OpenGL: a group sets its matrix and passes the visitor
 * on to its children, and leaf nodes draw under that matrix. The mode decides the colours, which
 * nodes take part, and whether a mesh marks the stencil or is outlined against it. Polylines and
 * meshes go through callList, which keeps the list name in the node, so their geometry is compiled
 * once and replayed, while colours, widths and offsets are set outside the lists. Apart from
 * pushed matrices and attributes, state is put back to fixed values, not to what it was before.
 */
#include "GL/DrawingVisitor.h"

#include "Common/Util/ParamNames.h"
#include "GL/BitmapFont.h"
#include "GL/DrawStats.h"
#include "GL/GBitmap.h"
#include "GL/GLDrawer.h"
#include "GL/GLFunctions.h"
#include "GL/ParamOr.h"
#include "GL/TableBitmap.h"
#include "GL/ToolpathRecordRenderer.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriGridMesh.h"
#include "GeomImpl/TriMesh.h"
#include "Exchange/ToolpathRecords.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace graphics {

namespace {

int intParam(GNode const& node, std::string const& name, int fallback)
{
    return paramOr<int>(node.m_params, name, fallback);
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0xFF9141 becomes 255,
// 145, 65. Higher bits are dropped, so node ids drawn as pick colours differ only by their low 24
// bits.
void color(int rgb, int alpha)
{
    ::glColor4ub(GLubyte((rgb >> 16) & 0xFF), GLubyte((rgb >> 8) & 0xFF), GLubyte(rgb & 0xFF), GLubyte(alpha));
}

// Scales the model-view about anchor so that the node keeps its zoom-1 size.
void applyConstantSize(geom::PointNd<3> const& a)
{
    ::glTranslated(a[0], a[1], a[2]);
    GLdouble m[16];
    ::glGetDoublev(GL_MODELVIEW_MATRIX, m);
    // The determinant of the upper 3x3 part is the volume scale, whatever the rotation, so its
    // cube root is the zoom. A uniform zoom of 8 gives 512, then s = 8, and the node is scaled by
    // 1/8.
    double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2])
                 + m[8] * (m[1] * m[6] - m[5] * m[2]);
    double s = std::cbrt(std::fabs(det));
    // A singular matrix gives 0 and is left unscaled, which avoids a division by zero.
    if (s > 0)
        ::glScaled(1 / s, 1 / s, 1 / s);
    ::glTranslated(-a[0], -a[1], -a[2]);
}

void pushConstantSize(geom::PointNd<3> const& a)
{
    ::glPushMatrix();
    applyConstantSize(a);
}

// Makes the next draw write 1 to the stencil wherever it covers a pixel, with colour writes off.
// The depth test is off too, so parts behind other geometry are marked as well. The caller must
// call glPopAttrib afterwards.
void stencilMaskSetup()
{
    ::glPushAttrib(0xFFFFF);
    ::glEnable(GL_STENCIL_TEST);
    ::glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    ::glStencilFunc(GL_ALWAYS, 1, 255);
    ::glDisable(GL_DEPTH_TEST);
    ::glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

// Draws only where the stencil is not 1, so of the wide lines just the part outside the marked
// faces shows. It alters state pushed by stencilMaskSetup and so belongs between that call and its
// glPopAttrib.
void outlineSetup()
{
    ::glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    ::glStencilFunc(GL_NOTEQUAL, 1, 255);
    ::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ::glLineWidth(7);
    ::glColor4f(0.2f, 0.2f, 0.2f, 1.0f);
}

// Cross product of the edges a-b and a-c, not normalised: (0,0,0), (2,0,0), (0,2,0) gives (0,0,4).
// Reversing the vertex order flips it. The indices must have passed validFace.
geom::VecNd<3> faceNormal(TriMesh3 const& mesh, topo::mesh::TriMeshFacet const& f)
{
    geom::PointNd<3> const& a = mesh.vertices[std::size_t(f.idx[0])];
    geom::PointNd<3> const& b = mesh.vertices[std::size_t(f.idx[1])];
    geom::PointNd<3> const& c = mesh.vertices[std::size_t(f.idx[2])];
    double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    return geom::VecNd<3>(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
}

// A face with an index outside the vertex array is skipped as a whole by the callers, so faces and
// edges never read past the vertices.
bool validFace(TriMesh3 const& mesh, topo::mesh::TriMeshFacet const& f)
{
    for (int k = 0; k < 3; ++k)
        if (f.idx[k] < 0 || std::size_t(f.idx[k]) >= mesh.vertices.size())
            return false;
    return true;
}

// Faces [first, last) as triangles with their normals.
void emitFaces(GMesh const& node, bool flat, std::size_t first, std::size_t last)
{
    TriMesh3 const& mesh = *node.m_mesh;
    std::vector<geom::VecNd<3>> const& normals = node.m_normals;
    ::glBegin(GL_TRIANGLES);
    for (std::size_t k = first; k < last; ++k) {
        topo::mesh::TriMeshFacet const& f = mesh.faces[k];
        if (!validFace(mesh, f))
            continue;
        // A node built without normals is still shaded, by its face normals.
        if (flat || normals.size() != mesh.vertices.size()) {
            // The normals array is read per face when flat and per vertex otherwise. A flat node
            // whose array is too short gets the computed normal for the faces beyond its end.
            geom::VecNd<3> n = flat && k < normals.size() ? normals[k] : faceNormal(mesh, f);
            ::glNormal3d(n[0], n[1], n[2]);
            for (int i = 0; i < 3; ++i) {
                geom::PointNd<3> const& p = mesh.vertices[std::size_t(f.idx[i])];
                ::glVertex3d(p[0], p[1], p[2]);
            }
        } else {
            for (int i = 0; i < 3; ++i) {
                geom::VecNd<3> const& n = normals[std::size_t(f.idx[i])];
                ::glNormal3d(n[0], n[1], n[2]);
                geom::PointNd<3> const& p = mesh.vertices[std::size_t(f.idx[i])];
                ::glVertex3d(p[0], p[1], p[2]);
            }
        }
    }
    ::glEnd();
}

typedef std::vector<std::pair<std::int32_t, std::int32_t>> EdgeList;

void emitEdges(TriMesh3 const& mesh, EdgeList const& edges)
{
    ::glBegin(GL_LINES);
    for (std::pair<std::int32_t, std::int32_t> const& e : edges) {
        geom::PointNd<3> const& a = mesh.vertices[std::size_t(e.first)];
        geom::PointNd<3> const& b = mesh.vertices[std::size_t(e.second)];
        ::glVertex3d(a[0], a[1], a[2]);
        ::glVertex3d(b[0], b[1], b[2]);
    }
    ::glEnd();
}

// Each undirected edge once, lower vertex first, grouped by the chunk of
// faces in which it first appears.
std::vector<EdgeList> meshEdges(TriMesh3 const& mesh, std::size_t chunkFaces)
{
    std::set<std::pair<std::int32_t, std::int32_t>> seen;
    std::vector<EdgeList> chunks;
    for (std::size_t k = 0; k < mesh.faces.size(); ++k) {
        // The chunk is opened before the face is checked, so chunks.back() exists even when the
        // first face of a chunk is invalid. A chunk may therefore end up empty.
        if (k % chunkFaces == 0)
            chunks.emplace_back();
        topo::mesh::TriMeshFacet const& f = mesh.faces[k];
        if (!validFace(mesh, f))
            continue;
        for (int i = 0; i < 3; ++i) {
            std::int32_t a = f.idx[i], b = f.idx[(i + 1) % 3];
            // Sorting the ends makes the two directions of a shared edge equal. Faces (0,1,2) and
            // (2,1,3) give 0-1, 1-2, 0-2 and then only 1-3 and 2-3, since 1-2 has been seen.
            std::pair<std::int32_t, std::int32_t> e(std::min(a, b), std::max(a, b));
            if (seen.insert(e).second)
                chunks.back().push_back(e);
        }
    }
    return chunks;
}

}  // namespace

DrawingVisitor::DrawingVisitor(Drawer* drawer, std::set<component::ComponentId> const* visibleIds)
    : m_drawer(drawer), m_visibleIds(visibleIds)
{
}

template <class Draw>
void DrawingVisitor::callList(int& listId, Draw draw)
{
    if (!m_useLists || !m_currentData) {
        draw();
        return;
    }
    // -1 means not compiled yet. Once a name is stored, draw is not run again, so later changes to
    // the geometry stay unseen until the id is -1 again.
    if (listId == -1) {
        GLuint id = ::glGenLists(1);
        // The display data needs the name as well, because the list belongs to it and not to the
        // node.
        m_currentData->getLists()->push_back(int(id));
        ::glNewList(id, GL_COMPILE);
        // GL_COMPILE records without drawing, so the glCallList below is needed the first time
        // too. As draw runs only on compiling, per-frame counting has to stay outside it.
        draw();
        ::glEndList();
        listId = int(id);
    }
    ::glCallList(GLuint(listId));
    ++DrawStats::current().lists;
}

bool DrawingVisitor::setMeshColor(GNode const& node) const
{
    // The id must reach the colour buffer unmixed, so alpha is 255 and the result is false, which
    // keeps the face offsets from turning on blending.
    if (m_mode == DrawPick) {
        color(node.m_id, 255);
        return false;
    }
    int alpha = (node.m_flags & HalfTransparent) ? 128 : m_alpha;
    // A highlighted translucent mesh is raised or lowered to one alpha, 190, so that the highlight
    // is equally visible at 128 or at any other value, unless the component keeps its own
    // translucency.
    if ((m_mode == DrawSelected || m_mode == DrawPreHighlighted) && alpha != 255 && !m_ownTranslucency)
        alpha = 190;
    int rgb = intParam(node, util::paramNames::Color, 0x606060);
    if (m_mode == DrawSelected) {
        if (!(node.m_flags & OwnColor))
            rgb = 0xDDDD00;
    } else if (m_mode == DrawPreHighlighted) {
        if (m_modelSelected)
            rgb = 0xDDDD00;
        else if (m_drawer->getPrehighlighShading())
            rgb = 0xFF9141;
    }
    color(rgb, alpha);
    return alpha != 255;
}

// Positive offsets push faces away from the viewer and negative ones pull them closer. Highlighted
// opaque faces get half the usual 1, 7 and so win over the same faces drawn normally. Translucent
// faces do not write depth, so what is drawn behind them later is not cut off.
void DrawingVisitor::beginFaceOffsets(bool translucent) const
{
    bool highlighted = m_mode == DrawSelected || m_mode == DrawPreHighlighted;
    if (translucent) {
        ::glEnable(GL_BLEND);
        ::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ::glDepthMask(GL_FALSE);
        if (highlighted)
            ::glPolygonOffset(-2, -14);
        else
            ::glPolygonOffset(-1, -7);
    } else if (highlighted) {
        ::glPolygonOffset(0.5f, 3.5f);
    }
}

// Undoes beginFaceOffsets and needs the same mode and the same argument. Opaque faces in the other
// modes changed nothing, so nothing is put back; 1, 7 is the offset expected between nodes.
void DrawingVisitor::endFaceOffsets(bool translucent) const
{
    if (translucent) {
        ::glDepthMask(GL_TRUE);
        ::glDisable(GL_BLEND);
        ::glPolygonOffset(1, 7);
    } else if (m_mode == DrawSelected || m_mode == DrawPreHighlighted) {
        ::glPolygonOffset(1, 7);
    }
}

void DrawingVisitor::Visit(GNodeVec const& node)
{
    ++DrawStats::current().groups;
    const int flags = node.m_flags;
    auto visible = [&]() { return m_visibleIds && m_visibleIds->count(node.m_id) != 0; };
    // For these kinds Hidden is final, while an ordinary hidden group is still drawn if its id is
    // in the visible set. With no set, a VisibleSetOnly group is never drawn.
    if (flags & (ConstantSize | Annotation | VisibleSetOnly)) {
        // Nothing in the visitor turns lists on again, so setUseLists has to be called before the
        // next component.
        m_useLists = false;
        if ((flags & VisibleSetOnly) && !visible())
            return;
        if (flags & Hidden)
            return;
    } else if ((flags & Hidden) && !visible()) {
        return;
    }
    ++DrawStats::current().groupsDrawn;

    ::glMatrixMode(GL_MODELVIEW);
    if (node.m_transform) {
        // A copy, because the translation is cleared below for screen-anchored groups and the node
        // must keep its own.
        geom::Transform t = *node.m_transform;
        if (flags & ConstantSize) {
            ::glPushMatrix();
            if (flags & ScreenAnchored) {
                geom::PointNd<3> p = t.transformPoint(geom::PointNd<3>(0, 0, 0));
                GLint viewport[4];
                ::glGetIntegerv(GL_VIEWPORT, viewport);
                if (viewport[3] - viewport[1] != 0)
                    p[0] *= double(viewport[2] - viewport[0]) / double(viewport[3] - viewport[1]);
                GLdouble m[16];
                ::glGetDoublev(GL_MODELVIEW_MATRIX, m);
                // Elements 12 to 14 are the translation column. Replacing them puts the group's
                // origin at a fixed place in eye space, so panning the view does not move it,
                // while rotation and scale remain.
                m[12] = p[0];
                m[13] = p[1];
                m[14] = p[2];
                m[15] = 1;
                ::glLoadMatrixd(m);
                // The position is already in the loaded matrix; left in the transform it would be
                // applied a second time.
                t(0, 3) = 0;
                t(1, 3) = 0;
                t(2, 3) = 0;
            }
            // The anchor is the group's origin in parent coordinates, which is (0,0,0) once the
            // translation has been cleared. The scaling sits outside the group's transform, so the
            // origin stays where it is.
            applyConstantSize(t.transformPoint(geom::PointNd<3>(0, 0, 0)));
        }
        ::glPushMatrix();
        // The transform is stored row by row; GL wants columns.
        ::glMultTransposeMatrixd(t.data());
    }
    for (boost::shared_ptr<GNode> const& child : node.m_children)
        if (child)
            child->Accept(*this);
    // A constant-size group pushed two matrices and any other transformed group one. The pops test
    // the same conditions, and no return lies between push and pop.
    if (node.m_transform) {
        ::glPopMatrix();
        if (flags & ConstantSize)
            ::glPopMatrix();
    }
}

void DrawingVisitor::Visit(GPolyline const& node)
{
    DrawStats& stats = DrawStats::current();
    ++stats.polylines;
    const int n = int(node.m_points.size());
    stats.lines += n;
    const int flags = node.m_flags;
    if (flags & Hidden)
        return;
    if (m_mode == DrawPick && !(m_drawer->getSnapType() & 0x4))
        return;
    if (m_mode == DrawStencilMask || m_mode == DrawOutline)
        return;
    ++stats.polylinesDrawn;

    const bool constantSize = (flags & ConstantSize) && n > 0;
    // Scaled about the first point, which therefore keeps its place at every zoom. The scale is
    // outside the display list, so the compiled points stay valid when the zoom changes.
    if (constantSize)
        pushConstantSize(node.m_points.front());
    if (flags & OnTop) {
        ::glDisable(GL_DEPTH_TEST);
        ::glDepthMask(GL_FALSE);
    }
    if (m_mode == DrawPick) {
        color(node.m_id, 255);
    } else {
        int rgb = m_mode == DrawSelected ? 0xDDDD00 : 0xE1E1E1;
        // A selected curve is plain yellow unless it is Thick; a Thick one keeps its own colour
        // and uses yellow only when it has none.
        if (m_mode != DrawSelected || (flags & Thick))
            rgb = intParam(node, util::paramNames::Color, rgb);
        if (m_mode == DrawPreHighlighted)
            color(0xFF9141, 190);
        else
            color(rgb, 255);
    }
    ::glDisable(GL_LIGHTING);
    if (m_mode == DrawSelected || m_mode == DrawPreHighlighted) {
        ::glLineWidth(3);
        if (m_mode == DrawPreHighlighted) {
            ::glDisable(GL_DEPTH_TEST);
            ::glEnable(GL_BLEND);
            ::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    } else {
        ::glLineWidth((flags & Thick) ? 3 : 1);
    }
    const bool stipple = intParam(node, util::paramNames::CurveType, 0) != 0;
    if (stipple) {
        ::glLineStipple(3, 0xAAAA);
        ::glEnable(GL_LINE_STIPPLE);
    }

    callList(const_cast<GPolyline&>(node).m_lineList, [&node]() {
        ::glBegin(GL_LINE_STRIP);
        // The strip runs from the last point to the first, so a stipple pattern starts at the
        // curve's end.
        for (auto it = node.m_points.rbegin(); it != node.m_points.rend(); ++it)
            ::glVertex3d((*it)[0], (*it)[1], (*it)[2]);
        ::glEnd();
    });
    if (n > 0)
        stats.lines += n - 1;
    // A thin curve may cover no sample of the pick window; its first point
    // registers all the same.
    if (m_mode == DrawPick && glx::glIsOcclusionSupported() && n > 0) {
        ::glBegin(GL_POINTS);
        ::glVertex3d(node.m_points[0][0], node.m_points[0][1], node.m_points[0][2]);
        ::glEnd();
        ++stats.lines;
    }

    ::glLineWidth(1);
    if (stipple)
        ::glDisable(GL_LINE_STIPPLE);
    ::glEnable(GL_LIGHTING);
    ::glDisable(GL_BLEND);
    ::glEnable(GL_DEPTH_TEST);
    ::glDepthMask(GL_TRUE);
    if (constantSize)
        ::glPopMatrix();
}

void DrawingVisitor::drawMeshFaces(GMesh const& node)
{
    DrawStats& stats = DrawStats::current();
    TriMesh3 const& mesh = *node.m_mesh;
    // The shading choice is compiled into the list, so changing the parameter has no effect while
    // m_faceList holds a name.
    const bool flat = intParam(node, util::paramNames::FlatShaded, 0) != 0;
    const std::size_t faces = mesh.faces.size();
    stats.triangles += int(faces);
    // Rounds up: 300000 faces with 131072 per chunk give 3 chunks, the last with 37856 faces. A
    // mesh without faces gives 0 and takes the single-list path.
    const std::size_t chunks = (faces + meshChunkFaces - 1) / meshChunkFaces;
    int& faceList = const_cast<GMesh&>(node).m_faceList;
    if (!m_useLists || !m_currentData || faceList != -1 || chunks <= 1) {
        callList(faceList, [&]() { emitFaces(node, flat, 0, faces); });
        return;
    }
    // The first name calls the chunk lists that follow it.
    GLuint base = ::glGenLists(GLsizei(chunks + 1));
    // All chunks + 1 names are recorded, not just the first, since deleting the outer list does
    // not delete the lists it calls.
    for (std::size_t i = 0; i <= chunks; ++i)
        m_currentData->getLists()->push_back(int(base + i));
    for (std::size_t i = 0; i < chunks; ++i) {
        ::glNewList(GLuint(base + 1 + i), GL_COMPILE);
        emitFaces(node, flat, i * meshChunkFaces, std::min(faces, (i + 1) * meshChunkFaces));
        ::glEndList();
    }
    ::glNewList(base, GL_COMPILE);
    for (std::size_t i = 0; i < chunks; ++i)
        ::glCallList(GLuint(base + 1 + i));
    ::glEndList();
    // Stored only after the outer list is complete; from the next frame on, the branch above finds
    // it and makes a single call.
    faceList = int(base);
    ::glCallList(base);
    stats.lists += int(chunks + 1);
}

void DrawingVisitor::drawMeshEdges(GMesh const& node)
{
    TriMesh3 const& mesh = *node.m_mesh;
    DrawStats::current().lines += 3 * int(mesh.faces.size());
    int& lineList = const_cast<GMesh&>(node).m_lineList;
    const std::size_t faces = mesh.faces.size();
    if (!m_useLists || !m_currentData || lineList != -1 || faces <= std::size_t(meshChunkFaces)) {
        callList(lineList, [&]() {
            // A chunk size equal to the face count puts all edges into one group, as no split is
            // wanted here.
            for (EdgeList const& edges : meshEdges(mesh, std::max<std::size_t>(faces, 1)))
                emitEdges(mesh, edges);
        });
        return;
    }
    // The chunk lists are compiled before callList opens the outer one, because GL does not allow
    // one glNewList inside another. The outer list only calls them by name, so they must live as
    // long as it does.
    std::vector<GLuint> kept;
    for (EdgeList const& edges : meshEdges(mesh, meshChunkFaces)) {
        if (edges.empty())
            continue;
        GLuint id = ::glGenLists(1);
        m_currentData->getLists()->push_back(int(id));
        ::glNewList(id, GL_COMPILE);
        emitEdges(mesh, edges);
        ::glEndList();
        kept.push_back(id);
    }
    callList(lineList, [&]() {
        for (GLuint id : kept)
            ::glCallList(id);
    });
}

void DrawingVisitor::Visit(GMesh const& node)
{
    ++DrawStats::current().meshes;
    const int flags = node.m_flags;
    if ((flags & Hidden) || !node.m_mesh)
        return;
    const int drawingFlags = m_drawer->getDrawingFlags();
    // Such meshes are drawn as faces whatever the display flags say, get no wires, and take no
    // part in the mask and outline passes.
    const bool solidOnly = (flags & (Thick | Annotation)) != 0;
    if ((m_mode == DrawStencilMask || m_mode == DrawOutline) && (!(drawingFlags & 2) || solidOnly))
        return;
    ++DrawStats::current().meshesDrawn;

    TriMesh3 const& mesh = *node.m_mesh;
    const bool constantSize = (flags & ConstantSize) && !mesh.vertices.empty();
    if (constantSize)
        pushConstantSize(mesh.vertices.front());
    // Set before the mode is examined, so in picking the edges and the point drawn below carry the
    // node's id as well.
    const bool translucent = setMeshColor(node);

    if (m_mode == DrawStencilMask) {
        stencilMaskSetup();
        drawMeshFaces(node);
        ::glPopAttrib();
    } else if (m_mode == DrawOutline) {
        // The setup is run for the attribute push and the disabled depth test; outlineSetup then
        // replaces its stencil and colour settings. The outline stays outside the faces only if a
        // DrawStencilMask pass has marked them before.
        stencilMaskSetup();
        outlineSetup();
        ::glDisable(GL_LIGHTING);
        drawMeshEdges(node);
        ::glEnable(GL_LIGHTING);
        ::glPopAttrib();
    } else {
        // Bit 1 of the flags draws edges and bit 2 draws faces; with both set, the edges come
        // first and the faces are offset against them.
        if ((drawingFlags & 1) && !solidOnly) {
            ::glDisable(GL_LIGHTING);
            drawMeshEdges(node);
            ::glEnable(GL_LIGHTING);
        }
        if ((drawingFlags & 2) || solidOnly) {
            beginFaceOffsets(translucent);
            drawMeshFaces(node);
            endFaceOffsets(translucent);
            // Faces seen edge-on may cover no sample, so the edges and one vertex are drawn too,
            // which lets the mesh register in the pick.
            if (m_mode == DrawPick && glx::glIsOcclusionSupported()) {
                ::glDisable(GL_LIGHTING);
                drawMeshEdges(node);
                if (!mesh.vertices.empty()) {
                    ::glBegin(GL_POINTS);
                    ::glVertex3d(mesh.vertices[0][0], mesh.vertices[0][1], mesh.vertices[0][2]);
                    ::glEnd();
                    ++DrawStats::current().lines;
                }
                ::glEnable(GL_LIGHTING);
            }
        }
    }
    if (constantSize)
        ::glPopMatrix();
}

namespace {

// One strip per row, then one per column: a grid of 3 by 2 gives two strips of three points and
// three strips of two. Heights are indexed row first, z[j][i].
void drawWireGrid(TriGridMesh2 const& grid)
{
    const float x0 = float(grid.bbox.min[0]), y0 = float(grid.bbox.min[1]);
    const float dx = float(grid.deltaX), dy = float(grid.deltaY);
    for (int j = 0; j < grid.numY; ++j) {
        ::glBegin(GL_LINE_STRIP);
        for (int i = 0; i < grid.numX; ++i)
            ::glVertex3f(x0 + i * dx, y0 + j * dy, grid.z[std::size_t(j)][std::size_t(i)]);
        ::glEnd();
    }
    for (int i = 0; i < grid.numX; ++i) {
        ::glBegin(GL_LINE_STRIP);
        for (int j = 0; j < grid.numY; ++j)
            ::glVertex3f(x0 + i * dx, y0 + j * dy, grid.z[std::size_t(j)][std::size_t(i)]);
        ::glEnd();
    }
}

void drawGridSurface(GGridMesh const& node, TriGridMesh2 const& grid)
{
    const float x0 = float(grid.bbox.min[0]), y0 = float(grid.bbox.min[1]);
    const float dx = float(grid.deltaX), dy = float(grid.deltaY);
    // Cells touching a height below this limit are left out. The default is so low that ordinary
    // heights all pass.
    const double zMin = paramOr<double>(node.m_params, util::paramNames::StockZMin, -1e30);
    std::vector<geom::VecNd<3>> const& normals = node.m_normals;
    const bool ownNormals = !normals.empty();
    auto z = [&grid](int i, int j) { return grid.z[std::size_t(j)][std::size_t(i)]; };
    auto vertex = [&](int i, int j) {
        if (ownNormals) {
            // Normals are stored row by row like the heights: with numX = 10, column 3 of row 2 is
            // entry 23. An index past the end sends no normal, so the previous one stays current.
            std::size_t k = std::size_t(j) * std::size_t(grid.numX) + std::size_t(i);
            if (k < normals.size())
                ::glNormal3d(normals[k][0], normals[k][1], normals[k][2]);
        }
        ::glVertex3f(x0 + i * dx, y0 + j * dy, z(i, j));
    };
    auto quadNormal = [&](int i, int j) {
        // Cross product of the cell's x and y edges, used only when the node has no normals. With
        // dx = dy = 1 and a rise of 1 along x it is (-1, 0, 1). It reads column i - 1, so i must
        // be at least 1.
        if (!ownNormals)
            ::glNormal3f((z(i - 1, j) - z(i, j)) * dy, (z(i - 1, j) - z(i - 1, j + 1)) * dx, dx * dy);
    };
    for (int j = 0; j + 1 < grid.numY; ++j) {
        auto usable = [&](int i) { return z(i, j) >= zMin && z(i, j + 1) >= zMin; };
        bool open = false;
        // A quad needs both of its columns usable, and a gap closes the strip. With columns 0, 1,
        // 2, 4 and 5 usable, i = 1 opens a strip, i = 2 extends it, i = 3 ends it and i = 5 opens
        // another: three quads, six triangles.
        for (int i = 1; i < grid.numX; ++i) {
            if (usable(i - 1) && usable(i)) {
                quadNormal(i, j);
                if (!open) {
                    ::glBegin(GL_QUAD_STRIP);
                    vertex(i - 1, j + 1);
                    vertex(i - 1, j);
                    open = true;
                }
                vertex(i, j + 1);
                vertex(i, j);
                DrawStats::current().triangles += 2;
            } else if (open) {
                ::glEnd();
                open = false;
            }
        }
        if (open)
            ::glEnd();
    }
}

}  // namespace

void DrawingVisitor::Visit(GGridMesh const& node)
{
    ++DrawStats::current().gridMeshes;
    if ((node.m_flags & Hidden) || !node.m_mesh || m_mode == DrawStencilMask || m_mode == DrawOutline)
        return;
    TriGridMesh2 const& grid = *node.m_mesh;
    // Checked before any GL state is changed, so returning here leaves nothing to restore.
    try {
        grid.checkShape();
    } catch (...) {
        return;  // a grid whose rows do not match its size would be read past its end
    }
    ++DrawStats::current().gridMeshesDrawn;
    ::glDisable(GL_MULTISAMPLE);
    const bool translucent = setMeshColor(node);
    // A grid marked like an annotation is shaded in every display mode
    // (the verify bar's stock), without its wires.
    const bool solidOnly = (node.m_flags & (Thick | Annotation)) != 0;
    const int drawingFlags = solidOnly ? 2 : m_drawer->getDrawingFlags();
    if (drawingFlags & 1) {
        ::glDisable(GL_LIGHTING);
        drawWireGrid(grid);
        ::glEnable(GL_LIGHTING);
    }
    if (drawingFlags & 2) {
        beginFaceOffsets(translucent);
        drawGridSurface(node, grid);
        endFaceOffsets(translucent);
        // The outline is made within this one visit, as grids skip the separate mask and outline
        // passes: the surface marks the stencil, then wide wires show only outside it. One
        // glPopAttrib undoes both setups.
        if (m_mode == DrawPreHighlighted && !solidOnly) {
            stencilMaskSetup();
            drawGridSurface(node, grid);
            outlineSetup();
            drawWireGrid(grid);
            ::glPopAttrib();
        }
    }
    ::glEnable(GL_MULTISAMPLE);
}

// Only the drawer, the node and the mode are handed on; the alpha, list use and display data set
// on this visitor do not reach the toolpath.
void DrawingVisitor::Visit(GToolpath const& node) { drawToolpathNode(*m_drawer, node, m_mode); }

void DrawingVisitor::Visit(GText const& node)
{
    ++DrawStats::current().texts;
    if ((node.m_flags & Hidden) || node.m_text.empty())
        return;
    if (m_mode == DrawPick || m_mode == DrawStencilMask || m_mode == DrawOutline)
        return;
    const float ax = -0.008f, ay = -0.01f;
    if (!(m_drawer->getDrawingFlags() & 1)) {
        // Faces only: text behind a surface stays hidden.
        GLdouble model[16], projection[16];
        GLint vp[4];
        ::glGetDoublev(GL_MODELVIEW_MATRIX, model);
        ::glGetDoublev(GL_PROJECTION_MATRIX, projection);
        ::glGetIntegerv(GL_VIEWPORT, vp);
        GLdouble wx, wy, wz;
        if (::gluProject(ax, ay, 0, model, projection, vp, &wx, &wy, &wz) != GL_TRUE)
            return;
        // A window of up to 4 by 4 pixels around the projected anchor, clipped to the viewport: wx
        // = 100.3 gives 98 to 102. An anchor outside the viewport leaves it empty and the text is
        // skipped.
        int x1 = int(std::floor(std::max<double>(vp[0], wx - 2) + 0.5));
        int y1 = int(std::floor(std::max<double>(vp[1], wy - 2) + 0.5));
        int x2 = int(std::floor(std::min<double>(vp[0] + vp[2], wx + 2) + 0.5));
        int y2 = int(std::floor(std::min<double>(vp[1] + vp[3], wy + 2) + 0.5));
        if (x2 <= x1 || y2 <= y1)
            return;
        float depths[16];
        // The limit of 4 each way keeps the read within the 16 entries of depths.
        const int w = std::min(x2 - x1, 4), h = std::min(y2 - y1, 4);
        ::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        ::glReadPixels(x1, y1, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
        bool seen = false;
        // One sample at or behind the text's depth is enough to show it. The small tolerance keeps
        // a surface at the same depth from hiding it. The text is then drawn whole, since the
        // depth test is off below.
        for (int i = 0; i < w * h; ++i)
            seen = seen || depths[i] > wz - 0.00001;
        if (!seen)
            return;
    }
    ++DrawStats::current().textsDrawn;
    const int rgb = m_mode == DrawSelected ? 0xFFFF00 : intParam(node, util::paramNames::Color, 0xFFFFFF);
    color(rgb, (node.m_flags & HalfTransparent) ? 128 : m_alpha);
    ::glDisable(GL_LIGHTING);
    ::glDisable(GL_DEPTH_TEST);
    ::glDepthMask(GL_FALSE);
    if (boost::shared_ptr<CBitmapFont> font = getFont("Arial"))
        font->drawText(ax, ay, 0, node.m_text.c_str());
    ::glDepthMask(GL_TRUE);
    ::glEnable(GL_DEPTH_TEST);
    ::glEnable(GL_LIGHTING);
}

void DrawingVisitor::Visit(GBitmap const& node)
{
    ++DrawStats::current().bitmaps;
    if (node.m_flags & Hidden)
        return;
    ++DrawStats::current().bitmapsDrawn;
    glx::glDrawBitmap(node.getPosition(), node.getBitmap(), node.getPositionType(), true);
}

void DrawingVisitor::Visit(GTable const& node)
{
    ++DrawStats::current().tables;
    if ((node.m_flags & Hidden) || node.getNumCols() <= 0 || node.getNumRows() <= 0)
        return;
    // Rendered anew on each visit and held only for this call, so changes to the table show in the
    // next frame without any cache to reset.
    CBitmap bitmap = renderTableBitmap(node);
    if (!bitmap.isValid())
        return;
    ++DrawStats::current().tablesDrawn;
    glx::glDrawBitmap(node.getPosition(), &bitmap, node.getPositionType(), false);
}

}  // namespace graphics
