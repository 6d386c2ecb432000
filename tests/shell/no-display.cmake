# cmake -DPROGRAM=... -DDISPLAY_VALUE=... -P no-display.cmake
# With no display to reach, the program ends with status 1 and says why (Qt alone aborts).
set(runtime "${CMAKE_CURRENT_BINARY_DIR}/no-display-runtime-${DISPLAY_VALUE}")
file(REMOVE_RECURSE "${runtime}")
file(MAKE_DIRECTORY "${runtime}")
file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
if(DISPLAY_VALUE STREQUAL "none")
  set(display --unset=DISPLAY)
else()
  set(display DISPLAY=${DISPLAY_VALUE})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM ${display}
          XDG_RUNTIME_DIR=${runtime} ${PROGRAM}
  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 60)
file(REMOVE_RECURSE "${runtime}")
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "status ${status}, not 1:\n${err}")
endif()
if(NOT err STREQUAL "qunut needs a graphical desktop session: no display could be opened\n")
  message(FATAL_ERROR "not the one line on the missing display:\n${err}")
endif()
