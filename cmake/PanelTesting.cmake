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
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The case runners start once per case: they run under the interpreter
# itself, not a launcher in front of it (a pyenv shim takes about 0.1 s
# more to start than the interpreter behind it).
execute_process(COMMAND "${Python3_EXECUTABLE}" -c "import sys; print(sys.executable)"
                OUTPUT_VARIABLE PANEL_PYTHON OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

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

# panel_case_tests(<prefix> <runner.py> [GROUP <group>] [ARGS <arg>...] [LABELS <label>...]
#                  [ENVIRONMENT <name=value>...]):
# one CTest test "<prefix>: <case>" per case of a Python case runner
# (tests/support/caserunner.py), so that a failing case shows by its name
# and "ctest -R" runs it alone. The runner names its cases (of GROUP) when
# the build is configured; each test runs
# "<runner.py> --case <case> [<group>] <arg>..." and a case that cannot run
# here reports CTest's skip status.
function(panel_case_tests prefix runner)
    cmake_parse_arguments(C "" "GROUP" "ARGS;LABELS;ENVIRONMENT" ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${runner}")
    execute_process(COMMAND "${PANEL_PYTHON}" "${runner}" --list ${C_GROUP}
                    OUTPUT_VARIABLE names ERROR_VARIABLE error RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR names STREQUAL "")
        message(FATAL_ERROR "${runner} --list ${C_GROUP} names no cases: ${error}")
    endif()
    # Line by line rather than as a CMake list, in which a bracket of a
    # name would hold the names after it together.
    while(NOT names STREQUAL "")
        string(FIND "${names}" "\n" end)
        string(SUBSTRING "${names}" 0 ${end} name)
        math(EXPR end "${end} + 1")
        string(SUBSTRING "${names}" ${end} -1 names)
        add_test(NAME "${prefix}: ${name}"
                 COMMAND "${PANEL_PYTHON}" "${runner}" --case "${name}" ${C_GROUP} ${C_ARGS})
        set_tests_properties("${prefix}: ${name}" PROPERTIES SKIP_RETURN_CODE 77 LABELS "${C_LABELS}"
                             ENVIRONMENT "${C_ENVIRONMENT}")
    endwhile()
endfunction()
