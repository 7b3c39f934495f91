/*
 * Carries out the File and Edit commands on the document and works out how their menu entries
 * look. runCommand asks getCommandState first, so the rule that greys an entry also blocks its
 * command. Whatever would replace the project goes through SaveModified, which may lead on to
 * OnFileSave and OnFileSaveAs and can stop the command. Foreign files go through promptImport,
 * importerForFile and runImporter, and project files through open. The file dialogs share a
 * remembered folder, and an imported project lends its file's name to the title until it has a
 * path.
 */
#include "Client/DocumentCommands.h"

#include "Client/ApplicationCore.h"
#include "Client/MessageSink.h"
#include "Client/PluginManager.h"
#include "Client/ProjectFile.h"
#include "Common/Util/UserFolders.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace client {

const char* const DocumentCommands::untitledName = "Untitled";
// formatText puts the document's title in place of %s.
const char* const DocumentCommands::saveChangesFormat = "Save changes to %s?";
const char* const DocumentCommands::projectFileFilter = "Corvane Quarix Files (*.krxc)|*.krxc";
// "*.*" would only match names with a dot on this platform.
const char* const DocumentCommands::allFilesFilter = "All Files (*.*)|*";
const char* const DocumentCommands::projectExtension = "krxc";
const char* const DocumentCommands::recentFilePlaceholder = "Recent File";
const char* const DocumentCommands::readErrorText = "Error reading file";

namespace {

// Menus read a single & as the mark of a shortcut letter, so it is doubled to show as itself:
// "R&D" becomes "R&&D".
std::string escapeMnemonics(std::string const& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '&')
            escaped += '&';
        escaped += c;
    }
    return escaped;
}

// Replaces the first %s by plain text search. Percent signs in a file name therefore do no harm,
// as they could in a real format string, and a format without %s comes back unchanged.
std::string formatText(const char* format, std::string const& value)
{
    std::string text = format;
    std::string::size_type at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// Both ends of the range belong to it.
bool isRecentFileId(int id) { return id >= commandId::fileRecentFirst && id <= commandId::fileRecentLast; }

// "*.STL" also as "*.stl", and the other way round.
std::string bothCases(std::string const& patterns)
{
    std::vector<std::string> variants;
    std::istringstream parts(patterns);
    std::string part;
    while (std::getline(parts, part, ';')) {
        std::string lower = part, upper = part;
        // The cast matters: tolower and toupper are undefined for negative values, which a plain
        // char can hold for letters outside ASCII.
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // The pattern as written comes first and repeats are dropped: "*.stl" gives "*.stl;*.STL",
        // while "*.Stl" gives three variants.
        for (std::string const& variant : {part, lower, upper})
            if (std::find(variants.begin(), variants.end(), variant) == variants.end())
                variants.push_back(variant);
    }
    std::string result;
    for (std::string const& variant : variants)
        result += (result.empty() ? "" : ";") + variant;
    return result;
}

}  // namespace

DocumentCommands::DocumentCommands(CCorvaneUniversalClientDoc& document, FileCommandHost& host)
    : m_document(document), m_host(host)
{
}

bool DocumentCommands::handles(int id)
{
    switch (id) {
    case commandId::fileNew:
    case commandId::fileOpen:
    case commandId::fileSave:
    case commandId::fileSaveAs:
    case commandId::fileMerge:
    case commandId::editUndo:
    case commandId::editRedo:
    case commandId::editCopy:
    case commandId::editPaste:
    case commandId::editDelete:
        return true;
    default:
        // The recent files take up a range of ids, so they are tested here instead of being listed
        // as cases.
        return isRecentFileId(id);
    }
}

// Having no project counts as busy as well, which switches off the commands that need one.
bool DocumentCommands::isBusy() const
{
    boost::shared_ptr<component::Project> const& project = m_document.getProject();
    return !project || project->isTransactionOpen();
}

