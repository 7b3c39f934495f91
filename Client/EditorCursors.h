// The cursors the editors show in the view: what a click would take.
#pragma once

#include "Client/HostApi.h"

#include <wx/cursor.h>

class wxWindow;

namespace editor {

enum CursorKind {
    cursorArrow,
    cursorCross,
    // Several candidates under the cursor: Tab steps through them.
    cursorCycle,
    cursorEndpoint,
    cursorMidpoint,
    cursorArcCenter,
    cursorFirstLine,
    cursorSecondLine,
    cursorVertex,
};

CORVANE_HOST_API wxCursor makeEditorCursor(CursorKind kind);
// The window keeps the cursor until the next call.
CORVANE_HOST_API void setEditorCursor(wxWindow* window, CursorKind kind);
// The kind last set on a window through setEditorCursor.
CORVANE_HOST_API CursorKind getEditorCursor(wxWindow const* window);
// A window going away.
CORVANE_HOST_API void forgetEditorCursor(wxWindow const* window);

}  // namespace editor
