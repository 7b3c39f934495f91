// The plug-in's texts that more than one source shows, and its one way of
// telling the user something: the process's message sink, which is a
// dialog in the windowed program and stderr in batch runs and tests.
#pragma once

#include <string>

namespace krxcore {

extern char const* const importStlName;     // "Import STL"
extern char const* const importDxfName;     // "Import DXF"
extern char const* const stlFilter;         // "Stereolithography (*.STL) mesh files|*.STL|"
extern char const* const dxfFilter;         // "AutoCAD DXF files (*.DXF)|*.DXF|"

void showError(std::string const& text);
void showWarning(std::string const& text);
void showInformation(std::string const& caption, std::string const& text);

}  // namespace krxcore
