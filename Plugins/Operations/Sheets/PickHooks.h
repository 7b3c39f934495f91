// The picks in the 3-D view that the sheets start: the previous operation
// of a rest operation and the position of a pre-drilled hole. The view's
// selection editors answer them; the program installs the pickers. While a
// pick runs the sheet is hidden; done is called once when it ends.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Point.h"

#include <functional>
#include <string>
#include <vector>

namespace sheets {

struct PreviousOperationPick {
    std::string prompt;  // shown on yellow in the status bar's first pane
    // Whether a component may be picked.
    std::function<bool(component::ComponentId)> accepts;
    // The selected identifiers; empty after Esc.
    std::function<void(std::vector<component::ComponentId> const&)> done;
    // Toolpaths are drawn while the user picks.
    bool displayToolpaths = true;
};

struct PointPick {
    std::string prompt;
    // picked is false after Esc: the point then means nothing.
    std::function<void(bool picked, geom::PointNd<3> const& world)> done;
};

typedef std::function<bool(PreviousOperationPick const&)> PreviousOperationPicker;
typedef std::function<bool(PointPick const&)> PointPicker;

// Null pickers remove them. The start functions answer false when no
// picker is installed (done is then never called).
void setPreviousOperationPicker(PreviousOperationPicker const& picker);
void setPointPicker(PointPicker const& picker);
bool startPreviousOperationPick(PreviousOperationPick const& pick);
bool startPointPick(PointPick const& pick);

extern char const* const previousOperationPrompt;
extern char const* const preDrillPointPrompt;

}  // namespace sheets
