# lint: no include cycle between the units of one folder (cmake/include-cycles), every C++ file
# formatted as .clang-format says, then clang-tidy over the project's own sources (every subsystem
# folder, tests, tools and benchmarks; not the generated files in the build folder), with the
# checks in .clang-tidy, on this build's compile database. Any cycle, unformatted line or finding
# fails it. `cmake --build --preset lint`.
# format: clang-format on the lines changed since the last commit (git clang-format; it works on
# what is staged and leaves its changes unstaged).
# Included at the end of the top-level CMakeLists.txt, once every folder is known.

find_program(QUNUT_RUN_CLANG_TIDY NAMES run-clang-tidy-14 run-clang-tidy)
find_program(QUNUT_CLANG_TIDY NAMES clang-tidy-14 clang-tidy)
find_program(QUNUT_GIT_CLANG_FORMAT NAMES git-clang-format-14 git-clang-format)
find_program(QUNUT_CLANG_FORMAT NAMES clang-format-14 clang-format)
find_package(Python3 COMPONENTS Interpreter)
set(QUNUT_LINT_JOBS 0 CACHE STRING "clang-tidy processes the lint target runs at once (0: one per core)")

# The targets of a folder and the folders below it.
function(qunut_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qunut_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

if(QUNUT_RUN_CLANG_TIDY AND QUNUT_CLANG_TIDY AND QUNUT_CLANG_FORMAT AND Python3_Interpreter_FOUND)
  # The source folders the build adds, as one regular expression of full paths.
  get_property(folders DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(names)
  foreach(folder IN LISTS folders)
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${folder})
    list(APPEND names ${name})
  endforeach()
  list(JOIN names "|" names)
  set(root "${CMAKE_SOURCE_DIR}")
  foreach(c "\\" "." "+" "*" "?" "(" ")" "[" "]" "{" "}" "^" "$" "|")
    string(REPLACE "${c}" "\\${c}" root "${root}")
  endforeach()
  set(sources "^${root}/(${names})/")

  add_custom_target(lint
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/include-cycles ${CMAKE_SOURCE_DIR}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/format-check ${QUNUT_CLANG_FORMAT}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/lint ${QUNUT_RUN_CLANG_TIDY} ${QUNUT_CLANG_TIDY} ${CMAKE_BINARY_DIR}
            ${QUNUT_LINT_JOBS} ${sources}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL
    COMMENT "include cycles, clang-format and clang-tidy over the project's sources"
    VERBATIM)
  # clang-tidy reads the files the build generates (moc output, resources), so the build
  # comes first.
  qunut_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      add_dependencies(lint ${target})
    endif()
  endforeach()
else()
  add_custom_target(lint
    COMMAND ${CMAKE_COMMAND} -E echo "lint needs clang-tidy-14, clang-format-14 and python3 (tools/setup test installs them)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()

if(QUNUT_GIT_CLANG_FORMAT AND QUNUT_CLANG_FORMAT)
  add_custom_target(format
    COMMAND ${QUNUT_GIT_CLANG_FORMAT} --binary ${QUNUT_CLANG_FORMAT} --extensions cpp,h
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL
    COMMENT "clang-format on the lines changed since the last commit"
    VERBATIM)
endif()
