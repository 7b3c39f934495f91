/*
 * Builds the program's main window and passes user input on to the parts that do the work. Menus,
 * toolbars and accelerators carry toolkit ids; the command and update handlers turn an id back
 * into a command id and choose among document commands, plug-in commands and the view. The
 * constructor creates toolbars, status bar and client area, docks them, and then follows the
 * current project through signal connections that the destructor cuts. Plug-ins deliver menus and
 * toolbars through setMenu, createToolBar and setUpToolBars; a toolbar must be created before it
 * is set up.
 */
#include "Client/MainFrame.h"

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/CommandIcons.h"
#include "Client/DynamicToolBar.h"
#include "Client/Editor.h"
#include "Client/FrameCommands.h"
#include "Client/KrxStatusBar.h"
#include "Client/LeftPanel.h"
#include "Client/MenuGraph.h"
#include "Client/UIState.h"
#include "Client/MessageSink.h"
#include "Common/Util/KeyValueStore.h"
#include "Component/AxesComponent.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/PluginCall.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <boost/pointer_cast.hpp>

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/process.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textentry.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
namespace cmd = client::commandId;

const char* const CMainFrame::aboutCaption = "About Corvane Quarix";
const char* const CMainFrame::versionLine = "Corvane Quarix version 6.1.0 Build 2193";

namespace {

wxString fromUtf8(std::string const& text) { return wxString::FromUTF8(text.c_str()); }

// Empty until setFileDialogRunner fills it; runFileDialog then calls the runner in place of
// ShowModal. The static is shared by every frame in the process.
CMainFrame::FileDialogRunner& fileDialogRunner()
{
    static CMainFrame::FileDialogRunner runner;
    return runner;
}

CMainFrame::DocumentOpener& documentOpener()
{
    static CMainFrame::DocumentOpener opener;
    return opener;
}

// One command id and the toolkit id that stands for it. toWxId and toCommandId both search the
// table from the top, so an id repeated in either column would make the round trip return the
// wrong partner.
struct IdPair {
    int command;
    int wx;
};
const IdPair idPairs[] = {
    {cmd::fileNew, wxID_NEW},     {cmd::fileOpen, wxID_OPEN},   {cmd::fileSave, wxID_SAVE},
    {cmd::fileSaveAs, wxID_SAVEAS}, {cmd::editUndo, wxID_UNDO}, {cmd::editRedo, wxID_REDO},
    {cmd::editCopy, wxID_COPY},   {cmd::editPaste, wxID_PASTE}, {cmd::editDelete, wxID_DELETE},
    {cmd::appAbout, wxID_ABOUT},  {cmd::appExit, wxID_EXIT},
};
// The toolkit has ids for nine recent files.
const int recentFileIds = wxID_FILE9 - wxID_FILE1 + 1;
// The frame's own commands from 32768 on map to ids the toolkit takes.
const int frameCommandFirst = 32768;
// The range holds 1000 commands: 32768 becomes 12000 and 33767 becomes 12999. toCommandId maps
// that whole toolkit span back, so another command or control with an id from 12000 to 12999 would
// be taken for one of these.
const int frameCommandLast = 33767;
const int frameWxFirst = 12000;

bool isPluginCommand(int id) { return id >= plugin::firstPluginCommandId && id <= plugin::lastPluginCommandId; }

// Commands whose state the disabled set governs besides the plug-ins'.
bool isGatedCommand(int id)
{
    return isPluginCommand(id) || id == cmd::coordinateSystemBox || id == cmd::fileNew || id == cmd::fileOpen ||
           id == cmd::fileMerge;
}

// Decides three things: the items get a check mark in appendItems, OnCommand sends them to
// OnViewCommand, and OnUpdateCommand sets their state through OnUpdateViewCommand. An id added
// here needs a case in both of those methods.
bool isViewStateCommand(int id)
{
    return id == cmd::viewWireframe || id == cmd::viewShaded || id == cmd::viewRelativeToWorldCS ||
           id == cmd::viewRelativeToActiveCS || id == cmd::viewShowActiveCS;
}

// Handled by the view: fit, the navigation modes and the standard views.
bool isNavigationCommand(int id)
{
    // OnNavigationCommand has a case for these same eleven ids; an id listed here without one
    // there would be accepted and do nothing.
    switch (id) {
    case cmd::viewZoomAll: case cmd::viewZoom: case cmd::viewPan: case cmd::viewRotate: case cmd::viewTop:
    case cmd::viewFront: case cmd::viewRight: case cmd::viewBack: case cmd::viewLeft: case cmd::viewBottom:
    case cmd::viewIsometric:
        return true;
    default:
        return false;
    }
}

// The navigation modes show a check mark while active.
bool isNavigationModeCommand(int id) { return id == cmd::viewZoom || id == cmd::viewPan || id == cmd::viewRotate; }

bool isSelectionCommand(int id)
{
    return id == cmd::faceSelection || id == cmd::bodySelection || id == cmd::curvesSelection;
}

// A plug-in's update export sets the state of the item through this.
class UpdateUICommand : public plugin::CommandUI {
public:
    // Keeps a reference to the event, so the object must not outlive the update handler that made
    // it.
    UpdateUICommand(wxUpdateUIEvent& event, bool checkable) : m_event(event), m_checkable(checkable) {}
    int getId() const override { return CMainFrame::toCommandId(m_event.GetId()); }
    void enable(bool on) override { m_event.Enable(on); }
    // Only check items show a check; others ignore it.
    void setCheck(int state) override
    {
        // A state other than 1 clears the mark, so 2 has the same effect as 0.
        if (m_checkable)
            m_event.Check(state == 1);
    }
    void setText(std::string const& text) override { m_event.SetText(fromUtf8(text)); }

private:
    wxUpdateUIEvent& m_event;
    bool m_checkable;
};

plugin::MenuTemplateItem templateItem(std::string const& name, int id,
                                      std::vector<plugin::MenuTemplateItem> children = {})
{
    plugin::MenuTemplateItem item;
    item.m_name = name;
    // The template stores toolkit ids. An id of 0 stays 0, which marks a popup heading or, with an
    // empty name, a separator.
    item.m_commandId = id ? CMainFrame::toWxId(id) : 0;
    item.m_children = std::move(children);
    return item;
}

std::vector<plugin::BuiltMenuItem> toBuiltMenu(std::vector<plugin::MenuTemplateItem> const& items)
{
    std::vector<plugin::BuiltMenuItem> built;
    for (plugin::MenuTemplateItem const& item : items) {
        plugin::BuiltMenuItem b;
        b.m_name = item.m_name;
        b.m_commandId = item.m_commandId;
        // Children decide first, so a popup may have an empty name. An item with a name and no
        // children keeps the kind that BuiltMenuItem starts with.
        if (!item.m_children.empty()) {
            b.m_kind = plugin::BuiltMenuItem::Popup;
            b.m_children = toBuiltMenu(item.m_children);
        } else if (item.m_name.empty()) {
            b.m_kind = plugin::BuiltMenuItem::Separator;
        }
        built.push_back(b);
    }
    return built;
}

// Fills a menu in the given order and calls itself for popups. Submenus and items are created with
// new because a toolkit menu takes ownership of what is appended to it.
void appendItems(wxMenu* menu, std::vector<plugin::BuiltMenuItem> const& items)
{
    for (plugin::BuiltMenuItem const& item : items) {
        switch (item.m_kind) {
        case plugin::BuiltMenuItem::Separator:
            menu->AppendSeparator();
            break;
        case plugin::BuiltMenuItem::Popup: {
            wxMenu* sub = new wxMenu;
            appendItems(sub, item.m_children);
            menu->AppendSubMenu(sub, fromUtf8(item.m_name));
            break;
        }
        case plugin::BuiltMenuItem::Command: {
            // A plug-in item whose export was missing has no command.
            if (item.m_commandId == 0) {
                menu->Append(wxID_ANY, fromUtf8(item.m_name))->Enable(false);
                break;
            }
            // The built item carries a toolkit id. The tests and the icon lookup need the command
            // id, while the menu item itself keeps the toolkit id, which its events bring back to
            // OnCommand.
            int id = CMainFrame::toCommandId(item.m_commandId);
            wxItemKind kind = isViewStateCommand(id) || isNavigationModeCommand(id) ? wxITEM_CHECK : wxITEM_NORMAL;
            wxMenuItem* entry = new wxMenuItem(menu, item.m_commandId, fromUtf8(item.m_name), wxEmptyString, kind);
            // A check item shows its check mark, not a picture.
            if (kind == wxITEM_NORMAL) {
                char const* own = client::getFrameCommandIcon(id);
                // An icon that came with the item wins; the frame's own is used when the item has
                // none. The test of own also keeps a null pointer from being turned into a
                // std::string.
                wxBitmapBundle picture = client::makeIconBundle(item.m_icon.empty() && own ? own : item.m_icon,
                                                                wxSize(16, 16), wxART_MENU);
                if (picture.IsOk())
                    entry->SetBitmap(picture);
            }
            menu->Append(entry);
            break;
        }
        }
    }
}

// The accelerator part ("\tCtrl+Z") of an item's label, kept when an update
// replaces the text.
wxString acceleratorSuffix(wxMenuBar* bar, int id)
{
    wxMenuItem* item = bar ? bar->FindItem(id) : nullptr;
    if (!item)
        return wxString();
    // In the label "&Undo\tCtrl+Z" the tab is at position 5 and the result is "\tCtrl+Z", tab
    // included, ready to be appended to a new text.
    wxString label = item->GetItemLabel();
    int tab = label.Find('\t');
    return tab == wxNOT_FOUND ? wxString() : label.Mid(size_t(tab));
}

// A toolbar picture of one of the frame's own commands.
wxBitmapBundle frameIcon(int command)
{
    char const* icon = client::getFrameCommandIcon(command);
    int const size = plugin::DynamicToolBar::buttonImageSize;
    return icon ? client::makeIconBundle(icon, wxSize(size, size)) : wxBitmapBundle();
}

wxBitmap artOr(wxArtID const& art)
{
    return wxArtProvider::GetBitmap(art, wxART_TOOLBAR,
                                    wxSize(plugin::DynamicToolBar::buttonImageSize,
                                           plugin::DynamicToolBar::buttonImageSize));
}

std::string userRegistryPath()
{
    // Without a loaded profile the default roots give the path, so the toolbar layout can be saved
    // and read either way.
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    return ProfileSettings::getUserRegistryPath(settings ? settings->getRoots() : ProfileSettings::getDefaultRoots());
}

// Where the toolbar layout is kept: below the workspace marker, so that a
// layout of another version is dropped with the workspace.
std::string toolBarStateKey()
{
    // The key itself holds the layout text, and the keys below it hold the plug-in toolbars' own
    // values, so removing this tree clears both.
    return std::string(client::ApplicationCore::workspaceSection) + "/" + client::ApplicationCore::workspaceMarker +
           "/ToolBars";
}

// Toolbar 7 becomes "PluginToolBar7". The stored layout identifies panes by name, so another form
// of the name would leave saved layouts without a match.
std::string pluginPaneName(int toolBarId) { return "PluginToolBar" + std::to_string(toolBarId); }

// "Options..." in the open dialog, shown while the chosen file type's
// importer has options.
class ImportOptionsHook : public wxFileDialogCustomizeHook {
public:
    static constexpr char const* label = "Options...";

