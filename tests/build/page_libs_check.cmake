# Runs the page library copy step against an empty node_modules folder (the build must stop
# and name the command to run) and against a complete one (every library copied, stamp made).
#   cmake -DSCRIPT=<copy_page_libs.cmake> -DLIBS=<from>|<to>,... -DWORK=<scratch folder> -P page_libs_check.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/node_modules" "${WORK}/lib")

macro(copy_step)
  execute_process(COMMAND ${CMAKE_COMMAND} -DNPM=${WORK}/node_modules -DLIB=${WORK}/lib
                          -DSTAMP=${WORK}/stamp -DLIBS=${LIBS} -P ${SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
endmacro()

# An empty node_modules: the step fails, says what is missing and what to run.
copy_step()
if(rc EQUAL 0)
  message(FATAL_ERROR "the copy step succeeded without the page libraries:\n${out}")
endif()
if(NOT out MATCHES "Page libraries missing from node_modules: jquery/dist/jquery.min.js"
   OR NOT out MATCHES "npm ci")
  message(FATAL_ERROR "the failure does not name the missing libraries and the command:\n${out}")
endif()
if(EXISTS "${WORK}/stamp")
  message(FATAL_ERROR "a failed copy left its stamp, so the next build would not try again")
endif()

# Every library present: each is copied where the pages load it from.
string(REPLACE "," ";" pairs "${LIBS}")
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  file(WRITE "${WORK}/node_modules/${from}" "/* ${from} */")
endforeach()
copy_step()
if(NOT rc EQUAL 0 OR NOT EXISTS "${WORK}/stamp")
  message(FATAL_ERROR "the copy step failed with every library present:\n${out}")
endif()
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ "${WORK}/lib/${to}" copied)
  if(NOT copied STREQUAL "/* ${from} */")
    message(FATAL_ERROR "${to} is not a copy of ${from}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
