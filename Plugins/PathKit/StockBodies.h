// Cylinder and box stock bodies without a toolkit: what the two dialogs
// edit, the fit to picked meshes, the checks of OK and the body it makes.
// A body belongs to a machining setup (its stock of that kind) or, with no
// setup (-1), is a free mesh of the project.
#pragma once

#include "Component/ComponentId.h"
#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace component {
class Project;
}

namespace pathkit {

extern char const* const createCylindricalBodyTransaction;  // "Create Cylindrical Body"
extern char const* const createRectangularBodyTransaction;  // "Create Rectangular Body"
extern char const* const invalidStockDimensionsText;         // "Invalid stock dimensions"
extern char const* const selectMeshPrompt;                   // "Select a mesh or hit ESC to cancel"

// Extents and lengths at or below this make no body.
extern double const minStockExtent;

struct CylinderBody {
    geom::PointNd<3> base{0, 0, 0};
    double length = 1.0;
    double diameter = 1.0;
    int axis = 2;  // 0 X, 1 Y, 2 Z
    double accuracy = 0.001;
};

// Two opposite corners as entered, in any order.
struct BoxBody {
    geom::PointNd<3> first{0, 0, 0};
    geom::PointNd<3> second{0, 0, 0};
};

// The smallest circle holding the points, by walking a chord A-B over the
// hull until the third point C sees it at 90 degrees or more (the circle on
// A-B) or the triangle ABC is acute (its circumcircle). False for fewer than
// three points, points that all coincide, or a walk that does not settle.
bool smallestEnclosingCircle(std::vector<geom::PointNd<2>> const& points, geom::PointNd<2>* centre, double* radius);
geom::PointNd<2> circumcenter(geom::PointNd<2> const& p1, geom::PointNd<2> const& p2, geom::PointNd<2> const& p3);

// The coordinate system bodies are fitted and placed in: the setup's
// machining system, or the project's active one without a setup.
component::ComponentId stockAxesId(boost::shared_ptr<component::Project> const& project,
                                   component::ComponentId setupId);

// The dialogs' starting values: those stored on the setup's first stock of
// the kind ("Stock Type" 1 cylinder, 0 box), defaults for what is absent.
CylinderBody readCylinderStock(boost::shared_ptr<component::Project> const& project, component::ComponentId setupId);
BoxBody readBoxStock(boost::shared_ptr<component::Project> const& project, component::ComponentId setupId);

// "From Bounding Box...": the smallest body along its axis, or box, holding
// the vertices of the triangle meshes among ids, seen in stockAxesId's
// system. Anything but FitDone leaves the body as it was (no mesh picked,
// or the picked vertices span no circle).
enum FitResult { FitDone, FitNothingPicked, FitNoCircle };
FitResult fitCylinder(boost::shared_ptr<component::Project> const& project, component::ComponentId setupId,
                      std::vector<component::ComponentId> const& ids, CylinderBody* body);
FitResult fitBox(boost::shared_ptr<component::Project> const& project, component::ComponentId setupId,
                 std::vector<component::ComponentId> const& ids, BoxBody* body);

// Why OK refuses the values ("Invalid stock dimensions" and the reason);
// empty when they make a body.
std::string cylinderProblem(CylinderBody const& body);
std::string boxProblem(BoxBody const& body);

// OK: makes or rebuilds the body in one undo step and returns its id; -1,
// with nothing changed, when the values are refused. A setup's body is its
// first stock of the kind, made and added to its stock when it has none.
component::ComponentId createCylinderBody(boost::shared_ptr<component::Project> const& project,
                                          component::ComponentId setupId, CylinderBody const& body);
component::ComponentId createBoxBody(boost::shared_ptr<component::Project> const& project,
                                     component::ComponentId setupId, BoxBody const& body);

}  // namespace pathkit
