/*
 * Keeps one current project together with its path, modified flag and record of entries lost on
 * reading. New and open both finish the replacement project before touching the current one, then
 * clear the active view, install the project, reset the per-file state, fire the pointer-changed
 * signal and refresh the views. Both save routes pass the same two gates, no open transaction and
 * no unapproved loss of dropped entries, before writeDocument produces the file. Without a host, a
 * shared headless one stands in. Messages go through the message sink, while the batch variants
 * return their reason as text.
 */
#include "Client/CorvaneUniversalClientDoc.h"
#include "Client/HostServices.h"
#include "Client/MessageSink.h"

#include "Component/ExtraProjectSerializationData.h"
#include "Common/Util/FileReplace.h"
#include "Component/NewDocument.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/ProjectUpgrade.h"
#include "Component/Selection.h"
#include "Component/ViewerComponent.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

const char* const CCorvaneUniversalClientDoc::undoFormat = "Undo %s";
const char* const CCorvaneUniversalClientDoc::redoFormat = "Redo %s";
const char* const CCorvaneUniversalClientDoc::undoText = "Undo";
const char* const CCorvaneUniversalClientDoc::redoText = "Redo";
const char* const CCorvaneUniversalClientDoc::deleteName = "Delete";
const char* const CCorvaneUniversalClientDoc::pasteName = "Paste Objects";
const char* const CCorvaneUniversalClientDoc::messageCaption = "Corvane Quarix";

namespace {

// The program's document, for the static holder-file lookup.
CCorvaneUniversalClientDoc const* g_pDocument = nullptr;

// Fallback host for each document without one of its own, so the read and save paths can call
// through a host pointer without testing for null.
client::DocumentHost g_headlessHost;

// Takes the first component, in the project's own iteration order, that casts to a viewer. Without
// one the result is -1, and readDocument hands that value to the view as it is.
component::ComponentId firstViewerId(boost::shared_ptr<component::Project> const& project)
{
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
        if (boost::dynamic_pointer_cast<component::ViewerComponent>(it->second))
            return it->first;
    return -1;
}

// Puts the selection back when the scope ends.
class SelectionRestorer {
public:
    explicit SelectionRestorer(boost::shared_ptr<component::Project> project) : m_pProject(std::move(project))
    {
        // The selection is recorded on construction, so the object has to exist before anything is
        // unselected.
        component::getSelectedComponents(m_pProject, &m_selected);
    }
    ~SelectionRestorer()
    {
        // The destructor also runs while an exception from the rendering unwinds. A second
        // exception leaving it would terminate the program, so a failed restoration is swallowed.
        try {
            if (!m_selected.empty())
                component::unselectAllAndSelectComponents(m_pProject, m_selected);
        } catch (...) {
        }
    }
    SelectionRestorer(SelectionRestorer const&) = delete;
    SelectionRestorer& operator=(SelectionRestorer const&) = delete;

private:
    boost::shared_ptr<component::Project> m_pProject;
    std::vector<component::ComponentId> m_selected;
};

}  // namespace

CCorvaneUniversalClientDoc::CCorvaneUniversalClientDoc()
{
    // The first document constructed is the one the static lookup uses; a later one does not
    // displace it, and its destruction leaves the pointer alone.
    if (!g_pDocument)
        g_pDocument = this;
}

CCorvaneUniversalClientDoc::~CCorvaneUniversalClientDoc()
{
    if (g_pDocument == this)
        g_pDocument = nullptr;
}

