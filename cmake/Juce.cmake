# JUCE from Debian's module sources, compiled once into a static library.
set(JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE module sources")
if(NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h")
  message(FATAL_ERROR "JUCE modules not found in ${JUCE_MODULES_DIR}: run scripts/install-deps.sh")
endif()

# juce_core and juce_data_structures are compiled from copies with our patches applied in order.
# juce-core-utf8.patch: its String copied bytes that are not UTF-8 past the buffer it sized for them
# (every folder listing, the working folder, HOME and argv reach it), and a HOME of "~" made its home
# lookup recurse. juce-writes.patch: with SIGXFSZ ignored a write past the file-size limit stops
# short, which its file streams did not count as an error, and its file replacements renamed the cut
# temporary over the file. One mend there covers the framework's own callers too, which no check of
# our call sites could. The copies are renewed when a patch, a source one changes or the installed
# package's version changes (an upgrade reconfigures: the package's file list is a configure
# dependency); a patch that no longer applies stops the configure.
include("${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake")
set(juce_patched_dir "${CMAKE_BINARY_DIR}/juce_patched")
set(juce_patches "${CMAKE_CURRENT_LIST_DIR}/juce-core-utf8.patch" "${CMAKE_CURRENT_LIST_DIR}/juce-writes.patch")
set(juce_package_version "")
find_program(TAMSOR_DPKG_QUERY dpkg-query)
if(TAMSOR_DPKG_QUERY)
  execute_process(COMMAND "${TAMSOR_DPKG_QUERY}" -W "-f=\${Version}" juce-modules-source
                  OUTPUT_VARIABLE juce_package_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
tamsor_patched_juce_modules("${JUCE_MODULES_DIR}" "${juce_patched_dir}" "${juce_patches}" "${juce_package_version}")
tamsor_juce_patched_sources("${juce_patches}" juce_patched_sources)
file(READ "${juce_patched_dir}/patched.stamp" juce_patched_stamp)
list(TRANSFORM juce_patched_sources PREPEND "${JUCE_MODULES_DIR}/")
file(GLOB juce_package_lists /var/lib/dpkg/info/juce-modules-source*.list /var/lib/dpkg/info/juce-modules-source*.md5sums)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${juce_patches} "${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake"
             "${JUCE_MODULES_DIR}/juce_core/juce_core.h" ${juce_patched_sources} ${juce_package_lists})

set(TAMSOR_JUCE_MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra)
set(juce_wrapper_dir "${CMAKE_BINARY_DIR}/juce_wrappers")
file(MAKE_DIRECTORY "${juce_wrapper_dir}")
set(juce_sources "")
foreach(module ${TAMSOR_JUCE_MODULES})
  set(wrapper "${juce_wrapper_dir}/include_${module}.cpp")
  # The package's version in the wrapper recompiles the modules after an upgrade, whose files keep
  # the package's own (older) times; the patches' stamp, after a patch changes: the compiler cache
  # took a module newly copied for a patch for the package's own, which the copy shadows.
  file(CONFIGURE OUTPUT "${wrapper}"
       CONTENT "// juce-modules-source ${juce_package_version}\n// ${juce_patched_stamp}\n#include <${module}/${module}.cpp>\n")
  list(APPEND juce_sources "${wrapper}")
endforeach()

add_library(juce STATIC ${juce_sources})
# The patched modules come first; the others include them as <juce_core/juce_core.h>.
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