    ImportOptionsHook(boost::shared_ptr<FileDialogOptions> options, wxFileDialog& dialog)
        : m_pOptions(std::move(options)), m_dialog(dialog)
    {
    }
    void AddCustomControls(wxFileDialogCustomize& customizer) override
    {
        m_pButton = customizer.AddButton(label);
        // The handler captures this, so the hook must live as long as the dialog can send clicks;
        // promptImportFileName keeps it on its stack across the modal call.
        m_pButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (m_pOptions)
                m_pOptions->showImportOptions(filterIndex());
        });
        UpdateCustomControls();
    }
    void UpdateCustomControls() override
    {
        if (!m_pButton)
            return;
        bool has = m_pOptions && m_pOptions->hasImportOptions(filterIndex());
        m_pButton->Show(has);
        m_pButton->Enable(has);
    }

private:
    int filterIndex() const
    {
        // When the dialog cannot say which type is chosen, its preset index is used instead. The
        // toolkit counts filters from 0 and the options from 1, so the first type gives 0 + 1 = 1.
        int index = m_dialog.GetCurrentlySelectedFilterIndex();
        return (index == wxNOT_FOUND ? m_dialog.GetFilterIndex() : index) + 1;
    }

    boost::shared_ptr<FileDialogOptions> m_pOptions;
    wxFileDialog& m_dialog;
    wxFileDialogButton* m_pButton = nullptr;
};

class AboutDialog : public wxDialog {
public:
    explicit AboutDialog(wxWindow* parent)
        : wxDialog(parent, wxID_ANY, CMainFrame::aboutCaption, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE)
    {
        wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticBitmap(this, wxID_ANY, artOr(wxART_INFORMATION)), 0, wxALL, 10);
        row->Add(new wxStaticText(this, 1000, CMainFrame::versionLine), 1, wxALIGN_CENTER_VERTICAL | wxALL, 10);
        wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
        column->Add(row, 1, wxEXPAND);
        // A button with wxID_OK ends the modal loop by itself, so the dialog needs no handler of
        // its own.
        column->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxALL, 10);
        SetSizerAndFit(column);
    }
};

}  // namespace

void CMainFrame::appendMenuItems(wxMenu* menu, std::vector<plugin::BuiltMenuItem> const& items)
{
    appendItems(menu, items);
}

int CMainFrame::toWxId(int commandId)
{
    // The fixed pairs are tried first, then the recent files, then the frame's range; an id that
    // fits none of them is returned unchanged. The third recent file, fileRecentFirst + 2, becomes
    // wxID_FILE1 + 2, which is wxID_FILE3.
    for (IdPair const& pair : idPairs)
        if (pair.command == commandId)
            return pair.wx;
    if (commandId >= cmd::fileRecentFirst && commandId < cmd::fileRecentFirst + recentFileIds)
        return wxID_FILE1 + (commandId - cmd::fileRecentFirst);
    if (commandId >= frameCommandFirst && commandId <= frameCommandLast)
        return frameWxFirst + (commandId - frameCommandFirst);
    return commandId;
}

int CMainFrame::toCommandId(int wxId)
{
    // Mirrors toWxId step by step: 12005 becomes 32768 + 5 = 32773. Event handlers must convert an
    // id here before comparing it with the cmd constants, and a change to one of the two functions
    // needs the matching change in the other.
    for (IdPair const& pair : idPairs)
        if (pair.wx == wxId)
            return pair.command;
    if (wxId >= wxID_FILE1 && wxId <= wxID_FILE9)
        return cmd::fileRecentFirst + (wxId - wxID_FILE1);
    if (wxId >= frameWxFirst && wxId <= frameWxFirst + (frameCommandLast - frameCommandFirst))
        return frameCommandFirst + (wxId - frameWxFirst);
    return wxId;
}

void CMainFrame::setFileDialogRunner(FileDialogRunner runner) { fileDialogRunner() = std::move(runner); }

void CMainFrame::setDocumentOpener(DocumentOpener opener) { documentOpener() = std::move(opener); }

CMainFrame::CMainFrame(CCorvaneUniversalClientApp& app)
    : wxFrame(nullptr, wxID_ANY, CCorvaneUniversalClientDoc::messageCaption, wxDefaultPosition, wxSize(1024, 768)),
      m_app(app), m_commands(app.getDocument(), *this)
{
    m_commands.setPluginHost(&app.getPluginManager());
    SetIcons(client::getProgramIcons());
    client::showMenuIcons();
    // The manager needs its window before createClient and dockToolBars add panes to it.
    m_aui.SetManagedWindow(this);
    // Bound without an id, so commands from menus, toolbars and accelerators arrive at the same
    // handler. OnCommand therefore has to skip the ids it does not know.
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this);
    Bind(wxEVT_MENU_HIGHLIGHT, &CMainFrame::OnMenuHighlight, this);
    Bind(wxEVT_MENU_CLOSE, &CMainFrame::OnMenuClose, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);

    // The keys of the Edit commands that their menu items do not show.
    wxAcceleratorEntry keys[] = {
        wxAcceleratorEntry(wxACCEL_ALT, WXK_BACK, toWxId(cmd::editUndo)),
        wxAcceleratorEntry(wxACCEL_CTRL, WXK_INSERT, toWxId(cmd::editCopy)),
        wxAcceleratorEntry(wxACCEL_SHIFT, WXK_INSERT, toWxId(cmd::editPaste)),
        wxAcceleratorEntry(wxACCEL_NORMAL, WXK_DELETE, toWxId(cmd::editDelete)),
        wxAcceleratorEntry(wxACCEL_CTRL, 'M', toWxId(cmd::fileMerge)),
        wxAcceleratorEntry(wxACCEL_ALT, '1', toWxId(cmd::viewTop)),
        wxAcceleratorEntry(wxACCEL_ALT, '2', toWxId(cmd::viewFront)),
        wxAcceleratorEntry(wxACCEL_ALT, '3', toWxId(cmd::viewRight)),
        wxAcceleratorEntry(wxACCEL_ALT, '4', toWxId(cmd::viewBack)),
        wxAcceleratorEntry(wxACCEL_ALT, '5', toWxId(cmd::viewLeft)),
        wxAcceleratorEntry(wxACCEL_ALT, '6', toWxId(cmd::viewBottom)),
        wxAcceleratorEntry(wxACCEL_ALT, '7', toWxId(cmd::viewIsometric)),
    };
    // The entries carry toolkit ids like the menu items, so a key press and a click reach
    // OnCommand as the same command.
    SetAcceleratorTable(wxAcceleratorTable(int(sizeof(keys) / sizeof(keys[0])), keys));

    // The frame's own menu until the plug-in host rebuilds it.
    setMenu(toBuiltMenu(getMenuTemplate()));
    // The order matters: dockToolBars needs the toolbars to exist, createClient makes the left
    // panel and the view and adds the centre pane, and the single Update afterwards lays out the
    // panes from both.
    createToolBars();
    createStatusBar();
    createClient();
    dockToolBars();
    m_aui.Update();

    // The lambda holds a plain this. The destructor disconnects the stored connection, so that a
    // later change of project cannot call into a destroyed frame.
    m_projectPtrConnection = getProjectPtrChangedSignal()->connect(
        [this](boost::shared_ptr<component::Project> const& project) { onProjectPtrChanged(project); });
    // The signal reports later changes, so a project that is already open is passed on by hand.
    if (m_app.getDocument().getProject())
        onProjectPtrChanged(m_app.getDocument().getProject());
    // Published after the toolbars, status bar, panel and view exist, because calls through the
    // host window work on them.
    client::setHostWindow(this);
    updateTitle();
}

