/*
 * Both importers read the file into local data first and open a TransactionScope only once there
 * is something to add, so the failures handled here return with the project untouched. The STL
 * path welds its mesh and puts it in one new component; the DXF path makes a component per curve
 * and assigns it to a layer looked up by name. Failure is signalled differently: -1 for STL, where
 * a good result is an id, and 0 for DXF, where it is a count.
 */
#include "Plugins/Core/GeometryImport.h"

#include "Common/Util/ParamNames.h"
#include "Component/CurveComponent.h"
#include "Component/LayerComponent.h"
#include "Component/Layers.h"
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/DXFReader3d.h"
#include "Exchange/StlReader.h"
#include "Plugins/Core/CoreMessages.h"
#include "Plugins/Core/MeshWeld.h"
#include "Plugins/Core/TransactionScope.h"

#include <boost/make_shared.hpp>

#include <map>
#include <stdexcept>

namespace krxcore {

int importStlFile(boost::shared_ptr<component::Project> const& project, std::string const& path)
{
    // A file that cannot be read whole adds nothing: part of a mesh would
    // pass for the part.
    exchange::StlMeshPtr mesh;
    try {
        mesh = exchange::readStlFile(path);
    } catch (exchange::StlReadError const& e) {
        showError(std::string(e.what()) + ".");
        return -1;
    }
    // Welded while the mesh belongs to no component yet, before the undo step opens.
    weldMeshVertices(*mesh, stlWeldTolerance);

    TransactionScope transaction(project, importStlName);
    boost::shared_ptr<component::TriMeshComponent> component = boost::make_shared<component::TriMeshComponent>();
    const int id = project->addComponent(component);
    component->getMeshForWrite() = mesh;
    transaction.commit();
    return id;
}

int importDxfFile(boost::shared_ptr<component::Project> const& project, std::string const& path)
{
    exchange::DXFReader3d::CurveList curves;
    // Covers constructing the reader as well as reading; curves gathered before an exception are
    // dropped on return.
    try {
        exchange::DXFReader3d reader(&curves, true);
        if (!reader.read(path)) {
            showError("Cannot open the file \"" + path + "\".");
            return 0;
        }
    } catch (std::exception const& e) {
        showError(std::string("The DXF file cannot be read: ") + e.what());
        return 0;
    }
    // An empty drawing leaves no empty step in the undo history.
    if (curves.empty()) {
        showError("The file \"" + path + "\" holds no curves that can be imported.");
        return 0;
    }

    TransactionScope transaction(project, importDxfName);
    // Holds what getLayerComponents finds and gains the layers made in the loop, so a name is
    // looked up or created once per import: with curves on new layers A, B, A, the third finds the
    // entry the first added.
    std::map<std::string, boost::shared_ptr<component::LayerComponent>> layers;
    component::getLayerComponents(project, false, &layers);
    for (auto const& curve : curves) {
        boost::shared_ptr<component::CurveComponent> component = boost::make_shared<component::CurveComponent>();
        project->addComponent(component);
        project->preTouchComponent(component);
        component->getCurveForWrite() = curve;
        std::string name;
        curve->getParam(util::paramNames::LayerName, &name);
        auto found = layers.find(name);
        if (found == layers.end())
            found = layers.emplace(name, component::getOrCreateEmptyLayerComponent(project, name)).first;
        component->setLayerId(found->second->getId());
    }
    transaction.commit();
    return int(curves.size());
}

}  // namespace krxcore