DocumentCommands::CommandState DocumentCommands::getCommandState(int id) const
{
    CommandState state;
    bool idle = !isBusy();
    switch (id) {
    case commandId::fileNew:
    case commandId::fileOpen:
    case commandId::fileMerge:
        state.enabled = idle && m_host.areCommandsEnabled();
        break;
    case commandId::fileSave:
    case commandId::fileSaveAs:
        // Saving does not ask areCommandsEnabled, so it stays possible while the host has the
        // other File commands switched off.
        state.enabled = idle;
        break;
    case commandId::editUndo:
        state = m_document.OnUpdateEditUndo();
        // The text comes from the document and may contain an &, which must not turn into a
        // shortcut mark.
        state.text = escapeMnemonics(state.text);
        break;
    case commandId::editRedo:
        state = m_document.OnUpdateEditRedo();
        state.text = escapeMnemonics(state.text);
        break;
    case commandId::editCopy:
        state = m_document.OnUpdateEditCopy();
        break;
    case commandId::editPaste:
        state = m_document.OnUpdateEditPaste();
        break;
    case commandId::editDelete:
        state = m_document.OnUpdateDelete();
        break;
    default:
        if (isRecentFileId(id)) {
            std::vector<std::string> files = m_host.getRecentFiles();
            std::size_t index = std::size_t(id - commandId::fileRecentFirst);
            // Entries beyond the list get no text. With an empty list the first one shows the
            // placeholder instead.
            if (index < files.size()) {
                state.text = recentFileMenuText(int(index), files[index]);
                state.enabled = idle && m_host.areCommandsEnabled();
            } else if (index == 0) {
                state.text = recentFilePlaceholder;
            }
        }
        // Returns directly, since the idle test has already gone into enabled above.
        return state;
    }
    // Undo, redo, copy, paste and delete bring their state from the document; whatever it says,
    // they stay off while a transaction is open.
    state.enabled = state.enabled && idle;
    return state;
}

bool DocumentCommands::runCommand(int id)
{
    // The state is asked again at the moment of running, because a shortcut key or an outdated
    // menu can send a command that is disabled by now.
    if (!handles(id) || !getCommandState(id).enabled)
        return false;
    switch (id) {
    case commandId::fileNew:
        return OnFileNew();
    case commandId::fileOpen:
        return OnFileOpen();
    case commandId::fileSave:
        return OnFileSave();
    case commandId::fileSaveAs:
        return OnFileSaveAs();
    case commandId::fileMerge:
        return OnFileMerge();
    case commandId::editUndo:
        // The editing commands report true once they have been run. For the File commands the
        // result tells whether they went through.
        m_document.OnEditUndo();
        return true;
    case commandId::editRedo:
        m_document.OnEditRedo();
        return true;
    case commandId::editCopy:
        m_document.OnEditCopy();
        return true;
    case commandId::editPaste:
        m_document.OnEditPaste();
        return true;
    case commandId::editDelete:
        m_document.OnDelete();
        return true;
    default:
        // After the handles() test only the recent file ids can get here, so the difference is an
        // index from 0.
        return OnOpenRecentFile(id - commandId::fileRecentFirst);
    }
}

// ------------------------------------------------------------------ File

bool DocumentCommands::SaveModified()
{
    // True means that the caller may go on and replace the project. Without changes the user is
    // not asked.
    if (!m_document.isModified())
        return true;
    switch (getMessageSink().askYesNoCancel(CCorvaneUniversalClientDoc::messageCaption,
                                            formatText(saveChangesFormat, getTitle()))) {
    case MessageSink::Yes:
        // If the save fails, or its Save As dialog is cancelled, the answer is false and the
        // changed project stays open.
        return OnFileSave();
    case MessageSink::No:
        return true;
    default:
        // Cancel, or any answer other than yes or no, stops the command.
        return false;
    }
}

bool DocumentCommands::OnFileNew()
{
    // The host makes the new document only after the user has settled what happens to the old one.
    if (!SaveModified())
        return false;
    return m_host.newDocument();
}

// Builds the filter text of the file dialog. Entry i of indices is the importer behind the i-th
// plug-in filter, by which the callers turn the chosen filter back into an importer.
std::string DocumentCommands::getImportFilter(bool merge, std::vector<int>* indices) const
{
    std::vector<std::string> filters;
    indices->clear();
    if (m_pPluginHost)
        m_pPluginHost->getImportFilters(*indices, filters);
    // Merging offers no project filter, so plug-in filters start at position 1 there and at
    // position 2 when opening. OnFileOpen and OnFileMerge subtract accordingly.
    std::string result = merge ? "" : projectFileFilter;
    for (std::string const& filter : filters) {
        // "name|pattern|"
        std::string::size_type bar = filter.find('|');
        std::string name = filter.substr(0, bar);
        // A filter without a pattern part accepts all files.
        std::string pattern = bar == std::string::npos ? "*" : filter.substr(bar + 1);
        if (!pattern.empty() && pattern.back() == '|')
            pattern.pop_back();
        // "STL|*.stl|" is added as "STL|*.stl;*.STL", with a bar in front unless it comes first.
        result += (result.empty() ? "" : "|") + name + "|" + bothCases(pattern);
    }
    return result;
}

