/*
 * Turns clicks on curves in the view into steps of a chain selection and runs the modeless window
 * that holds its settings and progress. selectCurveChains() pushes the editor first and then
 * builds the dialog, which looks up the active editor whenever it needs it. A click reaches
 * ChainSelection::click() together with the mode read from the radio buttons, and project
 * modifications come back through an observer that refreshes the dialog. Either side can end the
 * selection; the editor's OnClose() hands out the chains through m_done, while a cleared pointer
 * and an ending flag keep the mutual closing from repeating.
 */
#include "Plugins/Core/ChainSelectionEditor.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/MessageSink.h"
#include "Common/Util/OptionKeys.h"
#include "Common/Util/Params.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Graphics/Drawer.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/Selection.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <stdexcept>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace krxcore {

using component::ComponentId;

namespace {

// The view's "Arc Center" snap while chaining.
const int arcCenterSnapType = 4;
const unsigned yellowPrompt = 0x00FFFF;

// Without profile settings the parameters stay empty, and chainingTolerance() has to answer from
// an empty set.
double chainingToleranceOfOptions()
{
    util::Parameterized options;
    if (boost::shared_ptr<ProfileSettings> settings = getProfileSettings())
        settings->readParams(util::optionKeys::Options, options);
    return chainingTolerance(options);
}

}  // namespace

bool SelectChainsFilter::matches(boost::shared_ptr<component::Component> const& component) const
{
    return boost::dynamic_pointer_cast<component::CurveComponent>(component) ||
           boost::dynamic_pointer_cast<component::CurveChainComponent>(component);
}

// ---------------------------------------------------------------- editor

SelectChainsMultipleSelectionEditor::SelectChainsMultipleSelectionEditor(SelectCurveChainsDialog* dialog,
                                                                         boost::shared_ptr<component::Project> project,
                                                                         std::vector<ComponentId> initialIds,
                                                                         wxWindow* caller,
                                                                         ChainsSelectedCallback callback)
    : editor::MultipleSelectionEditor(caller, boost::make_shared<SelectChainsFilter>(), 0),
      m_pDialog(dialog),
      m_selection(std::move(project), std::move(initialIds))
{
    m_done.connect(callback);
    // With no view m_savedSnapType keeps its -1, which tells the destructor that there is nothing
    // to put back.
    if (CCorvaneUniversalClientView* view = getView()) {
        m_savedSnapType = view->getSnapType();
        view->setSnapType(arcCenterSnapType);
    }
}

SelectChainsMultipleSelectionEditor::~SelectChainsMultipleSelectionEditor()
{
    if (CCorvaneUniversalClientView* view = getView())
        if (m_savedSnapType >= 0)
            view->setSnapType(m_savedSnapType);
}

// The base class is set up before the "Init" step is recorded. That step needs the caller's open
// transaction, which selectCurveChains() has checked before pushing the editor.
void SelectChainsMultipleSelectionEditor::OnInit()
{
    editor::MultipleSelectionEditor::OnInit();
    m_selection.start(chainingToleranceOfOptions());
}

void SelectChainsMultipleSelectionEditor::OnLButtonDown(unsigned, wxPoint point)
{
    editor::EditorState& state = getEditorState();
    // The button state is recorded ahead of the early returns, so it is kept even for a click that
    // picks nothing.
    state.m_lButtonDown = 1;
    state.m_lButtonDownPoint = point;
    CCorvaneUniversalClientView* view = getView();
    boost::shared_ptr<graphics::Drawer> drawer = view ? view->getDrawer() : nullptr;
    if (!drawer)
        return;
    if (!view->HasCapture())
        view->CaptureMouse();
    view->SetFocus();
    geom::PointNd<3> windowPoint;
    // This call supplies the click in window coordinates; the candidates themselves are read from
    // the drawer's pre-highlighted ids just below.
    view->getComponentIdsAtPosition(point, getComponentFilter().get(), &windowPoint);
    std::vector<ComponentId> const& candidates = drawer->getPreHighlightedIds();
    if (candidates.empty())
        return;
    std::set<ComponentId> picked(candidates.begin(), candidates.end());
    std::set<ComponentId> offered;
    drawer->getPreHighlightedId(m_selection.getProject(), &offered);
    // The set is ordered, so several offered ids give the smallest: 12 and 7 yield 7. With nothing
    // offered, -1 stands for no preference.
    ComponentId first = offered.empty() ? ComponentId(-1) : *offered.begin();

    WorldToScreen toScreen = [view](geom::PointNd<3> const& world) {
        geom::PointNd<3> window;
        view->fromWorldToScreen(world, &window);
        // Depth is dropped, so two world points that differ only in depth on the screen land on
        // the same window point.
        window[2] = 0;
        return window;
    };
    // The mode is fetched anew here, so a radio button changed between two clicks counts from the
    // next one. Once the dialog pointer is cleared, the defaults apply: planar and not material.
    ChainClick result = m_selection.click(picked, first, windowPoint, toScreen,
                                          m_pDialog ? m_pDialog->getMode() : ChainingMode());
    if (result == ChainClick::NotABranch || result == ChainClick::NotOnContinuation)
        getMessageSink().showMessage(MessageSink::Information, applicationCaption,
                                     result == ChainClick::NotABranch ? selectBranchMessage
                                                                      : notOnContinuationMessage);
    // Only a changed chain touches the prompt. Two or more waiting branches ask for a choice,
    // while none or one clears the text; after a refused pick the earlier prompt stays up.
    if (result == ChainClick::Changed) {
        auto cache = m_selection.getCache();
        if (cache && cache->m_branchIds.size() >= 2)
            editor::StatusPrompt::set(selectBranchMessage, true, false, yellowPrompt);
        else
            editor::StatusPrompt::clear(true);
    }
    redraw();
}

