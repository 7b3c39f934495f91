/*
 * Gives the test component kinds their behaviour: accept counts its calls and answers with preset
 * verdicts, and serialize carries payload and script through archives, so an archived copy reacts
 * like its source.
 */
#include "Component/tests/TestComponent.h"

#include "Common/Util/ArchiveTypes.h"
#include "Component/Graphics/GNode.h"

#include <boost/make_shared.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <stdexcept>

namespace component {
namespace test {

std::map<int, int>& TestComponent::acceptCalls()
{
    static std::map<int, int> calls;
    return calls;
}

int TestComponent::accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int)
{
    // Counted before the throw, so that a failing call shows up as well.
    ++acceptCalls()[getId()];
    if (m_throwInAccept)
        throw std::runtime_error("accept failed");
    int verdict = 0;
    for (int parent : m_parents) {
        // A deleted parent decides at once, while a modified one only sets the verdict, since a
        // later parent may be deleted: with parents 1 (modified) and 2 (deleted) the default
        // result is 2, not 1.
        if (deletedIds.count(parent))
            return m_onParentDeleted;
        if (modifiedIds.count(parent))
            verdict = m_onParentModified;
    }
    return verdict;
}

void TestComponent::buildModelGNode()
{
    boost::shared_ptr<graphics::GPolyline> node = boost::make_shared<graphics::GPolyline>();
    node->m_id = getId();
    setModelGNode(node);
}

template <class Archive>
void TestComponent::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
    ar& boost::serialization::make_nvp("payload", m_payload);
    ar& boost::serialization::make_nvp("parents", m_parents);
    ar& boost::serialization::make_nvp("onParentDeleted", m_onParentDeleted);
    ar& boost::serialization::make_nvp("onParentModified", m_onParentModified);
    ar& boost::serialization::make_nvp("throwInAccept", m_throwInAccept);
}

template <class Archive>
void OtherComponent::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
}

CORVANE_INSTANTIATE_SERIALIZE(TestComponent)
CORVANE_INSTANTIATE_SERIALIZE(OtherComponent)

}  // namespace test
}  // namespace component

// Pairs with the export keys in the header; archives need both to rebuild these types through a
// Component pointer.
BOOST_CLASS_EXPORT_IMPLEMENT(component::test::TestComponent)
BOOST_CLASS_EXPORT_IMPLEMENT(component::test::OtherComponent)
