/*
 * Turns mouse and key input over the 3-D view into verification actions, and takes the run's
 * editors off the stack on request. One editor leaves picking to a posted command and steps or
 * toggles the motion by direct calls. The other, for loose pieces of stock, makes a ray from the
 * window point and tests the simulation itself under the state's renderLock. While active it
 * narrows the application's commands, and on leaving it either restores them all or goes back to
 * the set a running verification allows.
 */
#include "Plugins/KRVerify/VerifyEditors.h"

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/VerifyCommands.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyToolbars.h"
#include "Plugins/KRVerify/VerifyToolbarsWx.h"
#include "Plugins/KRVerify/VerifyWorker.h"


#include <boost/make_shared.hpp>

#include <mutex>
#include <set>

namespace krverify {

namespace {

// Windows' virtual keys of the arrows, as the view hands them on.
const unsigned kKeyLeft = 0x25;
const unsigned kKeyUp = 0x26;
const unsigned kKeyRight = 0x27;
const unsigned kKeyDown = 0x28;

const int kDeleteFragmentButton = 8;

}  // namespace

void popVerifyEditors()
{
    // The fragment editor is tested first because it lies on top. The active editor is read again
    // after that pop, so the second test sees the one beneath it.
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    if (!manager)
        return;
    if (boost::dynamic_pointer_cast<editor::SelectFragmentEditor>(manager->getActiveEditor()))
        manager->popEditor();
    if (boost::dynamic_pointer_cast<MWSelectionEditor>(manager->getActiveEditor()))
        manager->popEditor();
}

MWSelectionEditor::MWSelectionEditor()
{
    // The view belongs to the run: no hover picking, no selection band.
    m_editorState.m_bPreHighlight = false;
    m_editorState.m_bRubberBand = false;
}

MWSelectionEditor::~MWSelectionEditor() = default;

void MWSelectionEditor::OnLButtonDown(unsigned, wxPoint point)
{
    auto payload = boost::make_shared<PickPoint>();
    payload->x = point.x;
    payload->y = point.y;
    postVerifyCommand(Pick, payload);
}

void MWSelectionEditor::OnMButtonDown(unsigned flags, wxPoint point)
{
    m_middleClick = true;
    Editor::OnMButtonDown(flags, point);
}

void MWSelectionEditor::OnMButtonUp(unsigned flags, wxPoint point)
{
    // The flag survives only a press and release with no move or wheel turn between them, so
    // dragging with the middle button leaves the motion alone. The base editor gets the event in
    // either case.
    if (m_middleClick) {
        toggleVerifyMotion();
        m_middleClick = false;
    }
    Editor::OnMButtonUp(flags, point);
}

int MWSelectionEditor::OnMouseWheel(unsigned flags, short delta, wxPoint screenPoint)
{
    m_middleClick = false;
    return Editor::OnMouseWheel(flags, delta, screenPoint);
}

void MWSelectionEditor::OnMouseMove(unsigned flags, wxPoint point)
{
    m_middleClick = false;
    Editor::OnMouseMove(flags, point);
}

void MWSelectionEditor::OnKeyDown(unsigned key, unsigned, unsigned)
{
    plugin::ProjectPtr project = getProject();
    if (key == kKeyLeft || key == kKeyDown)
        verifyStepBack(&project);
    else if (key == kKeyUp || key == kKeyRight)
        verifyStepForward(&project);
}

}  // namespace krverify

namespace editor {

SelectFragmentEditor::SelectFragmentEditor() = default;

SelectFragmentEditor::~SelectFragmentEditor() = default;

void SelectFragmentEditor::OnSetActive(bool)
{
    std::set<int> keep;
    // An id of 0 stands for no command and must not enter the set.
    if (int const id = krverify::verifyToolBarCommandId(krverify::kDeleteFragmentButton))
        keep.insert(id);
    krverify::disableApplicationCommands({}, keep);
    krverify::showStatusText(krverify::verifyString(krverify::kStringSelectFragment), 0, krverify::kStatusEventColour);
}

void SelectFragmentEditor::OnKillActive(bool)
{
    // Everything is enabled first, so what OnSetActive disabled is undone even when the run has
    // already ended.
    krverify::enableApplicationCommands();
    // Back to the run's own state: nothing outside the verification
    // toolbars while it lasts.
    if (krverify::verificationActive)
        krverify::disableApplicationCommands({krverify::verifyToolBarId(), krverify::displayModeToolBarId()}, {});
}

void SelectFragmentEditor::OnLButtonDown(unsigned, wxPoint point)
{
    pickFragment(point, true);
}

bool SelectFragmentEditor::OnEscKey()
{
    if (boost::shared_ptr<EditorManager> manager = getManager())
        manager->popEditor();
    return true;
}

int SelectFragmentEditor::getComponentIdsAtPosition(wxPoint point, component::ComponentFilter*)
{
    // Passing false keeps this a pure test: moving the cursor must not change the stock.
    return pickFragment(point, false) ? 1 : 0;
}

bool SelectFragmentEditor::pickFragment(wxPoint point, bool remove)
{
    using namespace krverify;
    // Reset before the early returns below, so a pick that fails leaves 0 and not the count of the
    // pick before.
    m_partCount = 0;
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    bool removed = false;
    {
        // The worker changes the simulation only under this lock.
        std::lock_guard<std::mutex> guard(state->renderLock);
        PickPoint const at{point.x, point.y};
        auto const& project = verifyWorkerHooks().projectPoint;
        if (!project || !project(at, &m_rayOrigin, &m_rayDirection))
            return false;
        simkit::Simulation* simulation = state->simulation.get();
        if (state->mode == kModeFastForward || !simulation)
            return false;
        if (!simulation->pick(m_rayOrigin, m_rayDirection).hit)
            return false;
        // A hit is on one piece at least.
        m_partCount = 1;
        // With remove the count returns to 0 whether or not a piece went, which makes the answer
        // false; the outcome of the removal travels in the local flag instead.
        if (remove) {
            removed = simulation->removePickedPart(m_rayOrigin, m_rayDirection) != simkit::PartRemoval::Missed;
            m_partCount = 0;
        }
    }
    // The block above has ended, so renderLock is free again before the command is posted and the
    // view redrawn.
    if (removed) {
        // The picture follows at the worker's next frame.
        postVerifyCommand(RenderFrame);
        redraw();
    }
    return m_partCount != 0;
}

}  // namespace editor
