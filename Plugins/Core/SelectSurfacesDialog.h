// The "Select Surfaces" dialogs: beside the view, in place of the calling
// dialog, one "Select..." per role, each starting a pick of meshes in the
// view into the caller's list. The lists belong to the caller and must
// outlive the dialog.
#pragma once

#include "Plugins/Core/ListSelectionEditor.h"
#include "Plugins/Core/SurfaceSelection.h"

#include <wx/dialog.h>

#include <memory>

class wxChoice;
class wxStaticText;

namespace component {
class Project;
}

namespace krxcore {

// What both dialogs share: the caller hidden while they are up, the dialog
// editor, the end, the count labels.
class SurfaceDialogBase : public wxDialog {
public:
    ~SurfaceDialogBase() override;
    bool Destroy() override;
    virtual void updateLabels() = 0;
    // "Select..." of a role: 1 part, 2 stock or wall, 4 check.
    virtual void selectRole(int code) = 0;

protected:
    SurfaceDialogBase(boost::shared_ptr<component::Project> project, wxWindow* caller,
                      SurfaceListChangedCallback callback);
    // The dialog's window with its OK button; the rows go in between.
    bool createFrame();
    // The part, second and check rows: a count label and "Select...".
    void addRoleRows(int const (&labelIds)[3], int const (&buttonIds)[3]);
    void showLabels(SurfaceLabels const& texts);
    void finishFrame();
    void startPick(boost::shared_ptr<editor::Editor> pick);
    virtual void onEnd() {}

    boost::shared_ptr<component::Project> m_pProject;
    wxWindow* m_pCaller;
    SurfaceListChangedCallback m_callback;
    std::unique_ptr<DialogEditorHold> m_pHold;
    wxSizer* m_pRows = nullptr;
    wxStaticText* m_labels[3] = {nullptr, nullptr, nullptr};
    bool m_bEnding = false;
};

class SelectSurfacesDialog : public SurfaceDialogBase {
public:
    SelectSurfacesDialog(boost::shared_ptr<component::Project> project, std::vector<component::ComponentId>* partIds,
                         std::vector<component::ComponentId>* stockOrWallIds,
                         std::vector<component::ComponentId>* checkIds, wxWindow* caller,
                         SurfaceListChangedCallback callback, int wallFlag);
    bool CreateWindow();
    void updateLabels() override;
    void selectRole(int code) override;

private:
    std::vector<component::ComponentId>* m_lists[3];
    int m_wallFlag;
};

class SelectSurfaces5xDialog : public SurfaceDialogBase {
public:
    SelectSurfaces5xDialog(boost::shared_ptr<component::Project> project, SurfaceLevels* partLevels,
                           std::vector<component::ComponentId>* wallIds, std::vector<component::ComponentId>* checkIds,
                           wxWindow* caller, SurfaceListChangedCallback callback);
    bool CreateWindow();
    void updateLabels() override;
    // 1 stands for the part surfaces of the current level.
    void selectRole(int code) override;
    // An entry of the level list was chosen.
    void chooseLevelEntry(int index);
    int getCurrentLevel() const { return m_currentLevel; }

private:
    void fillLevelList();
    void onEnd() override;

    SurfaceLevels* m_pLevels;
    std::vector<component::ComponentId>* m_pWalls;
    std::vector<component::ComponentId>* m_pChecks;
    int m_currentLevel = 0;
    wxChoice* m_pLevelList = nullptr;
};

class SelectSurfacesMultipleSelectionEditor : public ListSelectionEditor {
public:
    SelectSurfacesMultipleSelectionEditor(SurfaceDialogBase* dialog, boost::shared_ptr<component::Project> project,
                                          int code, SurfaceListChangedCallback const& callback,
                                          std::vector<component::ComponentId>* list);
};

// As above, but the base's deactivation runs after the list is stored.
class SelectSurfaces5xMultipleSelectionEditor : public ListSelectionEditor {
public:
    SelectSurfaces5xMultipleSelectionEditor(SurfaceDialogBase* dialog, boost::shared_ptr<component::Project> project,
                                            int code, SurfaceListChangedCallback const& callback,
                                            std::vector<component::ComponentId>* list);
};

// Other plug-ins' operation dialogs call these by their qualified names;
// both return at once, the dialog stays up until closed.
__attribute__((visibility("default"))) void selectSurfaces(
    boost::shared_ptr<component::Project> const& project, std::vector<component::ComponentId>* partIds,
    std::vector<component::ComponentId>* stockOrWallIds, std::vector<component::ComponentId>* checkIds,
    wxWindow* callerDialog, SurfaceListChangedCallback const& callback, int wallFlag);
// An empty level list gets one empty level first; at the end the empty
// levels are removed again.
__attribute__((visibility("default"))) void selectSurfaces5x(
    boost::shared_ptr<component::Project> const& project, SurfaceLevels* partLevels,
    std::vector<component::ComponentId>* wallIds, std::vector<component::ComponentId>* checkIds,
    wxWindow* callerDialog, SurfaceListChangedCallback const& callback);

}  // namespace krxcore