bool DocumentCommands::promptImport(bool merge, std::vector<int>* indices, std::string* path, int* filterIndex)
{
    std::string filter = getImportFilter(merge, indices);
    boost::shared_ptr<FileDialogOptions> options;
    if (m_pPluginHost) {
        options = boost::make_shared<FileDialogOptionsImpl>(*m_pPluginHost, *indices, merge);
        // The importers make ready while the user looks for the file.
        m_pPluginHost->announceImportDialog();
    }
    *filterIndex = 0;
    m_host.setDialogFolder(getDialogFolder());
    // An accepted dialog with an empty name is treated like a cancelled one.
    if (!m_host.promptImportFileName(filter, options, path, filterIndex) || path->empty())
        return false;
    // The folder is remembered only after a file was chosen, so a cancelled dialog leaves it as it
    // was.
    noteDialogFolder(*path);
    return true;
}

// Corrects the importer when the chosen filter does not fit the file. With importer 0 chosen for
// "part.stl" and only importer 2 naming *.stl, the result is 2. -1 stands for no importer.
int DocumentCommands::importerForFile(int chosen, std::string const& path) const
{
    if (!m_pPluginHost)
        return chosen;
    std::vector<plugin::PluginImporter> const& importers = m_pPluginHost->getImporters();
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Whether a filter "name|*.stl;*.STL|" names the extension; "*" names
    // none in particular.
    auto takes = [&](int index) {
        // Rejects -1 and other indices outside the list, and also names without an extension or
        // with a bare dot, for which there is nothing to match.
        if (index < 0 || std::size_t(index) >= importers.size() || extension.size() < 2)
            return false;
        std::string const& filter = importers[std::size_t(index)].m_filter;
        std::string::size_type const bar = filter.find('|');
        std::istringstream patterns(bar == std::string::npos ? std::string() : filter.substr(bar + 1));
        std::string pattern;
        while (std::getline(patterns, pattern, ';')) {
            if (!pattern.empty() && pattern.back() == '|')
                pattern.pop_back();
            for (char& c : pattern)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // The extension holds its dot, so ".stl" matches the pattern "*.stl" exactly. Both
            // sides are in lower case by now.
            if (pattern == "*" + extension)
                return true;
        }
        return false;
    };
    // The user's own choice wins whenever it names the extension, even if an earlier importer does
    // so too.
    if (takes(chosen))
        return chosen;
    // Otherwise the first importer that names the extension and has a procedure to run is taken.
    for (std::size_t i = 0; i < importers.size(); ++i)
        if (importers[i].m_procedure && takes(int(i)))
            return int(i);
    // With no match the choice stands: an importer picked by hand still gets to try the file, and
    // -1 stays -1.
    return chosen;
}

std::string DocumentCommands::getDialogFolder() const
{
    std::error_code error;
    // The error code overload gives false instead of throwing when the folder has gone or cannot
    // be read, so the search moves on to the next place.
    if (!m_dialogFolder.empty() && fs::is_directory(m_dialogFolder, error))
        return m_dialogFolder;
    std::vector<std::string> const recent = m_host.getRecentFiles();
    // Next comes the folder of the first recent file, if it still exists, and last the user's
    // documents folder.
    if (!recent.empty()) {
        fs::path const folder = fs::path(recent.front()).parent_path();
        if (!folder.empty() && fs::is_directory(folder, error))
            return folder.string();
    }
    return util::getUserDocumentsFolder();
}

void DocumentCommands::noteDialogFolder(std::string const& path)
{
    fs::path const folder = fs::path(path).parent_path();
    // A bare file name has no parent folder and leaves the remembered one in place.
    if (!folder.empty())
        m_dialogFolder = folder.string();
}

