// Shared set-up of the operations plug-in's tests: a new document's project
// with helpers for curve chains and 2-axis operations, and a message sink
// that records what the user would have seen and answers questions as told.
#pragma once

#include "Client/MessageSink.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Operations/Corvane2xOperation.h"

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace operations {
namespace test {

class RecordingSink : public MessageSink {
public:
    struct Message {
        Kind kind;
        std::string text;
        bool question;
    };

    RecordingSink() : m_previous(setMessageSink(this)) {}
    ~RecordingSink() override { setMessageSink(m_previous); }

    void showMessage(Kind kind, std::string const&, std::string const& text) override
    {
        messages.push_back({kind, text, false});
    }
    bool askYesNo(std::string const&, std::string const& text) override
    {
        messages.push_back({Warning, text, true});
        return answer;
    }

    std::vector<Message> messages;
    bool answer = true;

private:
    MessageSink* m_previous;
};

struct OperationsProject : component::test::StructuredProject {
    component::ComponentId addLine(geom::PointNd<3> a, geom::PointNd<3> b)
    {
        boost::shared_ptr<component::CurveComponent> curve = boost::make_shared<component::CurveComponent>();
        curve->getCurveForWrite() = geom::createLine<3>(a, b);
        return project->addComponent(curve);
    }

    component::ComponentId addCurve(boost::shared_ptr<geom::ParametricCurve<3>> const& c)
    {
        boost::shared_ptr<component::CurveComponent> curve = boost::make_shared<component::CurveComponent>();
        curve->getCurveForWrite() = c;
        return project->addComponent(curve);
    }

    component::ComponentId addChain(std::vector<component::ComponentId> members, std::vector<int> flags = {},
                                    double chainTol = 0.001)
    {
        boost::shared_ptr<component::CurveChainComponent> chain = boost::make_shared<component::CurveChainComponent>();
        if (flags.empty())
            flags.assign(members.size(), 0);
        chain->getCurveIdsForWrite() = members;
        chain->getFlagsForWrite() = flags;
        chain->setChainTol(chainTol);
        chain->setClosed(true);
        return project->addComponent(chain);
    }

    // A closed axis-parallel rectangle at height z as a chain of four lines.
    component::ComponentId addRectangle(double x0, double y0, double x1, double y1, double z = 0.0)
    {
        return addChain({addLine({x0, y0, z}, {x1, y0, z}), addLine({x1, y0, z}, {x1, y1, z}),
                         addLine({x1, y1, z}, {x0, y1, z}), addLine({x0, y1, z}, {x0, y0, z})});
    }

    // A 2-axis operation with its defaults in the active group.
    boost::shared_ptr<Corvane2xOperation> add2x()
    {
        boost::shared_ptr<Corvane2xOperation> op = boost::make_shared<Corvane2xOperation>();
        setDefault2xParameters(op->getParamsForWrite());
        project->addComponent(op);
        return op;
    }
};

}  // namespace test
}  // namespace operations