// finish() comes first because it merges the child history and fills the ids that m_done passes
// on. It returns false on a second close, so the callback is not run again.
void SelectChainsMultipleSelectionEditor::OnClose()
{
    std::vector<ComponentId> ids;
    if (m_selection.finish(&ids))
        m_done(ids);
    editor::MultipleSelectionEditor::OnClose();
    // Only the first close comes here with the dialog still open.
    if (SelectCurveChainsDialog* dialog = m_pDialog) {
        // The pointer is cleared before Destroy(), which may pop this editor and lead back into
        // OnClose(); the nested call then finds no dialog to destroy. When the dialog was closed
        // first, its m_bEnding flag makes this Destroy() return at once.
        m_pDialog = nullptr;
        dialog->Destroy();
    }
}

// Esc ends the selection rather than cancelling it: the starting chains and the closed ones still
// go to the callback. Unlike finishChaining(), this way out does not ask about an open chain.
bool SelectChainsMultipleSelectionEditor::OnEscKey()
{
    OnClose();
    return true;
}

bool SelectChainsMultipleSelectionEditor::OnEnterKey()
{
    OnClose();
    return true;
}

// ---------------------------------------------------------------- dialog

SelectCurveChainsDialog::SelectCurveChainsDialog(boost::shared_ptr<component::Project> project)
    : m_pProject(std::move(project))
{
}

SelectCurveChainsDialog::~SelectCurveChainsDialog() = default;

// The editor must already be active when this runs, because the observer at the end is connected
// only if activeChainEditor() finds it. False means that the window was not created and no
// controls exist.
bool SelectCurveChainsDialog::CreateWindow()
{
    if (!wxDialog::Create(nullptr, wxID_ANY, "Chaining Manager", wxDefaultPosition, wxDefaultSize,
                          wxDEFAULT_DIALOG_STYLE, "Chaining Manager"))
        return false;
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* modeBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Chaining Mode");
    // wxRB_GROUP on the first button of each pair starts a new group, so choosing Planar leaves
    // the choice between Part and Material alone.
    auto* threeD = new wxRadioButton(modeBox->GetStaticBox(), 6013, "3-D", wxDefaultPosition, wxDefaultSize,
                                     wxRB_GROUP, wxDefaultValidator, "3-D");
    m_planar = new wxRadioButton(modeBox->GetStaticBox(), 6014, "Planar", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "Planar");
    modeBox->Add(threeD, 0, wxALL, 4);
    modeBox->Add(m_planar, 0, wxALL, 4);
    top->Add(modeBox, 0, wxEXPAND | wxALL, 6);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* typeBox = new wxStaticBoxSizer(wxVERTICAL, this, "Type");
    auto* part = new wxRadioButton(typeBox->GetStaticBox(), 6005, "Part", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP, wxDefaultValidator, "Part");
    m_material = new wxRadioButton(typeBox->GetStaticBox(), 6006, "Material", wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "Material");
    typeBox->Add(part, 0, wxALL, 4);
    typeBox->Add(m_material, 0, wxALL, 4);
    row->Add(typeBox, 0, wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* reverse = new wxButton(this, 6004, "Reverse Direction", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "Reverse Direction");
    m_backUp = new wxButton(this, 6008, "Back Up 1 Step", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "Back Up 1 Step");
    buttons->Add(reverse, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(m_backUp, 0, wxEXPAND);
    row->Add(buttons, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxLEFT | wxRIGHT, 6);

    // wxST_NO_AUTORESIZE keeps the control at its laid-out width when refresh() sets another
    // label, so the centred text stays centred.
    m_progress = new wxStaticText(this, 6007, "Selecting chain #1", wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, "progress");
    top->Add(m_progress, 0, wxEXPAND | wxALL, 8);
    auto* finished = new wxButton(this, wxID_CANCEL, "Finished Chaining", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "Finished Chaining");
    finished->SetDefault();
    top->Add(finished, 0, wxALIGN_CENTER | wxBOTTOM, 8);
    SetSizerAndFit(top);

    // These presets match the defaults of ChainingMode, so the mode is the same before and after
    // the controls exist.
    m_planar->SetValue(true);
    part->SetValue(true);
    reverse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reverseDirection(); });
    m_backUp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { backUpOneStep(); });
    // The cancel command, Esc and the close box all end the chaining.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finishChaining(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finishChaining(); });

    // The observer keeps the text and the "Back Up" button in step with each project modification.
    // The direct refresh() covers steps recorded before the connection was made.
    if (activeChainEditor()) {
        m_modification = m_pProject->addProjectModificationObserver(
            [this](component::ProjectModificationData const&) { refresh(); });
        refresh();
    }
    return true;
}

