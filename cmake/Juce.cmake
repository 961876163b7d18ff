# JUCE from Debian's module sources, compiled once into a static library.
set(JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE module sources")
if(NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h")
  message(FATAL_ERROR "JUCE modules not found in ${JUCE_MODULES_DIR}: run scripts/install-deps.sh")
endif()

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
target_include_directories(juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}" "${juce_wrapper_dir}")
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
