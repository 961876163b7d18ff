# Helpers that give every subsystem the same compile settings.

set(TAMSOR_WARNINGS -Wall -Wextra -Wno-unused-parameter)
set(TAMSOR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if(TAMSOR_FUZZ)
  # Coverage for the fuzzing engine in every library the targets link; the targets add the engine.
  set(TAMSOR_SANITIZE ON)
  list(APPEND TAMSOR_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()

# Settings for code we write (libraries, tests, tools, benchmarks).
function(tamsor_own_code target)
  target_compile_options(${target} PRIVATE ${TAMSOR_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(TAMSOR_SANITIZE)
    target_compile_options(${target} PRIVATE ${TAMSOR_SANITIZER_FLAGS})
    target_link_options(${target} PUBLIC ${TAMSOR_SANITIZER_FLAGS})
  endif()
endfunction()

# tamsor_subsystem(name DEPS a b ...): a static library of every .cpp in the folder.
function(tamsor_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  add_library(${name} STATIC ${sources})
  tamsor_own_code(${name})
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
