/*
 * Collects operations from a project and hands them to the post engine as plain inputs:
 * parameters, toolpath records and a transform. collectOperationIdsToPost finds candidate ids,
 * operationsToPost narrows them to operations that hold records, and postProcessToFile checks the
 * target path before streaming postProcess into it. Output coordinates are those of the coordinate
 * system in the project's root group, looked up once per run and applied to every operation.
 */
#include "Plugins/PathKit/PostProcess.h"

#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Common/Util/FileReplace.h"
#include "Exchange/ToolpathRecords.h"
#include "Plugins/PathKit/PostEngine.h"
#include "Plugins/PathKit/PostError.h"

#include <boost/pointer_cast.hpp>


namespace pathkit {

char const* const nothingToPost =
    "there is nothing to post: no operation with a toolpath was found";

namespace {

// The coordinate system that heads the group's type-0 list, if any.
boost::shared_ptr<component::AxesComponent> axesOfGroup(boost::shared_ptr<component::Project> const& project,
                                                        component::ComponentId groupId)
{
    boost::shared_ptr<component::GeomGroupComponent> group =
        boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(groupId));
    if (!group)
        return boost::shared_ptr<component::AxesComponent>();
    std::vector<component::ComponentId> const& ids =
        group->getGeomIds(component::GeomGroupComponent::coordinateSystemType);
    // front() on an empty list is undefined, so a group without a coordinate system ends here with
    // null.
    if (ids.empty())
        return boost::shared_ptr<component::AxesComponent>();
    // Later ids are ignored; the cast gives null when the first one is not a coordinate system, so
    // callers must test the result.
    return boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(ids.front()));
}

}  // namespace

// Writes *transform only when it returns true; on false the caller's value stays as it was.
bool findRootTransform(boost::shared_ptr<component::Project> const& project, geom::Transform* transform)
{
    if (!project)
        return false;
    boost::shared_ptr<component::ProjectComponent> pc = component::getProjectComponent(project);
    if (!pc)
        return false;
    boost::shared_ptr<component::AxesComponent> axes = axesOfGroup(project, pc->getRootGeomGroupId());
    if (!axes)
        return false;
    *transform = axes->getTransform();
    return true;
}

geom::Transform operationTransform(component::OperationComponent const& operation, bool haveRoot,
                                   geom::Transform const& root)
{
    // Returned unchanged when the root, the project or the operation's own coordinate system is
    // missing. Without a root, even an operation that has its own system gets this default.
    geom::Transform result;
    if (!haveRoot)
        return result;
    boost::shared_ptr<component::Project> project = operation.getProject();
    if (!project)
        return result;
    boost::shared_ptr<component::AxesComponent> axes = axesOfGroup(
        project, operation.getIdOfGeomGroupProvider(component::GeomGroupComponent::coordinateSystemType));
    if (!axes)
        return result;
    geom::Transform inverse = root;
    inverse.invert();  // left as it is when singular
    // Undoes the root's placement after applying the operation's. With the root shifted 10 along X
    // and the operation's system 25, the result is a shift of 15.
    return inverse * axes->getTransform();
}

void postProcess(util::Parameterized const& postParams, OperationList const& operations, std::ostream& out,
                 std::map<std::string, std::string> const& extraVariables, std::string const& documentPath)
{
    // Must precede the front() below; an empty run leaves the stream untouched.
    if (operations.empty())
        return;
    geom::Transform root;
    // The first operation's project supplies the root for the whole list, so the operations should
    // share one project and none may be null.
    bool const haveRoot = findRootTransform(operations.front()->getProject(), &root);
    std::vector<PostOperationInput> inputs;
    inputs.reserve(operations.size());
    for (boost::shared_ptr<component::OperationComponent> const& op : operations) {
        PostOperationInput input;
        input.params = op->getParams();
        input.records = op->getToolpathRecords();
        input.transform = operationTransform(*op, haveRoot, root);
        inputs.push_back(input);
    }
    postProcessOperations(postParams, inputs, out, extraVariables, documentPath);
}

// A null record set and an empty one both count as having no toolpath.
bool hasToolpathRecords(component::OperationComponent const& operation)
{
    boost::shared_ptr<exchange::ToolpathRecords const> records = operation.getToolpathRecords();
    return records && !records->Records.empty();
}

std::vector<component::ComponentId> collectOperationIdsToPost(boost::shared_ptr<component::Project> const& project)
{
    std::vector<component::ComponentId> ids;
    boost::shared_ptr<component::ProjectComponent> pc = component::getProjectComponent(project);
    if (!pc)
        return ids;
    boost::shared_ptr<component::GeomGroupComponent> root =
        boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(pc->getRootGeomGroupId()));
    if (root)
        component::getDescendantOperationIds(root, true, &ids);
    // The search under the active group is a fallback, run only when the one under the root found
    // nothing.
    if (!ids.empty())
        return ids;
    boost::shared_ptr<component::GeomGroupComponent> active =
        boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(project->getActiveGeomGroupId()));
    // When the active id names no group, the root is searched again, this time with false as the
    // flag.
    if (!active)
        active = root;
    if (active)
        component::getDescendantOperationIds(active, false, &ids);
    return ids;
}

OperationList operationsToPost(boost::shared_ptr<component::Project> const& project,
                               std::vector<component::ComponentId> const& ids, bool* needsRegen)
{
    OperationList result;
    *needsRegen = false;
    // Keeps the order of ids, and an id listed twice yields its operation twice.
    for (component::ComponentId id : ids) {
        boost::shared_ptr<component::OperationComponent> op =
            boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(id));
        if (!op)
            continue;
        // Tested before the records, so an operation left out for lack of a toolpath still sets
        // the flag.
        if (op->needsRegen())
            *needsRegen = true;
        if (hasToolpathRecords(*op))
            result.push_back(op);
    }
    return result;
}

void postProcessToFile(util::Parameterized const& postParams, OperationList const& operations,
                       std::string const& path, std::string const& documentPath)
{
    // postProcess accepts an empty list silently; here it raises before any file is touched.
    if (operations.empty())
        throw PostError(nothingToPost);
    if (path.empty())
        throw PostError("no output file is given");
    std::string definition;
    postParams.getParam<std::string>(postStartMacroParam, &definition);
    // The finished output replaces whatever is at path, which would destroy the definition the run
    // reads.
    if (util::isSameFile(path, definition))
        throw PostError("the output file \"" + path + "\" is the post definition; choose another output file");
    if (util::isSameFile(path, documentPath))
        throw PostError("the output file \"" + path + "\" is the project file; choose another output file");
    // Written beside the target and renamed over it once complete: a failed
    // post leaves an existing program as it was, never a partial one.
    try {
        util::writeFileReplacing(path, [&](std::ostream& out) {
            postProcess(postParams, operations, out, std::map<std::string, std::string>(), documentPath);
        });
    } catch (util::FileWriteError const& e) {
        // Rethrown as PostError so callers handle one error type; a PostError from the run itself
        // is not caught here and keeps its own message.
        throw PostError("cannot write the output file \"" + path + "\": " + e.what());
    }
}

}  // namespace pathkit
