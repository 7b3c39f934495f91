// A component kind for the tests: a payload of any size (real snapshot
// bytes), dependencies on other components and scripted accept verdicts.
#pragma once

#include "Component/Component.h"
#include "Component/Project.h"

#include <boost/serialization/export.hpp>

#include <map>
#include <string>
#include <vector>

namespace component {
namespace test {

class TestComponent : public Component {
public:
    TestComponent() = default;
    explicit TestComponent(std::string payload) : m_payload(std::move(payload)) {}

    LOKI_DEFINE_VISITABLE()

    void getParents(std::set<ComponentId>* parents) const override
    {
        parents->insert(m_parents.begin(), m_parents.end());
    }

    // Verdict when a parent was deleted / modified.
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;

    void buildModelGNode() override;

    std::string const& getPayload() const { return m_payload; }
    void setPayload(std::string payload)
    {
        preTouch();
        m_payload = std::move(payload);
    }

    std::vector<int> m_parents;
    int m_onParentDeleted = 2;
    int m_onParentModified = 1;
    bool m_throwInAccept = false;

    // Calls of accept per component id, for the whole process.
    static std::map<int, int>& acceptCalls();

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

    // TestComponents alive in the process.
    static int liveCount() { return LiveCounter::count(); }

private:
    struct LiveCounter {
        LiveCounter() { ++count(); }
        LiveCounter(LiveCounter const&) { ++count(); }
        LiveCounter& operator=(LiveCounter const&) = default;
        ~LiveCounter() { --count(); }
        static int& count()
        {
            static int n = 0;
            return n;
        }
    };

    std::string m_payload;
    LiveCounter m_live;
};

// A second kind for the filters.
class OtherComponent : public Component {
public:
    LOKI_DEFINE_VISITABLE()
    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);
};

}  // namespace test
}  // namespace component

BOOST_CLASS_EXPORT_KEY2(component::test::TestComponent, "component::test::TestComponent")
BOOST_CLASS_EXPORT_KEY2(component::test::OtherComponent, "component::test::OtherComponent")
