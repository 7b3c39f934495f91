// Editing one geometry group: its name, coordinate system and geometry
// lists, all in one "Edit Geometry" step that stays open while the dialog
// is up. The rules live here, free of the toolkit; the dialog maps its
// controls onto them.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <vector>

namespace component {
class GeomGroupComponent;
class Project;
}  // namespace component

namespace krxcore {

extern char const* const editGeometryName;        // "Edit Geometry"
extern char const* const inheritedText;           // "Inherited"
extern char const* const selectedText;            // "Selected"
extern char const* const noneText;                // "None"
extern char const* const rotaryEnvironmentName;   // "CORVANE_5X_ROTARY"

// The dialog's three layouts.
enum GeometryDialogVariant { principalGeometryVariant = 0, rootGroupVariant = 1, rotaryGeometryVariant = 2 };
// Root groups get the small one; the rotary lists only on request.
int geometryDialogVariant(component::GeomGroupComponent const& group, bool rotaryRequested);
bool rotaryGeometryRequested();

// One geometry list of the dialog: its kind, count label, Select and Show
// buttons and the label's format.
struct GeometryKindControls {
    int kind;
    int labelId;
    int selectId;
    int showId;
    char const* format;
};
// Every list with a count label, in dialog order.
std::vector<GeometryKindControls> const& geometryKindControls();
bool hasCountLabel(int variant, int kind);
// "Part Surfaces (3 Selected):": the count with inheritance, and whether
// the group has a list of its own.
std::string geometryCountText(component::GeomGroupComponent const& group, int kind);

// How a Select button picks its kind in the view.
struct SurfacePicking {
    int snapType;       // 2 whole solids, 1 single faces
    bool acceptCurves;  // meshes or curves, else meshes only
};
SurfacePicking surfacePicking(int kind);

// A coordinate-system drop-down: a first entry for none (-1), then every
// coordinate system in id order; selected is the entry of the group's own
// list of the kind, 0 when that names none of them.
struct CoordinateSystemEntry {
    std::string text;
    component::ComponentId id;
};
struct CoordinateSystemChoice {
    std::vector<CoordinateSystemEntry> entries;
    int selected = 0;
};
CoordinateSystemChoice coordinateSystemChoice(component::Project const& project,
                                              component::GeomGroupComponent const& group, int kind, bool rootGroup);

// One spin step of the preselection threshold, kept within 0 to 90 degrees.
double stepAngularThreshold(double degrees, int delta);

// The group's list of the kind becomes ids, never holding the group itself.
void storeGeometryList(component::GeomGroupComponent& group, int kind, std::vector<component::ComponentId> ids);

// The open edit of one group. While it lives the geometry-group editing
// flag is set and every selection change redraws the components concerned.
class GeometryGroupEdit {
public:
    // Opens "Edit Geometry"; empty, with nothing opened, when groupId is not
    // a geometry group.
    static std::unique_ptr<GeometryGroupEdit> open(boost::shared_ptr<component::Project> const& project,
                                                   component::ComponentId groupId, bool rotaryRequested);
    // Commits what was stored when close() was not reached, then clears
    // the selection.
    ~GeometryGroupEdit();
    GeometryGroupEdit(GeometryGroupEdit const&) = delete;
    GeometryGroupEdit& operator=(GeometryGroupEdit const&) = delete;

    int variant() const { return m_variant; }
    component::ComponentId groupId() const { return m_groupId; }
    boost::shared_ptr<component::Project> const& project() const { return m_pProject; }
    // Empty once the group is gone.
    boost::shared_ptr<component::GeomGroupComponent> group() const;
    std::string groupName() const;
    bool isOpen() const { return m_open; }

    // Selects the kind's list with inheritance; boundaries are drawn as
    // their chains in place of the curves, all of them selected, until the
    // next Show, picking or the end of the edit.
    void showGeometry(int kind);
    // Draws shown chains' curves again in place of the chains.
    void endShowingChains();

    // Stores the name (not for the root group) and the chosen systems (-1:
    // none) where they differ, then commits the whole edit as one step.
    void close(std::string const& name, component::ComponentId system, component::ComponentId rotaryAxis);

private:
    GeometryGroupEdit(boost::shared_ptr<component::Project> project, component::ComponentId groupId, int variant);
    void selectionChanged(std::vector<component::ComponentId> const& ids);

    boost::shared_ptr<component::Project> m_pProject;
    component::ComponentId m_groupId;
    int m_variant;
    bool m_open = true;
    std::vector<component::ComponentId> m_shownChainIds, m_hiddenCurveIds;
    boost::signals2::scoped_connection m_selectionConnection;
};

}  // namespace krxcore
