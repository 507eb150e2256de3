# Run by CPack between staging the .deb's files and packing them (CPACK_PRE_BUILD_SCRIPTS), so
# that the same sources make the same package bytes.
# - The programs lose .comment: the compiler notes that CPack's plain strip leaves in.
# - Every staged file and folder takes one time (source_date_epoch.cmake).
set(staged ${CPACK_TEMPORARY_DIRECTORY})
foreach(name corvane-dnslens corvane-dnslens-report)
  set(program ${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/${name})
  execute_process(COMMAND ${CPACK_OBJCOPY_EXECUTABLE} --remove-section=.comment ${program}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot remove .comment from ${program}")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
# A package stamped with the time it was packed could never be made again byte for byte.
if(NOT epoch)
  message(FATAL_ERROR "no git history and no SOURCE_DATE_EPOCH: build from a git clone, or set "
                      "SOURCE_DATE_EPOCH to the release's time in seconds since 1970")
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${staged}/*)
execute_process(COMMAND touch --no-dereference --date=@${epoch} ${staged} ${entries}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot set the staged files' times")
endif()
