# The board build: 32-bit little-endian ARM (ARMv5TE) with Debian's armel
# cross compilers (packages gcc/g++-arm-linux-gnueabi).
#
#   cmake -S . -B build-arm -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabi.cmake
#
# Libraries are looked up in the cross compilers' own root
# (/usr/arm-linux-gnueabi: C and C++ runtime) and in the armel sysroot that
# scripts/bootstrap.sh unpacks (PANEL_ARMEL_SYSROOT, default
# /opt/panel/armel-sysroot: expat and libjpeg for the Qt stand-in). A real
# Qt 4.8 SDK for the board, given with -DQT_QMAKE_EXECUTABLE=<sdk>/bin/qmake,
# is searched as a third root. Test programs run under qemu-arm.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(PANEL_CROSS_TRIPLET arm-linux-gnueabi)
# Another cross tool chain for the same board (the one the board's Qt SDK
# was built with, say) is given by its tool prefix and its C library root:
#   -DPANEL_CROSS_PREFIX=/opt/board/bin/arm-none-linux-gnueabi-
#   -DPANEL_CROSS_ROOT=/opt/board/arm-none-linux-gnueabi/libc
# Both are kept in the build's cache, where the board stage
# (scripts/board-test.sh) finds the tools and libraries of this build.
if(NOT PANEL_CROSS_PREFIX)
    set(PANEL_CROSS_PREFIX ${PANEL_CROSS_TRIPLET}- CACHE STRING "Tool prefix of the cross tool chain")
endif()
if(NOT PANEL_CROSS_ROOT)
    set(PANEL_CROSS_ROOT /usr/${PANEL_CROSS_TRIPLET} CACHE PATH "C library root of the cross tool chain")
endif()
set(CMAKE_C_COMPILER ${PANEL_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${PANEL_CROSS_PREFIX}g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${PANEL_CROSS_TRIPLET})
# The board's core: ARM926EJ-S (ARMv5TE), soft float, as armel's default.
# -Wno-psabi: GCC notes on every std::vector iterator passed by value that
# GCC 7.1 changed how such arguments are passed on ARM; nothing of ours
# passes them between code built by different compilers.
set(CMAKE_C_FLAGS_INIT "-march=armv5te -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -marm -Wno-psabi")

if(NOT PANEL_ARMEL_SYSROOT)
    if(DEFINED ENV{PANEL_ARMEL_SYSROOT})
        set(PANEL_ARMEL_SYSROOT "$ENV{PANEL_ARMEL_SYSROOT}" CACHE PATH "The armel sysroot")
    else()
        set(PANEL_ARMEL_SYSROOT /opt/panel/armel-sysroot CACHE PATH "The armel sysroot")
    endif()
endif()
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
    PANEL_CROSS_PREFIX PANEL_CROSS_ROOT PANEL_ARMEL_SYSROOT PANEL_QEMU_ROOT)

set(CMAKE_FIND_ROOT_PATH "${PANEL_CROSS_ROOT}" "${PANEL_ARMEL_SYSROOT}")
if(QT_QMAKE_EXECUTABLE)
    get_filename_component(_panel_qt_sdk "${QT_QMAKE_EXECUTABLE}" DIRECTORY)
    get_filename_component(_panel_qt_sdk "${_panel_qt_sdk}" DIRECTORY)
    list(APPEND CMAKE_FIND_ROOT_PATH "${_panel_qt_sdk}")
endif()
# Programs (qmake, moc of a real SDK) run on the build machine; libraries,
# headers and packages come from the roots above only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The cross compilers also search the build machine's /usr/include: put the
# sysroot's headers (with their architecture-specific halves) before it.
foreach(lang C CXX)
    set(CMAKE_${lang}_STANDARD_INCLUDE_DIRECTORIES
        "${PANEL_ARMEL_SYSROOT}/usr/include/${PANEL_CROSS_TRIPLET}"
        "${PANEL_ARMEL_SYSROOT}/usr/include")
endforeach()

# Test programs and build tools of our own run under user-mode emulation.
# The guest root is the sysroot's qemu-root (the cross C library, with the
# sysroot's libraries and the C library's character-set converters where
# an armel system has them) or, for another tool chain, its C library root.
if(NOT PANEL_QEMU_ROOT)
    if(PANEL_CROSS_ROOT STREQUAL "/usr/${PANEL_CROSS_TRIPLET}"
       AND EXISTS "${PANEL_ARMEL_SYSROOT}/qemu-root")
        set(PANEL_QEMU_ROOT "${PANEL_ARMEL_SYSROOT}/qemu-root")
    else()
        set(PANEL_QEMU_ROOT "${PANEL_CROSS_ROOT}")
    endif()
endif()
find_program(PANEL_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${PANEL_QEMU_ARM}" -L "${PANEL_QEMU_ROOT}")
