# Cross-compiling for 64-bit Windows with mingw-w64. The -posix variant is the one whose
# libstdc++ has std::thread and std::mutex; everything links statically so the executables
# run under Wine without the toolchain's DLLs beside them.

# Header-only packages of the build machine (nlohmann_json) name /usr/include, whose C library
# headers must not shadow mingw's: system include folders go after the compiler's own, with
# -idirafter. The compiler modules set that flag after a toolchain file is read, so this file
# is read once more as the rules override, and then only does this.
if(DEFINED CMAKE_INCLUDE_SYSTEM_FLAG_C OR DEFINED CMAKE_INCLUDE_SYSTEM_FLAG_CXX)
  foreach(lang C CXX)
    if(DEFINED CMAKE_INCLUDE_SYSTEM_FLAG_${lang})
      set(CMAKE_INCLUDE_SYSTEM_FLAG_${lang} "-idirafter ")
    endif()
  endforeach()
  return()
endif()
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_FILE}")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
