/*
 * Keeps one undo step open while a geometry group is edited, and holds the rules that the dialog's
 * labels, lists and picking follow. open() checks the group before it begins the transaction;
 * close() stores the name and systems and commits, and the destructor commits if close() never
 * ran. Showing boundaries changes only how chains and curves are drawn, with the affected ids
 * remembered so that endShowingChains can undo it. Changes of display are announced through the
 * project's modification signal, so that views follow.
 */
#include "Plugins/Core/GeometryGroupEdit.h"

#include "Client/Editor.h"
#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/CurveChainComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/Selection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace krxcore {

using component::ComponentId;
using component::GeomGroupComponent;
using component::Project;

char const* const editGeometryName = "Edit Geometry";
char const* const inheritedText = "Inherited";
char const* const selectedText = "Selected";
char const* const noneText = "None";
char const* const rotaryEnvironmentName = "CORVANE_5X_ROTARY";

namespace {

const int boundaryKind = 4;
const int rotaryAxisKind = 8;

// Gives an empty string both for a missing parameter and for one of another type: the pointer form
// of boost::get returns null on a type mismatch instead of throwing.
std::string stringParam(component::Component const& c, std::string const& name)
{
    auto const& params = c.getParams().getParams();
    auto it = params.find(name);
    if (it == params.end())
        return std::string();
    std::string const* text = boost::get<std::string>(&it->second);
    return text ? *text : std::string();
}

}  // namespace

// The root test comes first, so a group without a parent gets the root layout even when the rotary
// one is requested.
int geometryDialogVariant(GeomGroupComponent const& group, bool rotaryRequested)
{
    if (group.getParentId() == ComponentId(-1))
        return rootGroupVariant;
    return rotaryRequested ? rotaryGeometryVariant : principalGeometryVariant;
}

// Only the variable's presence counts; a value of "0" turns the rotary layout on just as "1" does.
bool rotaryGeometryRequested() { return std::getenv(rotaryEnvironmentName) != nullptr; }

std::vector<GeometryKindControls> const& geometryKindControls()
{
    // Each row gives the kind, the ids of its label, "Select..." and "Show" controls, and the
    // label format. The order matters, as the dialog takes the wall and floor rows by index 4 and
    // 5. Kinds 6 and 8 have no row.
    static const std::vector<GeometryKindControls> controls = {
        {1, 4060, 4019, 4020, "Part Surfaces (%d %s):"},
        {2, 4061, 4021, 4025, "Stock Surfaces (%d %s):"},
        {3, 4062, 4022, 4026, "Check Surfaces (%d %s):"},
        {4, 4063, 4023, 4027, "Boundaries (%d %s):"},
        {5, 4064, 4024, 4028, "Wall Surfaces (%d %s):"},
        {7, 4065, 4029, 4030, "Floor Surfaces (%d %s):"},
        {9, 4066, 4031, 4032, "Blade Surfaces (%d %s):"},
        {10, 4067, 4033, 4034, "Splitter Surfaces (%d %s):"},
        {11, 4068, 4035, 4036, "Hub Surfaces (%d %s):"},
        {12, 4069, 4037, 4038, "Shroud Surfaces (%d %s):"},
    };
    return controls;
}

// Kinds from 9 up have a label only in the rotary layout; below that, having a row in the table
// decides. Kind 7 is thus true for both group layouts, and kind 8 for neither.
bool hasCountLabel(int variant, int kind)
{
    if (variant == rootGroupVariant)
        return false;
    if (kind >= 9)
        return variant == rotaryGeometryVariant;
    return std::any_of(geometryKindControls().begin(), geometryKindControls().end(),
                       [kind](GeometryKindControls const& c) { return c.kind == kind; });
}

// The number includes inherited geometry, while the word depends on the group's own list. With no
// part surfaces of its own and 3 inherited, the text is "Part Surfaces (3 Inherited):". A kind
// without a row gets the bare "3 Inherited".
std::string geometryCountText(GeomGroupComponent const& group, int kind)
{
    char const* format = "%d %s";
    for (auto const& c : geometryKindControls())
        if (c.kind == kind)
            format = c.format;
    char text[128];
    std::snprintf(text, sizeof text, format, int(group.getGeomIdsWithInheritance(kind).size()),
                  group.getGeomIds(kind).empty() ? inheritedText : selectedText);
    return text;
}

// Kinds 1 to 3 snap with type 2 and kind 5 with type 1, all without curves. What remains, such as
// the floors of kind 7, uses type 1 and accepts curves too.
SurfacePicking surfacePicking(int kind)
{
    if (kind >= 1 && kind <= 3)
        return {2, false};
    if (kind == 5)
        return {1, false};
    return {1, true};
}

