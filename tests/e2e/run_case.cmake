# Runs one end-to-end case: `zent < input.cmd` in a fresh folder holding the case's
# files, then compares the log, the listing and any other expected files, with the
# date and time of the page headers masked.
#
# A case folder holds input.cmd, its data files, expected.log, and optionally
# expected.prt (the listing, zent.prt), expected.status (the exit status, default 0)
# and expected/<name> for any other file the run writes.
#
# Every PostScript file the run writes is also read by Ghostscript, which must draw it
# without a word, and turned into PDF by ps2pdf, which must give as many pages as the
# file's trailer announces and its page comments count.
#
# The case then runs again with each thread count of THREADS (ZENT_THREADS), in folders
# beside the first, and every file the first run wrote must come out the same, the
# number of threads on the log aside.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB inputs LIST_DIRECTORIES false ${CASE}/*)
foreach(f IN LISTS inputs)
  get_filename_component(n ${f} NAME)
  if(NOT n MATCHES "^expected")
    file(COPY ${f} DESTINATION ${WORK})
  endif()
endforeach()

unset(ENV{ZENT_THREADS})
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
  string(REGEX REPLACE "Threads used: +[0-9]+" "Threads used: N" text "${text}")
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

file(GLOB plots LIST_DIRECTORIES false ${WORK}/*.ps)
if(plots)
  find_program(GS gs)
  find_program(PS2PDF ps2pdf)
  if(NOT GS OR NOT PS2PDF)
    string(APPEND failed "Ghostscript (gs, ps2pdf) is needed to check the plot files: "
           "apt-get install ghostscript\n")
    set(plots "")
  endif()
endif()
foreach(ps IN LISTS plots)
  get_filename_component(n ${ps} NAME)
  execute_process(COMMAND ${GS} -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=nullpage ${ps}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT r EQUAL 0 OR NOT "${o}${e}" STREQUAL "")
    string(APPEND failed "Ghostscript on ${n}: status ${r}\n${o}${e}\n")
  endif()
  file(STRINGS ${ps} announced REGEX "^%%Pages: [0-9]+$")
  file(STRINGS ${ps} page_comments REGEX "^%%Page: ")
  list(LENGTH page_comments counted)
  string(REGEX REPLACE "^%%Pages: " "" announced "${announced}")
  if(NOT announced MATCHES "^[0-9]+$" OR NOT announced EQUAL counted)
    string(APPEND failed "${n}: trailer announces '${announced}' pages, ${counted} page comments\n")
  endif()
  set(pdf ${WORK}/${n}.pdf)
  execute_process(COMMAND ${PS2PDF} ${ps} ${pdf} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE r
                  OUTPUT_VARIABLE o ERROR_VARIABLE e)
  execute_process(COMMAND ${GS} -q -dNODISPLAY --permit-file-read=${pdf}
                          -c "(${pdf}) (r) file runpdfbegin pdfpagecount = quit"
                  RESULT_VARIABLE r2 OUTPUT_VARIABLE pdf_pages ERROR_VARIABLE e2)
  string(STRIP "${pdf_pages}" pdf_pages)
  if(NOT r EQUAL 0 OR NOT r2 EQUAL 0 OR NOT pdf_pages STREQUAL announced)
    string(APPEND failed "ps2pdf on ${n}: ${pdf_pages} pages, ${announced} announced\n${o}${e}${e2}\n")
  endif()
endforeach()

# The same run on other numbers of threads: the same files.
file(GLOB written LIST_DIRECTORIES false RELATIVE ${WORK} ${WORK}/*)
list(FILTER written EXCLUDE REGEX "^cmp[.]|[.]pdf$")
foreach(t IN LISTS THREADS)
  set(other ${WORK}-t${t})
  file(REMOVE_RECURSE ${other})
  file(MAKE_DIRECTORY ${other})
  foreach(f IN LISTS inputs)
    get_filename_component(n ${f} NAME)
    if(NOT n MATCHES "^expected")
      file(COPY ${f} DESTINATION ${other})
    endif()
  endforeach()
  set(ENV{ZENT_THREADS} ${t})
  execute_process(COMMAND ${ZENT} INPUT_FILE ${other}/input.cmd OUTPUT_FILE ${other}/got.log
                  ERROR_FILE ${other}/got.err WORKING_DIRECTORY ${other} RESULT_VARIABLE rc_t)
  if(NOT rc_t STREQUAL rc)
    string(APPEND failed "${t} threads: exit status ${rc_t}, with the default threads ${rc}\n")
  endif()
  foreach(n IN LISTS written)
    masked(${WORK}/${n} ${other}/cmp.first)
    if(NOT EXISTS ${other}/${n})
      string(APPEND failed "${t} threads: no ${n}\n")
      continue()
    endif()
    masked(${other}/${n} ${other}/cmp.this)
    execute_process(COMMAND diff -u ${other}/cmp.first ${other}/cmp.this RESULT_VARIABLE d
                    OUTPUT_VARIABLE out)
    if(NOT d EQUAL 0)
      string(APPEND failed "${t} threads: ${n} differs from the default threads' run:\n${out}\n")
    endif()
  endforeach()
endforeach()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
