# Runs quendrix-tool once and checks its exit code and output, for builds
# whose tests cannot start processes themselves (the Windows build under
# Wine). Arguments: TOOL, EMULATOR (may be empty), ARGS (a ;-list; in it and
# in OUT @PORT@ stands for $ENV{QUENDRIX_TEST_COM_PORT}), EXIT, OUT and ERR (regular
# expressions the whole of stdout and stderr must match), or OUT_FILE instead
# of OUT: a file whose bytes stdout must be, line ends as they are; LOCALE
# (optional).
if("${ARGS}${OUT}" MATCHES "@PORT@")
  if("$ENV{QUENDRIX_TEST_COM_PORT}" STREQUAL "")
    message("skipped: QUENDRIX_TEST_COM_PORT is not set, no simulated unit")
    return()
  endif()
  string(REPLACE "@PORT@" "$ENV{QUENDRIX_TEST_COM_PORT}" ARGS "${ARGS}")
  string(REPLACE "@PORT@" "$ENV{QUENDRIX_TEST_COM_PORT}" OUT "${OUT}")
endif()
# Wine turns the arguments into UTF-16 by the Unix locale's character set,
# and takes the ANSI code page from its language: LOCALE (UTF-8), else C.UTF-8.
if("${LOCALE}" STREQUAL "")
  set(LOCALE C.UTF-8)
endif()
set(ENV{LC_ALL} ${LOCALE})
set(problems "")
if(OUT_FILE)
  # Through a file: the output of execute_process has its CR LF made LF.
  string(MD5 id "${ARGS}")
  set(saved "${CMAKE_CURRENT_BINARY_DIR}/tool-stdout-${id}.bin")
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGS}
    RESULT_VARIABLE code OUTPUT_FILE "${saved}" ERROR_VARIABLE err)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${saved}" "${OUT_FILE}"
    RESULT_VARIABLE differs)
  file(READ "${saved}" out)
  if(differs)
    string(APPEND problems "stdout (kept in ${saved}) is not the bytes of ${OUT_FILE}\n")
  endif()
  set(OUT "(.|\n)*")
else()
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGS}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
# The C runtime ends a Windows program's text lines with CR LF.
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
if(NOT code STREQUAL EXIT)
  string(APPEND problems "exit code ${code}, expected ${EXIT}\n")
endif()
if(NOT out MATCHES "^${OUT}$")
  string(APPEND problems "stdout [${out}] does not match [${OUT}]\n")
endif()
if(NOT err MATCHES "^${ERR}$")
  string(APPEND problems "stderr [${err}] does not match [${ERR}]\n")
endif()
if(problems)
  message(FATAL_ERROR "quendrix-tool ${ARGS}:\n${problems}")
endif()
