# Sets `epoch` to the time the package's files are stamped with: SOURCE_DATE_EPOCH when the
# environment sets it, else the time of the source tree's last commit; empty when neither is
# known. Included by the CPack scripts beside it.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C ${CPACK_DNSLENS_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch "")
endif()
