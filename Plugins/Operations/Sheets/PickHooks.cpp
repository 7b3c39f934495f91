/*
 * Keeps one replaceable callback for each kind of pick and forwards a start request to it, so the
 * sheets need no knowledge of the view; while a callback is empty, the request is answered false
 * and nothing runs.
 */
#include "Plugins/Operations/Sheets/PickHooks.h"

namespace sheets {

char const* const previousOperationPrompt = "Select the toolpath from a previous operation or hit ESC to cancel";
char const* const preDrillPointPrompt = "Edit Pre-drill Point";

namespace {

// UI thread only, like the sheets.
PreviousOperationPicker s_previousPicker;
PointPicker s_pointPicker;

}  // namespace

void setPreviousOperationPicker(PreviousOperationPicker const& picker)
{
    s_previousPicker = picker;
}

void setPointPicker(PointPicker const& picker)
{
    s_pointPicker = picker;
}

bool startPreviousOperationPick(PreviousOperationPick const& pick)
{
    return s_previousPicker && s_previousPicker(pick);
}

bool startPointPick(PointPick const& pick)
{
    return s_pointPicker && s_pointPicker(pick);
}

}  // namespace sheets
