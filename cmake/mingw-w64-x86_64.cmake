# Cross-compiling IonLog for 64-bit Windows with Debian's mingw-w64 compiler (posix threads, so
# that std::thread and std::mutex work), producing static executables that need no DLL beside
# them. CTest runs the .exe files under Wine (the emulator below).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(IONLOG_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${IONLOG_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${IONLOG_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${IONLOG_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${IONLOG_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages built for Windows outside the compiler's sysroot (Qt, GoogleTest in the build folder)
# are found through CMAKE_PREFIX_PATH.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# No libgcc, libstdc++ or winpthread DLL needed at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the test programs; its 64-bit loader takes the .exe as its argument.
find_program(IONLOG_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(IONLOG_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${IONLOG_WINE})
endif()
