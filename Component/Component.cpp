/*
 * Supplies the behaviour that components share: identity, parameters, layer, display nodes and the
 * hook that snapshots a component before it changes. Setters call preTouch, which passes the
 * component to its project, if it has one. Display nodes are kept per viewer id, with the model
 * node under -1 as the usual fallback. Copies come in two kinds: the copy constructor shares nodes
 * and project, while deepCopy goes through an archive.
 */
#include "Component/Component.h"
#include "Component/LoadOrphans.h"

#include "Component/ArchiveCopy.h"
#include "Component/ContainerDevice.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/serialization/nvp.hpp>

#include <deque>

namespace component {

namespace {
// Snapshots of large meshes are tens of megabytes.
const std::streamsize snapshotBufferSize = 64 * 1024;
}  // namespace

boost::shared_ptr<Component> archiveCopy(Component const& component, std::int64_t* byteCount)
{
    std::deque<char> bytes;
    {
        // The inner scopes end the archive before its stream, and the stream before the bytes are
        // counted and read; otherwise data could still sit in the stream's buffer.
        boost::iostreams::stream<ContainerSink<std::deque<char>>> out(ContainerSink<std::deque<char>>(bytes),
                                                                       snapshotBufferSize);
        {
            boost::archive::binary_oarchive oa(out);
            // Saving through a base pointer makes the archive record the object's real class.
            // Saving the reference would store the Component part alone.
            Component const* p = &component;
            oa << boost::serialization::make_nvp("component", p);
        }
        out.flush();
    }
    if (byteCount)
        *byteCount = std::int64_t(bytes.size());

    boost::iostreams::stream<ContainerSource<std::deque<char>>> in(ContainerSource<std::deque<char>>(bytes),
                                                                    snapshotBufferSize);
    boost::archive::binary_iarchive ia(in);
    Component* raw = nullptr;
    ia >> boost::serialization::make_nvp("component", raw);
    // Takes ownership of the object that the archive allocated; shared_from_this works on the copy
    // from here on.
    return boost::shared_ptr<Component>(raw);
}

Component::Component() : m_id(-1), m_layerId(-1) { noteObjectMade(this); }

// The map's pointers are copied, not the nodes, so setDisplayFlags on a copy also changes the
// original's flags while they share a node.
Component::Component(Component const& other)
    : Loki::BaseVisitable<void, Loki::DefaultCatchAll, false>(other),
      boost::enable_shared_from_this<Component>(other),
      m_id(other.m_id),
      m_layerId(other.m_layerId),
      m_params(other.m_params),
      m_pProject(other.m_pProject),
      m_gNodes(other.m_gNodes)
{
    noteObjectMade(this);
}

// Takes over the other's id and project link as well. No object is made, so nothing is noted,
// unlike in the constructors.
Component& Component::operator=(Component const& other)
{
    m_id = other.m_id;
    m_layerId = other.m_layerId;
    m_params = other.m_params;
    m_pProject = other.m_pProject;
    m_gNodes = other.m_gNodes;
    return *this;
}

Component::~Component() { noteObjectGone(this); }

void Component::getParents(std::set<ComponentId>*) const {}

int Component::accept(std::set<ComponentId> const&, std::set<ComponentId> const&, int) { return 0; }

void Component::deepCopy(boost::shared_ptr<Project> const& project, boost::shared_ptr<Component>& copy) const
{
    // Without a project the copy is returned as loaded, neither added nor given a model node.
    copy = archiveCopy(*this, nullptr);
    if (copy && project) {
        project->addComponent(copy);
        // Built after adding, since a node may store the component's id, as the one of
        // AxesComponent does.
        copy->buildModelGNode();
    }
}

void Component::buildGNode(ComponentId)
{
    // An existing entry of any viewer stops the build, so a changed component needs a direct call
    // to buildModelGNode to refresh its node.
    if (m_gNodes.empty())
        buildModelGNode();
}

void Component::buildModelGNode() {}

void Component::postAddCallback() {}

util::Parameterized& Component::getParamsForWrite()
{
    preTouch();
    return m_params;
}

util::Parameterized const& Component::getParams() const { return m_params; }

void Component::setLayerId(ComponentId layerId)
{
    preTouch();
    m_layerId = layerId;
}

boost::shared_ptr<graphics::GNode> Component::getGNode(ComponentId viewerId) const
{
    GNodeMap::const_iterator it = m_gNodes.find(viewerId);
    if (it != m_gNodes.end())
        return it->second;
    if (m_gNodes.empty())
        return boost::shared_ptr<graphics::GNode>();
    // A viewer without an entry gets the first one: with only the model node stored, asking for
    // viewer 5 returns the node under -1.
    return m_gNodes.begin()->second;
}

int Component::getDisplayFlags() const
{
    boost::shared_ptr<graphics::GNode> node = getModelGNode();
    return node ? node->m_flags : 0;
}

void Component::setDisplayFlags(int flags)
{
    // Without a model node the flags are dropped, not kept for a later one.
    if (boost::shared_ptr<graphics::GNode> node = getModelGNode())
        node->m_flags = flags;
}

void Component::setModelGNode(boost::shared_ptr<graphics::GNode> const& node)
{
    bool hidden = false;
    if (m_params.hasParam("Hidden")) {
        // A "Hidden" stored as a double or text is a broken component.
        hidden = boost::get<int>(m_params.getParams().find("Hidden")->second) != 0;
    }
    // The flag is only added: a "Hidden" of 0 leaves the node's own flags as they were.
    if (hidden && node)
        node->m_flags |= graphics::Hidden;
    // A null node is stored too, and the map then counts as filled for buildGNode.
    m_gNodes[-1] = node;
}

void Component::preTouch()
{
    // A component that was never added (or whose project is gone) has no
    // history to snapshot into.
    boost::shared_ptr<Project> project = getProject();
    // Returning first also spares shared_from_this, which throws for an object that no shared_ptr
    // owns.
    if (!project)
        return;
    project->preTouchComponent(shared_from_this());
}

}  // namespace component
