# Compiler settings shared by every target of the project.

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
# C++ is built as the board's GCC 4 builds product code (gnu++98) unless a
# folder says otherwise: a deliverable that forgets panel_product_target()
# still cannot use newer C++ unnoticed. The stand-ins' implementation files,
# the tests, benchmarks, fuzz targets and demonstrations opt into C++17
# with panel_modern_cxx() in their folders.
set(CMAKE_CXX_STANDARD 98)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

# C++17 for the targets of the calling folder (and the folders it adds).
macro(panel_modern_cxx)
    set(CMAKE_CXX_STANDARD 17)
endmacro()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# 32-bit builds must list 64-bit host file systems under emulation, and the
# board may mount large ones.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

# PANEL_SANITIZE: comma-separated sanitizer list, e.g. "address,undefined".
set(PANEL_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")
if(PANEL_SANITIZE)
    add_compile_options(-fsanitize=${PANEL_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${PANEL_SANITIZE})
    # -O1, as the sanitizers' own documentation advises: the reports stay
    # exact, and the instrumented tests compile in about 0.6 of the time
    # they take at -O2. A Debug build keeps its -O0.
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
        add_compile_options(-O1)
    endif()
endif()

# Warnings are shown everywhere; they stop the build only where the
# project's own checks ask for it (scripts/test.sh, CI, the presets of the
# test builds). A user's compiler, SDK or Qt patch level with one warning
# more must still build the product.
option(PANEL_WERROR "Treat compiler warnings as errors" OFF)
set(PANEL_WARNINGS -Wall -Wextra)
if(PANEL_WERROR)
    list(APPEND PANEL_WARNINGS -Werror)
endif()

# Product code is built as the board's GCC 4 compiler builds it.
function(panel_product_target target)
    get_target_property(type ${target} TYPE)
    set_target_properties(${target} PROPERTIES
        CXX_STANDARD 98 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS ON
        C_STANDARD 99 C_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE ${PANEL_WARNINGS})
endfunction()

# Shared objects that a program loads (the keyboard plug-in, the PLC
# component) link every library whose symbols they use: a symbol left
# undefined fails their link here instead of their load on the panel.
# clang links no sanitizer run-time into a shared object (the program
# brings it), so sanitized clang builds leave the check out.
function(panel_no_undefined target)
    if(NOT (PANEL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()

# Our own code outside the product (tests, hosts, tools): the same warnings.
function(panel_warnings target)
    target_compile_options(${target} PRIVATE ${PANEL_WARNINGS})
endfunction()

# Where the deliverables go in the panel's file system (install prefix /usr
# for the image). The plug-in goes into the kbddrivers folder of Qt's
# plug-in path; the PLC runtime loads its components from its own folder.
set(PANEL_QT_PLUGINS_DIR "lib/qt4/plugins" CACHE STRING
    "Qt's plug-in path on the panel, relative to the install prefix")
set(PANEL_PLC_COMPONENT_DIR "/mnt/ufs/root/CoDeSysSP" CACHE STRING
    "Folder from which the PLC runtime loads its components")
