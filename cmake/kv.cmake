# Shared build settings and helpers of the KV500 suite.

include(GoogleTest)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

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
  if(KV_TSAN)
    add_dependencies(kv_thread_tests ${name})
  endif()
  if(T_WIDGETS)
    set(main kv_testmain_gui)
  else()
    set(main kv_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main})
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
endfunction()

# kv_folder_tests(LIBS ... [THREADED <stem>...])
# One test program per test_*.cpp file of the calling folder and its
# subfolders (a test in a subfolder is named after it too). Files named
# test_*_gui.cpp need widgets (QApplication; left out of the sanitizer build).
# THREADED names the programs (file stems) labelled "threads".
# Libraries that do not exist (yet, or in this build) are skipped.
function(kv_folder_tests)
  cmake_parse_arguments(F "" "" "LIBS;THREADED" ${ARGN})
  set(libs)
  set(made)
  foreach(l IN LISTS F_LIBS)
    if(TARGET ${l} OR NOT l MATCHES "^(kv_|vyt_|Qt6::)")
      list(APPEND libs ${l})
    endif()
  endforeach()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    get_filename_component(dir ${src} DIRECTORY)
    file(RELATIVE_PATH sub ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
    if(sub)
      string(REPLACE "/" "_" sub "${sub}")
      set(stem "${sub}_${stem}")
    endif()
    string(REPLACE "/" "_" prefix "${KV_TEST_PREFIX}")
    set(labels)
    if(stem IN_LIST F_THREADED)
      set(labels threads)
    endif()
    if(stem MATCHES "_gui$")
      kv_add_gtest(${prefix}${stem} SOURCES ${src} LIBS ${libs} Qt6::Widgets WIDGETS LABELS ${labels})
    else()
      kv_add_gtest(${prefix}${stem} SOURCES ${src} LIBS ${libs} LABELS ${labels})
    endif()
    if(TARGET ${prefix}${stem})
      list(APPEND made ${prefix}${stem})
    endif()
  endforeach()
  # The programs made, for settings that a folder adds to all of them.
  set(KV_FOLDER_TEST_TARGETS ${made} PARENT_SCOPE)
endfunction()
