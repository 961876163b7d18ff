# Helpers that give every subsystem the same compile settings.

# A unity batch includes our source files, and the compiler then takes a test fixture in a file's
# anonymous namespace for one in a header (-Wsubobject-linkage): each file is its own unit really.
set(TAMSOR_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-subobject-linkage)
set(TAMSOR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if(TAMSOR_FUZZ)
  # Coverage for the fuzzing engine in every library the targets link; the targets add the engine.
  set(TAMSOR_SANITIZE ON)
  list(APPEND TAMSOR_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()
if(TAMSOR_THREAD_SANITIZER)
  # The thread sanitizer cannot run beside the address sanitizer; the framework is instrumented too
  # (Juce.cmake), so that its threads, locks and message queue order our code's accesses.
  if(TAMSOR_SANITIZE)
    message(FATAL_ERROR "TAMSOR_THREAD_SANITIZER and TAMSOR_SANITIZE exclude each other")
  endif()
  set(TAMSOR_SANITIZE ON)
  set(TAMSOR_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

# Nearly all of a file's compile time went into parsing the framework's headers (150,000 lines for
# a widget). Both settings below parse them less often: once per batch of files, and once per
# build into a precompiled header.
option(TAMSOR_UNITY_BUILD "Compile our code in batches of files, each batch one compiler run" ON)
option(TAMSOR_PRECOMPILED_HEADERS "Parse the framework's and the test framework's headers once per build" ON)
set(TAMSOR_UNITY_BATCH_SIZE 8 CACHE STRING "Files per compiler run in a unity build")
# The sanitized test build compiles test code unoptimised and without debug information (-O0 -g0):
# test code is most of the build and takes half the time so, while the tests' running time stays in
# the libraries they call (which keep their settings, and their lines in the sanitizers' reports).
set(TAMSOR_TEST_CODE_FLAGS "" CACHE STRING "Extra compile flags for test code (test programs and their helpers)")

function(tamsor_compile_settings target)
  target_compile_options(${target} PRIVATE ${TAMSOR_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(TAMSOR_SANITIZE)
    target_compile_options(${target} PRIVATE ${TAMSOR_SANITIZER_FLAGS})
    target_link_options(${target} PUBLIC ${TAMSOR_SANITIZER_FLAGS})
  endif()
endfunction()

# The precompiled headers, one per level of the framework: a bigger one costs every file that
# uses it time to load and to finish the templates it holds, so the lower subsystems, which draw
# but show no windows, get the graphics level. Code reuses the one of its level, compiled with the
# same settings; a target whose settings change what the headers hold compiles its own. The
# compiler refuses a header made for libraries (-fPIC) in a program (-fPIE): programs get the
# interface level made for them ("programs"), and the tests' level is made for programs too, as
# is the test support library, which only programs link.
set(tamsor_standard_headers <algorithm> <array> <atomic> <cmath> <condition_variable> <cstdint> <cstring>
    <functional> <map> <memory> <mutex> <optional> <set> <string> <thread> <unordered_map> <utility> <vector>)
set(TAMSOR_HEADERS_graphics <juce_graphics/juce_graphics.h> ${tamsor_standard_headers})
set(TAMSOR_HEADERS_interface <juce_gui_extra/juce_gui_extra.h> ${tamsor_standard_headers})
set(TAMSOR_HEADERS_programs ${TAMSOR_HEADERS_interface})
set(TAMSOR_HEADERS_tests ${TAMSOR_HEADERS_interface} <gtest/gtest.h> <gmock/gmock.h>)

function(tamsor_compile_for_programs target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIE)
endfunction()

if(TAMSOR_PRECOMPILED_HEADERS)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/precompiled/empty.cpp" CONTENT "")
  set(levels graphics interface programs)
  if(TAMSOR_BUILD_TESTS)
    list(APPEND levels tests)
  endif()
  foreach(level ${levels})
    add_library(${level}_headers OBJECT "${CMAKE_BINARY_DIR}/precompiled/empty.cpp")
    tamsor_compile_settings(${level}_headers)
    target_link_libraries(${level}_headers PRIVATE juce)
    target_precompile_headers(${level}_headers PRIVATE ${TAMSOR_HEADERS_${level}})
  endforeach()
  tamsor_compile_for_programs(programs_headers)
  if(TAMSOR_BUILD_TESTS)
    find_package(GTest REQUIRED)
    target_link_libraries(tests_headers PRIVATE GTest::gtest GTest::gmock)
    tamsor_compile_for_programs(tests_headers)
    target_compile_options(tests_headers PRIVATE ${TAMSOR_TEST_CODE_FLAGS})
  endif()
endif()

# tamsor_own_code(target [HEADERS graphics|interface|tests|own|none]): settings for code we write
# (libraries, tests, tools, benchmarks). HEADERS names the precompiled header the target uses:
# interface (the default), graphics for the subsystems below the widgets, tests for code using the
# test framework, own for a target whose settings change what the shared one would hold (its own
# of the interface level), none for code that must not see the framework (the plug-in's).
function(tamsor_own_code target)
  cmake_parse_arguments(ARG "" "HEADERS" "" ${ARGN})
  if(NOT ARG_HEADERS)
    set(ARG_HEADERS interface)
  endif()
  tamsor_compile_settings(${target})
  if(ARG_HEADERS STREQUAL "tests")
    target_compile_options(${target} PRIVATE ${TAMSOR_TEST_CODE_FLAGS})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${TAMSOR_UNITY_BUILD}
                                             UNITY_BUILD_BATCH_SIZE ${TAMSOR_UNITY_BATCH_SIZE})
  if(NOT TAMSOR_PRECOMPILED_HEADERS OR ARG_HEADERS STREQUAL "none")
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(ARG_HEADERS STREQUAL "own")
    target_precompile_headers(${target} PRIVATE ${TAMSOR_HEADERS_interface})
  elseif(ARG_HEADERS STREQUAL "tests")
    if(NOT type STREQUAL "EXECUTABLE")
      tamsor_compile_for_programs(${target})
    endif()
    target_precompile_headers(${target} REUSE_FROM tests_headers)
  elseif(type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM programs_headers)
  else()
    target_precompile_headers(${target} REUSE_FROM ${ARG_HEADERS}_headers)
  endif()
endfunction()

# tamsor_subsystem(name [HEADERS level] DEPS a b ...): a static library of every .cpp in the folder.
function(tamsor_subsystem name)
  cmake_parse_arguments(ARG "" "HEADERS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  add_library(${name} STATIC ${sources})
  tamsor_own_code(${name} HEADERS ${ARG_HEADERS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# The product's content bundle, packed by tools/ from the generated media.
set(TAMSOR_CONTENT_BUNDLE "${CMAKE_BINARY_DIR}/content/Tamsor.bin")

# tamsor_place_content_bundle(target): puts Tamsor.bin in the current binary folder (where the
# target's executable is built), where the product looks for it, and refreshes it whenever the
# bundle changes. Several targets of one folder share the one copy.
function(tamsor_place_content_bundle target)
  get_property(copy_target DIRECTORY PROPERTY TAMSOR_CONTENT_BUNDLE_COPY)
  if(NOT copy_target)
    file(RELATIVE_PATH folder "${CMAKE_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}")
    string(MAKE_C_IDENTIFIER "content_bundle_in_${folder}" copy_target)
    set(destination "${CMAKE_CURRENT_BINARY_DIR}/Tamsor.bin")
    add_custom_command(
      OUTPUT "${destination}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${TAMSOR_CONTENT_BUNDLE}" "${destination}"
      DEPENDS "${TAMSOR_CONTENT_BUNDLE}" content_bundle
      VERBATIM)
    add_custom_target(${copy_target} DEPENDS "${destination}")
    set_property(DIRECTORY PROPERTY TAMSOR_CONTENT_BUNDLE_COPY ${copy_target})
  endif()
  add_dependencies(${target} ${copy_target})
endfunction()
