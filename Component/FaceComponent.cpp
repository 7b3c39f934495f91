/*
 * Keeps a face's links to its surface and shell, calling preTouch before either link changes, and
 * reports them as parents so that the loss of either one makes accept answer 2.
 */
#include "Component/FaceComponent.h"

namespace component {

FaceComponent::~FaceComponent() = default;

void FaceComponent::setSurfaceId(ComponentId id)
{
    // preTouch must run while the old id is still in place.
    preTouch();
    m_surfaceId = id;
}

void FaceComponent::setShellId(ComponentId id)
{
    preTouch();
    m_shellId = id;
}

void FaceComponent::getParents(std::set<ComponentId>* parents) const
{
    parents->insert(m_surfaceId);
    if (m_shellId != -1)
        parents->insert(m_shellId);
}

int FaceComponent::accept(std::set<ComponentId> const&, std::set<ComponentId> const& deletedIds, int)
{
    if (deletedIds.count(m_surfaceId))
        return 2;
    if (m_shellId != -1 && deletedIds.count(m_shellId))
        return 2;
    return 0;
}

}  // namespace component
