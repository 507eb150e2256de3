# Sets `epoch` to the time the package's files are stamped with: SOURCE_DATE_EPOCH when the
# environment sets it, else the time of the source tree's last commit; empty when neither is
# known. Included by the CPack scripts beside it.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  # Also when another user owns the checkout (a package made as root): only its time is read.
  execute_process(COMMAND git -c safe.directory=${CPACK_DNSLENS_SOURCE_DIR}
                          -C ${CPACK_DNSLENS_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch "")
endif()