bool DocumentCommands::OnFileOpen()
{
    std::vector<int> indices;
    std::string path;
    int filterIndex = 0;
    if (!promptImport(false, &indices, &path, &filterIndex))
        return false;
    if (boost::shared_ptr<ProfileSettings> settings = getProfileSettings())
        settings->clearCache();
    // Under the project filter a file an importer takes is imported.
    bool const importerFilter = filterIndex > 1 && std::size_t(filterIndex - 2) < indices.size();
    // Filter 1 is the project filter, so filter 3 stands for indices[1]. Under the project filter
    // a project file gets -1, and other files are matched to an importer by extension.
    int const importer = importerFilter ? importerForFile(indices[std::size_t(filterIndex - 2)], path)
                         : ProjectFile::hasProjectFileExtension(path) ? -1
                                                                      : importerForFile(-1, path);
    // No importer means that the file is opened as a project. openFile asks about unsaved changes
    // itself, so the question must not come before this.
    if (importer < 0)
        return openFile(path);

    // An imported file becomes a new project, the user may keep the old
    // one, and a file that cannot be imported leaves the old one open.
    if (!SaveModified())
        return false;
    // The importer fills the project that OnNewDocument hands to it, and its result decides
    // whether OnNewDocument succeeds.
    if (!m_document.OnNewDocument([&](boost::shared_ptr<component::Project> const& project) {
            return runImporter(importer, path, project);
        }))
        return false;
    // Ties the title to this one project: getTitle uses it only while the same project is in the
    // document.
    m_pImportedProject = m_document.getProject();
    // The name without folder and extension: "bracket.stl" gives "bracket".
    m_importedTitle = fs::path(path).stem().string();
    if (DocumentView* view = m_document.getActiveView()) {
        // The new project's part fills the view.
        view->setInitialTransformation();
        view->updateView(1);
    }
    return true;
}

bool DocumentCommands::OnFileMerge()
{
    std::vector<int> indices;
    std::string path;
    int filterIndex = 0;
    // Positions count from 1, and the first is a plug-in filter here, so filter 1 stands for
    // indices[0]. A position outside the list is refused like a cancelled dialog.
    if (!promptImport(true, &indices, &path, &filterIndex) || filterIndex < 1 ||
        std::size_t(filterIndex - 1) >= indices.size())
        return false;
    // The importer adds to the current project. Nothing is replaced, so there is no question about
    // saving.
    if (!runImporter(importerForFile(indices[std::size_t(filterIndex - 1)], path), path, m_document.getProject()))
        return false;
    if (DocumentView* view = m_document.getActiveView())
        view->updateView(0);
    return true;
}

bool DocumentCommands::runImporter(int importer, std::string const& path,
                                   boost::shared_ptr<component::Project> const& project)
{
    if (!m_pPluginHost || !project)
        return false;
    // Exceptions from the importer end here, so a failing plug-in cannot carry the client down
    // with it.
    try {
        boost::shared_ptr<plugin::ExchangeCustomData> data = boost::make_shared<plugin::ExchangeCustomData>();
        data->m_fileName = path;
        data->m_importerIndex = importer;
        // 0 is the importer's sign of success; other values are a refusal.
        if (m_pPluginHost->runImporter(importer, project, data) == 0)
            return true;
        // A refusing importer has said why; what it left open is closed.
        ApplicationCore::abortOpenTransaction(project);
        return false;
    } catch (...) {
        // The project stays as the importer found it.
        ApplicationCore::abortOpenTransaction(project);
        // Shown only after an exception, when the importer had no chance to explain itself.
        getMessageSink().showMessage(MessageSink::Error, CCorvaneUniversalClientDoc::messageCaption, readErrorText);
        return false;
    }
}

// Tells a file that would not open (Failed) from a user who chose to keep the current project
// (Kept). OnOpenRecentFile depends on the difference.
DocumentCommands::OpenResult DocumentCommands::open(std::string const& path)
{
    // Refused before the question: the current project must not be saved
    // or dropped for a file that will not open.
    if (!ProjectFile::hasProjectFileExtension(path)) {
        getMessageSink().showMessage(MessageSink::Error, CCorvaneUniversalClientDoc::messageCaption,
                                     "\"" + path + "\" is not a project file (.krxc).");
        return Failed;
    }
    if (!SaveModified())
        return Kept;
    // The document reports a file it cannot read and keeps its project.
    if (!m_document.OnOpenDocument(path))
        return Failed;
    // Reached only after a successful open, so files that fail are not added to the list.
    m_host.addRecentFile(path);
    return Opened;
}

bool DocumentCommands::openFile(std::string const& path) { return open(path) == Opened; }

bool DocumentCommands::OnOpenRecentFile(int index)
{
    std::vector<std::string> files = m_host.getRecentFiles();
    // The list can have become shorter since the menu was built, so the index is checked against
    // it as it is now.
    if (index < 0 || std::size_t(index) >= files.size())
        return false;
    // From here on the entry is known by its path, since opening a file can change the recent list
    // and its positions.
    std::string path = files[std::size_t(index)];
    OpenResult result = open(path);
    // An entry stays when the user only kept the current project.
    if (result == Failed)
        m_host.removeRecentFile(path);
    return result == Opened;
}

