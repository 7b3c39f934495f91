/*
 * Switches, creates and deletes the active coordinate system, converts a placement between a
 * matrix and the dialog's values, and keeps one edit open over many changes. The free functions
 * test what can refuse before they open a TransactionScope, so a -1 comes back with nothing
 * changed. composeAxesTransform and decomposeAxesTransform undo each other because both measure
 * the angle from referencePair. CoordinateSystemEdit opens an outer transaction and undo stack;
 * apply, flip and rename work inside it until ok or cancel closes it.
 */
#include "Plugins/Core/CoordinateSystems.h"

#include "Client/MessageSink.h"
#include "Component/AxesComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/TransactionScope.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <string>

namespace krxcore {

using component::AxesComponent;
using component::ComponentId;
using component::ProjectComponent;

namespace {

boost::shared_ptr<ProjectComponent> projectComponentOf(component::Project const& project)
{
    return boost::dynamic_pointer_cast<ProjectComponent>(project.getComponent(project.getProjectComponentId()));
}

}  // namespace

int switchActiveCoordinateSystem(boost::shared_ptr<component::Project> const& project,
                                 boost::shared_ptr<component::Component> const& axes)
{
    auto chosen = boost::dynamic_pointer_cast<AxesComponent>(axes);
    auto pc = projectComponentOf(*project);
    if (!chosen || !pc)
        return -1;
    TransactionScope transaction(project, "Switch Active CS");
    pc->setActiveAxesId(chosen->getId());
    transaction.commit();
    return 0;
}

ComponentId createLocalCoordinateSystem(boost::shared_ptr<component::Project> const& project)
{
    auto pc = projectComponentOf(*project);
    if (!pc)
        return -1;
    TransactionScope transaction(project, "Create New CS");
    auto axes = boost::make_shared<AxesComponent>();
    ComponentId id = project->addComponent(axes);
    axes->getParamsForWrite().setParam("Name", std::string("New Local CS"));
    pc->setActiveAxesId(id);
    transaction.commit();
    return id;
}

int deleteActiveCoordinateSystem(boost::shared_ptr<component::Project> const& project)
{
    // The refusals come before the question, so a confirmed delete always
    // deletes.
    auto pc = projectComponentOf(*project);
    if (!pc)
        return -1;
    auto active = boost::dynamic_pointer_cast<AxesComponent>(project->getComponent(pc->getActiveAxesId()));
    if (!active || active->isWorldCS())
        return -1;
    // -1 means no other system was found. The loop stops at the first one in the project's
    // iteration order, and that one becomes active.
    ComponentId fallback = -1;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
        if (it->first != active->getId() && boost::dynamic_pointer_cast<AxesComponent>(it->second)) {
            fallback = it->first;
            break;
        }
    }
    if (fallback == -1)
        return -1;
    if (!getMessageSink().askYesNo("Warning", "Really delete the active coordinate system?"))
        return 0;
    TransactionScope transaction(project, "Delete Active CS");
    // The active id moves off the system before it is deleted, so the project component is not
    // left naming a deleted component.
    pc->setActiveAxesId(fallback);
    project->deleteComponent(active->getId());
    transaction.commit();
    return 0;
}

namespace {

const double degreesPerRadian = 180.0 / 3.14159265358979323846;
char const* const changeActiveCsName = "Change Active CS";

geom::VecNd<3> unit(geom::VecNd<3> const& v)
{
    // A zero vector stays zero instead of dividing by zero. composeAxesTransform then gets three
    // zero columns, so a usable frame needs a nonzero direction.
    double len = v.length();
    return len > 0 ? v * (1.0 / len) : geom::VecNd<3>(0, 0, 0);
}

geom::VecNd<3> localAxis(int axis)
{
    geom::VecNd<3> v(0, 0, 0);
    v[axis] = 1;
    return v;
}

}  // namespace

void referencePair(geom::VecNd<3> const& d, geom::VecNd<3>* r1, geom::VecNd<3>* r2)
{
    // The cross product of Z with a direction close to Z nearly vanishes, so there Y is the helper
    // instead. For d = (0,0,1) this gives r1 = X and r2 = Y; for d = (0,1,0) it gives r1 = -X and
    // r2 = Z.
    const double bound = 1.0 / 64;
    geom::VecNd<3> helper = std::abs(d[0]) < bound && std::abs(d[1]) < bound ? geom::VecNd<3>(0, 1, 0)
                                                                            : geom::VecNd<3>(0, 0, 1);
    *r1 = unit(cross(helper, d));
    *r2 = unit(cross(d, *r1));
}

geom::Transform composeAxesTransform(AxesValues const& values)
{
    geom::VecNd<3> a = unit(values.direction), r1, r2;
    referencePair(a, &r1, &r2);
    geom::VecNd<3> columns[3];
    // Filling the columns cyclically from k keeps the frame right-handed: for k = 1 the direction
    // is column 1, r1 column 2 and r2 column 0.
    int k = values.axis;
    columns[k] = a;
    columns[(k + 1) % 3] = r1;
    columns[(k + 2) % 3] = r2;
    geom::Transform frame;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            frame(row, col) = columns[col][row];
        frame(row, 3) = values.origin[row];
    }
    geom::Transform turn;
    turn.setRotation(localAxis(k), values.angle / degreesPerRadian);
    // With the turn on the right it acts in local coordinates, so axis k and the origin stay where
    // the frame put them.
    return frame * turn;
}

