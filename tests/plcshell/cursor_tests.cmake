# Display control tests, included by this folder's CMakeLists.txt after
# plcshell_test_defs is set: curs_ctrl through hook 20 (one child process
# per case), and the panel's process with the runtime as QWS server and the
# keyboard plug-in loaded from QWS_KEYBOARD.

# qws_server before plcruntime: the test's qwsserver.h is the shared test
# one, not the runtime host's of the same name.
panel_test(plcshell_cursor SOURCES cursor_test.cpp LIBS qws_server plcruntime)
target_compile_definitions(plcshell_cursor PRIVATE ${plcshell_test_defs}
    CURSOR_PICTURES="${CMAKE_CURRENT_SOURCE_DIR}/cursor_pictures")
add_dependencies(plcshell_cursor PlcShell)

panel_test(plcshell_cursor_panel SOURCES cursor_panel_test.cpp LIBS plcruntime plcruntime_qws)
target_compile_definitions(plcshell_cursor_panel PRIVATE ${plcshell_test_defs}
    KBDKEYMAP_PLUGIN="$<TARGET_FILE:kbdkeymap_plugin>")
add_dependencies(plcshell_cursor_panel PlcShell kbdkeymap_plugin)
