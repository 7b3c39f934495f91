// The setup editor without windows: one open step for everything changed
// while it is up, the coordinate systems it offers, the stock kind and what
// "Edit..." does for each kind, and how picked meshes become geometry stock.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace component {
class OperationSetupComponent;
class Project;
}  // namespace component

namespace krxcore {

extern char const* const editSetupParametersName; // "Edit Setup Parameters"

// A coordinate system as the machining-system list shows it.
struct AxesChoice {
    std::string name;
    component::ComponentId id = -1;
};

// Every coordinate system of the project in id order; an unnamed one is
// listed as "World".
std::vector<AxesChoice> coordinateSystemChoices(component::Project const& project);
// The entry of id, or 0 when none matches.
int choiceIndexOf(std::vector<AxesChoice> const& choices, component::ComponentId id);

// The picked meshes replace the setup's stock of its current kind; the
// bodies of the other kinds stay. Nested in the caller's step.
void replaceStockOfCurrentType(boost::shared_ptr<component::Project> const& project, component::ComponentId setupId,
                               std::vector<component::ComponentId> const& picked);

// Asks the post processor to open its box (0) or cylinder (1) dialog for
// the setup. -2 when the plug-in or its export is missing, -1 for another
// kind; the dialog's own result otherwise.
int openStockDimensionsDialog(boost::shared_ptr<component::Project> const& project, component::ComponentId setupId,
                              int stockType);

// Whether "Edit..." can do anything for the stock kind: the geometry stock
// always, a box or a cylinder only while the post processor has the export
// that opens its dialog (asked each time).
bool canEditStockOfType(int stockType);

// One editing session of a setup. begin() opens the step; finish() stores
// the shown choices and commits it. A session dropped unfinished commits
// too, so no step is ever left open.
class SetupEdit {
public:
    // Null (and no step opened) when setupId names no operation setup.
    static std::unique_ptr<SetupEdit> begin(boost::shared_ptr<component::Project> const& project,
                                            component::ComponentId setupId);
    ~SetupEdit();
    SetupEdit(SetupEdit const&) = delete;
    SetupEdit& operator=(SetupEdit const&) = delete;

    boost::shared_ptr<component::Project> const& getProject() const { return m_pProject; }
    component::ComponentId getSetupId() const { return m_setupId; }
    // Null once the setup is gone.
    boost::shared_ptr<component::OperationSetupComponent> setup() const;
    bool isOpen() const { return m_open; }

    std::vector<AxesChoice> const& axesChoices() const { return m_axes; }
    // The machining system's entry (0 when it is not listed).
    int initialAxesIndex() const;
    // The setup's stock kind as the stock list's position.
    int initialStockType() const;

    // Stored at once; the stock bodies keep their place until rebuilt.
    void chooseAxes(int index);
    // Stored at once, and the bodies follow: only the chosen one is built.
    void chooseStockType(int stockType);
    // The setup's geometry stock, for the picking to start from.
    std::vector<component::ComponentId> geometryStock() const;

    // Stores the shown choices (when the setup still exists) and commits
    // the step. Only the first call does anything.
    void finish(int stockType, int axesIndex);

private:
    SetupEdit(boost::shared_ptr<component::Project> project, component::ComponentId setupId);
    component::ComponentId axesIdAt(int index) const;

    boost::shared_ptr<component::Project> m_pProject;
    component::ComponentId m_setupId;
    std::vector<AxesChoice> m_axes;
    bool m_open = true;
};

}  // namespace krxcore