AxesValues decomposeAxesTransform(geom::Transform const& t, int axis)
{
    AxesValues values;
    values.axis = axis;
    values.origin = t.transformPoint(geom::PointNd<3>(0, 0, 0));
    values.direction = t.transformVector(localAxis(axis));
    geom::VecNd<3> r1, r2;
    referencePair(values.direction, &r1, &r2);
    geom::VecNd<3> next = t.transformVector(localAxis((axis + 1) % 3));
    // The turn leaves the next axis at cos(angle) * r1 + sin(angle) * r2, which atan2 inverts. The
    // identity read for axis 1 has next = Z, r1 = -X and r2 = Z, so it shows 90 degrees; -90 would
    // become 270.
    double angle = std::atan2(dot(next, r2), dot(next, r1)) * degreesPerRadian;
    values.angle = angle < 0 ? angle + 360 : angle;
    return values;
}

geom::Transform flipAxes(geom::Transform const& t, int button)
{
    geom::Transform half;
    // A half turn reverses two axes together and so stays right-handed; negating one axis alone
    // would mirror the system.
    half.setRotation(localAxis(button == 2 ? 0 : 2), 180.0 / degreesPerRadian);
    return t * half;
}

CoordinateSystemEdit::CoordinateSystemEdit(boost::shared_ptr<component::Project> project, bool create)
    : m_pProject(std::move(project))
{
    m_pProject->beginTransaction(changeActiveCsName);
    m_pProject->pushNewUndoStack();
    m_open = true;
    if (create)
        createLocalCoordinateSystem(m_pProject);
}

CoordinateSystemEdit::~CoordinateSystemEdit()
{
    if (m_open) {
        try {
            cancel();
        } catch (...) {
        }
    }
}

namespace {

// Looked up on each call, so the edit follows whichever system is active now; null without a
// project component or an active system.
boost::shared_ptr<AxesComponent> activeAxes(component::Project const& project)
{
    auto pc = projectComponentOf(project);
    return pc ? boost::dynamic_pointer_cast<AxesComponent>(project.getComponent(pc->getActiveAxesId())) : nullptr;
}

}  // namespace

bool CoordinateSystemEdit::hasActive() const { return activeAxes(*m_pProject) != nullptr; }

bool CoordinateSystemEdit::activeIsWorld() const
{
    auto axes = activeAxes(*m_pProject);
    return axes && axes->isWorldCS();
}

AxesValues CoordinateSystemEdit::load(int axis) const
{
    auto axes = activeAxes(*m_pProject);
    if (!axes) {
        AxesValues none;
        none.axis = axis;
        return none;
    }
    return decomposeAxesTransform(axes->getTransform(), axis);
}

geom::Transform CoordinateSystemEdit::transform() const
{
    auto axes = activeAxes(*m_pProject);
    return axes ? axes->getTransform() : geom::Transform();
}

AxesValues CoordinateSystemEdit::apply(AxesValues const& values)
{
    if (auto axes = activeAxes(*m_pProject)) {
        TransactionScope transaction(m_pProject, changeActiveCsName);
        axes->getTransformForWrite() = composeAxesTransform(values);
        axes->clearGNodes();
        transaction.commit();
    }
    // Reading back gives the normalized form: an angle of -30 returns as 330, and the direction
    // has unit length. Without an active system the defaults come back for the same axis.
    return load(values.axis);
}

AxesValues CoordinateSystemEdit::flip(int button, int axis)
{
    auto axes = activeAxes(*m_pProject);
    if (!axes)
        return load(axis);
    return apply(decomposeAxesTransform(flipAxes(axes->getTransform(), button), axis));
}

std::string CoordinateSystemEdit::name() const
{
    std::string text;
    if (auto axes = activeAxes(*m_pProject))
        axes->getParams().getParam<std::string>("Name", &text);
    return text;
}

void CoordinateSystemEdit::rename(std::string const& text)
{
    auto axes = activeAxes(*m_pProject);
    if (!axes || text == name())
        return;
    TransactionScope transaction(m_pProject, changeActiveCsName);
    axes->getParamsForWrite().setParam("Name", text);
    transaction.commit();
}

void CoordinateSystemEdit::ok()
{
    if (!m_open)
        return;
    // Cleared before the project calls, so neither a second call nor the destructor closes the
    // edit again if one of them throws.
    m_open = false;
    m_pProject->popAndMergeUndoStack();
    m_pProject->endTransaction();
}

void CoordinateSystemEdit::cancel()
{
    if (!m_open)
        return;
    m_open = false;
    m_pProject->popAndMergeUndoStack();
    m_pProject->abortTransaction();
}

}  // namespace krxcore
