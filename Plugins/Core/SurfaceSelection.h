// Picking surfaces for an operation's roles without windows: the codes the
// caller is told, the dialogs' count labels and the part-surface levels of
// 5-axis work.
#pragma once

#include "Component/ComponentId.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace krxcore {

// Told each time a list has been stored: the list and its code.
typedef boost::function<void(std::vector<component::ComponentId> const&, int)> SurfaceListChangedCallback;

enum SurfaceListCode { partSurfacesCode = 1, stockSurfacesCode = 2, checkSurfacesCode = 4 };
// Part surfaces of a 5-axis level: 1 + level * 65536.
int partLevelCode(int level);

// The status prompt of every surface or stock pick in the view, on yellow.
extern char const* const selectSurfacesPrompt; // "Select surfaces. Press Enter when done or ESC to cancel."
extern unsigned const selectSurfacesPromptColour;
extern char const* const addLevelText;         // "Add..."

// The three count labels, top to bottom.
struct SurfaceLabels {
    std::string part, second, check;
};
// The second list holds wall surfaces when wallFlag is non-zero, else stock.
SurfaceLabels surfaceLabels(std::size_t parts, std::size_t second, std::size_t checks, int wallFlag);
SurfaceLabels surfaceLabels5x(std::size_t levelParts, std::size_t walls, std::size_t checks);

typedef std::vector<std::vector<component::ComponentId>> SurfaceLevels;

// The level list's entries: "1" to "N", then "Add...".
std::vector<std::string> levelChoices(std::size_t levels);
// The level shown after choosing entry index: that level, a new empty one
// appended when "Add..." (anything past the levels) was chosen, or the
// current one when nothing was.
int chooseLevel(SurfaceLevels& levels, int index, int current);
// The caller gets back only levels that hold surfaces.
void removeEmptyLevels(SurfaceLevels& levels);

}  // namespace krxcore
