// Switching, creating and deleting the project's active coordinate system,
// each one undo step. No windows here.
#pragma once

#include "Component/ComponentId.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace component {
class Component;
class Project;
}  // namespace component

namespace krxcore {

// 0, or -1 when axes is no coordinate system or the project has no project
// component.
int switchActiveCoordinateSystem(boost::shared_ptr<component::Project> const& project,
                                 boost::shared_ptr<component::Component> const& axes);
// Adds "New Local CS" (identity, not world) and makes it active; -1 without
// a project component.
component::ComponentId createLocalCoordinateSystem(boost::shared_ptr<component::Project> const& project);
// Checks first, then asks "Really delete the active coordinate system?":
// 0 when done or declined, -1 when there is nothing that may be deleted
// (no active system, the world system, nothing to fall back to).
int deleteActiveCoordinateSystem(boost::shared_ptr<component::Project> const& project);

// A coordinate system as the dialog shows it: an origin, one local axis
// (0 X, 1 Y, 2 Z) given by a world direction, and the turn in degrees of
// the other two about it.
struct AxesValues {
    geom::PointNd<3> origin{0, 0, 0};
    int axis = 2;
    geom::VecNd<3> direction{0, 0, 0};
    double angle = 0;
};
// Two unit vectors perpendicular to d, continuing the right-handed frame.
void referencePair(geom::VecNd<3> const& d, geom::VecNd<3>* r1, geom::VecNd<3>* r2);
geom::Transform composeAxesTransform(AxesValues const& values);
// The inverse for the given axis; the angle lies in [0, 360).
AxesValues decomposeAxesTransform(geom::Transform const& t, int axis);
// Turns the system half round its local Z (flipping X and Y, button 0 or 1)
// or its local X (flipping Y and Z, button 2).
geom::Transform flipAxes(geom::Transform const& t, int button);

// The coordinate systems dialog's hold on the project: everything done
// while it is open is one "Change Active CS" step, or nothing when
// cancelled.
class CoordinateSystemEdit {
public:
    // Opens the step; with create, a new "New Local CS" becomes active.
    CoordinateSystemEdit(boost::shared_ptr<component::Project> project, bool create);
    ~CoordinateSystemEdit();

    bool hasActive() const;
    bool activeIsWorld() const;
    AxesValues load(int axis) const;
    // The active system's placement; identity without one.
    geom::Transform transform() const;
    // Writes the values into the active system; returns them as stored.
    AxesValues apply(AxesValues const& values);
    AxesValues flip(int button, int axis);
    std::string name() const;
    void rename(std::string const& text);
    // OK commits the whole dialog as one step; Cancel takes it all back.
    void ok();
    void cancel();
    bool isOpen() const { return m_open; }

private:
    boost::shared_ptr<component::Project> m_pProject;
    bool m_open = false;
};

}  // namespace krxcore
