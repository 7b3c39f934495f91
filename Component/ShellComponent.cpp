/*
 * Keeps a shell's face and edge lists in step with deletions and turns its opaque shape into text
 * and back through the CAD plug-in. Both conversions pass a SerializationHelper as an untyped
 * pointer: the caller fills one member and the plug-in the other. After shapeFromText() the shell
 * holds a shape, or the text that could not be converted, or neither, and shapeToText() prefers
 * the shape.
 */
#include "Component/ShellComponent.h"

#include "Component/PluginCall.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace component {

const char* const ShellComponent::shapeModuleName = "ShapeBridge.dll";
const char* const ShellComponent::saveShapeExport = "saveShapeToString";
const char* const ShellComponent::loadShapeExport = "loadShapeFromString";

ShellComponent::~ShellComponent() = default;

// preTouch() runs before the reference is handed out, while the old list is still in place; the
// caller's change comes after the return and cannot be caught here.
std::vector<ComponentId>& ShellComponent::getFaceIdsForWrite()
{
    preTouch();
    return m_faceIds;
}

std::vector<ComponentId>& ShellComponent::getEdgeIdsForWrite()
{
    preTouch();
    return m_edgeIds;
}

geom::Transform& ShellComponent::getTransformForWrite()
{
    preTouch();
    return m_trf;
}

boost::shared_ptr<void>& ShellComponent::getModelForWrite()
{
    preTouch();
    return m_model;
}

void ShellComponent::getParents(std::set<ComponentId>* parents) const
{
    parents->insert(m_faceIds.begin(), m_faceIds.end());
    parents->insert(m_edgeIds.begin(), m_edgeIds.end());
}

// Works on a sorted copy because set_difference() needs sorted ranges: {7, 3, 5} with 3 deleted
// becomes {5, 7}. When nothing was deleted the list keeps its order and preTouch() is not called.
void ShellComponent::findModifiedAndRemoveDeleted(std::vector<ComponentId>& ids,
                                                  std::set<ComponentId> const& deletedIds, bool* deleted)
{
    std::vector<ComponentId> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    // Each deleted id removes one occurrence.
    std::vector<ComponentId> kept;
    std::set_difference(sorted.begin(), sorted.end(), deletedIds.begin(), deletedIds.end(),
                        std::back_inserter(kept));
    if (kept.size() < ids.size()) {
        preTouch();
        ids.swap(kept);
        *deleted = true;
    }
}

// A shell whose lists were already empty answers 0, not 2, since nothing was deleted from it.
int ShellComponent::accept(std::set<ComponentId> const&, std::set<ComponentId> const& deletedIds, int)
{
    bool deleted = false;
    findModifiedAndRemoveDeleted(m_faceIds, deletedIds, &deleted);
    findModifiedAndRemoveDeleted(m_edgeIds, deletedIds, &deleted);
    if (!deleted)
        return 0;
    clearGNodes();
    return m_faceIds.empty() && m_edgeIds.empty() ? 2 : 1;
}

std::string ShellComponent::shapeToText() const
{
    if (!m_model)
        return m_unconvertedShapeText;
    boost::shared_ptr<SerializationHelper> helper = boost::make_shared<SerializationHelper>();
    helper->model = m_model;
    // The conversion needs no project.
    boost::shared_ptr<Project> noProject;
    // Shares ownership with helper, so the text the plug-in writes is found there after the call.
    boost::shared_ptr<void> request = helper;
    int result = callPluginFunction2(shapeModuleName, saveShapeExport, &noProject, &request);
    // A result of 0 without text counts as failure too; otherwise the archive would hold an empty
    // shape.
    if (result != 0 || helper->text.empty()) {
        std::string reason = result == -2 ? plugin::getLastPluginCallError()
                                          : std::string("\"") + saveShapeExport + "\" of \"" + shapeModuleName
                                                + "\" returned " + std::to_string(result)
                                                + (helper->text.empty() ? " and no text" : "");
        throw std::runtime_error("The solid of shell " + std::to_string(int(getId()))
                                 + " cannot be saved: its shape cannot be converted to text (" + reason + ").");
    }
    return std::move(helper->text);
}

// Drops the old shape and text first, so empty input leaves neither.
void ShellComponent::shapeFromText(std::string text)
{
    m_model.reset();
    m_unconvertedShapeText.clear();
    if (text.empty())
        return;
    boost::shared_ptr<SerializationHelper> helper = boost::make_shared<SerializationHelper>();
    helper->text = std::move(text);
    boost::shared_ptr<Project> noProject;
    boost::shared_ptr<void> request = helper;
    // The result is ignored; whether a shape arrived decides what is kept.
    callPluginFunction2(shapeModuleName, loadShapeExport, &noProject, &request);
    if (helper->model)
        m_model = helper->model;
    else
        // Without the plug-in the text is all there is of the solid: keep it
        // for the next save.
        m_unconvertedShapeText = std::move(helper->text);
}

}  // namespace component
