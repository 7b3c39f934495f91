/*
 * Hides certain components and clears the selection on construction, then undoes both on
 * destruction, so the object's lifetime bounds the change. The constructor saves each hidden
 * component's id with its former flags, and the ids that were selected; the destructor looks the
 * components up again by id and writes the flags back. With a null project both do nothing.
 */
#include "Client/ThumbnailScene.h"

#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"

#include <boost/pointer_cast.hpp>

namespace client {

ThumbnailScene::ThumbnailScene(boost::shared_ptr<component::Project> project) : m_pProject(std::move(project))
{
    if (!m_pProject)
        return;
    auto hide = [this](boost::shared_ptr<component::Component> const& c) {
        if (!c)
            return;
        int flags = c->getDisplayFlags();
        // The whole former value is saved before the Hidden bit goes in, so a component that was
        // hidden already stays hidden after the restore.
        m_flags.emplace_back(c->getId(), flags);
        c->setDisplayFlags(flags | graphics::Hidden);
    };
    boost::shared_ptr<component::ProjectComponent> pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
        m_pProject->getComponent(m_pProject->getProjectComponentId()));
    if (pc) {
        hide(pc);
        hide(m_pProject->getComponent(pc->getActiveAxesId()));
    }
    // The ids must be collected before the unselect, which would leave nothing to record.
    component::getSelectedComponents(m_pProject, &m_selected);
    if (!m_selected.empty())
        component::unselectAllComponents(m_pProject);
    for (auto it = m_pProject->getComponentBegin(); it != m_pProject->getComponentEnd(); ++it)
        if (boost::dynamic_pointer_cast<component::OperationComponent>(it->second) &&
            !(it->second->getDisplayFlags() & graphics::Hidden))
            hide(it->second);
}

ThumbnailScene::~ThumbnailScene()
{
    if (!m_pProject)
        return;
    // Last hidden first, so a component hidden twice gets its own flags back.
    for (auto it = m_flags.rbegin(); it != m_flags.rend(); ++it)
        if (boost::shared_ptr<component::Component> c = m_pProject->getComponent(it->first))
            c->setDisplayFlags(it->second);
    if (!m_selected.empty()) {
        try {
            component::selectComponents(m_pProject, m_selected);
        } catch (...) {
            // A selection observer failed: the thumbnail is written all
            // the same.
        }
    }
}

}  // namespace client
