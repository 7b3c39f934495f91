/*
 * Holds the decisions behind the main window's toolbars, keys and dialogs as functions that create
 * no widgets; the toolkit is included here only for its key codes. Callers pass in the current
 * state, such as a snap-type word, a key or a project, and get back a new word, a command id, a
 * list of items or a text to apply themselves. The FileDialogOptionsImpl methods at the end first
 * turn a dialog filter into an importer number through importerIndex, then ask the plug-in host
 * about that importer.
 */
#include "Client/FrameCommands.h"

#include "Client/FileDialogOptions.h"
#include "Client/PluginManager.h"
#include "Component/AxesComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <boost/pointer_cast.hpp>

#include <wx/defs.h>

#include <filesystem>

namespace client {

char const* const referenceGuideDocument = "Corvane_Universal_Reference_Guide.html";
char const* const trainingGuideDocument = "Corvane_Training_Guide.pdf";
char const* const whatsNewDocument = "Whats_NEW.pdf";
char const* const helpErrorText = "Unable to display PDF help file";
char const* const helpErrorCaption = "Help file error";

// Bodies and faces exclude each other, so choosing one clears the other's bit, while curves is an
// independent toggle. With snapType 5 (faces and curves), bodySelection gives (5 & ~1) | 2 = 6,
// and curvesSelection then gives 6 ^ 4 = 2, bodies alone.
int applySelectionCommand(int snapType, int commandId)
{
    switch (commandId) {
    case commandId::bodySelection:
        return (snapType & ~snapFaces) | snapBodies;
    case commandId::faceSelection:
        return (snapType & ~snapBodies) | snapFaces;
    case commandId::curvesSelection:
        return snapType ^ snapCurves;
    default:
        return snapType;
    }
}

int viewKeyCommand(int keyCode, int modifiers)
{
    // Shift+Tab or Ctrl+Enter therefore give 0, which can mean "no command" because none of the
    // ids in commandId is 0.
    if (modifiers != 0)
        return 0;
    switch (keyCode) {
    case WXK_ESCAPE:
        return commandId::clearSelection;
    case WXK_TAB:
        return commandId::cycleSelection;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        return commandId::acceptSelection;
    default:
        return 0;
    }
}

bool routesKeyToView(bool focusEditsText, bool focusInLeftPanel, bool pointerOverView)
{
    return !focusEditsText && (!focusInLeftPanel || pointerOverView);
}

std::vector<SnapModeItem> const& getSnapModeItems()
{
    // Built once on the first call, so the returned reference stays valid afterwards. The flags
    // are the point-selection editor's and must not be mixed with snapFaces, snapBodies and
    // snapCurves, whose values 1, 2 and 4 also occur here.
    static std::vector<SnapModeItem> const items = {
        {"Smart Snap", 119}, {"Endpoint", 1}, {"Midpoint", 2},       {"Arc Center", 4},
        {"Intersection of Lines", 8}, {"Vertex", 32}, {"Point on Curve", 64}, {"No Snap", 16},
    };
    return items;
}

std::vector<CoordinateSystemItem> getCoordinateSystemItems(boost::shared_ptr<component::Project> const& project,
                                                          int* selected)
{
    std::vector<CoordinateSystemItem> items;
    int active = 0;
    boost::shared_ptr<component::AxesComponent> activeAxes;
    if (project) {
        boost::shared_ptr<component::ProjectComponent> pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
            project->getComponent(project->getProjectComponentId()));
        // Without a project component, -1 stands for "no active system".
        component::ComponentId activeId = pc ? pc->getActiveAxesId() : component::ComponentId(-1);
        for (component::ListedAxes const& axes : component::listCoordinateSystems(*project)) {
            if (axes.id == activeId) {
                // Taken before the push below, so it is the position this entry is about to get:
                // for the third system items.size() is still 2.
                active = int(items.size());
                activeAxes = axes.axes;
            }
            // Component ids share the data field with the negative action codes added below, so an
            // id must never equal one of those.
            items.push_back({axes.name, int(axes.id)});
        }
    }
    // Added even without a project; it is then the sole entry and *selected is 0, which points at
    // it.
    items.push_back({"New Coordinate System...", newCoordinateSystemItem});
    // The world system can be neither edited nor deleted from the box, so these two entries need
    // an active system that is not the world one.
    if (activeAxes && !activeAxes->isWorldCS()) {
        items.push_back({"Edit Active CS...", editActiveCoordinateSystemItem});
        items.push_back({"Delete Active CS...", deleteActiveCoordinateSystemItem});
    }
    if (selected)
        *selected = active;
    return items;
}