bool DocumentCommands::OnFileSave()
{
    std::string const& path = m_document.getPathName();
    // A file that may not be written is saved under another name, not
    // replaced behind the user's back.
    if (path.empty() || (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0))
        return OnFileSaveAs();
    // Entries dropped on reading are lost for good once the file is
    // replaced: Save As is the answer that keeps them.
    if (m_document.needsConsentToReplace(path)) {
        // Yes leads to Save As, No accepts the loss and saves over the file, and anything else
        // leaves file and document alone.
        switch (getMessageSink().askYesNoCancel(
            CCorvaneUniversalClientDoc::messageCaption,
            std::to_string(m_document.getDroppedEntryCount()) + " component entries of \"" + getTitle() +
                "\" could not be read when it was opened. Saving over it would lose them for good.\n\n"
                "Save under another name instead?")) {
        case MessageSink::Yes:
            return OnFileSaveAs();
        case MessageSink::No:
            // Recorded before DoSave, so that the consent is in place when the file is written.
            m_document.acceptEntryLoss();
            break;
        default:
            return false;
        }
    }
    // Unlike OnFileSaveAs, this does not touch the list of recent files.
    return m_document.DoSave(path, true);
}

bool DocumentCommands::OnFileSaveAs()
{
    std::string chosen;
    m_host.setDialogFolder(getDialogFolder());
    if (!m_host.promptSaveFileName(getProposedFileName(), &chosen) || chosen.empty())
        return false;
    // Noted at once, so the folder is kept even if the user refuses one of the questions below.
    noteDialogFolder(chosen);
    // From here on this path counts, not the chosen one: "part" becomes "part.krxc", a file the
    // dialog has not asked about.
    std::string path = withProjectExtension(chosen);
    // The dialog asked about replacing the name it was given, not this one.
    if (path != chosen && fs::exists(path) &&
        !getMessageSink().askYesNo(CCorvaneUniversalClientDoc::messageCaption,
                                   "\"" + path + "\" already exists. Do you want to replace it?"))
        return false;
    // Also needed here, since the user can pick the very file whose entries were dropped. There is
    // no Save As to offer this time, so a plain yes or no is enough.
    if (m_document.needsConsentToReplace(path)) {
        if (!getMessageSink().askYesNo(CCorvaneUniversalClientDoc::messageCaption,
                                       "Replace \"" + path + "\" and lose for good the " +
                                           std::to_string(m_document.getDroppedEntryCount()) +
                                           " component entries that could not be read?"))
            return false;
        m_document.acceptEntryLoss();
    }
    if (!m_document.DoSave(path, true))
        return false;
    // Added only once the file has been written.
    m_host.addRecentFile(path);
    return true;
}

// ------------------------------------------------------------------ Names

std::string DocumentCommands::getTitle() const
{
    std::string const& path = m_document.getPathName();
    if (path.empty()) {
        // The weak pointer does not keep an old project alive. Once another project is open the
        // two differ, and the title falls back to "Untitled".
        boost::shared_ptr<component::Project> imported = m_pImportedProject.lock();
        if (imported && imported == m_document.getProject())
            return m_importedTitle;
        return untitledName;
    }
    return fs::path(path).filename().string();
}

std::string DocumentCommands::getWindowTitle() const
{
    return getTitle() + " - " + CCorvaneUniversalClientDoc::messageCaption;
}

std::string DocumentCommands::getProposedFileName() const
{
    std::string const& path = m_document.getPathName();
    // A document that already has a file proposes its full path, folder included.
    if (!path.empty())
        return path;
    std::string title = getTitle();
    // Cuts the title at the first character that would be awkward in a file name: "gear#2" gives
    // "gear". Without one the title stays whole.
    title = title.substr(0, title.find_first_of("#%;/\\"));
    return title + "." + projectExtension;
}

std::string DocumentCommands::withProjectExtension(std::string const& path)
{
    if (ProjectFile::hasProjectFileExtension(path))
        return path;
    // The extension is added, not swapped: "part.stl" becomes "part.stl.krxc".
    return path + "." + projectExtension;
}

std::string DocumentCommands::recentFileMenuText(int index, std::string const& path)
{
    // Numbers start at 1 and the leading & makes the digit after it the shortcut. Index 0 with
    // "R&D.krxc" gives "&1 R&&D.krxc".
    return "&" + std::to_string(index + 1) + " " + escapeMnemonics(path);
}

}  // namespace client
