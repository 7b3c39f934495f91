/*
 * Runs the sheets' two picks, a previous operation or a point, as editors pushed onto the view's
 * editor stack. installViewPickers gives the pick hooks a function that wraps a request in its
 * editor and pushes it, and the request's prompt goes up when the editor becomes active. The
 * answer comes later through the request's done callback, which OnClose calls once however the
 * editor ended.
 */
#include "Plugins/Operations/Sheets/ViewPickers.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Component/Component.h"
#include "Component/ComponentFilter.h"
#include "GL/DisplayToolpathSetter.h"

#include <boost/make_shared.hpp>

#include <vector>

namespace sheets {

namespace {

// The status-bar prompt of a pick mode.
const unsigned pickPromptColour = 0xFFFF;

// With no accepts function every component passes, but a null one never matches.
class AcceptsFilter : public component::ComponentFilter {
public:
    explicit AcceptsFilter(std::function<bool(component::ComponentId)> accepts) : m_accepts(std::move(accepts)) {}
    bool matches(boost::shared_ptr<component::Component> const& component) const override
    {
        return component && (!m_accepts || m_accepts(component->getId()));
    }

private:
    std::function<bool(component::ComponentId)> m_accepts;
};

// False means nothing was pushed, so done will not run and the caller has to undo its own
// preparations, such as a hidden sheet.
template <class EditorType, class Pick>
bool pushPick(Pick const& pick)
{
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    if (!manager)
        return false;
    manager->pushEditor(boost::make_shared<EditorType>(pick));
    return true;
}

}  // namespace

PreviousOperationPickEditor::PreviousOperationPickEditor(PreviousOperationPick const& pick)
    : SingleSelectionEditor(nullptr, boost::make_shared<AcceptsFilter>(pick.accepts)), m_pick(pick)
{
}

PreviousOperationPickEditor::~PreviousOperationPickEditor() = default;

void PreviousOperationPickEditor::OnSetActive(bool reactivated)
{
    SingleSelectionEditor::OnSetActive(reactivated);
    // The editor can become active again, so an existing setter is kept; without a view the pick
    // goes on without one.
    if (m_pick.displayToolpaths && !m_toolpaths)
        if (CCorvaneUniversalClientView* view = getView())
            m_toolpaths = std::make_unique<graphics::DisplayToolpathSetter>(view->getDrawer(), true);
    editor::StatusPrompt::set(m_pick.prompt, true, false, pickPromptColour);
}

void PreviousOperationPickEditor::OnClose()
{
    SingleSelectionEditor::OnClose();
    m_toolpaths.reset();
    if (m_done)
        return;
    // Set before done runs, so a second OnClose, even one caused by the callback, reports nothing.
    m_done = true;
    if (m_pick.done)
        m_pick.done(std::vector<component::ComponentId>(m_selectedIds.begin(), m_selectedIds.end()));
}

PointPickEditor::PointPickEditor(PointPick const& pick) : PointSelectionEditor(nullptr, nullptr), m_pick(pick) {}

void PointPickEditor::OnSetActive(bool reactivated)
{
    PointSelectionEditor::OnSetActive(reactivated);
    editor::StatusPrompt::set(m_pick.prompt, true, false, pickPromptColour);
}

void PointPickEditor::OnLButtonDown(unsigned flags, wxPoint point)
{
    if (!onLButtonDown(flags, point))
        return;
    // Only a click that took the point counts as a pick.
    m_picked = true;
    if (boost::shared_ptr<editor::EditorManager> manager = getManager())
        manager->popEditor();
}

void PointPickEditor::OnClose()
{
    PointSelectionEditor::OnClose();
    if (m_done)
        return;
    m_done = true;
    // A point is passed even after Esc; the callback has to go by m_picked.
    if (m_pick.done)
        m_pick.done(m_picked, getSnapPoint());
}

void installViewPickers()
{
    setPreviousOperationPicker(&pushPick<PreviousOperationPickEditor, PreviousOperationPick>);
    setPointPicker(&pushPick<PointPickEditor, PointPick>);
}

}  // namespace sheets
