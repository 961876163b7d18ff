# Run by CTest when it loads the tests (see TamsorTestSuites.cmake): lists the program's suites when
# the program or the settings are newer than the list, then adds one test per suite. A program that
# cannot list its tests becomes a failing test of its own, so the run says so instead of running less.
# A program not built adds no test: test.sh builds only the programs of the tests it was asked for
# (scripts/test-targets.sh), and a full run builds them all.

if(NOT EXISTS "${suites_program}")
  file(REMOVE "${suites_list_file}")
elseif(NOT EXISTS "${suites_list_file}" OR "${suites_program}" IS_NEWER_THAN "${suites_list_file}"
       OR "${suites_settings_file}" IS_NEWER_THAN "${suites_list_file}"
       OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${suites_list_file}")
  get_filename_component(program_name "${suites_program}" NAME)
  set(script "")
  execute_process(COMMAND "${suites_program}" --gtest_list_tests WORKING_DIRECTORY "${suites_working_dir}"
                  TIMEOUT 120 OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(APPEND script "add_test([==[${program_name}.listing]==] ${CMAKE_COMMAND} -E false)\n"
           "set_tests_properties([==[${program_name}.listing]==] PROPERTIES LABELS [==[${suites_label}]==])\n")
  else()
    # "Suite." (typed suites add "  # TypeParam = ..."), then its tests indented by two spaces.
    string(REPLACE ";" "\\;" output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    set(suites "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( *#.*)?$")
        set(suite "${CMAKE_MATCH_1}")
        set(count_${suite} 0)
        if(NOT suites_each_test)
          list(APPEND suites "${suite}")
        endif()
      elseif(line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)" AND suite)
        math(EXPR count_${suite} "${count_${suite}} + 1")
        if(suites_each_test)
          # A test of its own: the filter names it whole, and it counts as a suite of one.
          set(test "${suite}.${CMAKE_MATCH_1}")
          list(APPEND suites "${test}")
          set(count_${test} 1)
        endif()
      endif()
    endforeach()
    # A suite that ran with no failure but skipped a case ends with this code (tests/support/TestMain.cpp):
    # ctest lists it as skipped instead of passed.
    set(skipped_exit_code 77)
    set(suites_filter_tail ".*")
    if(suites_each_test)
      set(suites_filter_tail "")
    endif()
    foreach(suite IN LISTS suites)
      set(count ${count_${suite}})
      math(EXPR cost "${count} * ${suites_weight}")
      # A hung test still ends its suite; a long suite gets the time of its tests.
      math(EXPR timeout "600 * ${count}")
      if(timeout GREATER 2400)
        set(timeout 2400)
      endif()
      if(suites_timeout_scale)
        math(EXPR timeout "${timeout} * ${suites_timeout_scale}")
      endif()
      string(APPEND script
             "add_test([==[${suite}]==] [==[${suites_program}]==] [==[--gtest_filter=${suite}${suites_filter_tail}]==])\n"
             "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${suites_label}]==] TIMEOUT ${timeout}"
             " COST ${cost} WORKING_DIRECTORY [==[${suites_working_dir}]==]"
             " ENVIRONMENT [==[${suites_environment};TAMSOR_SKIPPED_EXIT_CODE=${skipped_exit_code}]==]"
             " SKIP_RETURN_CODE ${skipped_exit_code}")
      list(FIND suites_serial_suites "${suite}" serial_at)
      if(suites_run_serial OR serial_at GREATER -1)
        string(APPEND script " RUN_SERIAL TRUE")
      endif()
      string(APPEND script ")\n")
    endforeach()
  endif()
  file(WRITE "${suites_list_file}" "${script}")
endif()
if(EXISTS "${suites_list_file}")
  include("${suites_list_file}")
endif()