CMainFrame::~CMainFrame()
{
    // Another window may have been registered since; its registration is then left alone.
    if (client::getHostWindow() == this)
        client::setHostWindow(nullptr);
    m_projectPtrConnection.disconnect();
    m_modificationConnection.disconnect();
    // The host must not rebuild a menu bar that is gone.
    m_app.getPluginManager().setFrame(nullptr);
    // wxAuiManager must be detached before its managed window is destroyed, since it hooks into
    // that window's event handling.
    m_aui.UnInit();
}

void CMainFrame::updateTitle() { SetTitle(fromUtf8(m_commands.getWindowTitle())); }

// ------------------------------------------------------------- creation

void CMainFrame::createToolBars()
{
    m_pMainToolBar = new plugin::DynamicToolBar(this, mainToolBarId);
    m_pMainToolBar->addCommandButton(toWxId(cmd::fileNew), "New", frameIcon(cmd::fileNew), "Create a new document");
    m_pMainToolBar->addCommandButton(toWxId(cmd::fileOpen), "Open", frameIcon(cmd::fileOpen),
                                     "Open an existing document");
    m_pMainToolBar->addCommandButton(toWxId(cmd::fileSave), "Save", frameIcon(cmd::fileSave),
                                     "Save the active document");
    m_pMainToolBar->AddSeparator();
    m_pMainToolBar->addCommandButton(toWxId(cmd::editUndo), "Undo", frameIcon(cmd::editUndo),
                                     "Undo the last action");
    m_pMainToolBar->addCommandButton(toWxId(cmd::editRedo), "Redo", frameIcon(cmd::editRedo),
                                     "Redo the previously undone action");
    m_pMainToolBar->AddSeparator();
    m_pMainToolBar->addCommandButton(toWxId(cmd::appAbout), "?", frameIcon(cmd::appAbout),
                                     "Display program information");
    // Realize comes after the last tool, because it computes the bar's layout from the tools
    // present at that moment.
    m_pMainToolBar->Realize();

    struct ViewButton {
        int id;
        char const* label;
        char const* help;
        wxItemKind kind;
    };
    // An id of 0 goes with the separators, which the loop adds without looking at the other
    // columns. The check items are ones whose mark is set through OnUpdateCommand.
    ViewButton const viewButtons[] = {
        {cmd::viewZoomAll, "Fit", "Zoom to Fit", wxITEM_NORMAL},
        {cmd::viewZoom, "Zm", "Zoom inside a selected rectangle", wxITEM_CHECK},
        {cmd::viewPan, "Pan", "Pan", wxITEM_CHECK},
        {cmd::viewRotate, "Rot", "Rotate", wxITEM_CHECK},
        {cmd::viewTop, "T", "Top", wxITEM_NORMAL},
        {cmd::viewFront, "F", "Front", wxITEM_NORMAL},
        {cmd::viewRight, "R", "Right", wxITEM_NORMAL},
        {cmd::viewBack, "Bk", "Back", wxITEM_NORMAL},
        {cmd::viewLeft, "L", "Left", wxITEM_NORMAL},
        {cmd::viewBottom, "Bt", "Bottom", wxITEM_NORMAL},
        {cmd::viewIsometric, "Iso", "Isometric", wxITEM_NORMAL},
        {0, "", "", wxITEM_SEPARATOR},
        {cmd::viewWireframe, "Wf", "Wireframe", wxITEM_CHECK},
        {cmd::viewShaded, "Sh", "Shaded", wxITEM_CHECK},
        {0, "", "", wxITEM_SEPARATOR},
        {cmd::viewRelativeToWorldCS, "W", "Relative to World CS", wxITEM_CHECK},
        {cmd::viewRelativeToActiveCS, "A", "Relative to Active CS", wxITEM_CHECK},
    };
    m_pViewToolBar = new plugin::DynamicToolBar(this, viewToolBarId);
    for (ViewButton const& b : viewButtons) {
        if (b.kind == wxITEM_SEPARATOR)
            m_pViewToolBar->AddSeparator();
        else
            m_pViewToolBar->addCommandButton(toWxId(b.id), b.label, frameIcon(b.id), b.help, b.kind);
    }
    // The toolkit's own drop-down lists misbehave inside toolbars; these
    // are drawn by wx.
    m_pCoordinateSystemBox = new wxOwnerDrawnComboBox(m_pViewToolBar, toWxId(cmd::coordinateSystemBox), wxEmptyString,
                                                      wxDefaultPosition, wxSize(205, -1), 0, nullptr, wxCB_READONLY);
    m_pViewToolBar->AddControl(m_pCoordinateSystemBox);
    m_pCoordinateSystemBox->Bind(wxEVT_COMBOBOX, &CMainFrame::OnSelchangeCoordinateSystem, this);
    m_pViewToolBar->Realize();

    m_pSelectionToolBar = new plugin::DynamicToolBar(this, selectionToolBarId);
    // The button has an id of its own rather than that of body or face selection:
    // createSnapMenuButton swaps its picture and tip between the two, and OnSnapModeDropDown works
    // out which command it stands for at the time of the click.
    m_pSelectionToolBar->addCommandButton(toWxId(cmd::selectionModeButton), "Bdy", frameIcon(cmd::bodySelection),
                                          "Body Selection");
    m_pSelectionToolBar->SetToolDropDown(toWxId(cmd::selectionModeButton), true);
    m_pSelectionToolBar->addCommandButton(toWxId(cmd::curvesSelection), "Crv", frameIcon(cmd::curvesSelection),
                                          "Turn curves selection on/off", wxITEM_CHECK);
    m_pSelectionToolBar->AddSeparator();
    m_pSnapModeBox = new wxOwnerDrawnComboBox(m_pSelectionToolBar, toWxId(cmd::snapModeBox), wxEmptyString,
                                              wxDefaultPosition, wxSize(156, -1), 0, nullptr, wxCB_READONLY);
    // The flags travel in the item's client data as a pointer-sized integer. No object is behind
    // the pointer, so a reader casts it back and nothing is to be freed.
    for (client::SnapModeItem const& item : client::getSnapModeItems())
        m_pSnapModeBox->Append(item.text, reinterpret_cast<void*>(static_cast<intptr_t>(item.flags)));
    m_pSnapModeBox->SetSelection(0);
    // The point-selection editor enables it while it runs.
    m_pSnapModeBox->Disable();
    m_pSelectionToolBar->AddControl(m_pSnapModeBox);
    m_pSelectionToolBar->Realize();
    m_pSelectionToolBar->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &CMainFrame::OnSnapModeDropDown, this,
                              toWxId(cmd::selectionModeButton));

    // The plug-ins' toolbars are not made here; setUpToolBars binds the same handler on them.
    for (plugin::DynamicToolBar* bar : {m_pMainToolBar, m_pViewToolBar, m_pSelectionToolBar})
        bar->Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, &CMainFrame::OnToolBarRightClick, this);
}

