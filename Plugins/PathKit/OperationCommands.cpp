/*
 * Carries out the small commands on the current selection and decides which selections they are
 * offered for. Edit and regenerate look at the first selected component alone, while colour and
 * translucency walk the whole selection inside one transaction and then clear it. The accepts
 * functions only inspect the list they are given, and the commands do not call them, so each
 * command copes by itself with what its filter lets through.
 */
#include "Plugins/PathKit/OperationCommands.h"

#include "Common/Util/ParamNames.h"
#include "Component/CurveComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"

#include <boost/pointer_cast.hpp>

namespace pathkit {

char const* const changeColorTransaction = "Change Color";
char const* const toggleTranslucencyTransaction = "Toggle Translucency";

namespace {

char const* const translucentParam = "Translucent";

boost::shared_ptr<component::OperationComponent> firstSelectedOperation(
    boost::shared_ptr<component::Project> const& project)
{
    SelectedComponents selected;
    component::getSelectedComponents(project, &selected);
    if (selected.empty())
        return boost::shared_ptr<component::OperationComponent>();
    // Only the front of the selection counts: a mesh followed by an operation gives null, just
    // like an empty selection.
    return boost::dynamic_pointer_cast<component::OperationComponent>(selected.front());
}

template <class T>
bool isA(boost::shared_ptr<component::Component> const& c)
{
    // Matches derived types too, and is false for a null component.
    return dynamic_cast<T const*>(c.get()) != nullptr;
}

// Commits on success, aborts when the body throws.
template <class Body>
void inTransaction(boost::shared_ptr<component::Project> const& project, char const* name, Body body)
{
    // Begun outside the try, so a failure to begin is not answered with an abort; the commit below
    // is outside it for the same reason.
    project->beginTransaction(name);
    try {
        body();
    } catch (...) {
        project->abortTransaction();
        throw;
    }
    project->endTransaction(true);
}

}  // namespace

bool editFirstSelectedOperation(boost::shared_ptr<component::Project> const& project)
{
    boost::shared_ptr<component::OperationComponent> op = firstSelectedOperation(project);
    if (!op)
        return false;
    op->edit();
    return true;
}

bool regenerateFirstSelectedOperation(boost::shared_ptr<component::Project> const& project)
{
    boost::shared_ptr<component::OperationComponent> op = firstSelectedOperation(project);
    if (!op)
        return false;
    op->regenerate();
    return true;
}

void applyColorToSelection(boost::shared_ptr<component::Project> const& project, int red, int green, int blue)
{
    // Each channel is cut to its low 8 bits so that it cannot spill into its neighbour: 255, 128,
    // 0 gives 0xFF8000, while 300 would become 44.
    int const color = ((red & 0xff) << 16) | ((green & 0xff) << 8) | (blue & 0xff);
    SelectedComponents selected;
    component::getSelectedComponents(project, &selected);
    inTransaction(project, changeColorTransaction, [&]() {
        for (boost::shared_ptr<component::Component> const& c : selected) {
            c->getParamsForWrite().setParam(util::paramNames::Color, color);
            // Drops the nodes that were built with the old colour.
            c->clearGNodes();
        }
    });
    // Reached only after the commit; if the body throws, the selection stays.
    component::unselectAllComponents(project);
}

void toggleTranslucencyOfSelection(boost::shared_ptr<component::Project> const& project)
{
    SelectedComponents selected;
    component::getSelectedComponents(project, &selected);
    inTransaction(project, toggleTranslucencyTransaction, [&]() {
        for (boost::shared_ptr<component::Component> const& c : selected) {
            // The filter is content with one mesh in a mixed selection, so other components have
            // to be passed over here.
            if (!isA<component::TriMeshComponent>(c))
                continue;
            // Stays 0 when the parameter is absent, so the first toggle makes the mesh
            // translucent. Each mesh flips on its own: a selection holding 0 and 1 ends up as 1
            // and 0.
            int translucent = 0;
            c->getParams().getParam<int>(translucentParam, &translucent);
            c->getParamsForWrite().setParam(translucentParam, translucent == 0 ? 1 : 0);
        }
    });
    component::unselectAllComponents(project);
}

bool acceptsChangeColor(SelectedComponents const& selected)
{
    // applyColorToSelection writes the colour without looking at types, so this check is what
    // confines it to these three kinds.
    for (boost::shared_ptr<component::Component> const& c : selected)
        if (!isA<component::TriMeshComponent>(c) && !isA<component::CurveComponent>(c) &&
            !isA<component::TriGridMeshComponent>(c))
            return false;
    return true;
}

bool acceptsToggleTranslucency(SelectedComponents const& selected)
{
    for (boost::shared_ptr<component::Component> const& c : selected)
        if (isA<component::TriMeshComponent>(c))
            return true;
    return false;
}

bool acceptsPostOperation(SelectedComponents const& selected)
{
    // Needed because the loop below would accept an empty list.
    if (selected.empty())
        return false;
    for (boost::shared_ptr<component::Component> const& c : selected)
        if (!isA<component::OperationComponent>(c))
            return false;
    return true;
}

bool acceptsSingleOperation(SelectedComponents const& selected)
{
    return selected.size() == 1 && isA<component::OperationComponent>(selected.front());
}

}  // namespace pathkit
