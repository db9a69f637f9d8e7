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