void CMainFrame::createStatusBar()
{
    m_pStatusBar = new KrxStatusBar(this);
    SetStatusBar(m_pStatusBar);
    // Menu help goes to the prompt pane only when the prompt is free.
    SetStatusBarPane(-1);
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    // Without a profile the pane shows the text for non-metric units.
    m_pStatusBar->setPaneText(KrxStatusBar::unitsPane, client::getUnitsPaneText(settings && settings->isMetric()));
    // As its tip says: the units are changed on the options' first page,
    // whose OK writes the pane again. Not while commands are held back.
    m_pStatusBar->setUnitsAction([this] {
        if (areCommandsEnabled())
            m_app.getCore().callPlugin("KRXCore.dll", "createOptionsDialog");
    });
}

void CMainFrame::createClient()
{
    m_pSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_NO_XP_THEME);
    // A minimum above zero keeps the user from dragging the sash until one side vanishes.
    m_pSplitter->SetMinimumPaneSize(50);
    m_pLeftPanel = new LeftPanel(m_pSplitter);
    m_pView = new CCorvaneUniversalClientView(m_pSplitter, m_app.getDocument());
    m_pSplitter->SplitVertically(m_pLeftPanel, m_pView, LeftPanel::defaultWidth);
    // With gravity 0 a change of the window's width goes entirely to the view, and the left panel
    // keeps its own.
    m_pSplitter->SetSashGravity(0.0);
    m_aui.AddPane(m_pSplitter, wxAuiPaneInfo().Name("Client").CenterPane().PaneBorder(false));
    // Editors reach the view through this static setting, so the view has to exist before it is
    // made.
    editor::Editor::setView(m_pView);
    m_pView->setSnapTypeChanged([this] { createSnapMenuButton(); });
    m_pView->setProjectReloaded([this] { updateSnapButton(); });
}

void CMainFrame::dockToolBars()
{
    // Common settings of a docked toolbar: a gripper to move it by and no close button. The name
    // is what the stored layout knows the pane by, so it must be unique among the panes.
    auto toolBarPane = [](char const* name, char const* caption, int row, int position) {
        return wxAuiPaneInfo().Name(name).Caption(caption).ToolbarPane().Top().Row(row).Position(position)
            .LeftDockable(true).RightDockable(true).Gripper(true).CloseButton(false);
    };
    struct Own {
        plugin::DynamicToolBar* bar;
        char const* name;
        char const* caption;
    };
    Own const own[] = {{m_pMainToolBar, "MainToolBar", "Main"},
                       {m_pViewToolBar, "ViewToolBar", "View"},
                       {m_pSelectionToolBar, "SelectionToolBar", "Selection"}};
    int position = 0;
    for (Own const& o : own) {
        // GetPane answers with a pane whose IsOk is false when the toolbar is not managed yet. The
        // same method can therefore add the toolbars at the start and put them back in their
        // default places on a reset. The caller has to call Update to show the result.
        wxAuiPaneInfo& pane = m_aui.GetPane(o.bar);
        if (pane.IsOk())
            pane.Top().Row(0).Position(position).Show();
        else
            m_aui.AddPane(o.bar, toolBarPane(o.name, o.caption, 0, position));
        ++position;
    }
    // The plug-ins' toolbars read in ascending id order in the row below
    // the frame's, which fill a screen's width on their own.
    position = 0;
    for (auto const& entry : m_pluginToolBars) {
        // Toolbars whose set-up asked for them to start hidden are hidden again here, so a reset
        // returns to the plug-ins' defaults instead of showing every bar.
        bool hidden = std::find(m_hiddenPluginToolBars.begin(), m_hiddenPluginToolBars.end(), entry.first) !=
                      m_hiddenPluginToolBars.end();
        wxAuiPaneInfo& pane = m_aui.GetPane(entry.second);
        if (pane.IsOk())
            pane.Top().Row(1).Position(position).Show(!hidden);
        else
            m_aui.AddPane(entry.second, toolBarPane(pluginPaneName(entry.first).c_str(), "", 1, position)
                                            .Caption(fromUtf8(pluginPaneName(entry.first)))
                                            .Show(!hidden));
        ++position;
    }
}

// ---------------------------------------------------------------- menus

std::vector<plugin::MenuTemplateItem> CMainFrame::getMenuTemplate()
{
    // Text after a tab becomes the item's accelerator. The standard views spell their keys in
    // brackets, which the toolkit does not interpret, so those keys work through the table in the
    // constructor. The recent-files placeholder takes the first recent id, which is how
    // refreshRecentFiles finds the place for the list.
    return {
        templateItem("&File", 0,
                     {templateItem("&New\tCtrl+N", cmd::fileNew), templateItem("&Open...\tCtrl+O", cmd::fileOpen),
                      templateItem("&Merge...\tCtrl+M", cmd::fileMerge),
                      templateItem("&Save\tCtrl+S", cmd::fileSave), templateItem("Save &As...", cmd::fileSaveAs),
                      templateItem("", 0),
                      templateItem(client::DocumentCommands::recentFilePlaceholder, cmd::fileRecentFirst),
                      templateItem("", 0), templateItem("E&xit", cmd::appExit)}),
        templateItem("&Edit", 0,
                     {templateItem("&Undo\tCtrl+Z", cmd::editUndo), templateItem("&Redo\tCtrl+Y", cmd::editRedo),
                      templateItem("", 0), templateItem("&Copy\tCtrl+C", cmd::editCopy),
                      templateItem("&Paste\tCtrl+V", cmd::editPaste)}),
        templateItem("&View", 0,
                     {templateItem("&Fit", cmd::viewZoomAll), templateItem("&Zoom Rectangle", cmd::viewZoom),
                      templateItem("&Pan", cmd::viewPan), templateItem("&Rotate", cmd::viewRotate),
                      templateItem("", 0), templateItem("Top View (Alt-&1)", cmd::viewTop),
                      templateItem("Front View (Alt-&2)", cmd::viewFront),
                      templateItem("Right View (Alt-&3)", cmd::viewRight),
                      templateItem("Back View (Alt-&4)", cmd::viewBack),
                      templateItem("Left View (Alt-&5)", cmd::viewLeft),
                      templateItem("Bottom View (Alt-&6)", cmd::viewBottom),
                      templateItem("Isometric View (Alt-&7)", cmd::viewIsometric), templateItem("", 0),
                      templateItem("&Wireframe", cmd::viewWireframe), templateItem("S&haded", cmd::viewShaded),
                      templateItem("", 0), templateItem("Relative to Worl&d CS", cmd::viewRelativeToWorldCS),
                      templateItem("Relative to &Active CS", cmd::viewRelativeToActiveCS),
                      templateItem("Show Active CS", cmd::viewShowActiveCS)}),
        // Last: the host keeps the last menu of the frame at the end.
        templateItem("&Help", 0,
                     {templateItem("&Reference Guide...", cmd::helpReferenceGuide),
                      templateItem("&Training Guide...", cmd::helpTrainingGuide),
                      templateItem("&What's New...", cmd::helpWhatsNew), templateItem("", 0),
                      templateItem("&About Corvane Quarix...", cmd::appAbout)}),
    };
}

void CMainFrame::setMenu(std::vector<plugin::BuiltMenuItem> const& menu)
{
    wxMenuBar* bar = new wxMenuBar;
    for (plugin::BuiltMenuItem const& top : menu) {
        wxMenu* sub = new wxMenu;
        // A top-level entry that is not a popup still needs a menu under the bar, so it becomes
        // the one item of a menu with its own name.
        if (top.m_kind == plugin::BuiltMenuItem::Popup)
            appendItems(sub, top.m_children);
        else
            appendItems(sub, {top});
        bar->Append(sub, fromUtf8(top.m_name));
    }
    // SetMenuBar does not delete the bar it replaces, so the old one is fetched first and deleted
    // after the swap.
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(bar);
    delete old;
    // The new menus start with the placeholder in place of the file names, so the list is filled
    // in again.
    refreshRecentFiles();
}

// ------------------------------------------------------ plug-in toolbars

bool CMainFrame::createToolBar(int toolBarId, boost::shared_ptr<plugin::RegisterToolBarHelper> const& helper)
{
    // The offset applies to the window id alone; the map and the set-ups use the bare toolbar id.
    plugin::DynamicToolBar* bar = new plugin::DynamicToolBar(this, toolBarId + pluginToolBarWindowOffset);
    bar->setHelper(helper);
    // Hidden until setUpToolBars has filled it and given it a pane; shown earlier, it would lie
    // undocked over the frame's contents.
    bar->Hide();
    m_pluginToolBars[toolBarId] = bar;
    return true;
}

