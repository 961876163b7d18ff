# tamsor_add_test_suites(<target> LABEL <label> [WEIGHT <n>] [RUN_SERIAL] [EACH_TEST]
#                        [SERIAL_SUITES <suite>...]): one CTest
# test per test suite of a GoogleTest program, named after the suite and running its tests in one
# process. EACH_TEST gives every test a process of its own instead, for a program whose tests
# cannot share one; RUN_SERIAL runs them alone, for tests that need the display to themselves;
# SERIAL_SUITES runs only the suites named alone (one that reads its window back from the screen,
# where another test's window may lie over it).
#
# A process per test spent most of the suite's time starting: a sanitized test program takes 0.3 to
# 1 s of processor time to load, relocate and check for leaks at exit, and there are ~2,000 tests.
# Per suite the tests share the start, and a failing test is still named in the suite's output. To
# run one test: the program with --gtest_filter=Suite.Test.
#
# The suites are listed when ctest starts (again only after the program changed). WEIGHT ranks the
# suites for a first run, when CTest has no times of its own yet: a suite's cost is its number of
# tests times the weight, so the slow groups start first instead of ending the run alone.
set(TAMSOR_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TamsorTestSuitesAdd.cmake")

# The thread sanitizer runs the renders five to ten times slower than the address sanitizer: its
# suites get that much more time before CTest takes them for hung.
if(TAMSOR_THREAD_SANITIZER)
  set(TAMSOR_TEST_TIMEOUT_SCALE 8)
else()
  set(TAMSOR_TEST_TIMEOUT_SCALE 1)
endif()

function(tamsor_add_test_suites target)
  cmake_parse_arguments(ARG "RUN_SERIAL;EACH_TEST" "LABEL;WEIGHT" "SERIAL_SUITES" ${ARGN})
  if(NOT ARG_WEIGHT)
    set(ARG_WEIGHT 1)
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
       "set(suites_program [==[$<TARGET_FILE:${target}>]==])
set(suites_list_file [==[${list_file}]==])
set(suites_label [==[${ARG_LABEL}]==])
set(suites_weight ${ARG_WEIGHT})
set(suites_timeout_scale ${TAMSOR_TEST_TIMEOUT_SCALE})
set(suites_each_test ${ARG_EACH_TEST})
set(suites_run_serial ${ARG_RUN_SERIAL})
set(suites_serial_suites [==[${ARG_SERIAL_SUITES}]==])
set(suites_working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(suites_settings_file [==[${include_file}]==])
include([==[${TAMSOR_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
