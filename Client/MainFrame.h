// The main window: menu bar, the main, view and selection toolbars with the
// coordinate-system and snap-mode boxes, the plug-ins' toolbars, the status
// bar, and a splitter holding the left panel and the 3-D view. It decides
// little itself: the File and Edit commands are client::DocumentCommands,
// the selection filters and box contents client::FrameCommands, the
// plug-in commands the plug-in host's. It is the HostWindow the host
// exports act on.
#pragma once

#include "Client/DocumentCommands.h"
#include "Client/HostServices.h"
#include "Client/PluginManager.h"

#include <boost/signals2/connection.hpp>

#include <wx/aui/framemanager.h>
#include <wx/frame.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CCorvaneUniversalClientApp;
class CCorvaneUniversalClientView;
class KrxStatusBar;
class LeftPanel;
class wxOwnerDrawnComboBox;
class wxFileDialog;
class wxSplitterWindow;
class wxString;
class wxMenuEvent;
class wxUpdateUIEvent;
class wxAuiToolBarEvent;

namespace component {
struct ProjectModificationData;
}
namespace overlay {
class OverlayControl;
}
namespace plugin {
class DynamicToolBar;
}

class CMainFrame : public wxFrame,
                   public plugin::PluginFrame,
                   public client::FileCommandHost,
                   public client::HostWindow {
public:
    // Shows a file dialog: true and *path set when a file was chosen. Tests
    // install one that answers without a modal dialog.
    typedef std::function<bool(wxFileDialog& dialog, wxString* path)> FileDialogRunner;
    // An empty runner restores the modal dialog.
    static void setFileDialogRunner(FileDialogRunner runner);
    // Opens a help document; tests install one that records the command.
    typedef std::function<bool(std::vector<std::string> const& argv)> DocumentOpener;
    static void setDocumentOpener(DocumentOpener opener);

    // Window ids of the frame's toolbars.
    static const int mainToolBarId = 2000;
    static const int viewToolBarId = 2001;
    static const int selectionToolBarId = 2002;
    // A plug-in toolbar's window id is its toolbar id plus this.
    static const int pluginToolBarWindowOffset = 3000;

    explicit CMainFrame(CCorvaneUniversalClientApp& app);
    ~CMainFrame() override;

    client::DocumentCommands& getDocumentCommands() { return m_commands; }
    // The toolkit takes item ids below 32768 only: the File, Edit and Help
    // commands use its stock ids in the menus, the plug-ins' ranges stay.
    static int toWxId(int commandId);
    // Appends built menu entries (plug-in paths) to a menu.
    static void appendMenuItems(wxMenu* menu, std::vector<plugin::BuiltMenuItem> const& items);
    static int toCommandId(int wxId);
    // The title follows the document's file name.
    void updateTitle();

    CCorvaneUniversalClientView* getView() const { return m_pView; }
    LeftPanel* getLeftPanel() const { return m_pLeftPanel; }
    KrxStatusBar* getKrxStatusBar() const { return m_pStatusBar; }
    wxOwnerDrawnComboBox* getCoordinateSystemBox() const { return m_pCoordinateSystemBox; }
    wxOwnerDrawnComboBox* getSnapModeBox() const { return m_pSnapModeBox; }
    plugin::DynamicToolBar* getMainToolBar() const { return m_pMainToolBar; }
    plugin::DynamicToolBar* getViewToolBar() const { return m_pViewToolBar; }
    plugin::DynamicToolBar* getSelectionToolBar() const { return m_pSelectionToolBar; }
    wxAuiManager& getAuiManager() { return m_aui; }

    // The selection-mode button shows the face or the body command, as the
    // view's snap-type word says.
    void createSnapMenuButton();
    void updateSnapButton() { createSnapMenuButton(); }
    void attachOverlayControl(boost::shared_ptr<overlay::OverlayControl> control);
    // Shows the pages the plug-ins added.
    void createLeftPanelSheet();
    // "Reset All": forgets the saved layout and docks every toolbar afresh,
    // the frame's (main, view, selection) first, the plug-ins' after them in
    // ascending id order.
    void OnResetToolbars();
    // Esc, Tab and Enter go to the view's editor while the focus is in
    // another window of the frame (client::routesKeyToView says from
    // where); true when the editor took the key, else it goes on to the
    // focused window.
    bool routeViewKey(int keyCode, int modifiers, wxWindow* focus);
    // Keeps the toolbars' layout under the workspace key; read back after
    // the plug-ins' toolbars exist.
    void saveToolBarState();
    bool loadToolBarState();

    // plugin::PluginFrame.
    std::vector<plugin::MenuTemplateItem> getMenuTemplate() override;
    void setMenu(std::vector<plugin::BuiltMenuItem> const& menu) override;
    bool createToolBar(int toolBarId, boost::shared_ptr<plugin::RegisterToolBarHelper> const& helper) override;
    void setUpToolBars(std::vector<plugin::ToolBarSetUp> const& toolBars) override;

    // client::FileCommandHost.
    bool newDocument() override;
    bool promptOpenFileName(std::string* path) override;
    bool promptImportFileName(std::string const& filter, boost::shared_ptr<FileDialogOptions> const& options,
                              std::string* path, int* filterIndex) override;
    bool promptSaveFileName(std::string const& proposed, std::string* path) override;
    std::vector<std::string> getRecentFiles() const override;
    void addRecentFile(std::string const& path) override;
    void removeRecentFile(std::string const& path) override;
    bool areCommandsEnabled() const override;
    void setDialogFolder(std::string const& folder) override { m_dialogFolder = folder; }

    // client::HostWindow.
    void enableMenuBar(bool enable) override;
    std::vector<int> getMainToolBarCommands() const override;
    plugin::PluginManager const& getPluginHost() const override;
    void enableLeftPanel(bool enable, bool firstPageOnly) override;
    void showUnits(std::string const& text) override;
    void addLeftPanelPage(boost::shared_ptr<plugin::LeftPanelPage> const& page) override;
    void activateLeftPanelPage(int index) override;
    plugin::DynamicToolBar* findCustomToolBar(int toolBarId) override;

    static const char* const aboutCaption;  // "About Corvane Quarix"
    static const char* const versionLine;   // "Corvane Quarix version 6.1.0 Build 2193"

private:
    void createToolBars();
    void createStatusBar();
    void createClient();
    // Puts every toolbar in its default place; the plug-ins' toolbars that
    // asked to be hidden stay hidden.
    void dockToolBars();

    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnPluginCommand(int id);
    void OnUpdatePluginCommand(wxUpdateUIEvent& event);
    // A highlighted menu item's help shows in the prompt pane until the
    // menu closes.
    void OnMenuHighlight(wxMenuEvent& event);
    void OnMenuClose(wxMenuEvent& event);
    void OnViewCommand(int id);
    void OnUpdateViewCommand(wxUpdateUIEvent& event, int id);
    void OnSelectionCommand(int id);
    // Fit, the navigation modes and the standard views, for the view.
    void OnNavigationCommand(int id);
    void OnCharHook(wxKeyEvent& event);
    bool OnViewKeyCommand(int id);
    void OnSelchangeCoordinateSystem(wxCommandEvent& event);
    void OnSnapModeDropDown(wxAuiToolBarEvent& event);
    void OnToolBarRightClick(wxAuiToolBarEvent& event);
    void OnHelpDocument(char const* document);
    void OnAbout();

    void onProjectPtrChanged(boost::shared_ptr<component::Project> const& project);
    void onProjectModified(component::ProjectModificationData const& change);
    void refillCoordinateSystemBox();
    // Puts the recent-file entries where the list stands in the File menu.
    void refreshRecentFiles();
    bool runFileDialog(wxFileDialog& dialog, std::string* path);

    CCorvaneUniversalClientApp& m_app;
    client::DocumentCommands m_commands;
    wxAuiManager m_aui;
    plugin::DynamicToolBar* m_pMainToolBar = nullptr;
    plugin::DynamicToolBar* m_pViewToolBar = nullptr;
    plugin::DynamicToolBar* m_pSelectionToolBar = nullptr;
    wxOwnerDrawnComboBox* m_pCoordinateSystemBox = nullptr;
    wxOwnerDrawnComboBox* m_pSnapModeBox = nullptr;
    KrxStatusBar* m_pStatusBar = nullptr;
    wxSplitterWindow* m_pSplitter = nullptr;
    LeftPanel* m_pLeftPanel = nullptr;
    CCorvaneUniversalClientView* m_pView = nullptr;
    // Plug-in toolbars by toolbar id.
    std::map<int, plugin::DynamicToolBar*> m_pluginToolBars;
    std::vector<int> m_hiddenPluginToolBars;
    boost::signals2::scoped_connection m_projectPtrConnection;
    boost::signals2::scoped_connection m_modificationConnection;
    boost::weak_ptr<component::Project> m_pProject;
    // The item data of the coordinate-system box's entries.
    std::vector<int> m_coordinateSystemData;
    bool m_useWorldCS = true;
    std::string m_savedPrompt;
    // Where Open, Merge and Save As start, as the file commands say.
    std::string m_dialogFolder;
    bool m_menuPromptShown = false;
};