void CMainFrame::setUpToolBars(std::vector<plugin::ToolBarSetUp> const& toolBars)
{
    plugin::PluginManager const& host = m_app.getPluginManager();
    m_hiddenPluginToolBars.clear();
    for (plugin::ToolBarSetUp const& setUp : toolBars) {
        // A set-up for a toolbar that createToolBar has not made is passed over, and the others
        // still go through.
        auto it = m_pluginToolBars.find(setUp.m_toolBarId);
        if (it == m_pluginToolBars.end())
            continue;
        plugin::DynamicToolBar* bar = it->second;
        for (int id : setUp.m_buttons) {
            std::string tip = host.getToolTip(id);
            std::string help = host.getHelpText(id);
            // The map is reached through the class and keyed by command id, so a command placed on
            // two toolbars has one tip.
            plugin::DynamicToolBar::getToolTipMap()[id] = tip;
            int const size = plugin::DynamicToolBar::buttonImageSize;
            // The short label is made from the tip, or from the help text when the tip is empty.
            bar->addCommandButton(id, plugin::shortLabel(tip.empty() ? help : tip),
                                  client::makeIconBundle(host.getIcon(id), wxSize(size, size)), help);
        }
        bar->Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, &CMainFrame::OnToolBarRightClick, this);
        // The first Realize lays out the buttons just added, and the second one takes in whatever
        // customize() changes.
        bar->Realize();
        bar->customize();
        bar->Realize();
        if (!setUp.m_visible)
            m_hiddenPluginToolBars.push_back(setUp.m_toolBarId);
    }
    // Default places come first, because loadToolBarState restores a layout onto panes the manager
    // already knows. The hidden list must be complete by now, since dockToolBars reads it. Neither
    // call redraws; the one Update at the end applies the combined result.
    dockToolBars();
    loadToolBarState();
    m_aui.Update();
}

plugin::DynamicToolBar* CMainFrame::findCustomToolBar(int toolBarId)
{
    auto it = m_pluginToolBars.find(toolBarId);
    return it == m_pluginToolBars.end() ? nullptr : it->second;
}

namespace {

// A plug-in toolbar's values below the toolbar layout's key.
class StoredToolBarState : public plugin::ToolBarStateArchive {
public:
    // For toolbar 7 the prefix is the layout key followed by "/7/", which keeps the values of
    // different toolbars apart.
    StoredToolBarState(util::KeyValueStore& values, int toolBarId, bool loading)
        : m_values(values), m_prefix(toolBarStateKey() + "/" + std::to_string(toolBarId) + "/"), m_loading(loading)
    {
    }
    bool isLoading() const override { return m_loading; }
    void setValue(std::string const& key, std::string const& value) override
    {
        // A write during loading is ignored, so a helper that writes in the wrong phase cannot
        // change stored values. Reading works in both modes.
        if (!m_loading)
            m_values.setString(m_prefix + key, value);
    }
    bool getValue(std::string const& key, std::string* value) const override
    {
        return m_values.getString(m_prefix + key, value);
    }

private:
    util::KeyValueStore& m_values;
    std::string m_prefix;
    bool m_loading;
};

}  // namespace

void CMainFrame::saveToolBarState()
{
    util::KeyValueStore values(userRegistryPath());
    // Clears the layout and the values below it, so that entries of toolbars that no longer exist
    // do not stay behind. This has to happen before the helpers write.
    values.removeTree(toolBarStateKey());
    // The helpers are called once before and once after the layout is written, and
    // loadToolBarState brackets its reading in the same way. Toolbars without a helper take part
    // through the layout alone.
    for (auto const& entry : m_pluginToolBars)
        if (entry.second->getHelper()) {
            StoredToolBarState archive(values, entry.first, false);
            entry.second->getHelper()->serializeBegin(entry.second, archive);
        }
    // The version stands on the first line and the toolkit's layout string follows it.
    // loadToolBarState compares this same prefix, so the two must be built alike.
    values.setString(toolBarStateKey(), std::string(plugin::DynamicToolBar::stateVersion) + "\n" +
                                            m_aui.SavePerspective().utf8_string());
    for (auto const& entry : m_pluginToolBars)
        if (entry.second->getHelper()) {
            StoredToolBarState archive(values, entry.first, false);
            entry.second->getHelper()->serializeEnd(entry.second, archive);
        }
    // Comes after the closing calls, so that what the helpers write in serializeEnd is included.
    values.flush();
}

bool CMainFrame::loadToolBarState()
{
    util::KeyValueStore values(userRegistryPath());
    for (auto const& entry : m_pluginToolBars)
        if (entry.second->getHelper()) {
            StoredToolBarState archive(values, entry.first, true);
            entry.second->getHelper()->serializeBegin(entry.second, archive);
        }
    std::string state = values.getString(toolBarStateKey(), "");
    // The comparison also fails for text shorter than the prefix, which covers a layout that was
    // never saved; substr and LoadPerspective are then not reached. The false passed to
    // LoadPerspective leaves the redraw to the caller.
    std::string prefix = std::string(plugin::DynamicToolBar::stateVersion) + "\n";
    // A layout of another version is ignored; the toolbars keep their
    // default places and the next save writes this version.
    bool loaded = state.compare(0, prefix.size(), prefix) == 0 &&
                  m_aui.LoadPerspective(fromUtf8(state.substr(prefix.size())), false);
    // These calls are made even when no layout was loaded, so that a helper's serializeBegin is
    // followed by its serializeEnd.
    for (auto const& entry : m_pluginToolBars)
        if (entry.second->getHelper()) {
            StoredToolBarState archive(values, entry.first, true);
            entry.second->getHelper()->serializeEnd(entry.second, archive);
        }
    return loaded;
}

void CMainFrame::OnResetToolbars()
{
    util::KeyValueStore values(userRegistryPath());
    // Removes the whole section, and with it the toolbar layout stored below the marker; the
    // marker is then written back.
    values.removeTree(client::ApplicationCore::workspaceSection);
    values.setString(std::string(client::ApplicationCore::workspaceSection) + "/" +
                         client::ApplicationCore::workspaceMarker,
                     "");
    values.flush();
    // The bars on the screen return to their default places at once, without a restart.
    dockToolBars();
    m_aui.Update();
}

void CMainFrame::OnToolBarRightClick(wxAuiToolBarEvent& event)
{
    // The chosen item comes back as an ordinary menu command, which OnCommand passes to
    // OnResetToolbars. The menu can live on the stack because PopupMenu returns after it has
    // closed.
    wxMenu menu;
    menu.Append(toWxId(cmd::resetToolbars), "Reset All");
    PopupMenu(&menu);
    event.Skip(false);
}

// ------------------------------------------------------- selection mode

void CMainFrame::createSnapMenuButton()
{
    if (!m_pView || !m_pSelectionToolBar)
        return;
    // The face bit alone decides: with it set the button stands for faces, otherwise for bodies.
    // OnSnapModeDropDown makes the same test, so the picture and the command it runs agree.
    bool faces = (m_pView->getSnapType() & client::snapFaces) != 0;
    wxAuiToolBarItem* tool = m_pSelectionToolBar->FindTool(toWxId(cmd::selectionModeButton));
    if (!tool)
        return;
    m_pSelectionToolBar->setCommandImage(tool->GetId(), faces ? "Fce" : "Bdy",
                                         frameIcon(faces ? cmd::faceSelection : cmd::bodySelection));
    tool->SetShortHelp(faces ? "Face Selection" : "Body Selection");
    // The bar is laid out again because the changed tool can need another width.
    m_pSelectionToolBar->Realize();
    m_pSelectionToolBar->Refresh(false);
}

void CMainFrame::OnSnapModeDropDown(wxAuiToolBarEvent& event)
{
    // For a tool with a drop-down the toolkit reports clicks on both halves through this event,
    // and this test tells the arrow from the button.
    if (!event.IsDropDownClicked()) {
        // The button itself runs the command it shows.
        bool faces = m_pView && (m_pView->getSnapType() & client::snapFaces) != 0;
        OnSelectionCommand(faces ? cmd::faceSelection : cmd::bodySelection);
        return;
    }
    wxMenu menu;
    menu.Append(toWxId(cmd::bodySelection), "Body Selection");
    menu.Append(toWxId(cmd::faceSelection), "Face Selection");
    // The rectangle is in the toolbar's own coordinates, so the toolbar and not the frame pops up
    // the menu. The command event then travels up to the frame's OnCommand.
    wxRect rect = m_pSelectionToolBar->GetToolRect(event.GetId());
    m_pSelectionToolBar->PopupMenu(&menu, rect.GetBottomLeft());
}