CoordinateSystemChoice coordinateSystemChoice(Project const& project, GeomGroupComponent const& group, int kind,
                                              bool rootGroup)
{
    CoordinateSystemChoice choice;
    choice.entries.push_back({rootGroup ? noneText : inheritedText, ComponentId(-1)});
    std::vector<ComponentId> const& own = group.getGeomIds(kind);
    for (component::ListedAxes const& axes : component::listCoordinateSystems(project)) {
        // Tested before the entry is appended, when the size of the list is the index the entry
        // will get. The first listed system therefore becomes 1, as 0 is the "None" or "Inherited"
        // entry.
        if (!own.empty() && own.front() == axes.id)
            choice.selected = int(choice.entries.size());
        choice.entries.push_back({axes.name, axes.id});
    }
    return choice;
}

double stepAngularThreshold(double degrees, int delta)
{
    // Subtracting makes a negative delta raise the angle. The result stays within 0 to 90: from 90
    // a delta of -1 gives 91, cut back to 90, and from 0 a delta of 1 gives -1, raised to 0.
    return std::min(90.0, std::max(0.0, degrees - delta));
}

void storeGeometryList(GeomGroupComponent& group, int kind, std::vector<ComponentId> ids)
{
    // A group must not list itself as its own geometry. The other ids keep their order.
    ids.erase(std::remove(ids.begin(), ids.end(), group.getId()), ids.end());
    group.getGeomIdsForWrite(kind) = std::move(ids);
}

// ---------------------------------------------------------------- edit

std::unique_ptr<GeometryGroupEdit> GeometryGroupEdit::open(boost::shared_ptr<Project> const& project,
                                                           ComponentId groupId, bool rotaryRequested)
{
    auto group = project ? boost::dynamic_pointer_cast<GeomGroupComponent>(project->getComponent(groupId))
                         : boost::shared_ptr<GeomGroupComponent>();
    if (!group)
        return nullptr;
    int variant = geometryDialogVariant(*group, rotaryRequested);
    // Begun only after the group has been found, so a null result leaves no open transaction
    // behind.
    project->beginTransaction(editGeometryName);
    return std::unique_ptr<GeometryGroupEdit>(new GeometryGroupEdit(project, groupId, variant));
}

GeometryGroupEdit::GeometryGroupEdit(boost::shared_ptr<Project> project, ComponentId groupId, int variant)
    : m_pProject(std::move(project)), m_groupId(groupId), m_variant(variant)
{
    // The observer captures this object, so the connection has to be cut before the object is
    // gone; the destructor does that.
    m_selectionConnection = m_pProject->addProjectSelectionObserver(
        [this](std::vector<ComponentId> const& ids) { selectionChanged(ids); });
    // This mode is not tied to one edit object: it is switched on here and off again at the end of
    // the destructor.
    component::setGeomGroupEditingMode(true);
}

// Undoes the showing, commits if still open, clears the selection and then stops listening. Each
// step that may throw has its own try block, because a destructor must not let an exception out
// and the later steps have to run anyway.
GeometryGroupEdit::~GeometryGroupEdit()
{
    try {
        endShowingChains();
    } catch (...) {
    }
    // There is no way out of the editor that throws the edit away.
    if (m_open) {
        m_open = false;
        try {
            m_pProject->endTransaction(true);
        } catch (...) {
        }
    }
    try {
        // Done while the observer is still connected, so that selectionChanged can have the
        // unselected components redrawn.
        component::unselectAllComponents(m_pProject);
    } catch (...) {
    }
    m_selectionConnection.disconnect();
    component::setGeomGroupEditingMode(false);
}

// Looked up by id on each call instead of being kept, and null when the component is gone or is no
// geometry group. Callers have to test the result.
boost::shared_ptr<GeomGroupComponent> GeometryGroupEdit::group() const
{
    return boost::dynamic_pointer_cast<GeomGroupComponent>(m_pProject->getComponent(m_groupId));
}

std::string GeometryGroupEdit::groupName() const
{
    auto g = group();
    return g ? stringParam(*g, util::paramNames::Name) : std::string();
}

