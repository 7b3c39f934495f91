// The content of one project document: owns every component, hands out
// identifiers, runs the named transactions inside which every change
// happens, keeps dependants consistent at commit, owns the undo and redo
// history and tells observers what changed. No lock: one thread at a time.
#pragma once

#include "Component/Component.h"
#include "Component/ComponentId.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace component {

class Project;

// What an operation on the project changed; the lists are ascending.
struct ProjectModificationData {
    enum Type { External = 0, Commit = 1, Abort = 2, Undo = 3, Redo = 4 };

    boost::shared_ptr<Project> project;
    int type = External;
    std::vector<ComponentId> addedIds;
    std::vector<ComponentId> deletedIds;
    std::vector<ComponentId> modifiedIds;
};

// The component map; its archive form is one "count" and one "item" pair
// per component, ascending. Reading drops an entry that cannot be read
// instead of failing the project, and counts it.
class SafeSerializableComponentMap : public std::map<ComponentId, boost::shared_ptr<Component>> {
public:
    // Entries the last load of this map dropped.
    std::size_t getNumDroppedEntries() const { return m_numDroppedEntries; }

    template <class Archive>
    void save(Archive& ar, const unsigned int version) const;
    template <class Archive>
    void load(Archive& ar, const unsigned int version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    std::size_t m_numDroppedEntries = 0;
};

class Project : public boost::enable_shared_from_this<Project> {
public:
    typedef SafeSerializableComponentMap ComponentMap;
    typedef boost::signals2::signal<void(ProjectModificationData const&)> ModificationSignal;
    typedef boost::signals2::signal<void(std::vector<ComponentId> const&)> SelectionSignal;

    // The history keeps its oldest records only while the snapshots of all
    // records together stay within this many archived bytes.
    static const std::int64_t undoByteBudget = 40000000;

    struct UndoRecord {
        bool m_isOpen = true;
        std::string m_name;
        // Undo: the state before the transaction, empty for an added
        // component. Redo: the object to put back, empty to remove.
        std::map<ComponentId, boost::shared_ptr<Component>> m_entries;
        std::int64_t m_byteSize = 0;
    };

    class UndoStack {
    public:
        std::size_t size() const { return m_records.size(); }
        bool empty() const { return m_records.empty(); }
        UndoRecord& back() { return m_records.back(); }
        UndoRecord const& back() const { return m_records.back(); }
        std::int64_t getByteTotal() const { return m_byteTotal; }
        std::deque<UndoRecord> const& getRecords() const { return m_records; }

        std::deque<UndoRecord> m_records;
        int m_undoLevel = 0;
        std::int64_t m_byteTotal = 0;
        boost::shared_ptr<UndoStack> m_pParentStack;
        std::vector<ComponentId> m_pendingDeletions;

        void popFront();
        void popBack();
        void clear();
    };

    Project();
    Project(Project const&) = delete;
    Project& operator=(Project const&) = delete;
    virtual ~Project();

    // Makes a newly constructed project a new document's: the history and
    // the components go, then the project component, the root group, the
    // "World" coordinate system and the "Geometry" group (active) are added
    // as identifiers 0 to 3, outside any transaction.
    void init();

    // Adds the component under a fresh identifier (never one in use), links
    // it, resets its layer and records it as added in the open transaction.
    ComponentId addComponent(boost::shared_ptr<Component> const& component);
    // Marks the component for deletion at the end of the open transaction.
    void deleteComponent(ComponentId id);
    boost::shared_ptr<Component> getComponent(ComponentId id) const;
    ComponentMap::const_iterator getComponentBegin() const { return m_components.begin(); }
    ComponentMap::const_iterator getComponentEnd() const { return m_components.end(); }
    ComponentMap::iterator getComponentBegin() { return m_components.begin(); }
    ComponentMap::iterator getComponentEnd() { return m_components.end(); }
    int getNumComponents() const { return int(m_components.size()); }
    ComponentId getNextId() const { return m_nextId; }
    ComponentId getProjectComponentId() const { return m_projectComponentId; }
    void setProjectComponentId(ComponentId id) { m_projectComponentId = id; }
    ComponentId getActiveGeomGroupId() const { return m_activeGeomGroupId; }
    void setActiveGeomGroupId(ComponentId id) { m_activeGeomGroupId = id; }

