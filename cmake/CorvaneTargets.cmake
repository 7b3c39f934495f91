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
# every .cpp in <folder>, registered with CTest. Tests run with LC_ALL=C.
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
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C" TIMEOUT 900)
endfunction()
