// The pictures of commands: the program's own SVG icons (Client/icons,
// compiled in), the plug-ins' (their getCommandIcon export) and, for the
// standard actions, the desktop theme's; as bundles, so that toolbars and
// menus stay sharp at every scale.
//
// An icon is named by a text: SVG text itself ("<svg ..."), a standard
// picture ("wxART_FILE_OPEN": the theme's, the program's own SVG when the
// theme has none) or the name of a program icon ("view-top").
#pragma once

#include "Client/HostApi.h"

#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

#include <string>

namespace client {

// The text of the program's icon file <name>.svg; null when there is none.
CORVANE_HOST_API char const* findProgramIcon(char const* name);

// The icon of one of the frame's own commands; null when it has none.
CORVANE_HOST_API char const* getFrameCommandIcon(int commandId);

// The SVG text an icon comes down to without the theme; empty when there is
// none.
CORVANE_HOST_API std::string iconSvgText(std::string const& icon);

// The icon's picture at size (in device-independent pixels); not IsOk()
// when there is none or its SVG does not parse.
CORVANE_HOST_API wxBitmapBundle makeIconBundle(std::string const& icon, wxSize const& size,
                                               wxArtClient const& client = wxART_TOOLBAR);

// The same picture greyed, as a disabled button shows it.
CORVANE_HOST_API wxBitmapBundle makeDisabledBundle(wxBitmapBundle const& normal);

// Lets menus show their commands' pictures, which GTK 3 hides unless told.
CORVANE_HOST_API void showMenuIcons();

// The program's icon for its windows, from 16 to 256 pixels.
CORVANE_HOST_API wxIconBundle getProgramIcons();

}  // namespace client
