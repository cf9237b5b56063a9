# The panel image: a size report of the stripped deliverables and a tarball
# of the panel's file system as `cmake --install` lays it out.
#
#   cmake --build build-arm-image                   # builds, prints the sizes
#   DESTDIR=$PWD/out/stage cmake --install build-arm-image --prefix /usr --strip
#   cmake --build build-arm-image --target package  # panel-device-support-<v>-armel.tar.gz
#                                                   # (-qt-stand-in-not-for-panels without a real Qt)
#
# The report is part of the default build when tests are off (the image
# build); in other builds it is the target panel_sizes.
#
# Run as a script (cmake -P), this file writes the report itself.

if(CMAKE_SCRIPT_MODE_FILE)
    # -DSTRIP=<strip> -DOBJDUMP=<objdump> -DOUT=<folder> -DLIMIT=<KiB>
    # -DFILES=<file;...> -DRELEASE=<name and version of the software>
    # Beside each size: the newest C and C++ library versions that the
    # file asks for, which the panel's libraries must provide.
    file(MAKE_DIRECTORY "${OUT}")
    set(total 0)
    set(lines "")
    foreach(f ${FILES})
        get_filename_component(name "${f}" NAME)
        execute_process(COMMAND "${STRIP}" -o "${OUT}/${name}" "${f}"
                        RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "size report: cannot strip ${f}")
        endif()
        file(SIZE "${OUT}/${name}" size)
        math(EXPR total "${total} + ${size}")
        math(EXPR kib "(${size} * 10 + 512) / 1024")
        string(REGEX REPLACE "([0-9])$" ".\\1" kib "${kib}")
        if(kib MATCHES "^\\.")
            set(kib "0${kib}")
        endif()
        set(over "")
        math(EXPR limit_bytes "${LIMIT} * 1024")
        if(size GREATER limit_bytes)
            set(over "   over ${LIMIT} KiB")
        endif()
        set(needs "")
        if(OBJDUMP)
            execute_process(COMMAND "${OBJDUMP}" -T "${OUT}/${name}"
                            OUTPUT_VARIABLE symbols ERROR_QUIET)
            foreach(lib GLIBC GLIBCXX CXXABI)
                string(REGEX MATCHALL "[ (]${lib}_[0-9.]+" tags "${symbols}")
                set(newest "")
                foreach(tag ${tags})
                    string(REGEX REPLACE "^.${lib}_" "" v "${tag}")
                    if(newest STREQUAL "" OR v VERSION_GREATER newest)
                        set(newest ${v})
                    endif()
                endforeach()
                if(newest)
                    string(APPEND needs " ${lib}_${newest}")
                endif()
            endforeach()
            if(needs)
                set(needs ", needs${needs}")
            endif()
        endif()
        string(APPEND lines "  ${name}: ${size} bytes (${kib} KiB)${needs}${over}\n")
    endforeach()
    message("Stripped sizes of ${RELEASE} (${OUT}):\n${lines}  total: ${total} bytes")
    return()
endif()

# Deliverables: the programs and shared objects of the product folders.
set(panel_image_targets)
function(panel_collect_targets dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
            list(APPEND panel_image_targets ${t})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        panel_collect_targets("${sub}")
    endforeach()
    set(panel_image_targets ${panel_image_targets} PARENT_SCOPE)
endfunction()
foreach(dir kbdplugin kbdkeymap plcshell usbttyfind)
    panel_collect_targets("${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
endforeach()

set(PANEL_IMAGE_SIZE_LIMIT_KIB 64 CACHE STRING
    "Stripped size per deliverable above which the size report flags it")
if(panel_image_targets AND CMAKE_STRIP)
    if(BUILD_TESTING)
        set(all "")
    else()
        set(all ALL)
    endif()
    set(files)
    foreach(t ${panel_image_targets})
        list(APPEND files "$<TARGET_FILE:${t}>")
    endforeach()
    add_custom_target(panel_sizes ${all}
        COMMAND "${CMAKE_COMMAND}" -DSTRIP=${CMAKE_STRIP} -DOBJDUMP=${CMAKE_OBJDUMP}
                "-DOUT=${CMAKE_BINARY_DIR}/stripped"
                -DLIMIT=${PANEL_IMAGE_SIZE_LIMIT_KIB}
                "-DFILES=${files}"
                "-DRELEASE=${PROJECT_NAME} ${PROJECT_VERSION}"
                -P "${CMAKE_CURRENT_LIST_FILE}"
        DEPENDS ${panel_image_targets}
        COMMENT "Size report of the stripped deliverables"
        VERBATIM)
endif()

# Tarball of the image: the installed tree with its absolute folders (/etc,
# the PLC runtime's folder) kept, binaries stripped, owned by root.
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME panel-device-support)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "panel device support")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Keyboard plug-in, PLC shell component and ttyUSB locator of the operator panel")
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
    set(CPACK_SYSTEM_NAME armel)
else()
    set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
# The plug-in and the component must be built against the board's Qt 4.8.5:
# built against the stand-in, they follow its headers (its class layouts,
# its plug-in verification data) and not the panel's Qt. Such a package says
# so in its name, and an image build says so loudly.
if(NOT PANEL_REAL_QT)
    string(APPEND CPACK_PACKAGE_FILE_NAME -qt-stand-in-not-for-panels)
    if(NOT BUILD_TESTING)
        message(WARNING
            "This image is built against the Qt 4.8 stand-in (platform/qt), not against the "
            "board's Qt 4.8.5: its keyboard plug-in and libPlcShell must not be installed on "
            "a panel. "
            "The package is named ${CPACK_PACKAGE_FILE_NAME}.tar.gz. For a panel, give the "
            "board SDK's qmake: -DQT_QMAKE_EXECUTABLE=/path/to/qt-4.8.5/bin/qmake")
    endif()
endif()
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
