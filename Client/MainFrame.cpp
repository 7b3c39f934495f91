#include "Client/MainFrame.h"

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/MenuGraph.h"
#include "Client/MessageSink.h"

#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/menu.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
namespace cmd = client::commandId;

const char* const CMainFrame::aboutCaption = "About Corvane Quarix";
const char* const CMainFrame::versionLine = "Corvane Quarix version 6.1.0 Build 2193";

namespace {

wxString fromUtf8(std::string const& text) { return wxString::FromUTF8(text.c_str()); }

CMainFrame::FileDialogRunner& fileDialogRunner()
{
    static CMainFrame::FileDialogRunner runner;
    return runner;
}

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

bool isPluginCommand(int id) { return id >= plugin::firstPluginCommandId && id <= plugin::lastPluginCommandId; }

// A plug-in's update export sets the state of the item through this.
class UpdateUICommand : public plugin::CommandUI {
public:
    UpdateUICommand(wxUpdateUIEvent& event, bool checkable) : m_event(event), m_checkable(checkable) {}
    int getId() const override { return m_event.GetId(); }
    void enable(bool on) override { m_event.Enable(on); }
    // Only check items show a check; others ignore it.
    void setCheck(int state) override
    {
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
        case plugin::BuiltMenuItem::Command:
            // A plug-in item whose export was missing has no command.
            if (item.m_commandId == 0)
                menu->Append(wxID_ANY, fromUtf8(item.m_name))->Enable(false);
            else
                menu->Append(item.m_commandId, fromUtf8(item.m_name));
            break;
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
    wxString label = item->GetItemLabel();
    int tab = label.Find('\t');
    return tab == wxNOT_FOUND ? wxString() : label.Mid(size_t(tab));
}

}  // namespace

int CMainFrame::toWxId(int commandId)
{
    for (IdPair const& pair : idPairs)
        if (pair.command == commandId)
            return pair.wx;
    if (commandId >= cmd::fileRecentFirst && commandId < cmd::fileRecentFirst + recentFileIds)
        return wxID_FILE1 + (commandId - cmd::fileRecentFirst);
    return commandId;
}

int CMainFrame::toCommandId(int wxId)
{
    for (IdPair const& pair : idPairs)
        if (pair.wx == wxId)
            return pair.command;
    if (wxId >= wxID_FILE1 && wxId <= wxID_FILE9)
        return cmd::fileRecentFirst + (wxId - wxID_FILE1);
    return wxId;
}

void CMainFrame::setFileDialogRunner(FileDialogRunner runner) { fileDialogRunner() = std::move(runner); }

CMainFrame::CMainFrame(CCorvaneUniversalClientApp& app)
    : wxFrame(nullptr, wxID_ANY, CCorvaneUniversalClientDoc::messageCaption), m_app(app),
      m_commands(app.getDocument(), *this)
{
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this);

    // The keys of the Edit commands that their menu items do not show.
    wxAcceleratorEntry keys[] = {
        wxAcceleratorEntry(wxACCEL_ALT, WXK_BACK, toWxId(cmd::editUndo)),
        wxAcceleratorEntry(wxACCEL_CTRL, WXK_INSERT, toWxId(cmd::editCopy)),
        wxAcceleratorEntry(wxACCEL_SHIFT, WXK_INSERT, toWxId(cmd::editPaste)),
        wxAcceleratorEntry(wxACCEL_NORMAL, WXK_DELETE, toWxId(cmd::editDelete)),
    };
    SetAcceleratorTable(wxAcceleratorTable(int(sizeof(keys) / sizeof(keys[0])), keys));

    // The frame's own menu until the plug-in host rebuilds it.
    setMenu(toBuiltMenu(getMenuTemplate()));
    updateTitle();
}

CMainFrame::~CMainFrame()
{
    // The host must not rebuild a menu bar that is gone.
    m_app.getPluginManager().setFrame(nullptr);
}

void CMainFrame::updateTitle() { SetTitle(fromUtf8(m_commands.getWindowTitle())); }

std::vector<plugin::MenuTemplateItem> CMainFrame::getMenuTemplate()
{
    return {
        templateItem("&File", 0,
                     {templateItem("&New\tCtrl+N", cmd::fileNew), templateItem("&Open...\tCtrl+O", cmd::fileOpen),
                      templateItem("&Save\tCtrl+S", cmd::fileSave), templateItem("Save &As...", cmd::fileSaveAs),
                      templateItem("", 0),
                      templateItem(client::DocumentCommands::recentFilePlaceholder, cmd::fileRecentFirst),
                      templateItem("", 0), templateItem("E&xit", cmd::appExit)}),
        templateItem("&Edit", 0,
                     {templateItem("&Undo\tCtrl+Z", cmd::editUndo), templateItem("&Redo\tCtrl+Y", cmd::editRedo),
                      templateItem("", 0), templateItem("&Copy\tCtrl+C", cmd::editCopy),
                      templateItem("&Paste\tCtrl+V", cmd::editPaste)}),
        // Last: the host keeps the last menu of the frame at the end.
        templateItem("&Help", 0, {templateItem("&About Corvane Quarix...", cmd::appAbout)}),
    };
}

