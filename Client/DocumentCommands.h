// The File and Edit commands of the main window, without the toolkit: which
// command is enabled and what its menu item says, what each one does to the
// document, the question before a modified project is discarded, the file
// name a save proposes and the window title. The frame maps its menus,
// accelerators and dialogs onto this class and decides nothing itself.
#pragma once

#include "Client/CorvaneUniversalClientDoc.h"
#include "Client/FileDialogOptions.h"

#include <boost/weak_ptr.hpp>

#include <string>
#include <vector>

namespace client {

// Command identifiers of the frame's menus and accelerators.
namespace commandId {
const int fileNew = 57600;
const int fileOpen = 57601;
const int fileSave = 57603;
const int fileSaveAs = 57604;
// The recent-file entries: first, first + 1, ...; the first one stands in
// for the list while it is empty.
const int fileRecentFirst = 57616;
const int fileRecentLast = 57631;
const int editCopy = 57634;
const int editPaste = 57637;
const int editUndo = 57643;
const int editRedo = 57644;
const int appAbout = 57664;
const int appExit = 57665;
// The Delete key; no menu item.
const int editDelete = 32786;
// Imports a file into the open project.
const int fileMerge = 32776;
}  // namespace commandId

// What the file commands need of the program around them: File New's own
// steps, the file dialogs, the recent-file list and the command gate.
class FileCommandHost {
public:
    virtual ~FileCommandHost() = default;
    // A new project, with what the application does on File New.
    virtual bool newDocument() = 0;
    // The open dialog: true and *path set when the user chose a file.
    virtual bool promptOpenFileName(std::string* path) = 0;
    // The Open and Merge dialog with importer filters ("name|pattern|..."):
    // true, *path and *filterIndex (from 1) set when the user chose a file.
    // options answers whether the chosen filter has import options. The
    // default offers the project files alone.
    virtual bool promptImportFileName(std::string const& /*filter*/,
                                      boost::shared_ptr<FileDialogOptions> const& /*options*/, std::string* path,
                                      int* filterIndex)
    {
        *filterIndex = 1;
        return promptOpenFileName(path);
    }
    // The save dialog, proposing `proposed`: true and *path set on OK.
    virtual bool promptSaveFileName(std::string const& proposed, std::string* path) = 0;
    // Most recent first.
    virtual std::vector<std::string> getRecentFiles() const = 0;
    virtual void addRecentFile(std::string const& path) = 0;
    virtual void removeRecentFile(std::string const& path) = 0;
    // False while an editor has disabled the program's commands.
    virtual bool areCommandsEnabled() const { return true; }
    // The folder the next Open, Merge or Save As dialog starts in.
    virtual void setDialogFolder(std::string const& /*folder*/) {}
};

class DocumentCommands {
public:
    typedef CCorvaneUniversalClientDoc::CommandState CommandState;

    // Neither is owned; both must outlive this object.
    DocumentCommands(CCorvaneUniversalClientDoc& document, FileCommandHost& host);

    // The importers that Open and Merge offer; none without a host.
    void setPluginHost(plugin::PluginManager* host) { m_pPluginHost = host; }

    // True for the identifiers this class handles.
    static bool handles(int id);
    // Enabled state and, for undo, redo and the recent files, the menu text
    // (mnemonics marked with '&'). Nothing is enabled while a transaction is
    // open: the project then belongs to the command that opened it.
    CommandState getCommandState(int id) const;
    // Runs the command when its state enables it: a key may reach the frame
    // while its menu item shows an old state. False when it did not run or
    // failed.
    bool runCommand(int id);

    bool OnFileNew();
    // Project files and every importer's files: a project file replaces the
    // open project, any other is imported into a new project.
    bool OnFileOpen();
    // Imports a file into the open project.
    bool OnFileMerge();
    // The importer Open and Merge run for a file chosen under importer
    // `chosen`'s filter: that one, unless its filter does not take the
    // file's extension and another importer's does (a filter left on from
    // the last import). Open under the project filter asks with chosen -1,
    // which stays -1 when no importer takes the file.
    int importerForFile(int chosen, std::string const& path) const;
    // Where Open, Merge and Save As start: the folder of the file last chosen
    // in one of them, else of the most recent file, else the user's
    // documents folder; a folder that is gone counts as none.
    std::string getDialogFolder() const;
    // The dialog filter of Open (project files first) or Merge (importers
    // alone); *indices gets the importer of each importer filter. Patterns
    // match either letter case, as users name files both ways.
    std::string getImportFilter(bool merge, std::vector<int>* indices) const;
    bool OnFileSave();
    bool OnFileSaveAs();
    // Entry index (0 = most recent) of the recent-file list. An entry whose
    // file cannot be read leaves the list.
    bool OnOpenRecentFile(int index);
    // Opens a project file in place of the current project, asking first
    // when that one is modified.
    bool openFile(std::string const& path);

    // Asks whether to save a modified project: Yes saves (false when the
    // save did not happen), No discards, Cancel keeps it (false). True at
    // once when there is nothing to lose.
    bool SaveModified();

    // The document's name: the file name, the imported file's name without
    // its extension, "Untitled" before the first save.
    std::string getTitle() const;
    // "<title> - Corvane Quarix".
    std::string getWindowTitle() const;
    // What the save dialog proposes: the document's file, else the title
    // up to the first of # % ; / \ with the project extension.
    std::string getProposedFileName() const;

    // A chosen save name ends in the project extension: Open refuses others.
    static std::string withProjectExtension(std::string const& path);
    static std::string recentFileMenuText(int index, std::string const& path);

    static const char* const untitledName;        // "Untitled"
    static const char* const saveChangesFormat;   // "Save changes to %s?"
    static const char* const projectFileFilter;   // "Corvane Quarix Files (*.krxc)|*.krxc"
    static const char* const allFilesFilter;      // "All Files (*.*)|*"
    static const char* const projectExtension;    // "krxc"
    static const char* const recentFilePlaceholder;  // "Recent File"
    static const char* const readErrorText;          // "Error reading file"

private:
    enum OpenResult { Opened, Kept, Failed };
    OpenResult open(std::string const& path);
    bool isBusy() const;
    // The Open or Merge dialog; false when nothing was chosen.
    bool promptImport(bool merge, std::vector<int>* indices, std::string* path, int* filterIndex);
    // Runs the importer on the project; false when it refused the file (it
    // said why) or failed (reported here).
    bool runImporter(int importer, std::string const& path, boost::shared_ptr<component::Project> const& project);
    // Remembers the folder of a file chosen in a dialog.
    void noteDialogFolder(std::string const& path);

    CCorvaneUniversalClientDoc& m_document;
    FileCommandHost& m_host;
    plugin::PluginManager* m_pPluginHost = nullptr;
    // The project an Open made from an imported file, and its title.
    boost::weak_ptr<component::Project> m_pImportedProject;
    std::string m_importedTitle;
    std::string m_dialogFolder;
};

}  // namespace client
