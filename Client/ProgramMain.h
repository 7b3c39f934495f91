// The program's entry, kept out of main() so that the program is main only.
#pragma once

#include <string>
#include <vector>

namespace client {

// True when there is a display to open windows on (DISPLAY or
// WAYLAND_DISPLAY set and not empty).
bool hasDisplay();

// True when the arguments ask for a run without windows: --batch or --help,
// or a command line that does not parse (its error is reported without a
// window too).
bool wantsConsoleRun(std::vector<std::string> const& args);

// Runs the program: without a display, or for a console run, the command
// line's work without any toolkit; otherwise the wx application. Returns the
// process's exit code.
int runCorvaneUniversal(int argc, char** argv);

}  // namespace client
