/*
 * Runs the picking of one geometry list as an editor whose selection is copied into the group when
 * it is deactivated. Activation loads the selection from the stored list or the wall preselection,
 * and OnKillActive writes it back through storeGeometryList. Escape resets the selection first, so
 * that this same write puts the stored list back. The view's snap type is borrowed from
 * constructor to destructor.
 */
#include "Plugins/Core/GeometrySelectionEditor.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/MessageSink.h"
#include "Component/CurveComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/GeometryGroupEdit.h"
#include "Plugins/Core/SurfaceSelection.h"
#include "Plugins/Core/WallPreselection.h"

#include <boost/make_shared.hpp>

namespace krxcore {

using component::ComponentId;

namespace {

boost::shared_ptr<component::ComponentFilter> pickFilter(bool acceptCurves)
{
    if (acceptCurves)
        return boost::make_shared<
            component::ComponentTypeFilter2<component::TriMeshComponent, component::CurveComponent>>();
    return boost::make_shared<component::ComponentTypeFilter<component::TriMeshComponent>>();
}

}  // namespace

bool ExcludeComponentFilter::matches(boost::shared_ptr<component::Component> const& component) const
{
    return component && component->getId() != m_excludedId;
}

EGSelectSurfacesMultipleSelectionEditor::EGSelectSurfacesMultipleSelectionEditor(
    wxWindow* dialog, boost::shared_ptr<component::Project> project, int snapType,
    boost::shared_ptr<component::GeomGroupComponent> group, int kind, bool preselect, bool acceptCurves,
    double thresholdDegrees, std::function<void()> listChanged)
    : editor::MultipleSelectionEditor(dialog, pickFilter(acceptCurves), 1),
      m_pProject(std::move(project)),
      m_pGroup(std::move(group)),
      m_kind(kind),
      m_bPreselect(preselect),
      m_thresholdDegrees(thresholdDegrees),
      m_listChanged(std::move(listChanged))
{
    // Without a view m_savedSnapType stays -1, which tells the destructor to leave the snap type
    // alone.
    if (CCorvaneUniversalClientView* view = getView()) {
        m_savedSnapType = view->getSnapType();
        view->setSnapType(snapType);
    }
}

EGSelectSurfacesMultipleSelectionEditor::~EGSelectSurfacesMultipleSelectionEditor()
{
    if (m_savedSnapType >= 0)
        if (CCorvaneUniversalClientView* view = getView())
            view->setSnapType(m_savedSnapType);
}

void EGSelectSurfacesMultipleSelectionEditor::OnSetActive(bool reactivated)
{
    editor::MultipleSelectionEditor::OnSetActive(reactivated);
    // Preselection is for the first activation only. On a return from being covered the list
    // already holds the user's picks, stored by OnKillActive, and preselecting again would replace
    // them.
    if (!m_bPreselect || reactivated)
        component::selectComponents(m_pProject, m_pGroup->getGeomIds(m_kind));
    else
        preselectWalls();
    editor::StatusPrompt::set(selectSurfacesPrompt, true, false, selectSurfacesPromptColour);
}

void EGSelectSurfacesMultipleSelectionEditor::preselectWalls()
{
    // Qualified because the method of the same name hides the free function here.
    WallPreselection walls = krxcore::preselectWalls(*m_pProject, *m_pGroup, m_thresholdDegrees);
    if (walls.noPartSurfaces)
        getMessageSink().showMessage(MessageSink::Information, applicationCaption, noPartSurfacesMessage);
    component::selectComponents(m_pProject, walls.surfaces);
}

// Stores the list whether the editor is covered or ends, since covered is only passed on to the
// base class. The filter keeps a selected group out of its own list.
void EGSelectSurfacesMultipleSelectionEditor::OnKillActive(bool covered)
{
    editor::MultipleSelectionEditor::OnKillActive(covered);
    std::vector<ComponentId> selected;
    component::getSelectedComponents(m_pProject, ExcludeComponentFilter(m_pGroup->getId()), &selected);
    storeGeometryList(*m_pGroup, m_kind, selected);
    if (m_listChanged)
        m_listChanged();
}

// With a stored list of 4 and 7 and a preselected wall 9, the selection goes back to 4 and 7
// before the base class handles the key.
bool EGSelectSurfacesMultipleSelectionEditor::OnEscKey()
{
    // The pop stores the selection: make it the list as it stands.
    component::unselectAllAndSelectComponents(m_pProject, m_pGroup->getGeomIds(m_kind));
    return editor::MultipleSelectionEditor::OnEscKey();
}

}  // namespace krxcore
