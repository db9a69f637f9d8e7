# Shared build settings and helpers of the KV500 suite.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kv_add_gtest(<name> SOURCES ... LIBS ... [WIDGETS] [LABELS ...])
# One GoogleTest program registered with CTest. WIDGETS marks a test that needs
# Qt Widgets; it is left out of the sanitizer build. Tests run with a private
# settings folder and the offscreen platform.
function(kv_add_gtest name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KV_SANITIZE AND T_WIDGETS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_WIDGETS)
    set(main kv_testmain_gui)
  else()
    set(main kv_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_SOURCE_DIR=${PROJECT_SOURCE_DIR};KV_BINARY_DIR=${PROJECT_BINARY_DIR};LC_ALL=C.UTF-8"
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

# kv_folder_library(<target> [WIDGETS] LIBS ...)
# A library of every .cpp file in the calling folder (not its subfolders).
# WIDGETS: the library needs Qt Widgets and is left out of the sanitizer build.
function(kv_folder_library target)
  cmake_parse_arguments(L "WIDGETS" "" "LIBS" ${ARGN})
  if(KV_SANITIZE AND L_WIDGETS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${L_LIBS})
endfunction()

# kv_folder_tests(LIBS ...)
# One test program per test_*.cpp file of the calling folder. Files named
# test_*_gui.cpp need widgets (QApplication; left out of the sanitizer build).
# Libraries that do not exist (yet, or in this build) are skipped.
function(kv_folder_tests)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  set(libs)
  foreach(l IN LISTS F_LIBS)
    if(TARGET ${l} OR NOT l MATCHES "^(kv_|vyt_|Qt6::)")
      list(APPEND libs ${l})
    endif()
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    string(REPLACE "/" "_" prefix "${KV_TEST_PREFIX}")
    if(stem MATCHES "_gui$")
      kv_add_gtest(${prefix}${stem} SOURCES ${src} LIBS ${libs} Qt6::Widgets WIDGETS)
    else()
      kv_add_gtest(${prefix}${stem} SOURCES ${src} LIBS ${libs})
    endif()
  endforeach()
endfunction()
