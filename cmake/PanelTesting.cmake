# GoogleTest for the tests: Debian's packaged libraries on the host, built
# from Debian's packaged sources when cross-compiling.
if(CMAKE_CROSSCOMPILING AND EXISTS /usr/src/googletest/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
find_package(Threads REQUIRED)

# panel_test(<name> SOURCES <src>... [LIBS <lib>...] [LABELS <label>...]):
# one gtest binary with the shared helpers of tests/support, registered
# test by test with CTest. Tests labelled "tsan" also run in the
# thread-sanitizer build.
function(panel_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main Threads::Threads)
    panel_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "PANEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                   LABELS "${T_LABELS}")
endfunction()