void CMainFrame::OnNavigationCommand(int id)
{
    if (!m_pView)
        return;
    // The view numbers its standard views: 1 is top, 2 front, 3 right, 4 back, 5 left, 6 bottom
    // and 7 isometric, in the same order as the Alt keys in the constructor.
    switch (id) {
    case cmd::viewZoomAll: m_pView->OnViewZoomAll(); break;
    case cmd::viewZoom: m_pView->OnViewZoom(); break;
    case cmd::viewPan: m_pView->OnViewPan(); break;
    case cmd::viewRotate: m_pView->OnViewRotate(); break;
    case cmd::viewTop: m_pView->OnSelectView1(); break;
    case cmd::viewFront: m_pView->OnSelectView2(); break;
    case cmd::viewRight: m_pView->OnSelectView3(); break;
    case cmd::viewBack: m_pView->OnSelectView4(); break;
    case cmd::viewLeft: m_pView->OnSelectView5(); break;
    case cmd::viewBottom: m_pView->OnSelectView6(); break;
    case cmd::viewIsometric: m_pView->OnSelectView7(); break;
    default: break;
    }
}

bool CMainFrame::OnViewKeyCommand(int id)
{
    if (!m_pView)
        return false;
    // The result says whether the view used the command. routeViewKey hands it to OnCharHook,
    // where false lets the key go on to the focused control; OnCommand ignores it.
    switch (id) {
    case cmd::clearSelection: return m_pView->OnClearSelection();
    case cmd::cycleSelection: return m_pView->OnCycleSelection();
    case cmd::acceptSelection: return m_pView->OnAcceptSelection();
    default: return false;
    }
}

namespace {

bool editsText(wxWindow* window)
{
    // A null window fails the cast and counts as not editing, and so does a read-only text
    // control.
    auto* entry = dynamic_cast<wxTextEntry*>(window);
    return entry && entry->IsEditable();
}

bool isInside(wxWindow* window, wxWindow* ancestor)
{
    // Walks up through the parents, so a window counts as being inside itself. A null window or
    // ancestor gives false.
    for (; window && ancestor; window = window->GetParent())
        if (window == ancestor)
            return true;
    return false;
}

}  // namespace

// Decides whether a key pressed elsewhere in the frame belongs to the view, and returns true when
// the view has used it. The key must stand for a view command, the view must not have the focus
// itself, and the focus must not lie in another top-level window such as a dialog. Having no
// focused window at all is accepted.
bool CMainFrame::routeViewKey(int keyCode, int modifiers, wxWindow* focus)
{
    int const id = client::viewKeyCommand(keyCode, modifiers);
    // The view takes its keys itself, after its overlay controls.
    if (!id || !m_pView || focus == m_pView || (focus && wxGetTopLevelParent(focus) != this))
        return false;
    // Both the rectangle and the mouse position are in screen coordinates, so they can be compared
    // directly.
    bool const pointerOverView = m_pView->GetScreenRect().Contains(wxGetMousePosition());
    if (!client::routesKeyToView(editsText(focus), isInside(focus, m_pLeftPanel), pointerOverView))
        return false;
    return OnViewKeyCommand(id);
}

void CMainFrame::OnCharHook(wxKeyEvent& event)
{
    // Skip(true) lets the key continue to the focused control; without it the hook would swallow
    // ordinary typing. A key the view has used stops here, so it does not act twice.
    event.Skip(!routeViewKey(event.GetKeyCode(), event.GetModifiers(), wxWindow::FindFocus()));
}

void CMainFrame::OnSelectionCommand(int id)
{
    if (!m_pView)
        return;
    // The view holds the selection bits. The command is applied to the current ones and the result
    // is stored back, after which the active editor, if there is one, redraws under the new
    // setting.
    m_pView->setSnapType(client::applySelectionCommand(m_pView->getSnapType(), id));
    if (boost::shared_ptr<editor::EditorManager> editors = m_app.getEditorManager())
        if (boost::shared_ptr<editor::Editor> active = editors->getActiveEditor())
            active->redraw();
}

void CMainFrame::attachOverlayControl(boost::shared_ptr<overlay::OverlayControl> control)
{
    if (m_pView)
        m_pView->attachControl(std::move(control));
}

void CMainFrame::createLeftPanelSheet()
{
    if (m_pLeftPanel)
        m_pLeftPanel->createSheet();
}

// ----------------------------------------------------- coordinate systems

void CMainFrame::onProjectPtrChanged(boost::shared_ptr<component::Project> const& project)
{
    // The old project's connection goes first, so that its changes no longer refill the box once
    // another project is current. The refill at the end runs for a null project too, so the old
    // entries do not linger.
    m_modificationConnection.disconnect();
    m_pProject = project;
    if (project) {
        m_modificationConnection = project->addProjectModificationObserver(
            [this](component::ProjectModificationData const& change) { onProjectModified(change); });
    }
    refillCoordinateSystemBox();
}

void CMainFrame::onProjectModified(component::ProjectModificationData const& change)
{
    if (!client::touchesCoordinateSystems(change))
        return;
    // The queued call reads the project as it is when the UI thread gets to it, not as it was at
    // the time of the change.
    if (!wxThread::IsMain()) {
        // A worker changed the project: the box is the UI thread's.
        CallAfter([this] { refillCoordinateSystemBox(); });
        return;
    }
    refillCoordinateSystemBox();
}

void CMainFrame::refillCoordinateSystemBox()
{
    if (!m_pCoordinateSystemBox)
        return;
    int selected = 0;
    std::vector<client::CoordinateSystemItem> items =
        client::getCoordinateSystemItems(m_pProject.lock(), &selected);
    // The rows of the box and m_coordinateSystemData are rebuilt together, because
    // OnSelchangeCoordinateSystem uses the row number as an index into the data.
    m_pCoordinateSystemBox->Clear();
    m_coordinateSystemData.clear();
    for (client::CoordinateSystemItem const& item : items) {
        m_pCoordinateSystemBox->Append(fromUtf8(item.text));
        m_coordinateSystemData.push_back(item.data);
    }
    // SetSelection sends no selection event, so a refill cannot set off a switch of the coordinate
    // system.
    m_pCoordinateSystemBox->SetSelection(selected);
}

void CMainFrame::OnSelchangeCoordinateSystem(wxCommandEvent&)
{
    int index = m_pCoordinateSystemBox->GetSelection();
    if (index < 0 || std::size_t(index) >= m_coordinateSystemData.size())
        return;
    // The value is either one of three markers, for new, edit and delete, or the component id of
    // the axes to switch to. The markers must be tested first, since the last branch takes
    // whatever is left as an id.
    int data = m_coordinateSystemData[std::size_t(index)];
    boost::shared_ptr<component::Project> project = m_app.getDocument().getProject();
    if (!project)
        return;
    // The plug-in functions receive the addresses of shared pointers, so project and axes are
    // locals that stay alive until the call returns.
    char const* const core = "KRXCore.dll";
    try {
        if (data == client::newCoordinateSystemItem) {
            callPluginFunction1(core, "createActiveCoordinateSystem", &project);
        } else if (data == client::editActiveCoordinateSystemItem) {
            callPluginFunction1(core, "editActiveCoordinateSystem", &project);
        } else if (data == client::deleteActiveCoordinateSystemItem) {
            callPluginFunction1(core, "deleteActiveCoordinateSystem", &project);
        } else {
            boost::shared_ptr<component::Component> axes = project->getComponent(data);
            callPluginFunction2(core, "switchActiveCoordinateSystem", &project, &axes);
        }
    } catch (std::exception const& e) {
        // A function that throws may leave its transaction open. It is aborted before the message
        // appears, so that the project is not held in a half-made change while the user reads it.
        client::ApplicationCore::abortOpenTransaction(project);
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     std::string("The coordinate system could not be changed: ") + e.what());
    } catch (...) {
        client::ApplicationCore::abortOpenTransaction(project);
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     "The coordinate system could not be changed.");
    }
}

// ------------------------------------------------------------ host window

void CMainFrame::enableMenuBar(bool enable)
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    // The menus are switched one by one at the top level, which leaves the states of the items
    // inside them as they are.
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        bar->EnableTop(i, enable);
}

std::vector<int> CMainFrame::getMainToolBarCommands() const
{
    // These are command ids, not the toolkit ids the buttons were created with.
    return {cmd::fileNew, cmd::fileOpen, cmd::fileSave, cmd::editUndo, cmd::editRedo, cmd::appAbout};
}

plugin::PluginManager const& CMainFrame::getPluginHost() const { return m_app.getPluginManager(); }

