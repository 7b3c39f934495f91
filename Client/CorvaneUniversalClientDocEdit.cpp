// The Edit commands of the document: undo, redo, copy, paste and delete.
#include "Client/ComponentClipboard.h"
#include "Client/CorvaneUniversalClientDoc.h"
#include "Client/HostServices.h"
#include "Client/MessageSink.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"

namespace {

// Puts name in place of the first "%s" of format: "Undo %s" with "Move" gives "Undo Move". A
// format without "%s" comes back unchanged. Since name is inserted and not scanned again, a
// percent sign inside it stays plain text.
std::string formatName(const char* format, std::string const& name)
{
    std::string text = format;
    std::string::size_type at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

// Closes the clipboard on every path out.
class ClipboardCloser {
public:
    // Build it after open() has succeeded: the destructor calls close() without a test.
    explicit ClipboardCloser(client::ClipboardAccess* clipboard) : m_pClipboard(clipboard) {}
    ~ClipboardCloser() { m_pClipboard->close(); }
    ClipboardCloser(ClipboardCloser const&) = delete;
    ClipboardCloser& operator=(ClipboardCloser const&) = delete;

private:
    client::ClipboardAccess* m_pClipboard;
};

bool isRootGeomGroup(boost::shared_ptr<component::Component> const& c)
{
    // The cast gives null for any other kind of component, which makes the answer false. A group
    // with a parent id other than -1 sits inside something else and does not count.
    auto group = boost::dynamic_pointer_cast<component::GeomGroupComponent>(c);
    return group && group->getParentId() == -1;
}

}  // namespace

void CCorvaneUniversalClientDoc::OnEditUndo()
{
    if (isBusy())
        return;
    m_pProject->undo();
    // Hint 0 asks a view for a redraw. Hint 1 would also mark the viewers' drawers dirty and
    // report the project as reloaded.
    updateAllViews(0);
}

void CCorvaneUniversalClientDoc::OnEditRedo()
{
    if (isBusy())
        return;
    m_pProject->redo();
    updateAllViews(0);
}

CCorvaneUniversalClientDoc::CommandState CCorvaneUniversalClientDoc::OnUpdateEditUndo() const
{
    CommandState state;
    state.text = undoText;
    if (m_pProject && m_pProject->canUndo()) {
        std::string name;
        m_pProject->getUndoName(&name);
        state.text = formatName(undoFormat, name);
        // While a transaction is open the entry still names the step it would undo, but is
        // disabled.
        state.enabled = !m_pProject->isTransactionOpen();
    }
    return state;
}

CCorvaneUniversalClientDoc::CommandState CCorvaneUniversalClientDoc::OnUpdateEditRedo() const
{
    CommandState state;
    state.text = redoText;
    if (m_pProject && m_pProject->canRedo()) {
        std::string name;
        m_pProject->getRedoName(&name);
        state.text = formatName(redoFormat, name);
        state.enabled = !m_pProject->isTransactionOpen();
    }
    return state;
}

void CCorvaneUniversalClientDoc::OnEditCopy()
{
    if (!m_pProject || !m_pClipboard)
        return;
    if (!m_pClipboard->open()) {
        showMessage("Unable to open the clipboard", MessageSink::Error);
        return;
    }
    ClipboardCloser closer(m_pClipboard);
    if (!m_pClipboard->empty()) {
        showMessage("Unable to empty the clipboard", MessageSink::Error);
        return;
    }
    // The old block is gone from the clipboard by now, so the record of it goes as well. If the
    // selection is empty or setting the data fails, the returns below leave no source that could
    // match an open project.
    m_pClipboardSource.reset();
    m_clipboardBlock.clear();
    std::vector<component::ComponentId> ids;
    component::getSelectedComponents(m_pProject, &ids);
    if (ids.empty())
        return;
    std::vector<std::uint8_t> block = client::buildComponentIdBlock(ids);
    if (!m_pClipboard->setComponentBlock(block)) {
        showMessage("Unable to set Clipboard data", MessageSink::Error);
        return;
    }
    // Recorded after the clipboard has accepted the block, so that OnEditPaste can compare both.
    // The source is held weakly (see the lock() calls), so a copy does not keep a closed project
    // alive.
    m_pClipboardSource = m_pProject;
    m_clipboardBlock = block;
}

CCorvaneUniversalClientDoc::CommandState CCorvaneUniversalClientDoc::OnUpdateEditCopy() const
{
    CommandState state;
    if (!m_pProject)
        return state;
    std::vector<boost::shared_ptr<component::Component>> selected;
    component::getSelectedComponents(m_pProject, &selected);
    // Something must be selected, and one root group among the selection is enough to disable the
    // command: two parts and one root group cannot be copied together.
    state.enabled = !selected.empty();
    for (auto it = selected.rbegin(); it != selected.rend() && state.enabled; ++it)
        if (isRootGeomGroup(*it))
            state.enabled = false;
    return state;
}

void CCorvaneUniversalClientDoc::OnEditPaste()
{
    if (isBusy() || !m_pClipboard || !m_pClipboard->hasComponentBlock())
        return;
    if (!m_pClipboard->open()) {
        showMessage("Unable to open the clipboard", MessageSink::Error);
        return;
    }
    ClipboardCloser closer(m_pClipboard);
    // From here on each return, and the rethrow further down, closes the clipboard through closer.
    std::vector<std::uint8_t> block;
    if (!m_pClipboard->getComponentBlock(&block))
        return;
    // The block names components by identifier only: it means something in
    // the project it was copied from and nowhere else.
    if (m_pClipboardSource.lock() != m_pProject || block != m_clipboardBlock) {
        showMessage("The clipboard holds components of another project; they cannot be pasted here.",
                    MessageSink::Information);
        return;
    }
    std::vector<component::ComponentId> ids = client::parseComponentIdBlock(block);
    // Checked before the transaction begins, so a block without identifiers leaves no empty step
    // behind.
    if (ids.empty())
        return;

    std::vector<component::ComponentId> copies;
    // The copies share one transaction, so a failure at the third also abandons the first two.
    m_pProject->beginTransaction(pasteName);
    try {
        for (component::ComponentId id : ids) {
            // A component may have been deleted since it was copied. With 4, 7 and 9 in the block
            // and 7 gone, 4 and 9 are still pasted.
            boost::shared_ptr<component::Component> source = m_pProject->getComponent(id);
            if (!source)
                continue;
            boost::shared_ptr<component::Component> copy;
            source->deepCopy(m_pProject, copy);
            if (copy)
                copies.push_back(copy->getId());
        }
    } catch (...) {
        m_pProject->abortTransaction();
        throw;
    }
    m_pProject->endTransaction(true);
    component::unselectAllAndSelectComponents(m_pProject, copies);
}

CCorvaneUniversalClientDoc::CommandState CCorvaneUniversalClientDoc::OnUpdateEditPaste() const
{
    CommandState state;
    // Compares the source project but not the bytes of the block. A block replaced since the copy
    // can therefore pass here and still be refused, with a message, by OnEditPaste.
    state.enabled = !isBusy() && m_pClipboard && m_pClipboard->hasComponentBlock() &&
                    m_pClipboardSource.lock() == m_pProject;
    return state;
}

void CCorvaneUniversalClientDoc::OnDelete()
{
    // Inside an editor's transaction the abort below would throw away the
    // editor's own changes.
    if (isBusy())
        return;
    m_pProject->beginTransaction(deleteName);
    try {
        // The identifiers are collected before the first deletion, so the loop does not walk a
        // selection that is changing under it.
        std::vector<component::ComponentId> ids;
        component::getSelectedComponents(m_pProject, &ids);
        if (ids.empty()) {
            // With nothing selected the transaction is dropped, not ended, so no empty step is
            // recorded.
            m_pProject->abortTransaction();
        } else {
            for (component::ComponentId id : ids)
                m_pProject->deleteComponent(id);
            m_pProject->endTransaction(true);
        }
    } catch (...) {
        // The exception may come from ending or aborting the transaction itself, when it may
        // already be closed; the test avoids a second abort.
        if (m_pProject->isTransactionOpen())
            m_pProject->abortTransaction();
        throw;
    }
    updateAllViews(0);
}

CCorvaneUniversalClientDoc::CommandState CCorvaneUniversalClientDoc::OnUpdateDelete() const
{
    CommandState state;
    // Without a host the project alone decides. The selection is not looked at here; OnDelete
    // deals with an empty one.
    state.enabled = m_pProject && (m_pHost ? m_pHost->areCommandsEnabled() : true);
    return state;
}
