// What an operation property sheet decides without any window: the OK
// checks, whether an edit invalidates the toolpath, and how OK and Cancel
// close the transaction that the sheet's caller opened.
#pragma once

#include "Component/Component.h"
#include "Plugins/Operations/Sheets/SheetKind.h"

#include <boost/shared_ptr.hpp>

#include <string>

class CorvaneOperation;

namespace component {
class Project;
}

namespace sheets {

// "Corvane 2-Axis", "Corvane 3-Axis", "Corvane 5-Axis".
std::string sheetCaption(SheetKind kind);
// "Corvane2x_mm", "Corvane3x_inch", ...
std::string templateKey(SheetKind kind, bool metric);
SheetKind sheetKindOf(CorvaneOperation const& operation);

// The messages of the failing checks as the sheet shows them (blank lines
// between), empty when the values pass.
std::string checkOperationForSheet(CorvaneOperation const& operation, SheetKind kind);

// Whether edited differs from before in anything that shapes the toolpath
// (the tool's number, offsets, coolant, flutes and lengths do not). True
// when either is missing. Neither operation changes.
bool toolpathParametersChanged(boost::shared_ptr<CorvaneOperation> const& edited,
                               boost::shared_ptr<CorvaneOperation> const& before);

// One sheet's hold on its operation and transaction.
class SheetSession {
public:
    SheetSession(boost::shared_ptr<CorvaneOperation> const& operation, bool isNew);

    boost::shared_ptr<component::Project> const& getProject() const { return m_project; }
    component::ComponentId getId() const { return m_id; }
    bool isNew() const { return m_isNew; }
    SheetKind kind() const { return m_kind; }
    boost::shared_ptr<CorvaneOperation> getOperation() const;

    // The checks on what the operation holds now; empty when OK may close.
    std::string check() const;

    enum class Outcome {
        Unchanged,     // an existing operation as it was: transaction aborted
        Committed,     // one undo step; regenerated when the toolpath's parameters changed
        Regenerated,   // a new operation, regenerated and committed
        Discarded      // the regeneration's question answered No: it is gone
    };
    // OK after the checks passed and the window is gone: stores the
    // template, then aborts, or regenerates what changed and commits.
    Outcome finishOk();
    // Cancel or close: aborts; the operation as it was is selected again.
    void cancel();

private:
    boost::shared_ptr<component::Project> m_project;
    component::ComponentId m_id;
    bool m_isNew;
    SheetKind m_kind;
    int m_transactionLevel;
};

}  // namespace sheets
