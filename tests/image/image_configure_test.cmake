# Configures the image (-DBUILD_TESTING=OFF) of SOURCE in WORK, with the
# real Qt of QMAKE when REAL_QT is on, and checks that
# - without a real Qt it warns that it builds against the stand-in, and its
#   package's name says so; with one it does neither;
# - the package's name and the size report carry the version VERSION.

file(REMOVE_RECURSE "${WORK}")
set(qt_option)
if(REAL_QT)
    set(qt_option "-DQT_QMAKE_EXECUTABLE=${QMAKE}")
endif()
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}" -DBUILD_TESTING=OFF
            ${qt_option}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the image configuration failed:\n${out}${err}")
endif()

set(failures "")
string(REGEX REPLACE "[ \n]+" " " said "${err}")
string(FIND "${said}" "This image is built against the Qt 4.8 stand-in" warned)
file(STRINGS "${WORK}/CPackConfig.cmake" package REGEX "^set\\(CPACK_PACKAGE_FILE_NAME ")
set(name "panel-device-support-${VERSION}-")
if(REAL_QT)
    if(NOT warned EQUAL -1)
        string(APPEND failures "a build against a real Qt warns of the stand-in\n")
    endif()
    if(package MATCHES "stand-in" OR NOT package MATCHES "\"${name}[^\"]*\"")
        string(APPEND failures "package name ${package}\n")
    endif()
else()
    if(warned EQUAL -1 OR NOT err MATCHES "CMake Warning")
        string(APPEND failures "no warning of the stand-in; standard error:\n${err}\n")
    endif()
    if(NOT package MATCHES "\"${name}[^\"]*-qt-stand-in-not-for-panels\"")
        string(APPEND failures "package name ${package}\n")
    endif()
endif()

# The size report's command line, as the build runs it.
file(GLOB_RECURSE build_files "${WORK}/build.ninja" "${WORK}/Makefile" "${WORK}/CMakeFiles/panel_sizes.dir/build.make")
set(reported FALSE)
foreach(f ${build_files})
    file(STRINGS "${f}" lines REGEX "RELEASE=panel-device-support ${VERSION}")
    if(lines)
        set(reported TRUE)
    endif()
endforeach()
if(NOT reported)
    string(APPEND failures "the size report is not given the version ${VERSION}\n")
endif()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