void CCorvaneUniversalClientDoc::addView(client::DocumentView* view)
{
    // Null and repeated views are ignored, so an update reaches each view once. The order of
    // adding matters: the front entry is the active view.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CCorvaneUniversalClientDoc::removeView(client::DocumentView* view)
{
    // Views are not owned, so one must be removed before it is destroyed. Removing the front view
    // makes the next one active; an unknown pointer changes nothing.
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

client::DocumentView* CCorvaneUniversalClientDoc::getActiveView() const
{
    return m_views.empty() ? nullptr : m_views.front();
}

void CCorvaneUniversalClientDoc::updateAllViews(int hint)
{
    for (client::DocumentView* view : m_views)
        view->updateView(hint);
}

void CCorvaneUniversalClientDoc::showMessage(std::string const& text, int kind) const
{
    getMessageSink().showMessage(MessageSink::Kind(kind), messageCaption, text);
}

// Having no project counts as busy, which lets the save paths use m_pProject without a further
// null test.
bool CCorvaneUniversalClientDoc::isBusy() const { return !m_pProject || m_pProject->isTransactionOpen(); }

void CCorvaneUniversalClientDoc::installProject(boost::shared_ptr<component::Project> const& project)
{
    // The old project may live on through other shared pointers; once disconnected, its commits
    // can no longer mark this document modified.
    m_modificationConnection.disconnect();
    m_pProject = project;
    // The observer captures a bare this pointer. The scoped connection is a member, so it ends
    // with the document and the callback cannot outlive it.
    m_modificationConnection = m_pProject->addProjectModificationObserver(
        [this](component::ProjectModificationData const& data) {
            // One non-empty identifier list is enough: a commit that deletes a single component
            // sets the flag, while a commit with three empty lists does not.
            onProjectModified(data.type, !data.addedIds.empty() || !data.deletedIds.empty() ||
                                             !data.modifiedIds.empty());
        });
}

void CCorvaneUniversalClientDoc::onProjectModified(int type, bool changedAnything)
{
    // Undo and redo leave the flag as it is.
    if (type == component::ProjectModificationData::Commit && changedAnything)
        m_isModified = true;
}

// ------------------------------------------------------------------ New, Open

bool CCorvaneUniversalClientDoc::OnNewDocument() { return OnNewDocument(ProjectFill()); }

bool CCorvaneUniversalClientDoc::OnNewDocument(ProjectFill const& fill)
{
    boost::shared_ptr<component::Project> project = boost::make_shared<component::Project>();
    component::ComponentId viewerId;
    try {
        viewerId = component::initNewDocumentProject(project);
    } catch (std::exception const& e) {
        showMessage(std::string("Unable to create a new project: ") + e.what(), MessageSink::Error);
        return false;
    }
    // Nothing of the open document has changed yet, so a refusal only discards the new project.
    if (fill && !fill(project))
        return false;
    // The view lets go of the old graphics while m_pProject still holds the project they came
    // from.
    if (client::DocumentView* view = getActiveView()) {
        view->clearGraphics();
        view->setViewerId(viewerId);
    }
    installProject(project);
    m_pathName.clear();
    m_droppedEntries = 0;
    m_damagedFile.clear();
    m_lossAccepted = false;
    // The overload without arguments passes an empty function, which converts to false; a project
    // that was filled has content not yet saved under a path.
    m_isModified = bool(fill);
    fireProjectPtrChanged(m_pProject);
    updateAllViews(0);
    return true;
}

bool CCorvaneUniversalClientDoc::OnOpenDocument(std::string const& path)
{
    if (!client::ProjectFile::hasProjectFileExtension(path))
        return false;
    std::string error;
    if (openDocument(path, &error))
        return true;
    showMessage(error, MessageSink::Error);
    return false;
}

bool CCorvaneUniversalClientDoc::openDocument(std::string const& path, std::string* error)
{
    if (!client::ProjectFile::hasProjectFileExtension(path)) {
        if (error)
            *error = "\"" + path + "\" is not a project file (.krxc)";
        return false;
    }
    try {
        readDocument(path);
        return true;
    } catch (std::exception const& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

void CCorvaneUniversalClientDoc::readDocument(std::string const& path)
{
    // A copy is used because the callbacks capture the host of this call; the stored settings stay
    // free of them.
    client::UpgraderSettings upgrader = m_upgrader;
    client::DocumentHost* host = m_pHost ? m_pHost : &g_headlessHost;
    upgrader.onStart = [host]() { host->beginUpgradePrompt(); };
    upgrader.onEnd = [host]() { host->endUpgradePrompt(); };
    upgrader.whileWaiting = [host]() { host->dispatchPendingEvents(); };

    // Everything up to the installation works on the new project only, so a
    // failure leaves the open one as it was.
    component::ExtraProjectSerializationDataScope extraData;
    client::ProjectFileReadResult result = client::ProjectFile::readFile(path, upgrader);
    boost::shared_ptr<component::Project> project = result.project;
    try {
        project->makeProjectPointersConsistent();
        component::upgradeProjectToCurrentVersion(project);
    } catch (std::exception const& e) {
        // Failures of the pointer repair or version upgrade are rethrown with the path, as the one
        // error type callers expect from reading.
        throw client::ProjectFileError("Unable to read \"" + path + "\": " + e.what());
    }

    if (client::DocumentView* view = getActiveView()) {
        view->clearGraphics();
        view->setViewerId(firstViewerId(project));
    }
    installProject(project);
    m_pathName = path;
    m_isModified = false;
    m_droppedEntries = result.droppedEntries;
    m_damagedFile = m_droppedEntries > 0 ? path : std::string();
    // Consent applies to a single read; opening the same damaged file again requires it anew.
    m_lossAccepted = false;
    // Opening, like New, starts from an empty cache folder.
    if (boost::shared_ptr<ProfileSettings> settings = ::getProfileSettings())
        settings->clearCache();
    // Fired after path, flags and drop count are set, so listeners querying the document see the
    // new state.
    fireProjectPtrChanged(m_pProject);
    updateAllViews(1);
    if (m_droppedEntries > 0) {
        // The project holds only what survived, so the dropped entries are added back: 3 dropped
        // and 97 present reads as "3 of the 100".
        std::size_t const total = m_droppedEntries + std::size_t(m_pProject->getNumComponents());
        showMessage(std::to_string(m_droppedEntries) + " of the " + std::to_string(total) +
                        " component entries of \"" + path +
                        "\" are damaged or of an unknown kind and were left out. Saving over the file would "
                        "lose them for good: use Save As to keep the original.",
                    MessageSink::Warning);
    }
}

bool CCorvaneUniversalClientDoc::needsConsentToReplace(std::string const& path) const
{
    // With 2 entries dropped from a.krxc, saving to b.krxc passes, while a.krxc is refused until
    // acceptEntryLoss has been called.
    return m_droppedEntries > 0 && !m_lossAccepted && util::isSameFile(path, m_damagedFile);
}

// ---------------------------------------------------------------- Save, Close

void CCorvaneUniversalClientDoc::writeDocument(std::string const& path)
{
    component::ExtraProjectSerializationDataScope extraData;
    client::ProjectFileThumbnail thumbnail;
    if (client::DocumentView* view = getActiveView()) {
        // The thumbnail shows the project unselected; the user's selection
        // comes back afterwards.
        SelectionRestorer restorer(m_pProject);
        // The restorer above has already noted the selection and puts it back at the end of this
        // block, before the project is written.
        component::unselectAllComponents(m_pProject);
        if (view->renderThumbnail(client::projectFileThumbnailSize, &thumbnail.pixels))
            thumbnail.size = client::projectFileThumbnailSize;
        else
            thumbnail.pixels.clear();
    }
    client::ProjectFile::writeFile(path, m_pProject, thumbnail);
}

std::string CCorvaneUniversalClientDoc::lossRefusal(std::string const& path) const
{
    return "\"" + path + "\" is not replaced: " + std::to_string(m_droppedEntries) +
           " of its component entries could not be read and would be lost for good. Save under another name.";
}

bool CCorvaneUniversalClientDoc::DoSave(std::string path, bool replace)
{
    if (isBusy())
        return false;
    if (path.empty())
        path = m_pathName;
    if (path.empty()) {
        client::DocumentHost* host = m_pHost ? m_pHost : &g_headlessHost;
        if (!host->promptProjectFileName(&path) || path.empty())
            return false;
    }
    // Tested only once the path is settled, since an empty argument or the dialog may lead to the
    // damaged file.
    if (needsConsentToReplace(path)) {
        showMessage(lossRefusal(path), MessageSink::Error);
        return false;
    }
    try {
        writeDocument(path);
    } catch (std::exception const& e) {
        showMessage(e.what(), MessageSink::Error);
        return false;
    }
    // With replace false the document keeps its former path, as when writing a copy.
    if (replace)
        m_pathName = path;
    m_isModified = false;
    return true;
}

bool CCorvaneUniversalClientDoc::saveDocument(std::string const& path, std::string* error)
{
    // The refusals are thrown inside the try so that they leave through the same handler as write
    // errors and fill *error alike.
    try {
        if (isBusy())
            throw client::ProjectFileError("Unable to save \"" + path + "\" while a command is in progress");
        if (needsConsentToReplace(path))
            throw client::ProjectFileError(lossRefusal(path));
        writeDocument(path);
    } catch (std::exception const& e) {
        if (error)
            *error = e.what();
        return false;
    }
    // Reached only after a complete write; a failure leaves path and modified flag as they were.
    m_pathName = path;
    m_isModified = false;
    return true;
}

void CCorvaneUniversalClientDoc::OnCloseDocument()
{
    if (m_pHost)
        m_pHost->onDocumentClosing();
}

// ------------------------------------------------------------ Holder files

std::string CCorvaneUniversalClientDoc::resolveHolderDxfFileName(std::string const& name,
                                                                 std::string const& documentPath)
{
    fs::path given(name);
    if (given.has_parent_path() || given.is_absolute())
        return name;
    // For "h.dxf" and the document "/jobs/a.krxc" the result is h.dxf in the folder /jobs. An
    // empty document path has an empty parent, so the bare name comes back.
    return (fs::path(documentPath).parent_path() / given.filename()).string();
}

std::string CCorvaneUniversalClientDoc::getHolderDxfFileName(std::string const& name)
{
    if (!g_pDocument)
        return name;
    return resolveHolderDxfFileName(name, g_pDocument->getPathName());
}
