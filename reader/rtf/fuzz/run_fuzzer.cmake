# Runs rtf_fuzzer for a bounded time on a fresh copy of the seeds.
#   -DFUZZER=<exe> -DWORK=<folder in the build tree> -DSEEDS=<dir>|<dir>... -DDICT=<rtf.dict>
#   [-DREGRESSIONS=<dir>]: inputs that once failed, run once each before fuzzing
if(REGRESSIONS)
  file(GLOB regressions "${REGRESSIONS}/*")
  if(regressions)
    execute_process(COMMAND "${FUZZER}" ${regressions} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "a regression input fails again (exit ${rc})")
    endif()
  endif()
endif()
file(REMOVE_RECURSE "${WORK}/corpus")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
string(REPLACE "|" ";" seed_dirs "${SEEDS}")
set(n 0)
foreach(dir IN LISTS seed_dirs)
  file(GLOB_RECURSE seeds "${dir}/*.rtf")
  foreach(seed IN LISTS seeds)
    math(EXPR n "${n} + 1")
    get_filename_component(name "${seed}" NAME)
    file(COPY_FILE "${seed}" "${WORK}/corpus/${n}-${name}")
  endforeach()
endforeach()
message(STATUS "rtf_fuzzer: ${n} seeds")
set(dict_arg)
if(EXISTS "${DICT}")
  set(dict_arg "-dict=${DICT}")
endif()
execute_process(
  COMMAND "${FUZZER}" "${WORK}/corpus" ${dict_arg}
    -max_total_time=50 -rss_limit_mb=2048 -timeout=10 -max_len=65536
    "-artifact_prefix=${WORK}/artifacts/" -print_final_stats=1
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rtf_fuzzer found a failure (exit ${rc}); inputs in ${WORK}/artifacts")
endif()