void CMainFrame::enableLeftPanel(bool enable, bool firstPageOnly)
{
    if (m_pLeftPanel)
        m_pLeftPanel->enablePanel(enable, firstPageOnly);
}

void CMainFrame::showUnits(std::string const& text)
{
    if (m_pStatusBar)
        m_pStatusBar->setPaneText(KrxStatusBar::unitsPane, text);
}

void CMainFrame::addLeftPanelPage(boost::shared_ptr<plugin::LeftPanelPage> const& page)
{
    if (m_pLeftPanel)
        m_pLeftPanel->addPage(page);
}

void CMainFrame::activateLeftPanelPage(int index)
{
    if (m_pLeftPanel)
        m_pLeftPanel->activatePage(index);
}

bool CMainFrame::areCommandsEnabled() const { return m_app.getUIState()->areCommandsEnabled() != 0; }

void CMainFrame::refreshRecentFiles()
{
    wxMenuBar* bar = GetMenuBar();
    wxMenu* menu = nullptr;
    // The item with the first recent id anchors the list, and FindItem also returns the submenu
    // that holds it. A menu bar without that item is left alone.
    if (!bar || !bar->FindItem(wxID_FILE1, &menu) || !menu)
        return;
    size_t position = 0;
    if (!menu->FindChildItem(wxID_FILE1, &position))
        return;
    // The position is read before this loop, because the items that mark it are destroyed here.
    for (int id = wxID_FILE1; id <= wxID_FILE9; ++id)
        if (menu->FindChildItem(id))
            menu->Destroy(id);
    // With no files the count is 1, which keeps an item in the menu as the anchor for the next
    // refresh. With 12 files it is 9, the number of ids available.
    int count = std::min(recentFileIds, std::max<int>(1, int(getRecentFiles().size())));
    for (int i = 0; i < count; ++i) {
        client::DocumentCommands::CommandState state = m_commands.getCommandState(cmd::fileRecentFirst + i);
        menu->Insert(position + size_t(i), wxID_FILE1 + i, fromUtf8(state.text))->Enable(state.enabled);
    }
}

// ---------------------------------------------------------------- commands

void CMainFrame::OnCommand(wxCommandEvent& event)
{
    int id = toCommandId(event.GetId());
    if (client::DocumentCommands::handles(id)) {
        m_commands.runCommand(id);
        // A document command can change the name or state shown in the title, so the title is set
        // again after it.
        updateTitle();
    } else if (id == cmd::appExit) {
        Close();
    } else if (id == cmd::appAbout) {
        OnAbout();
    } else if (isPluginCommand(id)) {
        OnPluginCommand(id);
    } else if (isNavigationCommand(id)) {
        OnNavigationCommand(id);
    } else if (isViewStateCommand(id)) {
        OnViewCommand(id);
    } else if (isSelectionCommand(id)) {
        OnSelectionCommand(id);
    } else if (id == cmd::clearSelection || id == cmd::cycleSelection || id == cmd::acceptSelection) {
        OnViewKeyCommand(id);
    } else if (id == cmd::resetToolbars) {
        OnResetToolbars();
    } else if (id == cmd::helpReferenceGuide) {
        OnHelpDocument(client::referenceGuideDocument);
    } else if (id == cmd::helpTrainingGuide) {
        OnHelpDocument(client::trainingGuideDocument);
    } else if (id == cmd::helpWhatsNew) {
        OnHelpDocument(client::whatsNewDocument);
    } else {
        // Ids that match nothing above go on to other handlers; without Skip the event would end
        // here.
        event.Skip();
    }
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event)
{
    int id = toCommandId(event.GetId());
    // A held-back command is greyed before a plug-in is asked, so its answer cannot enable the
    // command again. Ids outside isGatedCommand ignore the set.
    if (isGatedCommand(id) && m_disabledCommands.count(id)) {
        event.Enable(false);
        return;
    }
    if (id == cmd::coordinateSystemBox) {
        // Enabled explicitly, because no other step would undo the disabling above once the id
        // leaves the set.
        event.Enable(true);
        return;
    }
    if (isPluginCommand(id)) {
        OnUpdatePluginCommand(event);
        return;
    }
    if (isViewStateCommand(id)) {
        OnUpdateViewCommand(event, id);
        return;
    }
    if (isNavigationModeCommand(id)) {
        event.Enable(true);
        // The ids that get this far are zoom, pan and rotate, so the last branch needs no test of
        // its own. Without a view no mode is marked.
        event.Check(m_pView && (id == cmd::viewZoom     ? m_pView->isZoomModeActive()
                                : id == cmd::viewPan    ? m_pView->isPanModeActive()
                                                        : m_pView->isRotateModeActive()));
        return;
    }
    if (id == cmd::curvesSelection) {
        event.Check(m_pView && (m_pView->getSnapType() & client::snapCurves) != 0);
        return;
    }
    // Commands without a state of their own, such as Exit and About, are left to the toolkit's
    // default.
    if (!client::DocumentCommands::handles(id)) {
        event.Skip();
        return;
    }
    client::DocumentCommands::CommandState state = m_commands.getCommandState(id);
    event.Enable(state.enabled);
    // The new text replaces the whole label, so the shortcut is read from the current label and
    // added again; otherwise the first update would drop it. An empty text keeps the label as it
    // is.
    if (!state.text.empty())
        event.SetText(fromUtf8(state.text) + acceleratorSuffix(GetMenuBar(), event.GetId()));
}

void CMainFrame::OnMenuHighlight(wxMenuEvent& event)
{
    if (!m_pStatusBar)
        return;
    // The prompt is saved at the first highlight after a menu opens. Saving it at every highlight
    // would store the previous item's help as the prompt.
    if (!m_menuPromptShown) {
        m_savedPrompt = m_pStatusBar->getPaneText(0);
        m_menuPromptShown = true;
    }
    // The status line of a plug-in's command is its help text's first line.
    std::string help = m_app.getPluginManager().getHelpText(toCommandId(event.GetMenuId()));
    // Help of "Draws a line\nLine" shows "Draws a line"; without a line break find returns npos
    // and the whole text is shown. An item without help brings the saved prompt back.
    m_pStatusBar->setPaneText(0, help.empty() ? m_savedPrompt : help.substr(0, help.find('\n')));
}

void CMainFrame::OnMenuClose(wxMenuEvent& event)
{
    event.Skip();
    // Without the flag, closing a menu in which nothing was highlighted would write an old saved
    // prompt over the current one.
    if (m_pStatusBar && m_menuPromptShown)
        m_pStatusBar->setPaneText(0, m_savedPrompt);
    m_menuPromptShown = false;
}

void CMainFrame::OnViewCommand(int id)
{
    boost::shared_ptr<component::Project> project = m_app.getDocument().getProject();
    boost::shared_ptr<graphics::Drawer> drawer = m_pView ? m_pView->getDrawer() : nullptr;
    switch (id) {
    case cmd::viewWireframe:
    case cmd::viewShaded:
        // The assignment goes through a returned reference and replaces the flags as a whole: 1
        // for wireframe, 2 for shaded. One mode thus switches the other off, and
        // OnUpdateViewCommand marks just one of them.
        if (drawer)
            drawer->getDrawingFlags() = id == cmd::viewWireframe ? 1 : 2;
        if (m_pView)
            m_pView->updateView(0);
        break;
    case cmd::viewRelativeToWorldCS:
    case cmd::viewRelativeToActiveCS:
        // The frame keeps its own copy of the choice for the check marks, so they follow it even
        // without a view.
        m_useWorldCS = id == cmd::viewRelativeToWorldCS;
        if (m_pView)
            m_pView->setUseWorldCS(m_useWorldCS);
        break;
    case cmd::viewShowActiveCS: {
        // The active axes are reached in steps: the project names its project component, and that
        // names the axes by id. A null at one step makes the later ones null as well, and the
        // display flags then stay untouched.
        boost::shared_ptr<component::ProjectComponent> pc =
            project ? boost::dynamic_pointer_cast<component::ProjectComponent>(
                          project->getComponent(project->getProjectComponentId()))
                    : nullptr;
        boost::shared_ptr<component::Component> axes = pc ? project->getComponent(pc->getActiveAxesId()) : nullptr;
        // Exclusive or flips the Hidden bit and leaves the other display flags alone, so shown
        // axes become hidden and hidden ones shown.
        if (axes)
            axes->setDisplayFlags(axes->getDisplayFlags() ^ graphics::Hidden);
        if (m_pView)
            m_pView->updateView(1);
        break;
    }
    default:
        break;
    }
}

