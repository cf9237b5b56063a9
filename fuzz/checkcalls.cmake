# Build-time check of a program compiled into a fuzz target through a shim
# (usbttyfind_shim.c): every function the program's object calls is either
# one the shim renames to the target's wrapper (its "#define NAME
# PREFIXNAME" lines) or one listed as safe to call as it is. A call added to
# the program that neither covers (a new allocation, a file or process
# call) stops the build here instead of escaping the target's bookkeeping.
#
#   cmake -DNM=<nm> -DOBJECT=<object> -DSHIM=<shim source> -DPREFIX=<prefix>
#         "-DPLAIN=<name;...>" -P checkcalls.cmake

file(STRINGS "${SHIM}" defines REGEX "^#define [A-Za-z_0-9]+ ${PREFIX}")
set(wrapped)
foreach(line ${defines})
    string(REGEX REPLACE "^#define ([A-Za-z_0-9]+) .*" "\\1" name "${line}")
    list(APPEND wrapped ${name})
endforeach()

execute_process(COMMAND "${NM}" -u "${OBJECT}" OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} -u ${OBJECT} failed")
endif()
string(REGEX REPLACE "\n" ";" symbols "${symbols}")
set(unknown)
foreach(line ${symbols})
    string(REGEX REPLACE ".* " "" name "${line}")
    if(name STREQUAL "" OR name MATCHES "^__(asan|ubsan|sanitizer|sancov|start_|stop_)")
        continue() # instrumentation
    endif()
    if(name MATCHES "^${PREFIX}(.*)$")
        list(FIND wrapped "${CMAKE_MATCH_1}" at)
    else()
        list(FIND PLAIN "${name}" at)
    endif()
    if(at LESS 0)
        list(APPEND unknown ${name})
    endif()
endforeach()
if(unknown)
    list(JOIN unknown ", " unknown)
    message(FATAL_ERROR "${OBJECT} uses ${unknown}: neither wrapped by "
            "${SHIM} nor listed as a plain call of the fuzz target; wrap it there "
            "or list it in fuzz/CMakeLists.txt")
endif()