// Shows the group's geometry of one kind, inherited items included. Most kinds are simply
// selected; boundaries need their chains drawn in place of the curves they consist of.
void GeometryGroupEdit::showGeometry(int kind)
{
    endShowingChains();
    auto g = group();
    if (!g)
        return;
    std::vector<ComponentId> ids = g->getGeomIdsWithInheritance(kind);
    if (kind != boundaryKind) {
        component::unselectAllAndSelectComponents(m_pProject, ids);
        editor::redrawActiveEditor();
        return;
    }
    // The chains stand in for their curves: drawn, flagged and selected.
    std::vector<ComponentId> shown;
    for (ComponentId id : ids) {
        auto chain = boost::dynamic_pointer_cast<component::CurveChainComponent>(m_pProject->getComponent(id));
        if (!chain)
            continue;
        // Drawn without touching "Hidden": a look is no edit to undo.
        chain->buildShownModelGNode();
        chain->setDisplayFlags(chain->getDisplayFlags() | graphics::Annotation);
        // Recorded together with the hidden curves further down, because endShowingChains restores
        // exactly what these two lists name.
        m_shownChainIds.push_back(id);
        shown.push_back(id);
        for (ComponentId curveId : chain->getCurveIds()) {
            if (auto curve = m_pProject->getComponent(curveId)) {
                curve->setDisplayFlags(curve->getDisplayFlags() | graphics::Hidden);
                m_hiddenCurveIds.push_back(curveId);
                shown.push_back(curveId);
            }
        }
    }
    // Chains and their curves were gathered in turn, so the ids are put in ascending order before
    // they are selected.
    std::sort(shown.begin(), shown.end());
    component::ProjectModificationData record;
    record.project = m_pProject;
    // Announces a change of display made outside the undo step's own edits, so observers update
    // their drawing.
    record.type = component::ProjectModificationData::External;
    record.modifiedIds = ids;
    m_pProject->getProjectModificationSignal()(record);
    component::unselectAllAndSelectComponents(m_pProject, shown);
    editor::redrawActiveEditor();
}

// Reverses a showing of boundaries. Ids whose components have been deleted meanwhile are skipped,
// and with nothing shown the call sends no signal and causes no redraw.
void GeometryGroupEdit::endShowingChains()
{
    if (m_shownChainIds.empty() && m_hiddenCurveIds.empty())
        return;
    // Rebuilt from "Hidden", the chains go; the curves come back. Either
    // keeps its selected state.
    component::ProjectModificationData record;
    record.project = m_pProject;
    record.type = component::ProjectModificationData::External;
    for (ComponentId id : m_shownChainIds) {
        if (auto chain = m_pProject->getComponent(id)) {
            // Rebuilding the node would lose the selected flag, so it is read before and put back
            // after.
            int selected = chain->getDisplayFlags() & graphics::Selected;
            chain->buildModelGNode();
            chain->setDisplayFlags(chain->getDisplayFlags() | selected);
            record.modifiedIds.push_back(id);
        }
    }
    for (ComponentId id : m_hiddenCurveIds) {
        if (auto curve = m_pProject->getComponent(id)) {
            curve->setDisplayFlags(curve->getDisplayFlags() & ~graphics::Hidden);
            record.modifiedIds.push_back(id);
        }
    }
    // Emptied before the signal goes out, so that a call made from an observer finds nothing left
    // to restore.
    m_shownChainIds.clear();
    m_hiddenCurveIds.clear();
    m_pProject->getProjectModificationSignal()(record);
    editor::redrawActiveEditor();
}

void GeometryGroupEdit::selectionChanged(std::vector<ComponentId> const& ids)
{
    // The selected state lives in the model node, so the nodes are kept
    // (dropping them would unselect what was just selected); marking them
    // modified has the view recompile them.
    component::ProjectModificationData record;
    record.project = m_pProject;
    record.type = component::ProjectModificationData::External;
    for (ComponentId id : ids)
        if (m_pProject->getComponent(id))
            record.modifiedIds.push_back(id);
    m_pProject->getProjectModificationSignal()(record);
    editor::redrawActiveEditor();
}

// Writes only values that differ from the stored ones, then commits. A second call does nothing,
// and a group that is gone still has its transaction ended.
void GeometryGroupEdit::close(std::string const& name, ComponentId system, ComponentId rotaryAxis)
{
    if (!m_open)
        return;
    // Cleared first, so the destructor does not end the transaction once more.
    m_open = false;
    if (auto g = group()) {
        // The root layout has no name field and passes an empty name, which must not overwrite the
        // stored one.
        if (m_variant != rootGroupVariant && name != stringParam(*g, util::paramNames::Name))
            g->getParamsForWrite().setParam(util::paramNames::Name, name);
        // An empty list compares as -1. With system 12 stored, choosing 12 writes nothing,
        // choosing 15 stores a list with just 15, and choosing -1 empties the list, so the group
        // inherits again or, at the root, has none.
        auto choose = [&](int kind, ComponentId id) {
            std::vector<ComponentId> const& own = g->getGeomIds(kind);
            if (id != (own.empty() ? ComponentId(-1) : own.front()))
                g->getGeomIdsForWrite(kind) = id == ComponentId(-1) ? std::vector<ComponentId>()
                                                                    : std::vector<ComponentId>{id};
        };
        choose(GeomGroupComponent::coordinateSystemType, system);
        // In the other layouts there is no axis control and rotaryAxis arrives as -1, which would
        // wipe a stored axis.
        if (m_variant == rotaryGeometryVariant)
            choose(rotaryAxisKind, rotaryAxis);
    }
    m_pProject->endTransaction(true);
}

}  // namespace krxcore
