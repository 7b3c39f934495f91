/*
 * Supplies the texts, codes and level handling for picking an operation's surfaces. Labels are
 * formatted from counts alone, while the level functions edit the caller's list in place, so an
 * index kept by the caller is valid only until removeEmptyLevels runs.
 */
#include "Plugins/Core/SurfaceSelection.h"

#include <boost/format.hpp>

namespace krxcore {

char const* const selectSurfacesPrompt = "Select surfaces. Press Enter when done or ESC to cancel.";
unsigned const selectSurfacesPromptColour = 0x00FFFF;
char const* const addLevelText = "Add...";

namespace {

char const* const selectedWord = "Selected";

std::string counted(char const* format, std::size_t count)
{
    return (boost::format(format) % count).str();
}

std::string countedWithWord(char const* format, std::size_t count)
{
    return (boost::format(format) % count % selectedWord).str();
}

}  // namespace

int partLevelCode(int level)
{
    // Level 2 gives 1 + 131072 = 131073; the low 16 bits stay 1, so the role can be told apart
    // from the level.
    return partSurfacesCode + level * 65536;
}

SurfaceLabels surfaceLabels(std::size_t parts, std::size_t second, std::size_t checks, int wallFlag)
{
    SurfaceLabels labels;
    if (wallFlag) {
        labels.part = counted("Part Surfaces (%d selected):", parts);
        labels.second = counted("Wall Surfaces (%d selected):", second);
    } else {
        labels.part = countedWithWord("Part Surfaces (%d %s):", parts);
        labels.second = countedWithWord("Stock Surfaces (%d %s):", second);
    }
    labels.check = countedWithWord("Check Surfaces (%d %s):", checks);
    return labels;
}

SurfaceLabels surfaceLabels5x(std::size_t levelParts, std::size_t walls, std::size_t checks)
{
    return surfaceLabels(levelParts, walls, checks, 1);
}

std::vector<std::string> levelChoices(std::size_t levels)
{
    std::vector<std::string> choices;
    for (std::size_t i = 1; i <= levels; ++i)
        choices.push_back(std::to_string(i));
    choices.push_back(addLevelText);
    return choices;
}

int chooseLevel(SurfaceLevels& levels, int index, int current)
{
    // A negative index means that nothing was chosen. With two levels, index 1 returns 1, while
    // index 2 or more appends one empty level and returns 2.
    if (index < 0)
        return current;
    if (std::size_t(index) < levels.size())
        return index;
    levels.emplace_back();
    return int(levels.size()) - 1;
}

void removeEmptyLevels(SurfaceLevels& levels)
{
    // Runs from the back so that erasing does not shift levels still to be checked. Levels behind
    // an erased one move down and get new numbers.
    for (std::size_t i = levels.size(); i-- > 0;)
        if (levels[i].empty())
            levels.erase(levels.begin() + std::ptrdiff_t(i));
}

}  // namespace krxcore
