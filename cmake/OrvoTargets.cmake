# Helpers shared by every subsystem's CMakeLists.txt.
#
#   orvo_add_library(<sub> SOURCES ... [DEPS ...])
#       static library orvo_<sub> built from src/<sub>; includes resolve from src/
#       ("common/gdalutil.h", "landuse_ca/moskcamodel.h", ...).
#   orvo_add_subsystem(<sub> [DEPS ...])
#       orvo_add_library over every .cpp/.h/.ui file of the current folder.
#   orvo_add_test(<name> SOURCES ... [DEPS ...])
#       Qt Test executable registered with CTest, run headless from build/bin.
#   orvo_add_tests(<sub> [DEPS ...])
#       one orvo_add_test(<sub>_<stem>) per test_<stem>.cpp of the current folder.

set(ORVO_PCH_HEADER ${CMAKE_SOURCE_DIR}/cmake/orvo_pch.h)

function(orvo_common_target_settings target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-deprecated-declarations -Wno-deprecated-copy)
endfunction()

# One precompiled header for the whole build: the heavy third-party headers are
# compiled once, in orvo_pch, and every other target reuses that file. A target
# whose flags do not fit the shared header simply compiles without it.
if(ORVO_PCH)
  add_library(orvo_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/orvo_pch.cpp)
  set_target_properties(orvo_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  orvo_common_target_settings(orvo_pch)
  target_link_libraries(orvo_pch PRIVATE
    Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Xml Qt5::Svg Qt5::Concurrent
    qgis::qgis qwt::qwt alglib::alglib opencv::opencv
    GDAL::GDAL Eigen3::Eigen LibXml2::LibXml2 Threads::Threads)
  target_precompile_headers(orvo_pch PRIVATE ${ORVO_PCH_HEADER})
endif()

function(orvo_use_pch target)
  if(ORVO_PCH)
    target_precompile_headers(${target} REUSE_FROM orvo_pch)
  endif()
endfunction()

function(orvo_add_library sub)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target orvo_${sub})
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT compiled)
    # nothing to compile yet: an interface target keeps dependants linking
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  orvo_common_target_settings(${target})
  # .ui forms live beside their sources
  set_target_properties(${target} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  # headers that include generated ui_*.h forms are usable by dependants
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include)
  orvo_use_pch(${target})
endfunction()

function(orvo_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  set(target test_${name})
  add_executable(${target} ${ARG_SOURCES})
  orvo_common_target_settings(${target})
  target_link_libraries(${target} PRIVATE orvo_test_support Qt5::Test ${ARG_DEPS})
  orvo_use_pch(${target})
  add_test(NAME ${name} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "ORVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(ORVO_SANITIZE)
    # Undefined behaviour fails the test; leaks of the system libraries that
    # keep memory until exit are suppressed, ours are reported.
    list(APPEND env
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

function(orvo_add_subsystem sub)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  orvo_add_library(${sub} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()

function(orvo_add_tests sub)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(file IN LISTS tests)
    get_filename_component(stem ${file} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    orvo_add_test(${sub}_${stem} SOURCES ${file} DEPS ${ARG_DEPS})
  endforeach()
endfunction()
