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

# Every test sees the same typefaces whatever else the machine has installed: the DejaVu and URW
# faces of scripts/install-deps.sh, with which the golden pictures were recorded. A desktop with
# more fonts gave a new signature another face, and the golden pictures of text failed there. The
# framework lists its faces from JUCE_FONT_PATH when set (else from the folders of the system's
# fonts.conf; it reads the URW faces from their Type 1 and OpenType files); fontconfig, which the
# update dialogs' toolkit and the plug-in's wait window draw through, reads a configuration of the
# tests' own. The release program and a user's run keep the system's fonts.
set(TAMSOR_TEST_FONT_DIRS "/usr/share/fonts/truetype/dejavu" "/usr/share/fonts/X11/Type1"
                          "/usr/share/fonts/opentype/urw-base35" CACHE STRING "The only typefaces the tests see")
set(test_font_dir_elements "")
foreach(dir IN LISTS TAMSOR_TEST_FONT_DIRS)
  string(APPEND test_font_dir_elements "  <dir>${dir}</dir>\n")
endforeach()
configure_file("${PROJECT_SOURCE_DIR}/tests/fonts/fonts.conf.in" "${PROJECT_BINARY_DIR}/tests/fonts/fonts.conf" @ONLY)
# The framework splits its path at commas too; CTest's list of variables takes the semicolons.
string(REPLACE ";" "," test_font_path "${TAMSOR_TEST_FONT_DIRS}")
set(TAMSOR_TEST_ENVIRONMENT "JUCE_FONT_PATH=${test_font_path}"
                            "FONTCONFIG_FILE=${PROJECT_BINARY_DIR}/tests/fonts/fonts.conf")

# Gives every test added so far in the calling folder the tests' environment; the suites of
# tamsor_add_test_suites get it when CTest adds them.
function(tamsor_give_tests_environment)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set_property(TEST "${test}" APPEND PROPERTY ENVIRONMENT ${TAMSOR_TEST_ENVIRONMENT})
  endforeach()
endfunction()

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
set(suites_environment [==[${TAMSOR_TEST_ENVIRONMENT}]==])
include([==[${TAMSOR_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
