// The class and object bookkeeping of a checked binary archive reader. The
// serialization library indexes its class and object tables with ids read
// from the file, unchecked: this keeps a mirror of both tables, fed by the
// reader as it reads ids and class names, and refuses an id or a name that
// does not fit what was read before (a damaged id would otherwise make the
// library index out of bounds or alias objects of another class).
//
// The reader keeps how it reads its values; the checks report damage through
// the reader's own function, which throws.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace boost {
namespace serialization {
class extended_type_info;
}
namespace archive {
namespace detail {
class basic_iserializer;
class basic_pointer_iserializer;
}  // namespace detail
}  // namespace archive
}  // namespace boost

namespace util {

class ArchiveRecordChecks {
public:
    typedef boost::archive::detail::basic_pointer_iserializer const* (*PointerFinder)(
        boost::serialization::extended_type_info const& type);
    // Throws the reader's error for a damaged archive, with this detail.
    typedef void (*Damaged)(std::string const& detail);

    // neverThroughPointer ends the message for a class id that names a class
    // with no pointer loader.
    ArchiveRecordChecks(Damaged damaged, const char* neverThroughPointer);
    ~ArchiveRecordChecks();

    // One object or pointer load in progress, from the reader's load_object
    // or load_pointer until it returns.
    class Load {
    public:
        Load(Load const&) = delete;
        Load& operator=(Load const&) = delete;
        ~Load();

    private:
        friend class ArchiveRecordChecks;
        explicit Load(ArchiveRecordChecks& checks) : m_checks(checks) {}
        ArchiveRecordChecks& m_checks;
    };
    Load objectLoad(boost::archive::detail::basic_iserializer const& bis);
    Load pointerLoad(boost::archive::detail::basic_pointer_iserializer const* bpis, PointerFinder finder);

    // The library registers the static class of a pointer before it reads
    // the pointer's class id (shared_ptr<Base> holding a Derived): the
    // mirror of its class table must count that class too.
    void serializerRegistered(boost::archive::detail::basic_iserializer const& bis);

    // Checks of the values as the reader has read them.
    void classIdRead(int id);
    void classNameRead(std::string const& name);
    void objectIdRead(std::uint32_t id);

private:
    struct EtiLess {
        bool operator()(boost::serialization::extended_type_info const* a,
                        boost::serialization::extended_type_info const* b) const;
    };
    struct ObjectRecord {
        int classId;
        bool loadedAsPointer;
    };
    struct Frame {
        bool pointer;
        int classId;
        bool objectIdRead;
        bool expectClassName;
        boost::archive::detail::basic_pointer_iserializer const* bpis;
        PointerFinder finder;
    };

    int registerClass(boost::archive::detail::basic_iserializer const& bis, bool loadsThroughPointer);
    int findClass(boost::serialization::extended_type_info const& eti) const;
    [[noreturn]] void damaged(std::string const& detail) const;

    Damaged m_damaged;
    const char* m_neverThroughPointer;
    // Per class id: whether the class can load through a pointer.
    std::vector<bool> m_classLoadsThroughPointer;
    std::map<boost::serialization::extended_type_info const*, int, EtiLess> m_classIds;
    std::vector<ObjectRecord> m_objects;
    std::vector<Frame> m_frames;
};

}  // namespace util
