/*
 * Holds a project's components by identifier and records their changes for undo. A transaction
 * opens a record on the undo stack: a touched component is entered with a copy of its earlier
 * state, an added one with a null pointer. Ending the outermost level carries changes to
 * dependants, performs the queued deletions, closes the record and signals observers. Undo and
 * redo exchange a record's entries with the live map, which yields the record for the opposite
 * direction. What a record means is read by comparing it with the live map, so the map must be up
 * to date before a signal is sent.
 */
#include "Component/Project.h"

#include "Common/Util/Assert.h"
#include "Common/Util/ParamNames.h"
#include "Component/ArchiveCopy.h"
#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/LoadOrphans.h"
#include "Component/ProjectComponent.h"
#include "Component/ViewerComponent.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <deque>
#include <set>

namespace component {

namespace {

// What suspendTransaction hands out: the open record, its nesting level and
// the live objects of the components it touched.
struct SuspendedTransaction {
    Project::UndoRecord record;
    int level = 0;
    // Needed beside the record, because the record holds only earlier states; the changed and
    // added objects leave the map when the transaction is aborted.
    std::map<ComponentId, boost::shared_ptr<Component>> live;
};

}  // namespace

// ---------------------------------------------------------------- UndoStack

void Project::UndoStack::popFront()
{
    // Only closed records count in the total.
    if (!m_records.front().m_isOpen)
        m_byteTotal -= m_records.front().m_byteSize;
    m_records.pop_front();
}

void Project::UndoStack::popBack()
{
    if (!m_records.back().m_isOpen)
        m_byteTotal -= m_records.back().m_byteSize;
    m_records.pop_back();
}

void Project::UndoStack::clear()
{
    m_records.clear();
    m_byteTotal = 0;
}

// ------------------------------------------------------------------ Project

Project::Project()
    : m_nextId(0),
      m_projectComponentId(-1),
      m_pUndoStack(boost::make_shared<UndoStack>()),
      m_pRedoStack(boost::make_shared<UndoStack>()),
      m_activeGeomGroupId(-1)
{
    noteObjectMade(this);
}

Project::~Project() { noteObjectGone(this); }

ComponentId Project::addComponent(boost::shared_ptr<Component> const& component)
{
    KRX_ASSERT(component);
    // A loaded project may hold identifiers at or above the stored next
    // identifier; never overwrite a live component.
    while (m_components.count(m_nextId))
        m_nextId = m_nextId + 1;
    ComponentId id = m_nextId;
    m_nextId = m_nextId + 1;

    // Entered in the map, with identifier and project set, before postAddCallback runs, so the
    // callback can find the component and attach it to others.
    m_components[id] = component;
    component->setId(id);
    component->setProject(weak_from_this().lock());
    component->m_layerId = -1;
    component->postAddCallback();
    if (isTransactionOpen()) {
        UndoRecord& record = m_pUndoStack->back();
        // Null means "did not exist before", and undo and abort then erase the component. Assigned
        // after the callback so that it replaces a snapshot the callback's own changes may have
        // recorded.
        record.m_entries[id] = boost::shared_ptr<Component>();
    }
    return id;
}

void Project::deleteComponent(ComponentId id)
{
    KRX_ASSERT(m_pUndoStack->size() && m_pUndoStack->back().m_isOpen);
    // Only queued: the component stays in the map, and getComponent still returns it until the
    // outermost level ends. Queuing an identifier twice does no harm, since the commit skips those
    // already gone.
    m_pUndoStack->m_pendingDeletions.push_back(id);
}

boost::shared_ptr<Component> Project::getComponent(ComponentId id) const
{
    // Inside a PreTransactionStateScope a touched component is answered with its snapshot and one
    // added in this transaction with null. Untouched ones are not in the record and come from the
    // live map.
    if (m_preTransactionStateDepth > 0 && isTransactionOpen()) {
        UndoRecord const& record = m_pUndoStack->back();
        std::map<ComponentId, boost::shared_ptr<Component>>::const_iterator it = record.m_entries.find(id);
        if (it != record.m_entries.end())
            return it->second;
    }
    ComponentMap::const_iterator it = m_components.find(id);
    return it == m_components.end() ? boost::shared_ptr<Component>() : it->second;
}

void Project::makeProjectPointersConsistent()
{
    boost::shared_ptr<Project> self = weak_from_this().lock();
    for (ComponentMap::value_type& entry : m_components)
        if (entry.second)
            entry.second->setProject(self);
    raiseNextIdAboveKeys();
    registerProjectViewers(self);
}

void Project::raiseNextIdAboveKeys()
{
    // The map is ordered, so its last key is the highest: keys 0, 3 and 7 with a next identifier
    // of 5 give 8, while a next identifier of 12 stays.
    if (!m_components.empty() && m_components.rbegin()->first >= m_nextId)
        m_nextId = m_components.rbegin()->first + 1;
    if (m_nextId < 0)
        m_nextId = 0;
}

boost::signals2::connection Project::addProjectModificationObserver(ModificationSignal::slot_type const& slot)
{
    return m_modificationSignal.connect(slot);
}

boost::signals2::connection Project::addProjectSelectionObserver(SelectionSignal::slot_type const& slot)
{
    return m_selectionSignal.connect(slot);
}

bool Project::isTransactionOpen() const
{
    // Not the same as a level above 0: during the commit the level is already 0 while the record
    // is still open.
    return !m_pUndoStack->empty() && m_pUndoStack->back().m_isOpen;
}

// ------------------------------------------------------------- transactions

void Project::beginTransaction(std::string const& name)
{
    // Only the outermost call creates a record, so nested transactions share it and their names
    // are dropped. Begin "A", begin "B", end, end leaves one record named "A".
    if (m_pUndoStack->m_undoLevel == 0) {
        UndoRecord record;
        record.m_name = name;
        m_pUndoStack->m_records.push_back(record);
    }
    ++m_pUndoStack->m_undoLevel;
}

void Project::endTransaction(bool keepUndo)
{
    // After abortTransaction has reset the level, the end calls still due from outer callers
    // arrive here and do nothing.
    if (m_pUndoStack->m_undoLevel == 0)
        return;
    --m_pUndoStack->m_undoLevel;
    KRX_ASSERT(m_pUndoStack->size());
    // The keepUndo of an inner call has no effect; only the outermost one is passed on.
    if (m_pUndoStack->m_undoLevel > 0)
        return;
    commitOpenRecord(keepUndo);
}

void Project::commitOpenRecord(bool keepUndo)
{
    UndoStack& stack = *m_pUndoStack;
    try {
        // Runs before the pending list is taken, because dependants may queue further deletions,
        // and while the record is open, so that their changes are recorded too.
        propagateToDependants();

        UndoRecord& record = stack.back();
        std::vector<ComponentId> pending;
        pending.swap(stack.m_pendingDeletions);
        for (ComponentId id : pending) {
            ComponentMap::iterator it = m_components.find(id);
            if (it == m_components.end())
                continue;
            // The snapshot has to be taken before the erase, or undo would have nothing to put
            // back. A component already in the record keeps its first entry.
            preTouchComponent(it->second);
            std::map<ComponentId, boost::shared_ptr<Component>>::iterator entry = record.m_entries.find(id);
            // Added in this transaction: leave no trace.
            if (entry != record.m_entries.end() && !entry->second)
                record.m_entries.erase(entry);
            m_components.erase(id);
        }
    } catch (...) {
        // A failing hook or snapshot must not leave a half-committed
        // transaction behind: put the state before it back.
        if (!stack.empty() && stack.back().m_isOpen)
            abortTransaction();
        throw;
    }

    UndoRecord& record = stack.back();
    record.m_isOpen = false;
    // A transaction that touched nothing leaves no undo step, but it still clears the redo stack
    // and sends a Commit signal with empty lists.
    bool kept = !record.m_entries.empty();
    if (kept)
        keepCommittedRecord();
    else
        stack.m_records.pop_back();  // never counted in the total
    m_pRedoStack->clear();

    // Observers may change the stack during the signal. The address is kept so that the step after
    // it drops this record only while it is still the newest and closed.
    UndoRecord const* committed = kept ? &stack.back() : nullptr;
    fireModification(ProjectModificationData::Commit, committed);

    // After the signal: the changes stay but cannot be undone.
    if (!keepUndo && kept && !stack.empty() && &stack.back() == committed && !stack.back().m_isOpen)
        stack.popBack();
}

void Project::keepCommittedRecord()
{
    UndoStack& stack = *m_pUndoStack;
    // Sizes enter the total only at commit. If the budget were 100 and the records held 60, 30 and
    // 40, the total of 130 would drop to 70 by removing the oldest.
    stack.m_byteTotal += stack.back().m_byteSize;
    // The newest record is kept however large it is.
    while (stack.size() > 1 && stack.m_byteTotal > undoByteBudget)
        stack.popFront();
}

void Project::propagateToDependants()
{
    UndoStack& stack = *m_pUndoStack;
    std::vector<ComponentId> added, deleted, modified;
    classify(stack.back(), &added, &deleted, &modified);
    // Queued components are still in the map, so classify does not report them as deleted and they
    // are added by hand. Added components start no propagation.
    deleted.insert(deleted.end(), stack.m_pendingDeletions.begin(), stack.m_pendingDeletions.end());
    std::set<ComponentId> modifiedSet(modified.begin(), modified.end());
    std::set<ComponentId> deletedSet(deleted.begin(), deleted.end());
    if (modifiedSet.empty() && deletedSet.empty())
        return;

    // Components name their parents; this turns the relation round. If 5 has the parents 2 and 3,
    // it is listed under both. It is built once, so parents changed during the walk below are not
    // seen.
    std::map<ComponentId, std::set<ComponentId>> dependants;
    for (ComponentMap::value_type const& entry : m_components) {
        if (!entry.second)
            continue;
        std::set<ComponentId> parents;
        entry.second->getParents(&parents);
        for (ComponentId parent : parents)
            dependants[parent].insert(entry.first);
    }
    if (dependants.empty())
        return;

    // A set, so a dependant of several changed components is queued once.
    std::set<ComponentId> start;
    for (std::set<ComponentId> const* ids : {&modifiedSet, &deletedSet})
        for (ComponentId id : *ids) {
            std::map<ComponentId, std::set<ComponentId>>::const_iterator it = dependants.find(id);
            if (it != dependants.end())
                start.insert(it->second.begin(), it->second.end());
        }
    std::deque<ComponentId> queue(start.begin(), start.end());
    // Each component is asked at most once, which also ends the walk when dependencies form a
    // circle. It is asked with the two sets as they stand at its first turn.
    std::set<ComponentId> visited;
    while (!queue.empty()) {
        ComponentId id = queue.front();
        queue.pop_front();
        if (!visited.insert(id).second)
            continue;
        ComponentMap::iterator it = m_components.find(id);
        if (it == m_components.end() || !it->second)
            continue;
        boost::shared_ptr<Component> component = it->second;
        // 2 asks for deletion, 1 reports a change, and any other answer ends this branch. Both
        // sets grow during the walk, so later dependants also see the changes made here.
        int verdict = component->accept(modifiedSet, deletedSet, 1);
        if (verdict == 2) {
            // Accepted although the level is already 0, because the record is still open. The
            // commit loop does the actual removal.
            deleteComponent(id);
            deletedSet.insert(id);
        } else if (verdict == 1) {
            // The result is dropped; the call is made for the snapshot request that comes with
            // write access.
            component->getParamsForWrite();
            modifiedSet.insert(id);
        } else {
            continue;
        }
        std::map<ComponentId, std::set<ComponentId>>::const_iterator deps = dependants.find(id);
        if (deps != dependants.end())
            queue.insert(queue.end(), deps->second.begin(), deps->second.end());
    }
}

void Project::abortTransaction()
{
    UndoStack& stack = *m_pUndoStack;
    if (stack.empty() || !stack.back().m_isOpen)
        return;
    // Ends all nesting levels at once, not just the innermost.
    stack.m_undoLevel = 0;
    stack.m_pendingDeletions.clear();

    // A copy, because the record is removed from the stack before the signal still needs it.
    UndoRecord record = stack.back();
    // The snapshot objects themselves become the live components. A pointer obtained during the
    // transaction may therefore refer to an object that is no longer in the project.
    for (std::map<ComponentId, boost::shared_ptr<Component>>::value_type const& entry : record.m_entries) {
        if (entry.second)
            m_components[entry.first] = entry.second;
        else
            m_components.erase(entry.first);
    }
    // Removed before the signal so that observers see no open transaction.
    stack.popBack();
    // Classified after the restore: changed components are reported as modified, and those the
    // transaction had added are now missing from the map and are reported as deleted.
    fireModification(ProjectModificationData::Abort, &record);
}

boost::shared_ptr<void> Project::suspendTransaction()
{
    // Nothing to suspend gives a null memento, which resumeTransaction accepts and ignores.
    if (m_pUndoStack->m_undoLevel == 0 && !isTransactionOpen())
        return boost::shared_ptr<void>();
    KRX_ASSERT(m_pUndoStack->size());
    boost::shared_ptr<SuspendedTransaction> memento = boost::make_shared<SuspendedTransaction>();
    memento->record = m_pUndoStack->back();
    memento->level = m_pUndoStack->m_undoLevel;
    // Collected before the abort, which replaces or erases exactly these map entries.
    for (std::map<ComponentId, boost::shared_ptr<Component>>::value_type const& entry : memento->record.m_entries) {
        ComponentMap::const_iterator it = m_components.find(entry.first);
        if (it != m_components.end())
            memento->live[entry.first] = it->second;
    }
    // Observers receive an Abort signal here, and the project is in its earlier state until
    // resumeTransaction. Resuming sends no signal.
    abortTransaction();
    return memento;
}

void Project::resumeTransaction(boost::shared_ptr<void> const& memento)
{
    if (!memento)
        return;
    SuspendedTransaction const& saved = *boost::static_pointer_cast<SuspendedTransaction>(memento);
    m_pUndoStack->m_undoLevel = saved.level;
    m_pUndoStack->m_records.push_back(saved.record);
    // insert below does not overwrite, so the restored snapshots must leave the map first. Added
    // components have no snapshot and were already erased by the abort.
    for (std::map<ComponentId, boost::shared_ptr<Component>>::value_type const& entry : saved.record.m_entries)
        if (entry.second)
            m_components.erase(entry.first);
    for (std::map<ComponentId, boost::shared_ptr<Component>>::value_type const& entry : saved.live)
        m_components.insert(entry);
}

// ------------------------------------------------------------ undo and redo

void Project::preTouchComponent(boost::shared_ptr<Component> const& component)
{
    KRX_WARN(m_pUndoStack->size() && m_pUndoStack->back().m_isOpen);
    if (!component || m_pUndoStack->empty() || !m_pUndoStack->back().m_isOpen)
        return;
    UndoRecord& record = m_pUndoStack->back();
    // The first touch wins, so the record keeps the state from before the transaction. An added
    // component has a null entry, which counts too, so it is never copied.
    if (record.m_entries.count(component->getId()))
        return;
    std::int64_t bytes = 0;
    boost::shared_ptr<Component> copy = archiveCopy(*component, &bytes);
    // The copy may become the live component on undo or abort, so it needs its link to the
    // project.
    copy->setProject(component->getProject());
    record.m_entries[copy->getId()] = copy;
    record.m_byteSize += bytes;
}

void Project::undo()
{
    // An open transaction would be undone as if it were committed.
    if (isTransactionOpen() || m_pUndoStack->m_undoLevel != 0)
        return;
    if (m_pUndoStack->empty()) {
        // Observers are told even when there is nothing to undo; the lists are then empty.
        fireModification(ProjectModificationData::Undo, nullptr);
        return;
    }
    UndoRecord const& record = m_pUndoStack->back();
    UndoRecord redo;
    redo.m_isOpen = false;
    redo.m_name = record.m_name;
    for (std::map<ComponentId, boost::shared_ptr<Component>>::value_type const& entry : record.m_entries) {
        ComponentMap::iterator it = m_components.find(entry.first);
        // The current object is saved before the map changes. With a record of 3 deleted, 5
        // modified and 8 added, the redo record gets null for 3 and the live objects for 5 and 8,
        // while the map regains 3, takes the old 5 and loses 8.
        redo.m_entries[entry.first] = it == m_components.end() ? boost::shared_ptr<Component>() : it->second;
        if (entry.second)
            m_components[entry.first] = entry.second;
        else if (it != m_components.end())
            m_components.erase(it);
    }
    m_pRedoStack->m_records.push_back(redo);
    m_pUndoStack->popBack();
    // The new redo record is classified against the restored map, so observers learn what the undo
    // did: 3 is added, 5 modified and 8 deleted.
    fireModification(ProjectModificationData::Undo, &m_pRedoStack->back());
}

void Project::redo()
{
    if (isTransactionOpen() || m_pUndoStack->m_undoLevel != 0)
        return;
    if (m_pRedoStack->empty()) {
        fireModification(ProjectModificationData::Redo, nullptr);
        return;
    }
    UndoRecord const& record = m_pRedoStack->back();
    UndoRecord undo;
    undo.m_isOpen = false;
    undo.m_name = record.m_name;
    for (std::map<ComponentId, boost::shared_ptr<Component>>::value_type const& entry : record.m_entries) {
        ComponentMap::iterator it = m_components.find(entry.first);
        // The mirror image of undo: objects are exchanged, not copied, so repeated undo and redo
        // moves the same objects back and forth.
        undo.m_entries[entry.first] = it == m_components.end() ? boost::shared_ptr<Component>() : it->second;
        if (entry.second)
            m_components[entry.first] = entry.second;
        else if (it != m_components.end())
            m_components.erase(it);
    }
    m_pUndoStack->m_records.push_back(undo);
    m_pRedoStack->popBack();
    fireModification(ProjectModificationData::Redo, &m_pUndoStack->back());
}

bool Project::canUndo() const
{
    // The test for an open record matters during a commit, when the level is already 0.
    return !isTransactionOpen() && m_pUndoStack->m_undoLevel == 0 && !m_pUndoStack->empty();
}

bool Project::canRedo() const
{
    return !isTransactionOpen() && m_pUndoStack->m_undoLevel == 0 && !m_pRedoStack->empty();
}

void Project::getUndoName(std::string* name) const
{
    // While a transaction is open this is its own name. With an empty stack *name is left
    // unchanged.
    if (!m_pUndoStack->empty())
        *name = m_pUndoStack->back().m_name;
}

void Project::getRedoName(std::string* name) const
{
    if (!m_pRedoStack->empty())
        *name = m_pRedoStack->back().m_name;
}

void Project::classify(UndoRecord const& record, std::vector<ComponentId>* added, std::vector<ComponentId>* deleted,
                       std::vector<ComponentId>* modified) const
{
    for (std::map<ComponentId, boost::shared_ptr<Component>>::value_type const& entry : record.m_entries) {
        // The live map decides first: an identifier missing from it is deleted whatever the entry
        // holds. For the others a snapshot means modified and null means added.
        if (!m_components.count(entry.first))
            deleted->push_back(entry.first);
        else if (entry.second)
            modified->push_back(entry.first);
        else
            added->push_back(entry.first);
    }
}

void Project::getUndoAffectedComponentIds(std::vector<ComponentId>* added, std::vector<ComponentId>* deleted,
                                          std::vector<ComponentId>* modified) const
{
    if (m_pUndoStack->empty())
        return;
    UndoRecord const& record = m_pUndoStack->back();
    classify(record, added, deleted, modified);
    // A component both changed and queued for deletion is still in the map, so it appears in the
    // modified list as well as the deleted one.
    if (record.m_isOpen)
        deleted->insert(deleted->end(), m_pUndoStack->m_pendingDeletions.begin(),
                        m_pUndoStack->m_pendingDeletions.end());
}

void Project::getRedoAffectedComponentIds(std::vector<ComponentId>* added, std::vector<ComponentId>* deleted,
                                          std::vector<ComponentId>* modified) const
{
    // The lists describe the undo that produced the record, not the coming redo: a component that
    // undo removed is reported as deleted, although redo will bring it back.
    if (!m_pRedoStack->empty())
        classify(m_pRedoStack->back(), added, deleted, modified);
}

boost::shared_ptr<Component> Project::getComponentFromUndo(ComponentId id) const
{
    if (m_pUndoStack->empty() || !m_pUndoStack->back().m_isOpen)
        return boost::shared_ptr<Component>();
    UndoRecord const& record = m_pUndoStack->back();
    std::map<ComponentId, boost::shared_ptr<Component>>::const_iterator it = record.m_entries.find(id);
    // Null has two meanings here: the component was not touched, or it was added in this
    // transaction.
    return it == record.m_entries.end() ? boost::shared_ptr<Component>() : it->second;
}

void Project::fireModification(int type, UndoRecord const* record)
{
    ProjectModificationData data;
    data.project = weak_from_this().lock();
    data.type = type;
    // The lists are worked out at this moment, so callers must have finished changing the map.
    if (record)
        classify(*record, &data.addedIds, &data.deletedIds, &data.modifiedIds);
    m_modificationSignal(data);
}

void Project::pushNewUndoStack()
{
    // Requires an outer transaction, whose record stays open in the parent stack. The new pair
    // starts empty at level 0, so inner transactions can be committed, undone and redone on their
    // own before popAndMergeUndoStack.
    KRX_ASSERT(m_pUndoStack->m_undoLevel != 0);
    boost::shared_ptr<UndoStack> undoStack = boost::make_shared<UndoStack>();
    undoStack->m_pParentStack = m_pUndoStack;
    m_pUndoStack = undoStack;
    boost::shared_ptr<UndoStack> redoStack = boost::make_shared<UndoStack>();
    redoStack->m_pParentStack = m_pRedoStack;
    m_pRedoStack = redoStack;
}

void Project::popAndMergeUndoStack()
{
    if (!m_pUndoStack->m_pParentStack)
        return;
    boost::shared_ptr<UndoStack> pParentStack = m_pUndoStack->m_pParentStack;
    KRX_ASSERT(pParentStack->m_undoLevel != 0);
    UndoRecord& outer = pParentStack->back();
    // Walked from the oldest record, and insert keeps what is there. With 5 in state A in the
    // outer record, and 5 in state B and 6 in state C in an inner one, the outer record ends with
    // A and C.
    for (UndoRecord const& record : m_pUndoStack->m_records) {
        // The state before the whole outer transaction wins.
        for (std::map<ComponentId, boost::shared_ptr<Component>>::value_type const& entry : record.m_entries)
            outer.m_entries.insert(entry);
        outer.m_byteSize += record.m_byteSize;
    }
    for (std::map<ComponentId, boost::shared_ptr<Component>>::iterator it = outer.m_entries.begin();
         it != outer.m_entries.end();) {
        // Created and gone again within the outer transaction, so there is nothing to undo and the
        // entry is dropped.
        if (!it->second && !m_components.count(it->first))
            it = outer.m_entries.erase(it);
        else
            ++it;
    }
    // Records still on the inner redo stack are discarded; what was undone there stays undone.
    m_pUndoStack = pParentStack;
    if (m_pRedoStack->m_pParentStack)
        m_pRedoStack = m_pRedoStack->m_pParentStack;
}

// --------------------------------------------------------------- new project

namespace {
// Texts of the main program's string table.
const char* const worldAxesName = "World";
const char* const geometryGroupName = "Geometry";
}  // namespace

void Project::init()
{
    // New stacks instead of cleared ones: this also drops an open level, queued deletions and any
    // parent stacks.
    m_pUndoStack = boost::make_shared<UndoStack>();
    m_pRedoStack = boost::make_shared<UndoStack>();
    m_components.clear();
    m_nextId = 0;
    m_projectComponentId = -1;
    m_activeGeomGroupId = -1;

    boost::shared_ptr<ProjectComponent> projectComponent = boost::make_shared<ProjectComponent>();
    // Added first, and with the counter at 0 it receives identifier 0.
    m_projectComponentId = addComponent(projectComponent);

    // No transaction is open: the setters' snapshot requests are only
    // reported, and nothing is recorded or signalled.
    boost::shared_ptr<GeomGroupComponent> root = boost::make_shared<GeomGroupComponent>();
    projectComponent->setRootGeomGroupId(addComponent(root));

    boost::shared_ptr<AxesComponent> world = boost::make_shared<AxesComponent>();
    world->setWorldCS(true);
    world->getParamsForWrite().setParam(util::paramNames::Name, std::string(worldAxesName));
    ComponentId worldId = addComponent(world);
    projectComponent->setActiveAxesId(worldId);
    // The same axes serve as the world system and as the initially active one.
    projectComponent->setWorldAxesId(worldId);

    // Attaches itself to the root group when added.
    boost::shared_ptr<GeomGroupComponent> geometry = boost::make_shared<GeomGroupComponent>();
    geometry->getGeomIdsForWrite(GeomGroupComponent::coordinateSystemType).push_back(worldId);
    geometry->getParamsForWrite().setParam(util::paramNames::Name, std::string(geometryGroupName));
    m_activeGeomGroupId = addComponent(geometry);
}

// ---------------------------------------------------- pre-transaction scope

PreTransactionStateScope::PreTransactionStateScope(boost::shared_ptr<Project> project) : m_pProject(std::move(project))
{
    // A counter, not a flag, so scopes can be nested and only the last one to end switches back to
    // the live state. The scope shares ownership of the project; a null project makes it do
    // nothing.
    if (m_pProject)
        ++m_pProject->m_preTransactionStateDepth;
}

PreTransactionStateScope::~PreTransactionStateScope()
{
    if (m_pProject)
        --m_pProject->m_preTransactionStateDepth;
}

}  // namespace component
