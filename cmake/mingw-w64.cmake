# Cross-builds the toolkit-free core for 64-bit Windows with Debian's
# mingw-w64 (g++-mingw-w64-x86-64). The posix-thread variant: the win32-thread
# one has no std::thread and cannot build GoogleTest. Everything is linked
# statically, so that the .exe files run under Wine (or on Windows) without
# the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARNHOLT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VARNHOLT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNHOLT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VARNHOLT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VARNHOLT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests (add_test, gtest_discover_tests) run the .exe files through Wine.
# Debian's wine64 package puts the 64-bit loader here; /usr/bin/wine is a
# script that looks for the 32-bit one first.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VARNHOLT_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  if(NOT VARNHOLT_WINE)
    find_program(VARNHOLT_WINE NAMES wine64 wine)
  endif()
  if(VARNHOLT_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNHOLT_WINE})
  endif()
endif()
