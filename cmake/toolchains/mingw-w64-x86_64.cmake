# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads), with
# the C and C++ runtimes linked statically so the module and the installer need
# nothing beside the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(hv_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${hv_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${hv_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${hv_mingw}-windres)
# The compilers' "-posix" suffix hides the prefix from CMake's search for the binary tools.
set(CMAKE_OBJCOPY ${hv_mingw}-objcopy)
set(CMAKE_STRIP ${hv_mingw}-strip)

# The third-party libraries built for Windows (tools/windows/deps.sh) live in a
# cache outside the repository; HV_WINDOWS_DEPS names its install prefix.
if(NOT HV_WINDOWS_DEPS)
  if(DEFINED ENV{HV_WINDOWS_DEPS})
    set(HV_WINDOWS_DEPS "$ENV{HV_WINDOWS_DEPS}")
  else()
    set(HV_WINDOWS_DEPS "$ENV{HOME}/.cache/hollowvane/windows-deps/prefix")
  endif()
endif()
set(HV_WINDOWS_DEPS "${HV_WINDOWS_DEPS}" CACHE PATH "Install prefix of the Windows third-party builds")
# try_compile runs this file again inside the same process: without the prefix it would point
# pkg-config's environment back at the default one.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HV_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${hv_mingw} ${HV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the Windows builds, never the system's Linux ones.
set(ENV{PKG_CONFIG_LIBDIR} "${HV_WINDOWS_DEPS}/lib/pkgconfig:${HV_WINDOWS_DEPS}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
# -static for DLLs too: the system import libraries are archives as well, and it keeps
# libwinpthread-1.dll (which libstdc++ pulls in last) out of the imports.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