void CMainFrame::OnUpdateViewCommand(wxUpdateUIEvent& event, int id)
{
    boost::shared_ptr<graphics::Drawer> drawer = m_pView ? m_pView->getDrawer() : nullptr;
    switch (id) {
    case cmd::viewWireframe:
        event.Check(drawer && (drawer->getDrawingFlags() & 1) != 0);
        break;
    case cmd::viewShaded:
        event.Check(drawer && (drawer->getDrawingFlags() & 2) != 0);
        break;
    case cmd::viewRelativeToWorldCS:
        event.Check(m_useWorldCS);
        break;
    case cmd::viewRelativeToActiveCS:
        event.Check(!m_useWorldCS);
        break;
    case cmd::viewShowActiveCS: {
        boost::shared_ptr<component::Project> project = m_app.getDocument().getProject();
        boost::shared_ptr<component::ProjectComponent> pc =
            project ? boost::dynamic_pointer_cast<component::ProjectComponent>(
                          project->getComponent(project->getProjectComponentId()))
                    : nullptr;
        if (!pc)
            break;
        boost::shared_ptr<component::Component> axes = project->getComponent(pc->getActiveAxesId());
        // The mark means visible, the opposite of the Hidden bit; missing axes show no mark.
        event.Check(axes && !(axes->getDisplayFlags() & graphics::Hidden));
        break;
    }
    default:
        break;
    }
}

namespace {

// The opener runs apart from the program: it is asked how it ended, since
// a missing opener, or one that finds no program for the file, would
// otherwise end in silence.
class HelpOpener : public wxProcess {
public:
    explicit HelpOpener(std::string path) : m_path(std::move(path)) {}
    void OnTerminate(int, int status) override
    {
        if (status != 0)
            getMessageSink().showMessage(MessageSink::Error, client::helpErrorCaption,
                                         client::openerFailedText(m_path, status));
        // An override of OnTerminate is responsible for the wxProcess object, so it deletes itself
        // here and has to be created with new.
        delete this;
    }

private:
    std::string m_path;
};

}  // namespace

void CMainFrame::OnHelpDocument(char const* document)
{
    std::error_code error;
    // The link leads to the running program, so the documents are found from its folder whatever
    // the working directory is.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    std::string path = client::getHelpDocumentPath(program.parent_path().string(), document);
    bool opened = false;
    // The overload with an error_code answers false for an unreadable path instead of throwing.
    bool const present = fs::is_regular_file(path, error);
    if (present) {
        std::vector<std::string> argv = client::getOpenDocumentCommand(path);
        // An opener set through setDocumentOpener gets the same argument list and takes the place
        // of the launch.
        if (documentOpener()) {
            opened = documentOpener()(argv);
        } else {
            // An argument array: the path never passes through a shell.
            std::vector<char const*> args;
            // The array points into argv's strings, so argv must stay alive and unchanged until
            // wxExecute returns. The final null marks the end of the list.
            for (std::string const& arg : argv)
                args.push_back(arg.c_str());
            args.push_back(nullptr);
            auto* opener = new HelpOpener(path);
            // An asynchronous start returns a process id above 0. From then on the opener deletes
            // itself in OnTerminate; otherwise it is deleted here.
            opened = wxExecute(args.data(), wxEXEC_ASYNC, opener) > 0;
            if (!opened)
                delete opener;
        }
    }
    // Opened means that the program was started; a failure after that is reported by HelpOpener.
    if (opened)
        return;
    // The guide is ours to install: its absence is said as such.
    bool const guide = std::string(document) == client::referenceGuideDocument;
    // A guide that is present but could not be started gets the general text, like the other
    // documents.
    getMessageSink().showMessage(MessageSink::Error, client::helpErrorCaption,
                                 !present && guide ? client::missingGuideText(path) : client::helpErrorText);
}

void CMainFrame::OnAbout()
{
    AboutDialog dialog(this);
    dialog.ShowModal();
}

void CMainFrame::OnPluginCommand(int id)
{
    // The host reports a failing command and closes what it left open.
    m_app.getPluginManager().runCommand(id, m_app.getDocument().getProject());
}

void CMainFrame::OnUpdatePluginCommand(wxUpdateUIEvent& event)
{
    // A bound command is enabled unless its update export says otherwise;
    // an unbound id does nothing and shows so.
    event.Enable(m_app.getPluginManager().getCommands().count(toCommandId(event.GetId())) != 0);
    // A missing menu bar or item counts as not checkable, and a plug-in's setCheck then has no
    // effect.
    wxMenuItem* item = GetMenuBar() ? GetMenuBar()->FindItem(event.GetId()) : nullptr;
    UpdateUICommand ui(event, item && item->IsCheckable());
    // Runs after the default Enable above, so that the plug-in's answer has the last word.
    m_app.getPluginManager().updateCommand(ui, m_app.getDocument().getProject());
}

// ------------------------------------------------------- file command host

bool CMainFrame::newDocument() { return m_app.OnFileNew(); }

bool CMainFrame::runFileDialog(wxFileDialog& dialog, std::string* path)
{
    wxString chosen;
    // A runner set from outside stands in for the modal dialog and supplies the path. In both
    // branches a cancel returns false and leaves *path as it was.
    FileDialogRunner const& runner = fileDialogRunner();
    if (runner) {
        if (!runner(dialog, &chosen))
            return false;
    } else {
        if (dialog.ShowModal() != wxID_OK)
            return false;
        chosen = dialog.GetPath();
    }
    *path = chosen.utf8_string();
    return true;
}

bool CMainFrame::promptOpenFileName(std::string* path)
{
    wxFileDialog dialog(this, wxFileSelectorPromptStr, fromUtf8(m_dialogFolder), wxEmptyString,
                        client::DocumentCommands::projectFileFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return runFileDialog(dialog, path);
}

bool CMainFrame::promptImportFileName(std::string const& filter,
                                      boost::shared_ptr<FileDialogOptions> const& options, std::string* path,
                                      int* filterIndex)
{
    wxFileDialog dialog(this, wxFileSelectorPromptStr, fromUtf8(m_dialogFolder), wxEmptyString, fromUtf8(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // The options button of the chosen file type's importer.
    ImportOptionsHook hook(options, dialog);
    // The dialog refers to the hook while it is shown, so the hook is a local of the method and
    // not of this block.
    if (options)
        dialog.SetCustomizeHook(hook);
    // On a cancel neither output is written. Otherwise the filter index is handed back counted
    // from 1, the same count ImportOptionsHook uses, so the first filter gives 1.
    if (!runFileDialog(dialog, path))
        return false;
    *filterIndex = dialog.GetFilterIndex() + 1;
    return true;
}

bool CMainFrame::promptSaveFileName(std::string const& proposed, std::string* path)
{
    // A proposed "/work/part" opens the dialog in "/work" with "part" filled in; a bare "part" has
    // no parent folder, so the dialog starts in m_dialogFolder.
    fs::path name(proposed);
    wxString filter = wxString(client::DocumentCommands::projectFileFilter) + "|" +
                      client::DocumentCommands::allFilesFilter;
    // A saved project's own folder, else where the dialogs start.
    std::string const folder = name.has_parent_path() ? name.parent_path().string() : m_dialogFolder;
    wxFileDialog dialog(this, wxFileSelectorPromptStr, fromUtf8(folder), fromUtf8(name.filename().string()), filter,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return runFileDialog(dialog, path);
}

std::vector<std::string> CMainFrame::getRecentFiles() const
{
    std::vector<std::string> files;
    // Without a history object the list stays empty, and refreshRecentFiles then shows a single
    // item.
    if (wxFileHistory* history = m_app.getRecentFileList())
        for (size_t i = 0; i < history->GetCount(); ++i)
            files.push_back(history->GetHistoryFile(i).utf8_string());
    return files;
}

void CMainFrame::addRecentFile(std::string const& path)
{
    if (wxFileHistory* history = m_app.getRecentFileList())
        history->AddFileToHistory(fromUtf8(path));
    // The menu items are made by refreshRecentFiles, so the changed history shows in the menu
    // after this call.
    refreshRecentFiles();
}

void CMainFrame::removeRecentFile(std::string const& path)
{
    if (wxFileHistory* history = m_app.getRecentFileList()) {
        for (size_t i = 0; i < history->GetCount(); ++i) {
            // The text must match exactly; the same file under a path spelled another way stays in
            // the list.
            if (history->GetHistoryFile(i).utf8_string() == path) {
                history->RemoveFileFromHistory(i);
                // Removal shifts the later entries down, so the loop ends here instead of going on
                // with an outdated index.
                break;
            }
        }
    }
    refreshRecentFiles();
}