bool touchesCoordinateSystems(component::ProjectModificationData const& change)
{
    std::vector<component::ComponentId> ids = change.deletedIds;
    ids.insert(ids.end(), change.addedIds.begin(), change.addedIds.end());
    ids.insert(ids.end(), change.modifiedIds.begin(), change.modifiedIds.end());
    // Tested before the project pointer, so a change that names no ids asks for a refill even when
    // it carries no project.
    if (ids.empty())
        return true;
    if (!change.project)
        return false;
    for (component::ComponentId id : ids) {
        boost::shared_ptr<component::Component> c = change.project->getComponent(id);
        // Casting a null pointer gives null, so an id for which the project has no component is
        // passed over.
        if (boost::dynamic_pointer_cast<component::AxesComponent>(c) ||
            boost::dynamic_pointer_cast<component::ProjectComponent>(c))
            return true;
    }
    return false;
}

std::string getHelpDocumentPath(std::string const& programFolder, std::string const& document)
{
    // The path operator adds a separator where needed; an absolute document path would replace the
    // folder instead of being joined to it.
    return (std::filesystem::path(programFolder) / document).string();
}

std::vector<std::string> getOpenDocumentCommand(std::string const& path) { return {"xdg-open", path}; }

std::string missingGuideText(std::string const& path)
{
    return "No Reference Guide is installed: " + path + " is missing.";
}

std::string openerFailedText(std::string const& path, int status)
{
    return "Unable to display " + path + ": xdg-open ended with status " + std::to_string(status) +
           ". Opening a help file needs xdg-open (package xdg-utils) and a program for its type.";
}

// --------------------------------------------------------- file dialogs

int FileDialogOptionsImpl::importerIndex(int filterIndex) const
{
    // Brings both dialogs to Open's numbering, since Merge has no project filter in front. With
    // m_indices {3, 5}, Open's filter 2 and Merge's filter 1 both give k = 2 and importer 3, while
    // Open's filter 1 gives -1. After setMerge the same filter number stands for a different
    // importer.
    int k = m_merge ? filterIndex + 1 : filterIndex;
    if (k < 2 || std::size_t(k - 2) >= m_indices.size())
        return -1;
    return m_indices[std::size_t(k - 2)];
}

bool FileDialogOptionsImpl::hasImportOptions(int filterIndex) const
{
    // The stored number is checked against the host's present importer list, because m_indices was
    // handed over at construction and does not follow that list. The sign test comes first so that
    // -1 is never used as a position.
    int index = importerIndex(filterIndex);
    return index >= 0 && std::size_t(index) < m_host.getImporters().size() &&
           (m_host.getImporters()[std::size_t(index)].m_flags & plugin::importerFlagHasOptions) != 0;
}

bool FileDialogOptionsImpl::getImportFlag(int filterIndex) const
{
    int index = importerIndex(filterIndex);
    return index >= 0 && std::size_t(index) < m_host.getImporters().size() &&
           (m_host.getImporters()[std::size_t(index)].m_flags & plugin::importerFlagImport) != 0;
}

void FileDialogOptionsImpl::showImportOptions(int filterIndex)
{
    int index = importerIndex(filterIndex);
    if (index >= 0)
        m_host.showImportOptions(index);
}

}  // namespace client
