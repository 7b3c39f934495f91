# Every dependency comes from Debian packages installed by scripts/install-deps.sh.
find_package(Boost 1.74 REQUIRED COMPONENTS serialization program_options thread iostreams filesystem)
find_package(Threads REQUIRED)

add_library(corvane_boost INTERFACE)
target_link_libraries(corvane_boost INTERFACE
  Boost::boost Boost::serialization Boost::program_options Boost::thread
  Boost::iostreams Boost::filesystem Threads::Threads)
add_library(corvane::boost ALIAS corvane_boost)

# Loki ships no CMake or pkg-config file.
find_path(LOKI_INCLUDE_DIR loki/Visitor.h REQUIRED)
find_library(LOKI_LIBRARY loki REQUIRED)
add_library(corvane_loki INTERFACE)
target_include_directories(corvane_loki SYSTEM INTERFACE ${LOKI_INCLUDE_DIR})
target_link_libraries(corvane_loki INTERFACE ${LOKI_LIBRARY})
add_library(corvane::loki ALIAS corvane_loki)

# dxflib (the DXF reader of the model library) through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DXFLIB REQUIRED IMPORTED_TARGET dxflib)

if(CORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(CORVANE_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(CORVANE_BUILD_BENCHMARKS OFF)
  endif()
endif()

# wxWidgets 3.2 (GTK 3) for the program's library and the GUI tests, wrapped
# so that its compile flags and libraries travel with one target.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS gl aui propgrid core base)
add_library(corvane_wx INTERFACE)
target_include_directories(corvane_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(corvane_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(corvane_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(corvane_wx INTERFACE ${wxWidgets_LIBRARIES})
add_library(corvane::wx ALIAS corvane_wx)

# OpenGL 1.x with GLU and GLX for the drawing library; OSMesa draws the GL
# tests offscreen without an X server.
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
pkg_check_modules(OSMESA IMPORTED_TARGET osmesa)
