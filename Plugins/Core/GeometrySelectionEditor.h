// Picking one geometry list of a group in the view: clicks toggle what the
// filter lets through, Enter takes the selection as the group's list,
// Escape keeps the list as it was. Wall lists may start from the faces of
// the part's solids that stand near enough to the group's Z axis.
#pragma once

#include "Client/SelectionEditors.h"
#include "Component/ComponentFilter.h"
#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <functional>

namespace component {
class GeomGroupComponent;
class Project;
}  // namespace component

namespace krxcore {

// Every component but one.
class ExcludeComponentFilter : public component::ComponentFilter {
public:
    explicit ExcludeComponentFilter(component::ComponentId excluded) : m_excludedId(excluded) {}
    bool matches(boost::shared_ptr<component::Component> const& component) const override;

private:
    component::ComponentId m_excludedId;
};

class EGSelectSurfacesMultipleSelectionEditor : public editor::MultipleSelectionEditor {
public:
    // snapType: 2 picks whole solids, 1 single faces; thresholdDegrees is
    // the wall preselection's; listChanged runs after each store.
    EGSelectSurfacesMultipleSelectionEditor(wxWindow* dialog, boost::shared_ptr<component::Project> project,
                                            int snapType, boost::shared_ptr<component::GeomGroupComponent> group,
                                            int kind, bool preselect, bool acceptCurves, double thresholdDegrees,
                                            std::function<void()> listChanged);
    // Puts the view's snap type back.
    ~EGSelectSurfacesMultipleSelectionEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    bool OnEscKey() override;

private:
    void preselectWalls();

    boost::shared_ptr<component::Project> m_pProject;
    boost::shared_ptr<component::GeomGroupComponent> m_pGroup;
    int m_kind;
    bool m_bPreselect;
    double m_thresholdDegrees;
    std::function<void()> m_listChanged;
    int m_savedSnapType = -1;
};

}  // namespace krxcore
