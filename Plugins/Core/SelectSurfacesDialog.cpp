/*
 * Lets the user fill the caller's surface lists from a dialog with one button per role. A button
 * leads through selectRole to an editor that startPick pushes on the editor manager; when the
 * editor stores its list, the caller's callback runs and the labels are counted again. The base
 * class builds the frame in a fixed order, createFrame, addRoleRows, finishFrame, and the two
 * dialogs differ in which lists and codes they use. Closing goes through Destroy, which undoes
 * what createFrame did to the calling dialog and the editors.
 */
#include "Plugins/Core/SelectSurfacesDialog.h"

#include "Component/Project.h"
#include "Component/Selection.h"

#include <boost/make_shared.hpp>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace krxcore {

using component::ComponentId;

namespace {

// The caller hears of the stored list first, then the labels follow it.
void reportTo(ListSelectionEditor& editor, SurfaceDialogBase* dialog, int code,
              SurfaceListChangedCallback const& callback)
{
    // The callback and code are copied into the lambda because it runs later, when the reference
    // passed in here may be gone. An empty callback is allowed and simply skipped.
    editor.onStored([callback, code](std::vector<ComponentId> const& ids) {
        if (callback)
            callback(ids, code);
    });
    // The dialog is held as a plain pointer, so it must still exist whenever the editor stores a
    // list.
    editor.onStored([dialog](std::vector<ComponentId> const&) { dialog->updateLabels(); });
}

}  // namespace

// ---------------------------------------------------------------- base

SurfaceDialogBase::SurfaceDialogBase(boost::shared_ptr<component::Project> project, wxWindow* caller,
                                     SurfaceListChangedCallback callback)
    : m_pProject(std::move(project)), m_pCaller(caller), m_callback(std::move(callback))
{
}

SurfaceDialogBase::~SurfaceDialogBase() = default;

bool SurfaceDialogBase::createFrame()
{
    // The calling dialog is hidden and the editor hold taken only after the window exists, so a
    // failed creation leaves both untouched.
    if (!wxDialog::Create(nullptr, wxID_ANY, "Select Surfaces", wxDefaultPosition, wxDefaultSize,
                          wxDEFAULT_DIALOG_STYLE, "Select Surfaces"))
        return false;
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Two columns, label and button, with gaps of 12 across and 6 down. The member stays a plain
    // pointer because the sizer added to the dialog owns it.
    m_pRows = new wxFlexGridSizer(2, wxSize(12, 6));
    top->Add(m_pRows, 0, wxALL, 10);
    SetSizer(top);
    if (m_pCaller)
        m_pCaller->Hide();
    m_pHold = std::make_unique<DialogEditorHold>();
    return true;
}

void SurfaceDialogBase::addRoleRows(int const (&labelIds)[3], int const (&buttonIds)[3])
{
    // The three arrays run in parallel: row 0 is part, row 1 stock or wall, row 2 check. With the
    // ids of the three-role dialog, the last row gets label 4062, button 4022 and the check code
    // 4.
    const int codes[3] = {partSurfacesCode, stockSurfacesCode, checkSurfacesCode};
    for (int i = 0; i < 3; ++i) {
        // Wide enough for three-digit counts.
        m_labels[i] = new wxStaticText(this, labelIds[i], "Check Surfaces (000 Selected):", wxDefaultPosition,
                                       wxDefaultSize, 0, wxString::Format("label%d", labelIds[i]));
        auto* button = new wxButton(this, buttonIds[i], "Select...", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, wxString::Format("select%d", buttonIds[i]));
        m_pRows->Add(m_labels[i], 0, wxALIGN_CENTER_VERTICAL);
        m_pRows->Add(button, 0);
        // A copy for the handler, since the codes array is gone by the time a button is clicked.
        const int code = codes[i];
        button->Bind(wxEVT_BUTTON, [this, code](wxCommandEvent&) { selectRole(code); });
    }
}

void SurfaceDialogBase::showLabels(SurfaceLabels const& texts)
{
    std::string const* values[3] = {&texts.part, &texts.second, &texts.check};
    for (int i = 0; i < 3; ++i)
        if (m_labels[i])
            m_labels[i]->SetLabel(wxString::FromUTF8(*values[i]));
}

