#include "Plugins/Operations/Sheets/SheetModel.h"

#include "Common/Util/OperationChecks.h"
#include "Common/Util/ParamNumbers.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/UnitSystem.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/ToolpathRecords.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/OperationServices.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <sstream>
#include <utility>

namespace sheets {

namespace {

// The operation's own serialization, through its base pointer so that the
// kind is written as well.
std::string archiveBytes(boost::shared_ptr<CorvaneOperation> const& operation)
{
    if (!operation)
        return {};
    std::ostringstream stream(std::ios::binary);
    {
        boost::archive::binary_oarchive out(stream);
        out << operation;
    }
    return stream.str();
}

// Takes the toolpath out for its lifetime: templates and comparisons never
// hold one.
class ToolpathAside {
public:
    explicit ToolpathAside(boost::shared_ptr<CorvaneOperation> const& operation) : m_operation(operation)
    {
        if (m_operation)
            std::swap(m_records, m_operation->getToolpathRecordsForWrite());
    }
    ~ToolpathAside()
    {
        if (m_operation)
            std::swap(m_records, m_operation->getToolpathRecordsForWrite());
    }
    ToolpathAside(ToolpathAside const&) = delete;
    ToolpathAside& operator=(ToolpathAside const&) = delete;

private:
    boost::shared_ptr<CorvaneOperation> m_operation;
    boost::shared_ptr<exchange::ToolpathRecords> m_records;
};

void reselect(boost::shared_ptr<component::Project> const& project, component::ComponentId id)
{
    // Looked up again: an abort or a discarded new operation may have
    // taken it away.
    boost::shared_ptr<component::Component> component = project->getComponent(id);
    if (!component)
        return;
    component->buildModelGNode();
    component::selectComponent(project, id);
}

}  // namespace

std::string sheetCaption(SheetKind kind)
{
    switch (kind) {
    case SheetKind::TwoAxis:
        return "Corvane 2-Axis";
    case SheetKind::ThreeAxis:
        return "Corvane 3-Axis";
    default:
        return "Corvane 5-Axis";
    }
}

std::string templateKey(SheetKind kind, bool metric)
{
    char const* base = kind == SheetKind::TwoAxis ? "Corvane2x" : kind == SheetKind::ThreeAxis ? "Corvane3x" : "Corvane5x";
    return std::string(base) + (metric ? "_mm" : "_inch");
}

SheetKind sheetKindOf(CorvaneOperation const& operation)
{
    if (dynamic_cast<Corvane2xOperation const*>(&operation))
        return SheetKind::TwoAxis;
    if (dynamic_cast<Corvane3xOperation const*>(&operation))
        return SheetKind::ThreeAxis;
    return SheetKind::FiveAxis;
}

std::string checkOperationForSheet(CorvaneOperation const& operation, SheetKind kind)
{
    util::OperationCheckContext context;
    context.stockSetting = operation.getStockSetting();
    if (auto two = dynamic_cast<Corvane2xOperation const*>(&operation))
        context.previousOperationId = two->getPreviousOperationId();
    else if (auto three = dynamic_cast<Corvane3xOperation const*>(&operation))
        context.previousOperationId = three->getPreviousOperationId();
    context.hasPreDrilledHoles = operation.getPreDrilledHoles() && !operation.getPreDrilledHoles()->Holes.empty();
    util::OperationKind const checkKind = kind == SheetKind::TwoAxis     ? util::OperationKind::TwoAxis
                                          : kind == SheetKind::ThreeAxis ? util::OperationKind::ThreeAxis
                                                                         : util::OperationKind::FiveAxis;
    std::vector<std::string> messages = util::checkOperationParameters(operation.getParams(), checkKind, context);
    // A job that would cut nothing is said so here, while it can be mended,
    // not as a bare "No toolpath was generated" after the sheet is gone.
    std::string const empty = util::emptyJobReason(operation.getParams(), checkKind);
    if (!empty.empty())
        messages.insert(messages.begin(), empty + " Enter the Bottom of Material below the Top (Cut Control page).");
    // The 3-axis levels follow the depth of cut: with none the pass count
    // check fails, and this says what to mend.
    if (kind == SheetKind::ThreeAxis && util::readNumberParam(operation.getParams(), "Depth of Cut", 1.0) == 0)
        messages.insert(messages.begin(), "Depth of Cut is 0: enter the depth of each level (Cut Control page).");
    return util::joinCheckMessages(messages);
}

bool toolpathParametersChanged(boost::shared_ptr<CorvaneOperation> const& edited,
                               boost::shared_ptr<CorvaneOperation> const& before)
{
    if (!edited || !before)
        return true;
    auto toolFree = [](boost::shared_ptr<CorvaneOperation> const& operation) {
        boost::shared_ptr<CorvaneOperation> copy;
        {
            ToolpathAside aside(operation);
            copyOperationThroughArchive(operation, &copy);
        }
        // These describe the tool for the NC output only.
        for (char const* name : {"Tool Number", "Length Offset", "Work Offset", "Coolant", "Tool Num Flutes",
                                 "Tool Length of Cut", "Tool Overall Length"})
            copy->getParamsForWrite().removeParam(name);
        return archiveBytes(copy);
    };
    return toolFree(edited) != toolFree(before);
}

SheetSession::SheetSession(boost::shared_ptr<CorvaneOperation> const& operation, bool isNew)
    : m_project(operation->getProject()),
      m_id(operation->getId()),
      m_isNew(isNew),
      m_kind(sheetKindOf(*operation)),
      m_transactionLevel(m_project ? m_project->getTransactionLevel() : 0)
{
}

boost::shared_ptr<CorvaneOperation> SheetSession::getOperation() const
{
    return m_project ? boost::dynamic_pointer_cast<CorvaneOperation>(m_project->getComponent(m_id))
                     : boost::shared_ptr<CorvaneOperation>();
}

std::string SheetSession::check() const
{
    boost::shared_ptr<CorvaneOperation> operation = getOperation();
    return operation ? checkOperationForSheet(*operation, m_kind) : std::string();
}

SheetSession::Outcome SheetSession::finishOk()
{
    boost::shared_ptr<CorvaneOperation> operation = getOperation();
    if (!operation || !m_project)
        return Outcome::Discarded;
    boost::shared_ptr<CorvaneOperation> before =
        boost::dynamic_pointer_cast<CorvaneOperation>(m_project->getComponentFromUndo(m_id));

    std::string a, b;
    {
        ToolpathAside asideEdited(operation);
        ToolpathAside asideBefore(before);
        // The template is stored on every OK, also when nothing changed; a
        // failed write is not the user's concern here.
        if (boost::shared_ptr<ProfileSettings> settings = getProfileSettings())
            settings->writeComponent(templateKey(m_kind, settings->isMetric()), operation, true);
        a = archiveBytes(operation);
        // An existing operation that was never touched in the transaction
        // has no snapshot: it is as it was.
        b = before ? archiveBytes(before) : (m_isNew ? std::string() : a);
    }

    if (a == b && !m_isNew) {
        m_project->abortTransaction();
        reselect(m_project, m_id);
        return Outcome::Unchanged;
    }
    operation->clearGNodes();
    bool const shaping = toolpathParametersChanged(operation, before);
    if (shaping)
        operation->setNeedsRegen(true);
    // A changed operation gets its toolpath now: an old one left in place
    // would be posted as if it were up to date.
    if (m_isNew || shaping) {
        operation->regenerate();
        // Asked whether to keep a failed new operation, the user may have
        // ended or aborted the transaction already.
        if (m_project->getTransactionLevel() < m_transactionLevel) {
            if (!getOperation())
                return Outcome::Discarded;
            reselect(m_project, m_id);
            return Outcome::Regenerated;
        }
    }
    component::unselectAllComponents(m_project);
    operation = getOperation();
    if (operation) {
        operation->buildModelGNode();
        component::selectComponent(m_project, m_id);
    }
    m_project->endTransaction(true);
    return m_isNew ? Outcome::Regenerated : Outcome::Committed;
}

void SheetSession::cancel()
{
    if (!m_project)
        return;
    component::unselectAllComponents(m_project);
    if (m_project->getTransactionLevel() >= m_transactionLevel && m_project->isTransactionOpen())
        m_project->abortTransaction();
    reselect(m_project, m_id);
}

}  // namespace sheets
