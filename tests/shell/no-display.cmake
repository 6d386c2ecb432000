# cmake -DPROGRAM=... -DDISPLAY_VALUE=none|:N -DPLATFORM=auto|xcb -P no-display.cmake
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
if(PLATFORM STREQUAL "auto")
  set(platform --unset=QT_QPA_PLATFORM)
else()
  set(platform QT_QPA_PLATFORM=${PLATFORM})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY ${platform} ${display}
          XDG_RUNTIME_DIR=${runtime} ${PROGRAM}
  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 60)
file(REMOVE_RECURSE "${runtime}")
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "status ${status}, not 1:\n${err}")
endif()
if(NOT err STREQUAL "qunut needs a graphical desktop session: no X11 or Wayland display could be reached.\n")
  message(FATAL_ERROR "not the one line on the missing display:\n${err}")
endif()
