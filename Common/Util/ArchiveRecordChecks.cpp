#include "Common/Util/ArchiveRecordChecks.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/serialization/extended_type_info.hpp>

#include <exception>

namespace util {

ArchiveRecordChecks::ArchiveRecordChecks(Damaged damaged, const char* neverThroughPointer)
    : m_damaged(damaged), m_neverThroughPointer(neverThroughPointer)
{
}

ArchiveRecordChecks::~ArchiveRecordChecks() = default;

ArchiveRecordChecks::Load::~Load() { m_checks.m_frames.pop_back(); }

ArchiveRecordChecks::Load ArchiveRecordChecks::objectLoad(boost::archive::detail::basic_iserializer const& bis)
{
    const int id = registerClass(bis, bis.get_bpis_ptr() != nullptr);
    m_frames.push_back(Frame{false, id, false, false, nullptr, nullptr});
    return Load(*this);
}

ArchiveRecordChecks::Load ArchiveRecordChecks::pointerLoad(
    boost::archive::detail::basic_pointer_iserializer const* bpis, PointerFinder finder)
{
    m_frames.push_back(Frame{true, -1, false, false, bpis, finder});
    return Load(*this);
}

void ArchiveRecordChecks::serializerRegistered(boost::archive::detail::basic_iserializer const& bis)
{
    if (findClass(bis.get_eti()) < 0)
        registerClass(bis, bis.get_bpis_ptr() != nullptr);
}

void ArchiveRecordChecks::classIdRead(int id)
{
    // Class ids are read only by pointer loads: an id must name a class read
    // before that can be loaded through a pointer, or be the next new one.
    if (m_frames.empty() || !m_frames.back().pointer || id == -1)
        return;
    Frame& frame = m_frames.back();
    const int known = static_cast<int>(m_classLoadsThroughPointer.size());
    if (id < 0 || id > known)
        damaged("invalid class id " + std::to_string(id));
    frame.classId = id;
    if (id < known) {
        if (!m_classLoadsThroughPointer[std::size_t(id)])
            damaged("class id " + std::to_string(id) + m_neverThroughPointer);
        return;
    }
    if (!frame.bpis || frame.bpis->get_basic_serializer().is_polymorphic()) {
        frame.expectClassName = true;  // checked when the name has been read
        return;
    }
    if (findClass(frame.bpis->get_basic_serializer().get_eti()) >= 0)
        damaged("class id " + std::to_string(id) + " names a class already read");
    registerClass(frame.bpis->get_basic_serializer(), true);
}

void ArchiveRecordChecks::classNameRead(std::string const& name)
{
    if (m_frames.empty() || !m_frames.back().expectClassName)
        return;
    Frame& frame = m_frames.back();
    frame.expectClassName = false;
    // An unknown name is refused by the library itself.
    const boost::serialization::extended_type_info* eti =
        name.empty() ? nullptr : boost::serialization::extended_type_info::find(name.c_str());
    if (!eti)
        return;
    const boost::archive::detail::basic_pointer_iserializer* bpis = frame.finder(*eti);
    if (!bpis)
        throw boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class,
                                                name.c_str());
    if (findClass(bpis->get_basic_serializer().get_eti()) >= 0)
        damaged("class \"" + name + "\" introduced twice");
    registerClass(bpis->get_basic_serializer(), true);
}

void ArchiveRecordChecks::objectIdRead(std::uint32_t id)
{
    // The first object id of a load is its own: a new object, or a
    // reference to one read before. A pointer may only refer to an object
    // of its class that was itself created through a pointer; anything else
    // would alias memory of another type or an object the pointer must not
    // own.
    if (m_frames.empty() || m_frames.back().objectIdRead)
        return;
    Frame& frame = m_frames.back();
    frame.objectIdRead = true;
    if (id < m_objects.size()) {
        ObjectRecord const& object = m_objects[id];
        if (frame.pointer && (object.classId != frame.classId || !object.loadedAsPointer))
            damaged("object reference " + std::to_string(id) + " does not name an object of its class");
        return;
    }
    m_objects.push_back(ObjectRecord{frame.classId, frame.pointer});
}

bool ArchiveRecordChecks::EtiLess::operator()(boost::serialization::extended_type_info const* a,
                                              boost::serialization::extended_type_info const* b) const
{
    return *a < *b;
}

int ArchiveRecordChecks::findClass(boost::serialization::extended_type_info const& eti) const
{
    const auto it = m_classIds.find(&eti);
    return it == m_classIds.end() ? -1 : it->second;
}

// Mirrors the library's class table: ids are handed out in order of first
// appearance, and a class's entry tells whether it has a pointer loader.
int ArchiveRecordChecks::registerClass(boost::archive::detail::basic_iserializer const& bis,
                                       bool loadsThroughPointer)
{
    int id = findClass(bis.get_eti());
    if (id < 0) {
        id = static_cast<int>(m_classLoadsThroughPointer.size());
        m_classLoadsThroughPointer.push_back(loadsThroughPointer);
        m_classIds.emplace(&bis.get_eti(), id);
    } else {
        m_classLoadsThroughPointer[std::size_t(id)] = loadsThroughPointer;
    }
    return id;
}

void ArchiveRecordChecks::damaged(std::string const& detail) const
{
    m_damaged(detail);
    std::terminate();  // the reader's function throws
}

}  // namespace util
