# Cross build with Debian's cross toolchain (crossbuild-essential-ARCH) and
# the target's multiarch development packages (libssl-dev:ARCH).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross-debian.cmake -DVELDRIN_CROSS_TRIPLET=aarch64-linux-gnu ...
if(NOT VELDRIN_CROSS_TRIPLET)
  message(FATAL_ERROR "VELDRIN_CROSS_TRIPLET is not set (for example aarch64-linux-gnu)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELDRIN_CROSS_TRIPLET)
string(REGEX REPLACE "-.*" "" processor "${VELDRIN_CROSS_TRIPLET}")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_C_COMPILER ${VELDRIN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VELDRIN_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VELDRIN_CROSS_TRIPLET})
# Target libraries from their multiarch folders; the build's own programs
# (gzip, the embed step) from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${VELDRIN_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
