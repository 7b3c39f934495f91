// Grows a box over the geometry of a node tree, in the coordinates of the
// tree's root. Hidden, constant-size, annotation and screen-anchored nodes
// stay out; a toolpath counts even as an annotation.
#pragma once

#include "Component/Graphics/GNode.h"
#include "GL/GBitmap.h"
#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/Transform.h"

namespace graphics {

class BoundingBoxVisitor : public Loki::BaseVisitor,
                           public Loki::Visitor<GNodeVec, void, true>,
                           public Loki::Visitor<GPolyline, void, true>,
                           public Loki::Visitor<GMesh, void, true>,
                           public Loki::Visitor<GGridMesh, void, true>,
                           public Loki::Visitor<GToolpath, void, true>,
                           public Loki::Visitor<GBitmap, void, true>,
                           public Loki::Visitor<GTable, void, true> {
public:
    explicit BoundingBoxVisitor(geom::BoundingBox<geom::PointNd<3>>* box) : m_box(box) {}

    void Visit(GNodeVec const& node) override;
    void Visit(GPolyline const& node) override;
    void Visit(GMesh const& node) override;
    void Visit(GGridMesh const& node) override;
    void Visit(GToolpath const& node) override;
    void Visit(GBitmap const& node) override;
    void Visit(GTable const& node) override;

private:
    void add(geom::PointNd<3> const& p) { m_box->grow(m_matrix.transformPoint(p)); }

    geom::BoundingBox<geom::PointNd<3>>* m_box;
    geom::Transform m_matrix;
};

}  // namespace graphics
