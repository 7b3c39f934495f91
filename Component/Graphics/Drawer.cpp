/*
 * Holds the state of one viewer and hands the actual drawing to a process-wide backend; while none
 * is installed, the drawing calls do nothing. Component changes queue up under a mutex through
 * setComponentsDirty until takeDirtyIds collects them. The pre-highlight methods step through a
 * list of candidate ids, one at a time or by whole shells when bit 0x2 of m_snapType is set.
 * Display lists belong to DisplayData objects, which delete them when destroyed or overwritten.
 */
#include "Component/Graphics/Drawer.h"

#include "Common/Util/ArchiveTypes.h"
#include "Component/Graphics/CleanVisitor.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/ProfileSettings.h"
#include "Component/TriMeshComponent.h"

#include <boost/serialization/nvp.hpp>

namespace graphics {

namespace {

boost::shared_ptr<DrawerBackend>& backendSlot()
{
    static boost::shared_ptr<DrawerBackend> backend;
    return backend;
}

// Shared by every drawer in the process, not kept for each viewer.
std::atomic<int> g_hideRapidMoves{0};

const char* const debugSetName = "Debug";
const char* const hideRapidMovesKey = "Hide Rapid Moves";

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
    // Exactly one object may own the list names: if any stayed here, this object's destructor
    // would delete lists the new owner still draws with.
    other.m_lists.clear();
}

DisplayData& DisplayData::operator=(DisplayData&& other) noexcept
{
    // Moving an object onto itself would otherwise free its own lists.
    if (this != &other) {
        // The old lists go first, because overwriting m_lists would lose their names and leave
        // nothing to delete them by.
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

// Runs from the destructor and from the noexcept move assignment, where an escaping exception
// would end the program, so everything is caught and the names are dropped either way.
void DisplayData::freeLists()
{
    try {
        if (m_modelGNode) {
            CleanVisitor clean;
            m_modelGNode->Accept(clean);
        }
        if (!m_lists.empty()) {
            // Lists 4, 5, 9 are deleted as 9, 5, 4 with one call each. Without a backend the names
            // are merely forgotten.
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

// Answers -1 for a null project and for an id that is not a triangle mesh, so the callers treat
// such an id as a candidate of its own.
component::ComponentId getOwningShellId(boost::shared_ptr<component::Project> const& project,
                                        component::ComponentId id)
{
    if (!project)
        return -1;
    boost::shared_ptr<component::TriMeshComponent> mesh =
        boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id));
    return mesh ? mesh->getShellId() : component::ComponentId(-1);
}

Drawer::Drawer(component::ComponentId viewerId) : m_viewerId(viewerId)
{
    // The identity: a fourth diagonal element of 0 would give every point
    // w = 0, so nothing would show and Fit could not mend it.
    for (int i = 0; i < 16; ++i)
        m_modelMatrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
    // A value found in the profile replaces the process-wide setting, so creating a drawer can
    // change it for existing ones too. If the set or the key cannot be read, the setting stays as
    // it was.
    if (boost::shared_ptr<ProfileSettings> settings = getProfileSettings()) {
        util::Parameterized debug;
        int hide = 0;
        if (settings->readParams(debugSetName, debug) && debug.getParam<int>(hideRapidMovesKey, &hide))
            setHideRapidMoves(hide);
    }
}

Drawer::~Drawer()
{
    // An exception leaving a destructor would terminate the program.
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

// Ids are appended without a check for repeats, so a component reported twice is queued twice.
void Drawer::setComponentsDirty(std::vector<component::ComponentId> const& added,
                                std::vector<component::ComponentId> const& deleted,
                                std::vector<component::ComponentId> const& modified)
{
    std::lock_guard<std::mutex> lock(m_dirtyMutex);
    m_dirtyIds.insert(m_dirtyIds.end(), modified.begin(), modified.end());
    m_dirtyIds.insert(m_dirtyIds.end(), added.begin(), added.end());
    m_removedIds.insert(m_removedIds.end(), deleted.begin(), deleted.end());
}

void Drawer::takeDirtyIds(std::vector<component::ComponentId>* dirty, std::vector<component::ComponentId>* removed)
{
    // Both queues are taken under one lock, so a change reported meanwhile lands either in this
    // batch or in the next. The outputs are cleared first because the swap turns them into the new
    // queues.
    std::lock_guard<std::mutex> lock(m_dirtyMutex);
    dirty->clear();
    removed->clear();
    dirty->swap(m_dirtyIds);
    removed->swap(m_removedIds);
}

std::vector<component::ComponentId> Drawer::getDirtyIds() const
{
    // The copy is made under the lock and the queue stays filled, unlike in takeDirtyIds.
    std::lock_guard<std::mutex> lock(m_dirtyMutex);
    return m_dirtyIds;
}

std::vector<component::ComponentId> Drawer::getRemovedIds() const
{
    std::lock_guard<std::mutex> lock(m_dirtyMutex);
    return m_removedIds;
}

void Drawer::openPickWindow(double x, double y, double width, double height, bool pickDepth)
{
    if (boost::shared_ptr<DrawerBackend> backend = getDrawerBackend())
        backend->openPickWindow(*this, x, y, width, height);
    // Stored whether or not a backend opened the window.
    m_pickDepth = pickDepth;
}

void Drawer::closePickWindow()
{
    if (boost::shared_ptr<DrawerBackend> backend = getDrawerBackend())
        backend->closePickWindow(*this);
}

void Drawer::clearPreHighlightedIds()
{
    m_preHighlightedIds.clear();
    m_preHighlightedIndex = -1;
}

// With candidates from shells 7, 7, 7, 3, index 2 moves back to 0. An index out of range is stored
// as given, and getPreHighlightedId then returns an empty set.
void Drawer::setPreHighlightedIndex(boost::shared_ptr<component::Project> const& project, int index)
{
    // Grouped by shell: a run of one shell's faces starts at its first one.
    if ((m_snapType & 0x2) && index > 0 && index < int(m_preHighlightedIds.size())) {
        component::ComponentId shell = getOwningShellId(project, m_preHighlightedIds[std::size_t(index)]);
        if (shell != -1)
            while (index > 0 && getOwningShellId(project, m_preHighlightedIds[std::size_t(index - 1)]) == shell)
                --index;
    }
    m_preHighlightedIndex = index;
}

void Drawer::setNextPreHighlightedIndex(boost::shared_ptr<component::Project> const& project)
{
    int const count = int(m_preHighlightedIds.size());
    if (count == 0)
        return;
    // Without a valid position the first step goes to the first candidate.
    if (m_preHighlightedIndex < 0 || m_preHighlightedIndex >= count) {
        m_preHighlightedIndex = 0;
        return;
    }
    if (m_snapType & 0x2) {
        component::ComponentId shell =
            getOwningShellId(project, m_preHighlightedIds[std::size_t(m_preHighlightedIndex)]);
        if (shell != -1) {
            // Skips the rest of the current shell's run: with shells 7, 7, 3 the index goes from 0
            // to 2 and then wraps to 0.
            int next = m_preHighlightedIndex + 1;
            while (next < count && getOwningShellId(project, m_preHighlightedIds[std::size_t(next)]) == shell)
                ++next;
            m_preHighlightedIndex = next < count ? next : 0;
            return;
        }
    }
    m_preHighlightedIndex = (m_preHighlightedIndex + 1) % count;
}

void Drawer::getPreHighlightedId(boost::shared_ptr<component::Project> const& project,
                                 std::set<component::ComponentId>* ids) const
{
    ids->clear();
    int const count = int(m_preHighlightedIds.size());
    if (count == 0 || m_preHighlightedIndex < 0 || m_preHighlightedIndex >= count)
        return;
    std::size_t index = std::size_t(m_preHighlightedIndex);
    ids->insert(m_preHighlightedIds[index]);
    if (!(m_snapType & 0x2))
        return;
    component::ComponentId shell = getOwningShellId(project, m_preHighlightedIds[index]);
    if (shell == -1)
        return;
    // Looks forward only, which is why setPreHighlightedIndex moves to the start of a run. A later
    // run of the same shell, after another shell's face, is not included.
    for (++index; index < m_preHighlightedIds.size(); ++index) {
        if (getOwningShellId(project, m_preHighlightedIds[index]) != shell)
            break;
        ids->insert(m_preHighlightedIds[index]);
    }
}

void Drawer::clearGraphics()
{
    m_allDirty = true;
    {
        // The lock covers just the two queues and is released before the backend is called below.
        std::lock_guard<std::mutex> lock(m_dirtyMutex);
        m_dirtyIds.clear();
        m_removedIds.clear();
    }
    m_displayData.clear();
    m_selected.clear();
    m_preHighlightedIds.clear();
    m_preHighlightedIndex = -1;
    m_visibleIds.clear();
    m_visibleLayerIds.clear();
    if (!m_queries.empty()) {
        // The queries are deleted through the backend while their names are still known, and the
        // names are cleared afterwards.
        if (boost::shared_ptr<DrawerBackend> backend = getDrawerBackend())
            backend->deleteQueries(m_queries);
        m_queries.clear();
    }
}

template <class Archive>
void Drawer::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& boost::serialization::make_nvp("viewerId", m_viewerId);
    // Elements 3, 7, 11 and 15 tested below are the last row, since the matrix is stored column by
    // column.
    ar& boost::serialization::make_nvp("matrix", m_modelMatrix);
    // Files written while the default lacked its fourth diagonal element
    // hold a matrix whose last row is all 0: it draws nothing. It never
    // comes from navigation, so it is mended to draw what it says.
    if (Archive::is_loading::value && m_modelMatrix[3] == 0 && m_modelMatrix[7] == 0 && m_modelMatrix[11] == 0
        && m_modelMatrix[15] == 0)
        m_modelMatrix[15] = 1;
    ar& boost::serialization::make_nvp("bbox", m_boundingBox);
    ar& boost::serialization::make_nvp("drawingFlags", m_drawingFlags);
}

CORVANE_INSTANTIATE_SERIALIZE(Drawer)

}  // namespace graphics
