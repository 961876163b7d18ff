# Helpers that give every subsystem the same compile settings.

set(TAMSOR_WARNINGS -Wall -Wextra -Wno-unused-parameter)
set(TAMSOR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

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
