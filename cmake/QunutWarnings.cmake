# Strict warnings for the project's own targets (not for Qt's generated code).
function(qunut_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2
    -Wimplicit-fallthrough)
  if(QUNUT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
