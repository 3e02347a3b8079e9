# Runs one end-to-end case: `zent < input.cmd` in a fresh folder holding the case's
# files, then compares the log, the listing and any other expected files, with the
# date and time of the page headers masked.
#
# A case folder holds input.cmd, its data files, expected.log, and optionally
# expected.prt (the listing, zent.prt), expected.status (the exit status, default 0)
# and expected/<name> for any other file the run writes.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB inputs LIST_DIRECTORIES false ${CASE}/*)
foreach(f IN LISTS inputs)
  get_filename_component(n ${f} NAME)
  if(NOT n MATCHES "^expected")
    file(COPY ${f} DESTINATION ${WORK})
  endif()
endforeach()

execute_process(COMMAND ${ZENT} INPUT_FILE ${WORK}/input.cmd OUTPUT_FILE ${WORK}/got.log
                ERROR_FILE ${WORK}/got.err WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)

set(want_rc 0)
if(EXISTS ${CASE}/expected.status)
  file(STRINGS ${CASE}/expected.status want_rc LIMIT_COUNT 1)
endif()
set(failed "")
if(NOT rc STREQUAL want_rc)
  string(APPEND failed "exit status ${rc}, expected ${want_rc}\n")
endif()

function(masked in out)
  file(READ ${in} text)
  string(REGEX REPLACE "[ 0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]"
         "DD-MMM-YY HH:MM:SS" text "${text}")
  file(WRITE ${out} "${text}")
endfunction()

function(compare want got)
  if(NOT EXISTS ${got})
    set(failed "${failed}missing output ${got}\n" PARENT_SCOPE)
    return()
  endif()
  masked(${want} ${WORK}/cmp.want)
  masked(${got} ${WORK}/cmp.got)
  execute_process(COMMAND diff -u ${WORK}/cmp.want ${WORK}/cmp.got RESULT_VARIABLE d
                  OUTPUT_VARIABLE out)
  if(NOT d EQUAL 0)
    set(failed "${failed}${got} differs from ${want}:\n${out}\n" PARENT_SCOPE)
  endif()
endfunction()

compare(${CASE}/expected.log ${WORK}/got.log)
if(EXISTS ${CASE}/expected.prt)
  compare(${CASE}/expected.prt ${WORK}/zent.prt)
endif()
file(GLOB others LIST_DIRECTORIES false ${CASE}/expected/*)
foreach(f IN LISTS others)
  get_filename_component(n ${f} NAME)
  compare(${f} ${WORK}/${n})
endforeach()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