void CMainFrame::setMenu(std::vector<plugin::BuiltMenuItem> const& menu)
{
    wxMenuBar* bar = new wxMenuBar;
    for (plugin::BuiltMenuItem const& top : menu) {
        wxMenu* sub = new wxMenu;
        if (top.m_kind == plugin::BuiltMenuItem::Popup)
            appendItems(sub, top.m_children);
        else
            appendItems(sub, {top});
        bar->Append(sub, fromUtf8(top.m_name));
    }
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(bar);
    delete old;
    refreshRecentFiles();
}

void CMainFrame::refreshRecentFiles()
{
    wxMenuBar* bar = GetMenuBar();
    wxMenu* menu = nullptr;
    if (!bar || !bar->FindItem(wxID_FILE1, &menu) || !menu)
        return;
    size_t position = 0;
    if (!menu->FindChildItem(wxID_FILE1, &position))
        return;
    for (int id = wxID_FILE1; id <= wxID_FILE9; ++id)
        if (menu->FindChildItem(id))
            menu->Destroy(id);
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
        updateTitle();
    } else if (id == cmd::appExit) {
        Close();
    } else if (id == cmd::appAbout) {
        getMessageSink().showMessage(MessageSink::Information, aboutCaption, versionLine);
    } else if (isPluginCommand(id)) {
        OnPluginCommand(id);
    } else {
        event.Skip();
    }
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event)
{
    int id = toCommandId(event.GetId());
    if (isPluginCommand(id)) {
        OnUpdatePluginCommand(event);
        return;
    }
    if (!client::DocumentCommands::handles(id)) {
        event.Skip();
        return;
    }
    client::DocumentCommands::CommandState state = m_commands.getCommandState(id);
    event.Enable(state.enabled);
    if (!state.text.empty())
        event.SetText(fromUtf8(state.text) + acceleratorSuffix(GetMenuBar(), event.GetId()));
}

void CMainFrame::OnPluginCommand(int id)
{
    // The host reports a failing command and closes what it left open.
    m_app.getPluginManager().runCommand(id, m_app.getDocument().getProject());
}

void CMainFrame::OnUpdatePluginCommand(wxUpdateUIEvent& event)
{
    wxMenuItem* item = GetMenuBar() ? GetMenuBar()->FindItem(event.GetId()) : nullptr;
    UpdateUICommand ui(event, item && item->IsCheckable());
    m_app.getPluginManager().updateCommand(ui, m_app.getDocument().getProject());
}

// ------------------------------------------------------- file command host

bool CMainFrame::newDocument() { return m_app.OnFileNew(); }

bool CMainFrame::runFileDialog(wxFileDialog& dialog, std::string* path)
{
    wxString chosen;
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
    wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString,
                        client::DocumentCommands::projectFileFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return runFileDialog(dialog, path);
}

bool CMainFrame::promptSaveFileName(std::string const& proposed, std::string* path)
{
    fs::path name(proposed);
    wxString filter = wxString(client::DocumentCommands::projectFileFilter) + "|" +
                      client::DocumentCommands::allFilesFilter;
    wxFileDialog dialog(this, wxFileSelectorPromptStr, fromUtf8(name.parent_path().string()),
                        fromUtf8(name.filename().string()), filter,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return runFileDialog(dialog, path);
}

std::vector<std::string> CMainFrame::getRecentFiles() const
{
    std::vector<std::string> files;
    if (wxFileHistory* history = m_app.getRecentFileList())
        for (size_t i = 0; i < history->GetCount(); ++i)
            files.push_back(history->GetHistoryFile(i).utf8_string());
    return files;
}

void CMainFrame::addRecentFile(std::string const& path)
{
    if (wxFileHistory* history = m_app.getRecentFileList())
        history->AddFileToHistory(fromUtf8(path));
    refreshRecentFiles();
}

void CMainFrame::removeRecentFile(std::string const& path)
{
    if (wxFileHistory* history = m_app.getRecentFileList()) {
        for (size_t i = 0; i < history->GetCount(); ++i) {
            if (history->GetHistoryFile(i).utf8_string() == path) {
                history->RemoveFileFromHistory(i);
                break;
            }
        }
    }
    refreshRecentFiles();
}
