# Fuzz configuration (-DPANEL_FUZZ=ON, clang): the libFuzzer targets under
# fuzz/ and nothing else of the test suite. Everything they link (product
# code, the Qt stand-in, the runtime host) is built with coverage
# instrumentation and the address and undefined-behaviour sanitizers; the
# targets themselves link libFuzzer. Included before CTest and PanelBuild so
# that its defaults take effect there.
option(PANEL_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)
if(PANEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "PANEL_FUZZ needs clang: configure with "
                            "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    set(PANEL_SANITIZE "fuzzer-no-link,address,undefined" CACHE STRING
        "Sanitizers to build with (address,undefined | thread)")
    # The fuzz targets are this configuration's only tests; the fixed board
    # paths still come from $PANEL_BOARD_ROOT as in the test builds.
    set(BUILD_TESTING OFF CACHE BOOL "Build the tests")
    set(PANEL_BOARD_ROOT_FROM_ENV ON CACHE BOOL
        "Prefix fixed board paths with $PANEL_BOARD_ROOT (test builds only)")
    set(PANEL_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks under bench/")
    enable_testing()
endif()
