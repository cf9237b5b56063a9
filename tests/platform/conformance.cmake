# The Qt 4.8 conformance recordings beside the checkout held against this
# build's stand-in SDK: one test per recorded probe that the stand-in
# matches (label "conformance"), and the header shapes (label "shapes").
# Without the recordings the tests report themselves skipped.
set(PANEL_CONFORMANCE_DIR "${PROJECT_SOURCE_DIR}/../shared/qt48-conformance" CACHE PATH
    "The Qt 4.8 conformance recordings: probes and header shapes")
set(conformance "${PANEL_CONFORMANCE_DIR}")
set(conformance_run "${CMAKE_CURRENT_SOURCE_DIR}/conformance.sh")

if(EXISTS "${conformance}/probes.list")
    # The probes of probes.list, of probes-pending.list, and of
    # probes-next.list those that the stand-in now matches.
    set(probes)
    foreach(list "${conformance}/probes.list" "${conformance}/probes-pending.list"
                 "${CMAKE_CURRENT_SOURCE_DIR}/probes-matched.list")
        if(EXISTS "${list}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
            file(STRINGS "${list}" lines REGEX "^[^#]")
            foreach(line IN LISTS lines)
                string(REGEX MATCHALL "[^ \t]+" names "${line}")
                list(APPEND probes ${names})
            endforeach()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES probes)
    # A QWS display of its own for each probe: the server probes then run
    # side by side.
    set(display 3)
    foreach(probe IN LISTS probes)
        add_test(NAME conformance_${probe}
                 COMMAND "${conformance_run}" "${conformance}/diff.sh" "${PANEL_QT_SDK}" probes)
        set_tests_properties(conformance_${probe} PROPERTIES LABELS conformance SKIP_RETURN_CODE 77
                             ENVIRONMENT "PROBES=${probe};QTPROBE_DISPLAY=${display}")
        math(EXPR display "${display} + 1")
    endforeach()
else()
    add_test(NAME conformance_probes
             COMMAND "${conformance_run}" "${conformance}/diff.sh" "${PANEL_QT_SDK}" probes)
    set_tests_properties(conformance_probes PROPERTIES LABELS conformance SKIP_RETURN_CODE 77)
endif()

add_test(NAME conformance_shapes
         COMMAND "${conformance_run}" "${conformance}/shape.sh" "${PANEL_QT_SDK}" "header shapes")
set_tests_properties(conformance_shapes PROPERTIES LABELS shapes SKIP_RETURN_CODE 77)
