# Shared build settings and helpers of the KV500 suite.

include(GoogleTest)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# How much debug information the objects carry. A developer's build keeps what
# its build type gives (full); ./kv test builds with line tables only, enough
# for backtraces and sanitizer reports with file and line, at a fraction of
# the compile time and disk space.
set(KV_DEBUG_INFO "full" CACHE STRING "Debug information: full (as the build type gives it), lines (line tables only) or none")
set_property(CACHE KV_DEBUG_INFO PROPERTY STRINGS full lines none)
if(KV_DEBUG_INFO STREQUAL "lines")
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
elseif(KV_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(NOT KV_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "KV_DEBUG_INFO is full, lines or none, not '${KV_DEBUG_INFO}'")
endif()

# Precompiled Qt headers for the targets whose sources include Qt Widgets. They
# pay where every compilation runs; a compiler cache, which cannot reuse
# compilations that read a precompiled header, gains more without them.
set(kv_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" OR "$ENV{CMAKE_CXX_COMPILER_LAUNCHER}" MATCHES "ccache")
  set(kv_pch_default OFF)
endif()
option(KV_PCH "Precompile the Qt headers of the widget targets" ${kv_pch_default})

# kv_precompile(<target> <min sources> <clang only> <header>...)
# Precompiles the headers for the target when KV_PCH is on, the target has at
# least <min sources> .cpp files (fewer do not pay for making the header) and,
# with <clang only> true, the compiler is clang.
function(kv_precompile target min_sources clang_only)
  if(NOT KV_PCH OR NOT TARGET ${target})
    return()
  endif()
  if(clang_only AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count GREATER_EQUAL min_sources)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# The standard headers most sources read, part of every precompiled header.
set(KV_PCH_STD_HEADERS <string> <vector> <functional> <memory> <algorithm> <chrono> <mutex> <thread>
  <map> <fstream> <sstream> <filesystem> <optional> <atomic> <condition_variable>)

# kv_std_pch(<target>)
# The standard headers, precompiled once per library in clang builds: a
# library's sources then compile in about 55 % of the CPU time (measured on the
# communication library).
set(KV_PCH_MIN_LIBRARY_SOURCES 5)
function(kv_std_pch target)
  kv_precompile(${target} ${KV_PCH_MIN_LIBRARY_SOURCES} TRUE ${KV_PCH_STD_HEADERS})
endfunction()

# kv_widget_pch(<target>)
# Qt Widgets precompiled for a library of window sources. Making the header
# costs about two compilations of a window source and saves about a fifth of
# each (measured on the main window's sources with GCC), so only targets with
# at least KV_PCH_MIN_SOURCES sources get it.
set(KV_PCH_MIN_SOURCES 10)
function(kv_widget_pch target)
  kv_precompile(${target} ${KV_PCH_MIN_SOURCES} FALSE <QtWidgets/QtWidgets> ${KV_PCH_STD_HEADERS})
endfunction()

# kv_test_pch(<target> <widgets>)
# The headers every test source reads (GoogleTest, the standard library and,
# for the window tests, Qt Widgets, QtTest and the chart library) precompiled
# once per test program. Parsing them is most of a test source's compile time:
# with clang's precompiled headers a window test compiles in 40 % of the time
# (measured on two of them). GCC gained little from it, so only clang builds
# use it.
set(KV_PCH_MIN_TEST_SOURCES 3)
function(kv_test_pch target widgets)
  set(headers <gtest/gtest.h> <gmock/gmock.h> ${KV_PCH_STD_HEADERS})
  if(widgets)
    list(APPEND headers <QtWidgets/QtWidgets> <QtTest/QtTest> <qcustomplot.h>)
  endif()
  kv_precompile(${target} ${KV_PCH_MIN_TEST_SOURCES} TRUE ${headers})
endfunction()

# clang builds link with lld where it is there: the sanitizer builds' test
# programs link in a fraction of the time the default linker takes.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_program(KV_LLD ld.lld)
  if(KV_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

set(KV_TSAN OFF)
if(KV_SANITIZE AND KV_SANITIZER STREQUAL "thread")
  set(KV_TSAN ON)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # The threaded test programs, and only what they need.
  add_custom_target(kv_thread_tests)
elseif(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(KV_FUZZ)
    # The fuzzing build (./kv fuzz): every object reports its coverage to the fuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

# kv_add_gtest(<name> SOURCES ... LIBS ... [WIDGETS] [LABELS ...])
# One GoogleTest program registered with CTest. WIDGETS marks a test that needs
# Qt Widgets; it is left out of the sanitizer builds. The label "threads" marks
# a program whose code runs threads (links, probes, workers): the ThreadSanitizer
# build makes only those. The common test main gives every program a private
# settings folder, the offscreen platform, the C.UTF-8 locale and the source
# and build folders (tests/support/test_main.cpp).
function(kv_add_gtest name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KV_SANITIZE AND T_WIDGETS)
    return()
  endif()
  if(KV_TSAN AND NOT "threads" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Test programs are compiled without optimisation. A test source is mostly
  # GoogleTest's macros and fixtures, and optimising them took half its compile
  # time (measured on a window test with clang); the code under test lives in
  # the libraries, which keep the build type's optimisation. The sanitizer
  # build has always run the widget-free tests so.
  target_compile_options(${name} PRIVATE -O0)
  if(KV_TSAN)
    add_dependencies(kv_thread_tests ${name})
  endif()
  if(T_WIDGETS)
    set(main kv_testmain_gui)
  else()
    set(main kv_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main})
  kv_test_pch(${name} ${T_WIDGETS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # Each case is a CTest test of its own ("program.Suite.Case"); a case that
  # calls GTEST_SKIP shows as skipped, not passed. Discovery runs the program
  # with --gtest_list_tests when CTest starts, not during the build.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 300
      LABELS "${T_LABELS}")
endfunction()

# kv_add_bench(<name> SOURCES ... LIBS ...)
function(kv_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KV_BENCH OR KV_SANITIZE)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# kv_folder_library(<target> [WIDGETS] [EXCLUDE <subfolder>...] LIBS ...)
# A library of every .cpp file in the calling folder and its subfolders (a
# window area's forms live in a subfolder of their own), except the subfolders
# named after EXCLUDE, which build libraries of their own.
# WIDGETS: the library needs Qt Widgets and is left out of the sanitizer build.
function(kv_folder_library target)
  cmake_parse_arguments(L "WIDGETS" "" "LIBS;EXCLUDE" ${ARGN})
  if(KV_SANITIZE AND L_WIDGETS)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${L_LIBS})
  kv_std_pch(${target})
endfunction()

# kv_folder_tests(LIBS ... [THREADED <stem>...] [OWN <stem>...])
# The test_*.cpp files of the calling folder and its subfolders, gathered into
# at most three programs named after KV_TEST_PREFIX ("comm/" gives comm_...):
#   <prefix>tests    the widget-free files;
#   <prefix>threads  the widget-free files that THREADED names, labelled
#                    "threads" (the ThreadSanitizer build makes only these);
#   <prefix>gui      the files named test_*_gui.cpp: they need widgets
#                    (QApplication) and are left out of the sanitizer builds.
# A file's stem is its name without the extension, after its subfolder's path
# with "/" as "_" (remote/test_x.cpp is remote_test_x). OWN names the files that
# need a program of their own (<prefix><stem>), such as one that carries its own
# build-kind note, which would change what its neighbours see. Every case stays a CTest
# test of its own ("<program>.Suite.Case"). A new test file joins its program
# by being there; kv_test_program() tells which program a file is in, for the
# settings only some files need. Libraries that do not exist (yet, or in this
# build) are skipped.
function(kv_folder_tests)
  cmake_parse_arguments(F "" "" "LIBS;THREADED;OWN" ${ARGN})
  set(libs)
  foreach(l IN LISTS F_LIBS)
    if(TARGET ${l} OR NOT l MATCHES "^(kv_|vyt_|Qt6::)")
      list(APPEND libs ${l})
    endif()
  endforeach()
  string(REPLACE "/" "_" prefix "${KV_TEST_PREFIX}")
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  set(plain)
  set(threaded)
  set(gui)
  set(stems)
  set(own_made)
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    get_filename_component(dir ${src} DIRECTORY)
    file(RELATIVE_PATH sub ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
    if(sub)
      string(REPLACE "/" "_" sub "${sub}")
      set(stem "${sub}_${stem}")
    endif()
    list(APPEND stems ${stem})
    if(stem IN_LIST F_OWN)
      # A file whose program must differ from its neighbours' (its own ELF
      # note, say) builds a program of its own.
      set(own_libs ${libs})
      set(own_flags)
      if(stem MATCHES "_gui$")
        list(APPEND own_libs Qt6::Widgets)
        set(own_flags WIDGETS)
      endif()
      kv_add_gtest(${prefix}${stem} SOURCES ${src} LIBS ${own_libs} ${own_flags})
      if(TARGET ${prefix}${stem})
        list(APPEND own_made ${prefix}${stem})
      endif()
      set_property(GLOBAL PROPERTY "KV_TEST_PROGRAM_OF:${src}" ${prefix}${stem})
      continue()
    elseif(stem MATCHES "_gui$")
      list(APPEND gui ${src})
      set(kind gui)
    elseif(stem IN_LIST F_THREADED)
      list(APPEND threaded ${src})
      set(kind threads)
    else()
      list(APPEND plain ${src})
      set(kind tests)
    endif()
    set_property(GLOBAL PROPERTY "KV_TEST_PROGRAM_OF:${src}" ${prefix}${kind})
  endforeach()
  foreach(stem IN LISTS F_THREADED)
    if(NOT stem IN_LIST stems)
      message(WARNING "kv_folder_tests: THREADED names ${stem}, which is no test file of ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  set(made ${own_made})
  if(plain)
    kv_add_gtest(${prefix}tests SOURCES ${plain} LIBS ${libs})
  endif()
  if(threaded)
    kv_add_gtest(${prefix}threads SOURCES ${threaded} LIBS ${libs} LABELS threads)
  endif()
  if(gui)
    kv_add_gtest(${prefix}gui SOURCES ${gui} LIBS ${libs} Qt6::Widgets WIDGETS)
  endif()
  foreach(kind tests threads gui)
    if(TARGET ${prefix}${kind})
      list(APPEND made ${prefix}${kind})
    endif()
  endforeach()
  # The programs made, for settings that a folder adds to all of them.
  set(KV_FOLDER_TEST_TARGETS ${made} PARENT_SCOPE)
endfunction()

# kv_test_program(<variable> <test file>)
# The program (target) a test file of kv_folder_tests went into; empty when
# the file is not one of them. The program may not exist in this build (widget
# tests in a sanitizer build): check with if(TARGET ...).
function(kv_test_program var file)
  get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(program GLOBAL PROPERTY "KV_TEST_PROGRAM_OF:${path}")
  set(${var} "${program}" PARENT_SCOPE)
endfunction()

# kv_test_screen(<test file> <name> <width> <height> <dpi> [<width> <height> <dpi>]...)
# Gives the program of a test file (one of its own: kv_folder_tests OWN) the
# offscreen platform's configuration of its screens, width x height logical
# pixels with fonts at <dpi> each: the first is the primary screen, each
# further one stands to the right of the one before (named <name>2, <name>3,
# ...). KV_TEST_SCREEN holds the path of the file; the test file names it as
# the platform's options before the test main runs.
function(kv_test_screen file name width height dpi)
  kv_test_program(program ${file})
  if(NOT TARGET ${program})
    return()
  endif()
  set(config ${CMAKE_CURRENT_BINARY_DIR}/${name}.json)
  set(screens "{\"name\": \"${name}\", \"x\": 0, \"y\": 0, \"width\": ${width}, \"height\": ${height}, \"logicalDpi\": ${dpi}}")
  set(x ${width})
  set(n 2)
  set(more ${ARGN})
  while(more)
    list(POP_FRONT more w h d)
    string(APPEND screens ", {\"name\": \"${name}${n}\", \"x\": ${x}, \"y\": 0, \"width\": ${w}, \"height\": ${h}, \"logicalDpi\": ${d}}")
    math(EXPR x "${x} + ${w}")
    math(EXPR n "${n} + 1")
  endwhile()
  file(WRITE ${config} "{\"screens\": [${screens}]}\n")
  target_compile_definitions(${program} PRIVATE KV_TEST_SCREEN="${config}")
endfunction()
