/*
 * Clones scene-graph nodes and builds the toolpath and table nodes. Each clone passes its own
 * object to its class's copy constructor, so a caller holding a base pointer gets the full derived
 * node, while meshes and records stay shared through their pointers. Table cells are stored by
 * column, then row, and each access to one goes through check first.
 */
#include "Component/Graphics/GNode.h"

#include "Exchange/ToolpathRecords.h"

#include <boost/make_shared.hpp>

namespace graphics {

boost::shared_ptr<GNode> GNode::clone() const { return boost::make_shared<GNode>(*this); }

boost::shared_ptr<GNode> GNodeVec::clone() const
{
    boost::shared_ptr<GNodeVec> copy = boost::make_shared<GNodeVec>(*this);
    // The copy constructor copied only the pointers, so both groups still share their children
    // here. Cloning each one recurses through nested groups; null children stay null.
    for (boost::shared_ptr<GNode>& child : copy->m_children)
        if (child)
            child = child->clone();
    return copy;
}

boost::shared_ptr<GNode> GPolyline::clone() const { return boost::make_shared<GPolyline>(*this); }
boost::shared_ptr<GNode> GMesh::clone() const { return boost::make_shared<GMesh>(*this); }
boost::shared_ptr<GNode> GGridMesh::clone() const { return boost::make_shared<GGridMesh>(*this); }
// The range is fixed at construction: 5 records give [0, 5), a null pointer gives [0, 0).
GToolpath::GToolpath(boost::shared_ptr<exchange::ToolpathRecords> const& records)
    : m_records(records), m_firstRecord(0), m_endRecord(records ? int(records->Records.size()) : 0)
{
}

boost::shared_ptr<GNode> GToolpath::clone() const { return boost::make_shared<GToolpath>(*this); }
boost::shared_ptr<GNode> GText::clone() const { return boost::make_shared<GText>(*this); }
boost::shared_ptr<GNode> GTable::clone() const { return boost::make_shared<GTable>(*this); }

// A negative count would turn into a huge size_t, so storage uses 0; check then refuses every
// index.
GTable::GTable(geom::PointNd<3> const& position, int numCols, int numRows)
    : m_position(position), m_numCols(numCols), m_numRows(numRows),
      m_cells(std::size_t(std::max(numCols, 0)), std::vector<GTableCell>(std::size_t(std::max(numRows, 0))))
{
}

bool GTable::check(int column, int row) const
{
    return column >= 0 && column < m_numCols && row >= 0 && row < m_numRows;
}

GTableCell const* GTable::getCell(int column, int row) const
{
    return check(column, row) ? &m_cells[std::size_t(column)][std::size_t(row)] : nullptr;
}

bool GTable::load(int column, int row, GTableCell const& cell)
{
    if (!check(column, row))
        return false;
    m_cells[std::size_t(column)][std::size_t(row)] = cell;
    return true;
}

std::string const& GTable::getText(int row, int column) const
{
    // Static, so the returned reference outlives the call.
    static const std::string empty;
    return check(column, row) ? m_cells[std::size_t(column)][std::size_t(row)].m_text : empty;
}

}  // namespace graphics