void SurfaceDialogBase::finishFrame()
{
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    GetSizer()->Add(ok, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
    // The size is fitted while the labels still hold their wide placeholder; updateLabels puts in
    // the real counts only afterwards. Swapping the two would fit the dialog to whatever the
    // counts are at opening.
    GetSizer()->SetSizeHints(this);
    // However it ends, the lists keep what the picks stored.
    endDialogOnAnyClose(*this, [this] { Destroy(); });
    updateLabels();
    CentreOnScreen();
}

// Without an editor manager the pick is dropped and the list stays as it was.
void SurfaceDialogBase::startPick(boost::shared_ptr<editor::Editor> pick)
{
    if (auto manager = editor::EditorManager::getInstance())
        manager->pushEditor(std::move(pick));
}

bool SurfaceDialogBase::Destroy()
{
    // Top-level windows are deleted later, not inside this call, so a second close can still
    // arrive. The flag makes it return true without showing the caller or releasing the hold
    // again.
    if (m_bEnding)
        return true;
    m_bEnding = true;
    component::unselectAllComponents(m_pProject);
    if (m_pCaller)
        m_pCaller->Show();
    if (m_pHold)
        m_pHold->release();
    // Called here and not from the base destructor, where a virtual call would no longer reach the
    // override in the 5-axis dialog.
    onEnd();
    editor::redrawActiveEditor();
    return wxDialog::Destroy();
}

// ---------------------------------------------------------------- editors

SelectSurfacesMultipleSelectionEditor::SelectSurfacesMultipleSelectionEditor(
    SurfaceDialogBase* dialog, boost::shared_ptr<component::Project> project, int code,
    SurfaceListChangedCallback const& callback, std::vector<ComponentId>* list)
    : ListSelectionEditor(dialog, std::move(project), list, baseFirst, false)
{
    // Registered during construction, so both reports are in place before the editor is pushed and
    // can store anything.
    reportTo(*this, dialog, code, callback);
}

SelectSurfaces5xMultipleSelectionEditor::SelectSurfaces5xMultipleSelectionEditor(
    SurfaceDialogBase* dialog, boost::shared_ptr<component::Project> project, int code,
    SurfaceListChangedCallback const& callback, std::vector<ComponentId>* list)
    : ListSelectionEditor(dialog, std::move(project), list, baseLast, false)
{
    reportTo(*this, dialog, code, callback);
}

// ---------------------------------------------------------------- 3 roles

SelectSurfacesDialog::SelectSurfacesDialog(boost::shared_ptr<component::Project> project,
                                           std::vector<ComponentId>* partIds, std::vector<ComponentId>* stockOrWallIds,
                                           std::vector<ComponentId>* checkIds, wxWindow* caller,
                                           SurfaceListChangedCallback callback, int wallFlag)
    : SurfaceDialogBase(std::move(project), caller, std::move(callback)),
      m_lists{partIds, stockOrWallIds, checkIds},
      m_wallFlag(wallFlag)
{
}

bool SelectSurfacesDialog::CreateWindow()
{
    if (!createFrame())
        return false;
    addRoleRows({4060, 4061, 4062}, {4019, 4021, 4022});
    finishFrame();
    return true;
}

void SelectSurfacesDialog::updateLabels()
{
    // The sizes are read from the caller's lists each time, with no count kept here, so the labels
    // are right only if this runs after every change.
    showLabels(surfaceLabels(m_lists[0]->size(), m_lists[1]->size(), m_lists[2]->size(), m_wallFlag));
}

void SelectSurfacesDialog::selectRole(int code)
{
    // Any code other than part or stock ends up at the check list. The editor receives the pointer
    // itself and so works on the caller's own vector.
    std::vector<ComponentId>* list = code == partSurfacesCode    ? m_lists[0]
                                     : code == stockSurfacesCode ? m_lists[1]
                                                                 : m_lists[2];
    startPick(boost::make_shared<SelectSurfacesMultipleSelectionEditor>(this, m_pProject, code, m_callback, list));
}

// ---------------------------------------------------------------- 5 axis

SelectSurfaces5xDialog::SelectSurfaces5xDialog(boost::shared_ptr<component::Project> project, SurfaceLevels* partLevels,
                                               std::vector<ComponentId>* wallIds, std::vector<ComponentId>* checkIds,
                                               wxWindow* caller, SurfaceListChangedCallback callback)
    : SurfaceDialogBase(std::move(project), caller, std::move(callback)),
      m_pLevels(partLevels),
      m_pWalls(wallIds),
      m_pChecks(checkIds)
{
}

bool SelectSurfaces5xDialog::CreateWindow()
{
    if (!createFrame())
        return false;
    addRoleRows({4064, 6048, 4062}, {6045, 6046, 4022});
    // The level choice exists but stays hidden: one level is all a user
    // reaches.
    auto* levelLabel = new wxStaticText(this, wxID_ANY, "Level");
    m_pLevelList = new wxChoice(this, 6047, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                                "levels");
    m_pRows->Add(levelLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_pRows->Add(m_pLevelList, 0);
    levelLabel->Hide();
    m_pLevelList->Hide();
    // Has to follow the creation of the choice, which it fills without a null test.
    fillLevelList();
    m_pLevelList->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { chooseLevelEntry(m_pLevelList->GetSelection()); });
    finishFrame();
    return true;
}

void SelectSurfaces5xDialog::fillLevelList()
{
    m_pLevelList->Clear();
    for (std::string const& entry : levelChoices(m_pLevels->size()))
        m_pLevelList->Append(wxString::FromUTF8(entry));
    // Clearing the entries also loses the selection, so it is set again. Setting it from code
    // sends no wxEVT_CHOICE, so chooseLevelEntry is not entered again from here.
    m_pLevelList->SetSelection(m_currentLevel);
}

void SelectSurfaces5xDialog::chooseLevelEntry(int index)
{
    // chooseLevel works on the caller's levels and may change their number, so the old count must
    // be taken first. The entries are rebuilt only when the count differs.
    std::size_t before = m_pLevels->size();
    m_currentLevel = chooseLevel(*m_pLevels, index, m_currentLevel);
    if (m_pLevels->size() != before && m_pLevelList)
        fillLevelList();
    component::unselectAllComponents(m_pProject);
    editor::redrawActiveEditor();
    updateLabels();
}

void SelectSurfaces5xDialog::updateLabels()
{
    // A current level past the end counts as no parts: with two levels and current level 2 the
    // label shows 0 instead of reading outside the vector.
    std::size_t parts = std::size_t(m_currentLevel) < m_pLevels->size() ? (*m_pLevels)[std::size_t(m_currentLevel)].size() : 0;
    showLabels(surfaceLabels5x(parts, m_pWalls->size(), m_pChecks->size()));
}

void SelectSurfaces5xDialog::selectRole(int code)
{
    // The part case points into the levels vector, so the current level must exist and the vector
    // must not be resized while the pick uses the pointer.
    std::vector<ComponentId>* list = code == stockSurfacesCode ? m_pWalls
                                     : code == checkSurfacesCode ? m_pChecks
                                                                 : &(*m_pLevels)[std::size_t(m_currentLevel)];
    // Changed only after the list is chosen, since the choice above needs the plain role code. The
    // callback then learns which level was picked, not just that parts were.
    if (code == partSurfacesCode)
        code = partLevelCode(m_currentLevel);
    startPick(boost::make_shared<SelectSurfaces5xMultipleSelectionEditor>(this, m_pProject, code, m_callback, list));
}

void SelectSurfaces5xDialog::onEnd()
{
    removeEmptyLevels(*m_pLevels);
}

// ---------------------------------------------------------------- entry

void selectSurfaces(boost::shared_ptr<component::Project> const& project, std::vector<ComponentId>* partIds,
                    std::vector<ComponentId>* stockOrWallIds, std::vector<ComponentId>* checkIds, wxWindow* callerDialog,
                    SurfaceListChangedCallback const& callback, int wallFlag)
{
    // With a pointer missing, no dialog opens, the caller's dialog stays visible and the callback
    // is never called.
    if (!project || !partIds || !stockOrWallIds || !checkIds)
        return;
    showNewDialog(
        new SelectSurfacesDialog(project, partIds, stockOrWallIds, checkIds, callerDialog, callback, wallFlag));
}

void selectSurfaces5x(boost::shared_ptr<component::Project> const& project, SurfaceLevels* partLevels,
                      std::vector<ComponentId>* wallIds, std::vector<ComponentId>* checkIds, wxWindow* callerDialog,
                      SurfaceListChangedCallback const& callback)
{
    if (!project || !partLevels || !wallIds || !checkIds)
        return;
    // Level 0 must exist before the dialog opens, because a part pick indexes it. If nothing is
    // picked into it, onEnd takes it out again, so an empty list comes back empty.
    if (partLevels->empty())
        partLevels->emplace_back();
    showNewDialog(new SelectSurfaces5xDialog(project, partLevels, wallIds, checkIds, callerDialog, callback));
}

}  // namespace krxcore