    // After a load: links every component back to this project and connects
    // the viewers of the project component's list.
    void makeProjectPointersConsistent();
    // Components the load of this project dropped because they could not
    // be read; a save would make the loss permanent, so the document warns.
    std::size_t getNumDroppedComponents() const { return m_components.getNumDroppedEntries(); }
    // For the load upgrade only: removes the entry outside any transaction;
    // nothing is recorded or signalled.
    void eraseComponentFromMap(ComponentId id) { m_components.erase(id); }

    boost::signals2::connection addProjectModificationObserver(ModificationSignal::slot_type const& slot);
    boost::signals2::connection addProjectSelectionObserver(SelectionSignal::slot_type const& slot);
    ModificationSignal& getProjectModificationSignal() { return m_modificationSignal; }
    SelectionSignal& getProjectSelectionSignal() { return m_selectionSignal; }

    void beginTransaction(std::string const& name);
    // Closes one nesting level; the outermost commits. When the commit
    // fails the transaction is aborted and the exception passes on.
    void endTransaction(bool keepUndo = true);
    void abortTransaction();
    boost::shared_ptr<void> suspendTransaction();
    void resumeTransaction(boost::shared_ptr<void> const& memento);
    bool isTransactionOpen() const;
    int getTransactionLevel() const { return m_pUndoStack->m_undoLevel; }

    // Snapshots the component once per transaction, before its first change.
    void preTouchComponent(boost::shared_ptr<Component> const& component);

    // Both do nothing while a transaction is open.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    void getUndoName(std::string* name) const;
    void getRedoName(std::string* name) const;
    void getUndoAffectedComponentIds(std::vector<ComponentId>* added, std::vector<ComponentId>* deleted,
                                     std::vector<ComponentId>* modified) const;
    void getRedoAffectedComponentIds(std::vector<ComponentId>* added, std::vector<ComponentId>* deleted,
                                     std::vector<ComponentId>* modified) const;
    boost::shared_ptr<Component> getComponentFromUndo(ComponentId id) const;

    // A child history on the open transaction, folded back into it as one
    // step by popAndMergeUndoStack.
    void pushNewUndoStack();
    void popAndMergeUndoStack();

    UndoStack const& getUndoStack() const { return *m_pUndoStack; }
    UndoStack const& getRedoStack() const { return *m_pRedoStack; }

    template <class Archive>
    void save(Archive& ar, const unsigned int version) const;
    template <class Archive>
    void load(Archive& ar, const unsigned int version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    friend class PreTransactionStateScope;

    void classify(UndoRecord const& record, std::vector<ComponentId>* added, std::vector<ComponentId>* deleted,
                  std::vector<ComponentId>* modified) const;
    void fireModification(int type, UndoRecord const* record);
    void propagateToDependants();
    void commitOpenRecord(bool keepUndo);
    void keepCommittedRecord();
    void raiseNextIdAboveKeys();

    ComponentMap m_components;
    ComponentId m_nextId;
    ComponentId m_projectComponentId;
    ModificationSignal m_modificationSignal;
    SelectionSignal m_selectionSignal;
    boost::shared_ptr<UndoStack> m_pUndoStack;
    boost::shared_ptr<UndoStack> m_pRedoStack;
    ComponentId m_activeGeomGroupId;
    int m_preTransactionStateDepth = 0;
};

// While one lives, getComponent answers with the state before the open
// transaction (components compare old and new state in accept).
class PreTransactionStateScope {
public:
    explicit PreTransactionStateScope(boost::shared_ptr<Project> project);
    ~PreTransactionStateScope();
    PreTransactionStateScope(PreTransactionStateScope const&) = delete;
    PreTransactionStateScope& operator=(PreTransactionStateScope const&) = delete;

private:
    boost::shared_ptr<Project> m_pProject;
};

// Class version of the project read last, for the upgrade of older files.
int getLoadedProjectVersion();

}  // namespace component

BOOST_CLASS_VERSION(component::SafeSerializableComponentMap, 0)
BOOST_CLASS_VERSION(component::Project, 10)
