# JUCE from Debian's module sources, compiled once into a static library.
set(JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE module sources")
if(NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h")
  message(FATAL_ERROR "JUCE modules not found in ${JUCE_MODULES_DIR}: run scripts/install-deps.sh")
endif()

# juce_core is compiled from a copy with juce-core-utf8.patch applied: its String copied bytes that
# are not UTF-8 past the buffer it sized for them (every folder listing, the working folder, HOME
# and argv reach it), and a HOME of "~" made its home lookup recurse. One mend there covers the
# framework's own callers too, which no check of our call sites could. The copy is renewed when
# the patch or the installed sources change; a patch that no longer applies stops the configure.
find_program(TAMSOR_PATCH_PROGRAM patch REQUIRED)
set(juce_patched_dir "${CMAKE_BINARY_DIR}/juce_patched")
set(juce_core_patch "${CMAKE_CURRENT_LIST_DIR}/juce-core-utf8.patch")
file(SHA1 "${juce_core_patch}" juce_patch_hash)
file(SHA1 "${JUCE_MODULES_DIR}/juce_core/text/juce_String.cpp" juce_string_hash)
file(SHA1 "${JUCE_MODULES_DIR}/juce_core/native/juce_linux_Files.cpp" juce_files_hash)
set(juce_patch_stamp "${juce_patch_hash} ${juce_string_hash} ${juce_files_hash}")
set(juce_stamp_file "${juce_patched_dir}/patched.stamp")
set(juce_old_stamp "")
if(EXISTS "${juce_stamp_file}")
  file(READ "${juce_stamp_file}" juce_old_stamp)
endif()
if(NOT juce_old_stamp STREQUAL juce_patch_stamp)
  file(REMOVE_RECURSE "${juce_patched_dir}")
  file(MAKE_DIRECTORY "${juce_patched_dir}")
  file(COPY "${JUCE_MODULES_DIR}/juce_core" DESTINATION "${juce_patched_dir}")
  execute_process(COMMAND "${TAMSOR_PATCH_PROGRAM}" -p1 --batch --no-backup-if-mismatch -i "${juce_core_patch}"
                  WORKING_DIRECTORY "${juce_patched_dir}" RESULT_VARIABLE juce_patch_result OUTPUT_VARIABLE juce_patch_output
                  ERROR_VARIABLE juce_patch_output)
  if(NOT juce_patch_result EQUAL 0)
    file(REMOVE_RECURSE "${juce_patched_dir}")
    message(FATAL_ERROR "cmake/juce-core-utf8.patch does not apply to ${JUCE_MODULES_DIR}/juce_core:\n${juce_patch_output}")
  endif()
  file(WRITE "${juce_stamp_file}" "${juce_patch_stamp}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${juce_core_patch}")

set(TAMSOR_JUCE_MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra)
set(juce_wrapper_dir "${CMAKE_BINARY_DIR}/juce_wrappers")
file(MAKE_DIRECTORY "${juce_wrapper_dir}")
set(juce_sources "")
foreach(module ${TAMSOR_JUCE_MODULES})
  set(wrapper "${juce_wrapper_dir}/include_${module}.cpp")
  file(CONFIGURE OUTPUT "${wrapper}" CONTENT "#include <${module}/${module}.cpp>\n")
  list(APPEND juce_sources "${wrapper}")
endforeach()

add_library(juce STATIC ${juce_sources})
# The patched juce_core comes first; the other modules include it as <juce_core/juce_core.h>.
target_include_directories(juce SYSTEM PUBLIC "${juce_patched_dir}" "${JUCE_MODULES_DIR}" "${juce_wrapper_dir}")
set(juce_definitions
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_USE_XRANDR=1
  JUCE_USE_XINERAMA=1
  JUCE_USE_XSHM=1
  JUCE_USE_XRENDER=0
  JUCE_USE_XCURSOR=1
  $<$<CONFIG:Debug>:DEBUG=1>
  $<$<CONFIG:Debug>:_DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
foreach(module ${TAMSOR_JUCE_MODULES})
  list(APPEND juce_definitions JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_compile_definitions(juce PUBLIC ${juce_definitions})
target_compile_options(juce PRIVATE -w)
if(TAMSOR_FUZZ)
  # The framework code our readers call is fuzzed with them (coverage and address checks).
  target_compile_options(juce PRIVATE -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  target_link_options(juce PUBLIC -fsanitize=fuzzer-no-link,address)
endif()
if(TAMSOR_THREAD_SANITIZER)
  target_compile_options(juce PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(juce PUBLIC -fsanitize=thread)
endif()

pkg_check_modules(JUCE_DEPS REQUIRED IMPORTED_TARGET freetype2 fontconfig libcurl libpng libjpeg zlib x11 xext xrandr xinerama xcursor)
target_link_libraries(juce PUBLIC PkgConfig::JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)
