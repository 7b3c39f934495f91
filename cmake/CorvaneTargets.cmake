# corvane_glob_sources(<var> <folder>...): the .cpp files of the folders,
# tests excluded; new files are picked up at the next build.
function(corvane_glob_sources var)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "/tests/")
    list(FILTER found EXCLUDE REGEX "/bench/")
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# corvane_add_tests(<name> <folder> <libs>...): one GoogleTest executable of
# every .cpp in <folder>, registered with CTest. Tests run with LC_ALL=C and
# TMPDIR set to build/tmp/<name>.
function(corvane_add_tests name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CORVANE_BIN_DIR="${CORVANE_BIN_DIR}")
  # Written as <...> so the generated PCH source names no absolute path and
  # ccache hits across clones in other folders.
  target_precompile_headers(${name} PRIVATE <cmake/pch/TestPch.h>)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  # Each executable gets its own temporary folder: the fixed file names some
  # tests use in it must not meet those of another build's run on the same
  # machine.
  set(tmp ${CMAKE_BINARY_DIR}/tmp/${name})
  file(MAKE_DIRECTORY ${tmp})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C;TMPDIR=${tmp}" TIMEOUT 900)
  # GUI tests share the one X server xvfb-run gives ctest and read back
  # pixels of their windows: side by side, one test's window covers another's.
  if(name MATCHES "GuiTests$")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x-display)
  endif()
endfunction()

# corvane_add_fuzz_target(<name> <source> LIBS <libs>... [SEEDS <files>...]
#                         [RUNS <n>] [LIBFUZZER_OPTIONS <flags>...]): a fuzz entry point (LLVMFuzzerTestOneInput)
# built into build/fuzz/<name>, its seed files copied to
# build/fuzz/<name>-seeds. With CORVANE_FUZZ_ENGINE "libfuzzer" (clang) it is
# a libFuzzer program, otherwise it gets the deterministic mutation driver of
# cmake/fuzz. A short run with a fixed seed is a CTest.
set(CORVANE_FUZZ_ENGINE "driver" CACHE STRING "driver: our mutation driver; libfuzzer: clang's libFuzzer")
function(corvane_add_fuzz_target name source)
  cmake_parse_arguments(F "" "RUNS" "LIBS;SEEDS;LIBFUZZER_OPTIONS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 300)
  endif()
  add_executable(${name} ${CMAKE_SOURCE_DIR}/${source})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set(seedDir ${CMAKE_BINARY_DIR}/fuzz/${name}-seeds)
  file(MAKE_DIRECTORY ${seedDir})
  set(index 0)
  foreach(seed ${F_SEEDS})
    get_filename_component(base ${seed} NAME)
    configure_file(${seed} ${seedDir}/${index}-${base} COPYONLY)
    math(EXPR index "${index} + 1")
  endforeach()
  if(CORVANE_FUZZ_ENGINE STREQUAL "libfuzzer")
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(corpus ${CMAKE_BINARY_DIR}/fuzz/${name}-corpus)
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${name} COMMAND ${name} -seed=1 -runs=${F_RUNS} -rss_limit_mb=2048 -timeout=60 ${F_LIBFUZZER_OPTIONS}
      ${corpus} ${seedDir})
    # scripts/sanitize.sh passes them to its long run too.
    string(REPLACE ";" " " options "${F_LIBFUZZER_OPTIONS}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.options "${options}")
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fuzz/FuzzDriver.cpp)
    add_test(NAME ${name} COMMAND ${name} --seed 1 --runs ${F_RUNS} --artifacts ${CMAKE_BINARY_DIR}/fuzz ${seedDir})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C" TIMEOUT 300 LABELS fuzz)
endfunction()

# corvane_bind_own_functions(<target>...): a shared library of ours binds
# calls of its own functions at link time instead of having the dynamic
# loader look each one up at every start (about half of the model library's
# symbol relocations). Only functions: type information, vtables and the
# static objects of inline functions stay one per process for the plug-ins,
# and exports found by name are unaffected.
function(corvane_bind_own_functions)
  foreach(target ${ARGN})
    target_link_options(${target} PRIVATE -Wl,-O1 -Wl,-Bsymbolic-functions)
  endforeach()
endfunction()

# corvane_embed_icons(<target> FUNCTION <name> [EXPORT] [HEADER <file>]
#                     FILES <svg or folder>...): the SVG pictures (a folder
# gives its *.svg) compiled into <target> as text, so that the program finds
# them wherever it is installed. char const* <name>(char const* name) returns
# the text of the picture whose file name without ".svg" is name, null for
# none; EXPORT makes it an unmangled export a plug-in host finds by name.
function(corvane_embed_icons target)
  cmake_parse_arguments(E "EXPORT" "FUNCTION;HEADER" "FILES" ${ARGN})
  set(icons)
  foreach(entry ${E_FILES})
    if(IS_DIRECTORY ${entry})
      file(GLOB found CONFIGURE_DEPENDS ${entry}/*.svg)
      list(SORT found)
      list(APPEND icons ${found})
    else()
      list(APPEND icons ${entry})
    endif()
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}Icons.cpp)
  # Rewritten only when the list changes, so that a new configure rebuilds
  # nothing.
  set(old "")
  if(EXISTS ${out}.list)
    file(READ ${out}.list old)
  endif()
  if(NOT old STREQUAL "${icons}")
    file(WRITE ${out}.list "${icons}")
  endif()
  set(export OFF)
  if(E_EXPORT)
    set(export ON)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DLIST=${out}.list -DFUNCTION=${E_FUNCTION} -DEXPORT=${export}
      -DHEADER=${E_HEADER} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedIcons.cmake
    DEPENDS ${icons} ${out}.list ${CMAKE_SOURCE_DIR}/cmake/EmbedIcons.cmake VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
