/*
 * Caches a project's layers, component counts and active layer id, and edits the layers through
 * the cached objects. setProject only empties the cache and rebuild fills it, so an index is valid
 * only after a rebuild and until the next one. The edits of visibility, name and active layer run
 * through asSeparateStep, while moving the selection is left to moveSelectionToLayer.
 */
#include "Plugins/Core/LayerListModel.h"

#include "Component/LayerComponent.h"
#include "Component/Layers.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/SelectionCommands.h"
#include "Plugins/Core/TransactionScope.h"

#include <boost/algorithm/string/trim.hpp>

#include <cstdio>
#include <locale>
#include <stdexcept>

namespace krxcore {

char const* const changeLayerVisibilityName = "Change Layer Visibility";
char const* const changeLayerDescriptionName = "Change Layer Description";
char const* const changeActiveLayerName = "Change Active Layer";

namespace {

// One step of the page's own, beside a transaction a dialog holds open.
template <class Change>
void asSeparateStep(boost::shared_ptr<component::Project> const& project, char const* name, Change change)
{
    // The handle returned here must go back to resumeTransaction. The inner block ends the
    // TransactionScope before that, so the two transactions never overlap; commit is reached only
    // when the change returns true.
    boost::shared_ptr<void> suspended = project->suspendTransaction();
    {
        TransactionScope transaction(project, name);
        if (change())
            transaction.commit();
    }
    project->resumeTransaction(suspended);
}

// Null when the project's own component is absent or of another type; both callers test for it.
boost::shared_ptr<component::ProjectComponent> projectComponent(component::Project const& project)
{
    return boost::dynamic_pointer_cast<component::ProjectComponent>(
        project.getComponent(project.getProjectComponentId()));
}

}  // namespace

void LayerListModel::setProject(boost::shared_ptr<component::Project> const& project)
{
    m_pProject = project;
    m_layers.clear();
    m_counts.clear();
    m_activeLayerId = -1;
}

bool LayerListModel::rebuild()
{
    // The old pointers stay alive until the comparison below, so a new layer cannot reuse a freed
    // one's address and pass for the same object.
    std::vector<boost::shared_ptr<component::LayerComponent>> old;
    old.swap(m_layers);
    m_counts.clear();
    m_activeLayerId = -1;
    if (!m_pProject)
        return false;
    // Components with a negative layer id are counted under no layer.
    component::getLayerComponents(m_pProject, false, &m_layers);
    for (auto it = m_pProject->getComponentBegin(); it != m_pProject->getComponentEnd(); ++it)
        if (it->second->getLayerId() >= 0)
            ++m_counts[it->second->getLayerId()];
    if (auto pc = projectComponent(*m_pProject))
        m_activeLayerId = pc->getActiveLayerId();
    // An added or removed layer gives false; true needs equal counts, as when {A, B} becomes {A,
    // C}.
    if (old.size() != m_layers.size())
        return false;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i] != m_layers[i])
            return true;
    return false;
}

LayerListModel::Row LayerListModel::row(int index) const
{
    auto l = layer(index);
    Row r;
    r.index = index;
    r.visible = l->isVisible();
    // Layers without components have no entry in the map, hence the 0.
    auto count = m_counts.find(l->getId());
    r.entities = count == m_counts.end() ? 0 : count->second;
    r.name = l->getName();
    r.active = l->getId() == m_activeLayerId;
    return r;
}

std::vector<LayerListModel::Row> LayerListModel::rows(bool showEmpty) const
{
    std::vector<Row> out;
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        // The index stays that of the full list: counts 3, 0, 2 without empty layers give rows
        // with index 0 and 2.
        Row r = row(int(i));
        if (showEmpty || r.entities > 0)
            out.push_back(r);
    }
    return out;
}

boost::shared_ptr<component::LayerComponent> LayerListModel::layer(int index) const
{
    // The sign is tested first, since a negative index would turn into a huge size_t. Every edit
    // by index relies on this throw.
    if (index < 0 || std::size_t(index) >= m_layers.size())
        throw std::out_of_range("no layer of that number");
    return m_layers[index];
}

void LayerListModel::toggleVisibility(int index)
{
    // The local pointer keeps the layer alive even if the list is rebuilt during the step.
    auto l = layer(index);
    asSeparateStep(m_pProject, changeLayerVisibilityName, [&] {
        l->setVisible(!l->isVisible());
        return true;
    });
}

void LayerListModel::setDescription(int index, std::string const& text)
{
    auto l = layer(index);
    std::string name = boost::algorithm::trim_copy(text, std::locale());
    asSeparateStep(m_pProject, changeLayerDescriptionName, [&] {
        l->setName(name);
        return true;
    });
}

void LayerListModel::setAllVisible(bool visible)
{
    asSeparateStep(m_pProject, changeLayerVisibilityName, [&] {
        bool changed = false;
        for (auto const& l : m_layers)
            if (l->isVisible() != visible) {
                l->setVisible(visible);
                changed = true;
            }
        // False when every layer already had the wanted state, so that nothing is committed.
        return changed;
    });
}

bool LayerListModel::makeActive(int index)
{
    auto l = layer(index);
    auto pc = projectComponent(*m_pProject);
    if (!pc || pc->getActiveLayerId() == l->getId())
        return false;
    asSeparateStep(m_pProject, changeActiveLayerName, [&] {
        pc->setActiveLayerId(l->getId());
        return true;
    });
    // Updates the cache at once, so row() marks the right layer before the next rebuild.
    m_activeLayerId = pc->getActiveLayerId();
    return true;
}

int LayerListModel::moveSelectionTo(int index)
{
    return moveSelectionToLayer(m_pProject, layer(index)->getId());
}

std::string LayerListModel::movedMessage(int moved, int index)
{
    char text[96];
    std::snprintf(text, sizeof text, "%d element(s) moved to layer %d", moved, index + 1);
    return text;
}

}  // namespace krxcore
