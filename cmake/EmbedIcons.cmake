# Run by corvane_embed_icons: writes OUT, a source holding the SVG files
# listed in LIST as text, found by file name (without ".svg") through
# FUNCTION. HEADER, when set, declares FUNCTION; EXPORT makes it an
# unmangled plug-in export.
file(READ ${LIST} files)
set(table "")
foreach(file ${files})
  get_filename_component(name ${file} NAME_WE)
  file(READ ${file} text)
  if(text MATCHES "\\)svg\"")
    message(FATAL_ERROR "${file}: holds the text )svg\"")
  endif()
  string(APPEND table "    {\"${name}\", R\"svg(${text})svg\"},\n")
endforeach()
set(declaration "char const* ${FUNCTION}(char const* name)")
if(EXPORT)
  set(declaration "extern \"C\" __attribute__((visibility(\"default\"))) ${declaration}")
endif()
set(include "")
if(HEADER)
  set(include "#include \"${HEADER}\"\n")
endif()
file(WRITE ${OUT}.new "// Generated from the icon files at build time.
${include}#include <cstring>

namespace {

struct EmbeddedIcon {
    char const* name;
    char const* svg;
};

EmbeddedIcon const embeddedIcons[] = {
${table}};

}  // namespace

${declaration}
{
    if (!name)
        return nullptr;
    for (EmbeddedIcon const& icon : embeddedIcons)
        if (std::strcmp(icon.name, name) == 0)
            return icon.svg;
    return nullptr;
}
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
