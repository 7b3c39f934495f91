/*
 * Lets the user pick a point or a curve in the view to define the origin or an axis of a
 * coordinate system. Each editor shows its prompt when activated and does its work in
 * OnKillActive(), when it is popped rather than covered. There it copies the dialog's fields, has
 * a function of the pick rules change the copy, and returns it through takePick(). The point
 * editors go by m_bTaken to tell a pick from Esc, the curve editors by whether anything was
 * selected.
 */
#include "Plugins/Core/CoordinateSystemPickEditors.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Component/CurveComponent.h"
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/CoordinateSystemPicks.h"
#include "Plugins/Core/CoordinateSystemsDialog.h"

#include <boost/make_shared.hpp>

namespace krxcore {

namespace {

using CurveOrMesh = component::ComponentTypeFilter2<component::CurveComponent, component::TriMeshComponent>;

const unsigned promptColour = 0x00FFFF;
// Snap type 4 makes the view pick curves.
const int curveSnapType = 4;

void prompt(char const* text) { editor::StatusPrompt::set(text, true, false, promptColour); }

}  // namespace

boost::shared_ptr<component::Component> CoordinateSystemPick::pickToHandOver(
    bool covered, std::set<component::ComponentId> const& picked) const
{
    // Covered means that another editor was pushed on top and this one will be back, so nothing is
    // handed over yet. The dialog pointer is null after detach().
    if (covered || !m_pCsDialog || picked.empty())
        return nullptr;
    // The smallest id of what was picked (a solid gives all its faces).
    return m_pCsDialog->project()->getComponent(*picked.begin());
}

CoordinateSystemPointPick::CoordinateSystemPointPick(CoordinateSystemsDialog* dialog)
    : editor::PointSelectionEditor(dialog, boost::make_shared<CurveOrMesh>()), CoordinateSystemPick(dialog)
{
}

void CoordinateSystemPointPick::OnLButtonDown(unsigned flags, wxPoint point)
{
    // The flag is set before popEditor(), because OnKillActive() reads it while the editor is
    // being popped. Nothing touches the object after the pop, which may release it.
    m_bTaken = onLButtonDown(flags, point);
    if (m_bTaken)
        if (auto manager = getManager())
            manager->popEditor();
}

// ---------------------------------------------------------------- origin

OriginSelectionEditor::OriginSelectionEditor(CoordinateSystemsDialog* dialog) : CoordinateSystemPointPick(dialog) {}

OriginSelectionEditor::~OriginSelectionEditor() = default;

void OriginSelectionEditor::OnSetActive(bool reactivated)
{
    editor::PointSelectionEditor::OnSetActive(reactivated);
    prompt("Select a point to use as the origin of the coordinate system or press ESC to cancel");
}

void OriginSelectionEditor::OnKillActive(bool covered)
{
    // The result goes to the dialog before the base class handles the deactivation, while
    // m_snapPoint still holds the picked point.
    if (!covered && m_bTaken && m_pCsDialog) {
        CsPickFields fields = m_pCsDialog->pickFields();
        pickOrigin(&fields, m_snapPoint);
        m_pCsDialog->takePick(fields);
    }
    editor::PointSelectionEditor::OnKillActive(covered);
}

// -------------------------------------------------------------- endpoint

EndpointSelectionEditor::EndpointSelectionEditor(CoordinateSystemsDialog* dialog, int axis)
    : CoordinateSystemPointPick(dialog), m_axis(axis)
{
}

EndpointSelectionEditor::~EndpointSelectionEditor() = default;

void EndpointSelectionEditor::OnSetActive(bool reactivated)
{
    editor::PointSelectionEditor::OnSetActive(reactivated);
    prompt("Select a point that the axis should pass through or press ESC to cancel");
}

void EndpointSelectionEditor::OnKillActive(bool covered)
{
    if (!covered && m_bTaken && m_pCsDialog) {
        CsPickFields fields = m_pCsDialog->pickFields();
        // False when the point lies within 1e-5 of the origin and so gives no direction; the
        // dialog's fields then stay as they were. With the origin at (1,0,0), the point (4,0,0)
        // and m_axis 2, local Z becomes (1,0,0).
        if (pointAxisThrough(&fields, m_pCsDialog->activeTransform(), m_snapPoint, m_axis))
            m_pCsDialog->takePick(fields);
    }
    editor::PointSelectionEditor::OnKillActive(covered);
}

// -------------------------------------------------------------- parallel

ParallelSelectionEditor::ParallelSelectionEditor(CoordinateSystemsDialog* dialog, int axis)
    : editor::SingleSelectionEditor(dialog, boost::make_shared<CurveOrMesh>()), CoordinateSystemPick(dialog),
      m_axis(axis)
{
    // The view's snap type is switched for the editor's whole lifetime, also while it is covered,
    // and goes back in the destructor.
    if (CCorvaneUniversalClientView* view = getView()) {
        m_snapTypeBefore = view->getSnapType();
        view->setSnapType(curveSnapType);
    }
}

ParallelSelectionEditor::~ParallelSelectionEditor()
{
    // -1 means that the constructor found no view and changed nothing.
    if (m_snapTypeBefore != -1)
        if (CCorvaneUniversalClientView* view = getView())
            view->setSnapType(m_snapTypeBefore);
}

void ParallelSelectionEditor::OnSetActive(bool reactivated)
{
    editor::SingleSelectionEditor::OnSetActive(reactivated);
    prompt("Select a curve to align the axis with or press ESC to cancel");
}

void ParallelSelectionEditor::OnKillActive(bool covered)
{
    // A non-null result also proves that m_pCsDialog is set, so the body uses it without another
    // test. A curve without a usable start tangent leaves the dialog's fields unchanged.
    if (auto picked = pickToHandOver(covered, m_selectedIds)) {
        CsPickFields fields = m_pCsDialog->pickFields();
        if (alignAxisWithCurve(&fields, m_pCsDialog->activeTransform(), picked.get(), m_axis))
            m_pCsDialog->takePick(fields);
    }
    editor::SingleSelectionEditor::OnKillActive(covered);
}

// ------------------------------------------------------------------- arc

ArcSelectionEditor::ArcSelectionEditor(CoordinateSystemsDialog* dialog)
    : editor::SingleSelectionEditor(dialog, boost::make_shared<ArcSelectionFilter>()), CoordinateSystemPick(dialog)
{
}

ArcSelectionEditor::~ArcSelectionEditor() = default;

void ArcSelectionEditor::OnSetActive(bool reactivated)
{
    editor::SingleSelectionEditor::OnSetActive(reactivated);
    prompt("Select an arc, circle, or spline to define the Z axis for the coordinate system or press ESC to cancel");
}

void ArcSelectionEditor::OnKillActive(bool covered)
{
    if (auto picked = pickToHandOver(covered, m_selectedIds)) {
        CsPickFields fields = m_pCsDialog->pickFields();
        // Besides the Z direction, this sets the angle so that local X follows the curve's start
        // tangent. It returns false if the start is straight, and then nothing is written back.
        if (normalOfCurve(&fields, picked.get()))
            m_pCsDialog->takePick(fields);
    }
    editor::SingleSelectionEditor::OnKillActive(covered);
}

}  // namespace krxcore
