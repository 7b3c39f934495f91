// Makes a node tree forget the display-list names it cached, before the
// lists themselves are deleted. Grids and toolpaths never hold lists.
#pragma once

#include "Component/Graphics/GNode.h"

namespace graphics {

class CleanVisitor : public Loki::BaseVisitor,
                     public Loki::Visitor<GNodeVec, void, true>,
                     public Loki::Visitor<GPolyline, void, true>,
                     public Loki::Visitor<GMesh, void, true>,
                     public Loki::Visitor<GTable, void, true> {
public:
    void Visit(GNodeVec const& node) override;
    void Visit(GPolyline const& node) override;
    void Visit(GMesh const& node) override;
    void Visit(GTable const& node) override;
};

// The list names are a cache, not part of what a node describes.
void forgetLists(GNode const& node);

}  // namespace graphics
