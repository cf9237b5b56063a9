# Qt 4.8: the real one when the board's SDK is given through
# QT_QMAKE_EXECUTABLE, our stand-in under platform/qt otherwise.
# Either way the project links Qt4::QtCore and Qt4::QtGui and runs moc
# through panel_moc().

if(QT_QMAKE_EXECUTABLE)
    find_package(Qt4 4.8 REQUIRED COMPONENTS QtCore QtGui)
    set(PANEL_REAL_QT ON)
    set(PANEL_MOC_COMMAND ${QT_MOC_EXECUTABLE})
    set(PANEL_MOC_DEPENDS ${QT_MOC_EXECUTABLE})
else()
    set(PANEL_REAL_QT OFF)
    # The stand-in SDK is laid out like a Qt 4 SDK in this folder of the build tree.
    set(PANEL_QT_SDK "${CMAKE_BINARY_DIR}/qt-sdk")
    set(PANEL_MOC_COMMAND "${PANEL_QT_SDK}/bin/moc")
    set(PANEL_MOC_DEPENDS panel_moc_tool)
endif()

# panel_moc(<out-var> <header>...): meta-object code for each Q_OBJECT header.
function(panel_moc out_var)
    set(outputs)
    foreach(header ${ARGN})
        get_filename_component(abs "${header}" ABSOLUTE)
        get_filename_component(name "${header}" NAME_WE)
        set(out "${CMAKE_CURRENT_BINARY_DIR}/moc_${name}.cpp")
        if(CMAKE_CROSSCOMPILING AND NOT PANEL_REAL_QT)
            # The generator is a build tool: run it on the build machine.
            set(moc_cmd ${CMAKE_CROSSCOMPILING_EMULATOR} "${PANEL_MOC_COMMAND}")
        else()
            set(moc_cmd "${PANEL_MOC_COMMAND}")
        endif()
        add_custom_command(OUTPUT "${out}"
            COMMAND ${moc_cmd} -o "${out}" "${abs}"
            DEPENDS "${abs}" ${PANEL_MOC_DEPENDS}
            COMMENT "moc ${name}"
            VERBATIM)
        list(APPEND outputs "${out}")
    endforeach()
    set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
