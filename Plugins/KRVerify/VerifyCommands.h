// The commands behind the verification toolbar and the context entry, and
// their update functions. They run on the UI thread and simulate nothing:
// a start command sets a run up, starts the worker and pushes the
// verification editor; the others post to the worker's queue. The module's
// exports of the same names hand the host's arguments to these.
#pragma once

#include "Client/PluginInterface.h"

namespace krverify {

// Commands: the result is 0 but for a start whose set-up failed (its
// result).
int verifyPlay(plugin::ProjectPtr* project);
int verifyFastForward(plugin::ProjectPtr* project);
int verifyStepForward(plugin::ProjectPtr* project);
int verifyStepBack(plugin::ProjectPtr* project);
int verifyRewind(plugin::ProjectPtr* project);
int verifyStop(plugin::ProjectPtr* project);
int verifyExport(plugin::ProjectPtr* project);
int verifyCompare(plugin::ProjectPtr* project);
// Delete Fragment: pushes the fragment editor, or pops it when it is the
// active editor (a second press cancels).
int verifyDeletePiece(plugin::ProjectPtr* project);

// Play and pause from the view (the verification editor's middle click):
// the motion command of the run's mode is paused when pending, else posted.
void toggleVerifyMotion();

// Update functions: they set the enabled state (and the check mark where
// the button has one) and return 0.
int updateVerifyPlay(plugin::ProjectPtr* project, plugin::CommandUI* ui);
int updateVerifyFastForward(plugin::ProjectPtr* project, plugin::CommandUI* ui);
int updateVerifyStepBack(plugin::ProjectPtr* project, plugin::CommandUI* ui);
int updateVerifyRewind(plugin::ProjectPtr* project, plugin::CommandUI* ui);
int updateVerifyStop(plugin::ProjectPtr* project, plugin::CommandUI* ui);
int updateVerifyCompare(plugin::ProjectPtr* project, plugin::CommandUI* ui);
int updateVerifyDeletePiece(plugin::ProjectPtr* project, plugin::CommandUI* ui);
int updateVerifySpeed(plugin::ProjectPtr* project, plugin::CommandUI* ui);
int updateVerifyDisplayMode(plugin::ProjectPtr* project, plugin::CommandUI* ui);

// The context entry: offered for a selection made only of operations.
bool verifyPlayFilter(plugin::ComponentList const* selected);

}  // namespace krverify
