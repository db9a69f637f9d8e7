# The copy of a component that the launcher carries: without debug information
# and symbols the program does not need, naming its debug information, which
# goes to <TO>.debug.
#   cmake -DOBJCOPY=objcopy -DFROM=<built file or -> -DTO=<copy> -P kv_strip.cmake
# FROM "-": the build has no such component; an old copy is removed.
if(FROM STREQUAL "-")
  file(REMOVE ${TO} ${TO}.debug)
  return()
endif()
get_filename_component(dir ${TO} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${FROM} ${TO}.debug RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot keep the debug information of ${FROM}")
endif()
execute_process(COMMAND ${OBJCOPY} --strip-unneeded --remove-section=.comment --add-gnu-debuglink=${TO}.debug
                        ${FROM} ${TO}.part
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${TO}.part)
  message(FATAL_ERROR "cannot strip ${FROM}")
endif()
file(RENAME ${TO}.part ${TO})
