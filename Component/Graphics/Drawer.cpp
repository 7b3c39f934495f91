#include "Component/Graphics/Drawer.h"

#include "Common/Util/ArchiveTypes.h"
#include "Component/Graphics/GNode.h"

#include <boost/serialization/nvp.hpp>

namespace graphics {

namespace {

boost::shared_ptr<DrawerBackend>& backendSlot()
{
    static boost::shared_ptr<DrawerBackend> backend;
    return backend;
}

int g_hideRapidMoves = 0;

// The node tree forgets the list names it cached.
void forgetLists(GNode& node)
{
    node.m_lineList = -1;
    node.m_faceList = -1;
    if (GNodeVec* group = dynamic_cast<GNodeVec*>(&node))
        for (boost::shared_ptr<GNode> const& child : group->m_children)
            if (child)
                forgetLists(*child);
}

}  // namespace

void setDrawerBackend(boost::shared_ptr<DrawerBackend> backend) { backendSlot() = std::move(backend); }
boost::shared_ptr<DrawerBackend> getDrawerBackend() { return backendSlot(); }

int getHideRapidMoves() { return g_hideRapidMoves; }
void setHideRapidMoves(int value) { g_hideRapidMoves = value; }

DisplayData::DisplayData(DisplayData&& other) noexcept
    : m_component(std::move(other.m_component)),
      m_lists(std::move(other.m_lists)),
      m_modelGNode(std::move(other.m_modelGNode)),
      m_translucent(other.m_translucent)
{
    other.m_lists.clear();
}

DisplayData& DisplayData::operator=(DisplayData&& other) noexcept
{
    if (this != &other) {
        freeLists();
        m_component = std::move(other.m_component);
        m_lists = std::move(other.m_lists);
        other.m_lists.clear();
        m_modelGNode = std::move(other.m_modelGNode);
        m_translucent = other.m_translucent;
    }
    return *this;
}

DisplayData::~DisplayData() { freeLists(); }

void DisplayData::freeLists()
{
    try {
        if (m_modelGNode)
            forgetLists(*m_modelGNode);
        if (!m_lists.empty()) {
            if (boost::shared_ptr<DrawerBackend> backend = getDrawerBackend()) {
                // Last made, first deleted.
                for (std::vector<int>::reverse_iterator it = m_lists.rbegin(); it != m_lists.rend(); ++it)
                    backend->deleteLists(std::vector<int>(1, *it));
            }
        }
        m_lists.clear();
    } catch (...) {
        m_lists.clear();
    }
}

Drawer::Drawer(component::ComponentId viewerId) : m_viewerId(viewerId)
{
    for (int i = 0; i < 16; ++i)
        m_modelMatrix[i] = (i == 0 || i == 5 || i == 10) ? 1.0 : 0.0;
}

Drawer::~Drawer()
{
    try {
        clearGraphics();
    } catch (...) {
    }
}

void Drawer::computeBoundingBox(boost::shared_ptr<component::Project> const& project)
{
    if (boost::shared_ptr<DrawerBackend> backend = getDrawerBackend())
        backend->computeBoundingBox(*this, project);
}

void Drawer::drawProject(boost::shared_ptr<component::Project> const& project)
{
    if (boost::shared_ptr<DrawerBackend> backend = getDrawerBackend())
        backend->drawProject(*this, project, true);
}

void Drawer::drawProjectSystemComponents(boost::shared_ptr<component::Project> const& project)
{
    if (boost::shared_ptr<DrawerBackend> backend = getDrawerBackend())
        backend->drawProject(*this, project, false);
}

void Drawer::setComponentsDirty(std::vector<component::ComponentId> const& added,
                                std::vector<component::ComponentId> const& deleted,
                                std::vector<component::ComponentId> const& modified)
{
    m_dirtyIds.insert(m_dirtyIds.end(), modified.begin(), modified.end());
    m_dirtyIds.insert(m_dirtyIds.end(), added.begin(), added.end());
    m_removedIds.insert(m_removedIds.end(), deleted.begin(), deleted.end());
}

void Drawer::clearGraphics()
{
    m_allDirty = true;
    m_dirtyIds.clear();
    m_removedIds.clear();
    m_displayData.clear();
    m_selected.clear();
    m_preHighlightedIds.clear();
    m_visibleIds.clear();
    m_visibleLayerIds.clear();
    if (!m_queries.empty()) {
        if (boost::shared_ptr<DrawerBackend> backend = getDrawerBackend())
            backend->deleteQueries(m_queries);
        m_queries.clear();
    }
}

template <class Archive>
void Drawer::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& boost::serialization::make_nvp("viewerId", m_viewerId);
    ar& boost::serialization::make_nvp("matrix", m_modelMatrix);
    ar& boost::serialization::make_nvp("bbox", m_boundingBox);
    ar& boost::serialization::make_nvp("drawingFlags", m_drawingFlags);
}

CORVANE_INSTANTIATE_SERIALIZE(Drawer)

}  // namespace graphics
