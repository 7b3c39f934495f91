// The program's single document: owns the current project, builds the
// project of File New, reads and writes project files (handing older formats
// to the upgrader), and runs the Edit commands on the project. It holds no
// window: the GUI binds it to its frame, view, dialogs and clipboard through
// the interfaces of DocumentHost.h and ComponentClipboard.h, and batch and
// regression runs use it as it is.
#pragma once

#include "Client/DocumentHost.h"
#include "Client/ProjectFile.h"
#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace component {
class Project;
}

namespace client {
class ClipboardAccess;
}

class CCorvaneUniversalClientDoc {
public:
    // What an update handler sets on its menu item or button.
    struct CommandState {
        bool enabled = false;
        std::string text;  // empty: keep the item's text
    };

    CCorvaneUniversalClientDoc();
    ~CCorvaneUniversalClientDoc();
    CCorvaneUniversalClientDoc(CCorvaneUniversalClientDoc const&) = delete;
    CCorvaneUniversalClientDoc& operator=(CCorvaneUniversalClientDoc const&) = delete;

    // Wiring; none is owned. Without a host or clipboard the headless
    // defaults apply (no save dialog, no clipboard). Messages go to the
    // process's MessageSink.
    void setHost(client::DocumentHost* host) { m_pHost = host; }
    void setClipboard(client::ClipboardAccess* clipboard) { m_pClipboard = clipboard; }
    void addView(client::DocumentView* view);
    void removeView(client::DocumentView* view);
    // The first view; null when there is none.
    client::DocumentView* getActiveView() const;
    void setUpgraderSettings(client::UpgraderSettings const& settings) { m_upgrader = settings; }

    boost::shared_ptr<component::Project> const& getProject() const { return m_pProject; }
    std::string const& getPathName() const { return m_pathName; }
    bool isModified() const { return m_isModified; }
    void setModifiedFlag(bool modified) { m_isModified = modified; }
    // New and a successful read fire the host's project-pointer-changed
    // signal with the new project.
    // File New: a new project with one viewer and 256 layers; not modified.
    bool OnNewDocument();
    // A new project that `fill` works on before it replaces the open one (an
    // imported file): when fill answers false the open project stays, and
    // nothing is said. The filled project counts as modified.
    typedef std::function<bool(boost::shared_ptr<component::Project> const&)> ProjectFill;
    bool OnNewDocument(ProjectFill const& fill);
    // File Open: false without a message for a name not ending in ".krxc"
    // (any case); a file that cannot be read is reported through the
    // message sink and leaves the open project as it was.
    bool OnOpenDocument(std::string const& path);
    // The same without messages, for batch runs: false and the reason in
    // *error (when given).
    bool openDocument(std::string const& path, std::string* error);
    // Reads whatever the name; a read error is thrown (ProjectFileError).
    void readDocument(std::string const& path);
    // Saves to path, or to the document's path when empty, else asks the
    // host for one. The previous file survives a failed save. Does nothing
    // (false) while a transaction is open, nor over a file whose entries were
    // dropped on reading without the user's consent. Errors go to the
    // message sink.
    bool DoSave(std::string path, bool replace = true);
    // Saves to path and takes it as the document's path, without messages:
    // false and the reason in *error (when given). A batch run never asks:
    // it refuses to replace a file whose entries were dropped on reading.
    bool saveDocument(std::string const& path, std::string* error);
    // Writes the project file without touching the document's path or
    // modified flag; throws ProjectFileError.
    void writeDocument(std::string const& path);
    void OnCloseDocument();

    // Edit commands. Undo, redo, paste and delete do nothing while a
    // transaction is open; paste takes only components copied from the
    // project that is open now.
    void OnEditUndo();
    void OnEditRedo();
    void OnEditCopy();
    void OnEditPaste();
    void OnDelete();
    CommandState OnUpdateEditUndo() const;
    CommandState OnUpdateEditRedo() const;
    CommandState OnUpdateEditCopy() const;
    CommandState OnUpdateEditPaste() const;
    CommandState OnUpdateDelete() const;

    // Entries dropped while reading the last file (0 when all were read).
    std::size_t getDroppedEntryCount() const { return m_droppedEntries; }
    // True when path is the file whose entries were dropped on reading and
    // the user has not agreed to lose them: saving there would make the loss
    // permanent. DoSave and saveDocument refuse such a path.
    bool needsConsentToReplace(std::string const& path) const;
    // The user agreed to replace the damaged file with what was read.
    void acceptEntryLoss() { m_lossAccepted = true; }

    // A bare holder-profile file name resolves against the folder of the
    // program's document; a name with a folder comes back unchanged.
    static std::string getHolderDxfFileName(std::string const& name);
    static std::string resolveHolderDxfFileName(std::string const& name, std::string const& documentPath);

    // Texts of the Edit commands.
    static const char* const undoFormat;   // "Undo %s"
    static const char* const redoFormat;   // "Redo %s"
    static const char* const undoText;     // "Undo"
    static const char* const redoText;     // "Redo"
    static const char* const deleteName;   // "Delete"
    static const char* const pasteName;    // "Paste Objects"
    static const char* const messageCaption;  // "Corvane Quarix"

private:
    void installProject(boost::shared_ptr<component::Project> const& project);
    void onProjectModified(int type, bool changedAnything);
    void updateAllViews(int hint);
    void showMessage(std::string const& text, int kind) const;
    bool isBusy() const;
    std::string lossRefusal(std::string const& path) const;

    boost::shared_ptr<component::Project> m_pProject;
    boost::signals2::scoped_connection m_modificationConnection;
    std::string m_pathName;
    bool m_isModified = false;
    std::size_t m_droppedEntries = 0;
    // The file read with dropped entries, and whether the user agreed to
    // replace it.
    std::string m_damagedFile;
    bool m_lossAccepted = false;

    client::DocumentHost* m_pHost = nullptr;
    client::ClipboardAccess* m_pClipboard = nullptr;
    std::vector<client::DocumentView*> m_views;
    client::UpgraderSettings m_upgrader;

    // The project the clipboard's identifiers belong to, and the block that
    // was put there.
    boost::weak_ptr<component::Project> m_pClipboardSource;
    std::vector<std::uint8_t> m_clipboardBlock;
};
