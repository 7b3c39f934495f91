// The range checks an operation's parameters must pass before a toolpath is
// made from them: the property sheet's OK runs them on what the user typed,
// and the engine and the command-line job run them on parameters read from
// files, which no sheet has seen. Toolkit-free, so every one of them shares
// this one copy.
#pragma once

#include "Common/Util/Params.h"

#include <string>
#include <vector>

namespace util {

enum class OperationKind { TwoAxis, ThreeAxis, FiveAxis };

// What the checks need besides the parameter set.
struct OperationCheckContext {
    // Rest material: 1 for 2-axis and 5-axis, 2 for 3-axis operations.
    int stockSetting = 0;
    int previousOperationId = -1;
    bool hasPreDrilledHoles = false;
    // Jobs from files bring no holes of their own; they are checked for a
    // hole only when they plunge at pre-drilled holes.
    bool holesOnlyForPreDrilledPlunge = false;
    // The checks of pre-drilled holes and the drill (4090, 4068, 4069,
    // 4079); the engine leaves them out, as it answers a missing hole or a
    // narrow drill with result codes and helix entries of its own.
    bool preDrilledChecks = true;
};

// The message of every check that fails, in the kind's order. Numbers are
// read whatever their stored type (int or real); a name that is missing or
// holds no number fails no comparison.
std::vector<std::string> checkOperationParameters(Parameterized const& params, OperationKind kind,
                                                  OperationCheckContext const& context);

// The text of check id (4039 "The tool diameter is too small"); empty for
// an id that is no check.
std::string operationCheckMessage(int id);

// Why a job of these parameters would cut nothing, seen before it is sent
// ("Top of Material equals Bottom of Material: nothing to cut"); empty when
// nothing in them rules it out.
std::string emptyJobReason(Parameterized const& params, OperationKind kind);

// Values a sheet never lets through because editing corrects them at once
// (a negative depth of cut becomes positive, the XY stock to leave stops at
// a quarter of the tool diameter below zero), or that no sheet check names
// but that would cut into the part or the stock: refused in files.
std::vector<std::string> checkFileParameters(Parameterized const& params);

// A parameter stored with a type its readers do not take (a text where a
// number belongs): one message naming each.
std::vector<std::string> checkParameterTypes(Parameterized const& params);

// The messages as the sheet shows them: one text, blank lines between.
std::string joinCheckMessages(std::vector<std::string> const& messages);

}  // namespace util