// Null when there is no manager, no active editor, or an editor of another type on top. The result
// is a plain pointer without ownership, so callers fetch it for each use instead of storing it.
SelectChainsMultipleSelectionEditor* SelectCurveChainsDialog::activeChainEditor() const
{
    auto manager = editor::EditorManager::getInstance();
    return manager ? dynamic_cast<SelectChainsMultipleSelectionEditor*>(manager->getActiveEditor().get()) : nullptr;
}

// The buttons are null until CreateWindow() has run; a missing one leaves its default in place.
ChainingMode SelectCurveChainsDialog::getMode() const
{
    ChainingMode mode;
    if (m_planar)
        mode.planar = m_planar->GetValue();
    if (m_material)
        mode.material = m_material->GetValue();
    return mode;
}

void SelectCurveChainsDialog::refresh()
{
    SelectChainsMultipleSelectionEditor* editor = activeChainEditor();
    // CreateWindow() makes m_backUp before m_progress, so a set m_progress also vouches for the
    // button used below. The cache is required because progress exists only once the selection has
    // one.
    if (!editor || !m_progress || !editor->getSelection().getCache())
        return;
    m_progress->SetLabel(editor->getSelection().progressText());
    m_backUp->Enable(editor->getSelection().canBackUp());
}

void SelectCurveChainsDialog::reverseDirection()
{
    if (SelectChainsMultipleSelectionEditor* editor = activeChainEditor())
        if (editor->getSelection().reverse())
            editor->redraw();
}

void SelectCurveChainsDialog::backUpOneStep()
{
    SelectChainsMultipleSelectionEditor* editor = activeChainEditor();
    if (editor && editor->getSelection().backUp())
        editor->redraw();
}

// The question is asked only while the current chain holds curves. Answering no leaves the editor,
// the chain and the window as they were.
void SelectCurveChainsDialog::finishChaining()
{
    SelectChainsMultipleSelectionEditor* editor = activeChainEditor();
    if (editor && editor->getSelection().currentChainHasCurves() &&
        !getMessageSink().askYesNo(applicationCaption, discardOpenChainMessage))
        return;
    Destroy();
}

// Ends the selection from the dialog's side, and is also reached from the editor's OnClose(). The
// flag is set before anything else happens, since popping the editor can call back into this
// method.
bool SelectCurveChainsDialog::Destroy()
{
    if (m_bEnding)
        return true;
    m_bEnding = true;
    // Disconnected before the selection is cleared and the editor popped, so that modifications
    // made while closing no longer reach refresh().
    m_modification.disconnect();
    component::unselectAllComponents(m_pProject);
    // The editor is popped only if it is the active one; when another editor lies on top, the
    // stack is left alone.
    if (activeChainEditor())
        if (auto manager = editor::EditorManager::getInstance())
            manager->popEditor();
    editor::redrawActiveEditor();
    // wxWidgets defers deleting a top-level window until pending events are handled, so callers
    // still on the stack do not return into a deleted object.
    return wxDialog::Destroy();
}

// Without a project or an editor manager this returns quietly and the callback does not run. A
// closed transaction throws instead, before a dialog or editor exists.
void selectCurveChains(boost::shared_ptr<component::Project> const& project, std::vector<ComponentId> const& initialIds,
                       wxWindow* caller, ChainsSelectedCallback const& callback)
{
    auto manager = editor::EditorManager::getInstance();
    if (!project || !manager)
        return;
    // Checked before anything is pushed: the chains join the caller's step.
    if (!project->isTransactionOpen())
        throw std::logic_error("chain selection started outside a transaction");
    // The editor needs the dialog's address and the dialog's window needs the active editor, hence
    // the order: construct, push, then create the window. The dialog is released through
    // Destroy(), not by a smart pointer here.
    auto* dialog = new SelectCurveChainsDialog(project);
    manager->pushEditor(
        boost::make_shared<SelectChainsMultipleSelectionEditor>(dialog, project, initialIds, caller, callback));
    dialog->CreateWindow();
    dialog->Show();
}

}  // namespace krxcore
