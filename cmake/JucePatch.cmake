# The framework's juce_core is compiled from a patched copy (see Juce.cmake). Kept apart so that a
# test can run it on a copy of its own.

# Applies PATCH to FOLDER exactly: a copy already patched or a context line that changed is an
# error, never a reversal or a fuzzy match ("patch --batch" took a patched copy for a reversed patch
# and un-patched it, exiting 0).
function(tamsor_apply_juce_patch folder patch result_var output_var)
  find_program(TAMSOR_PATCH_PROGRAM patch REQUIRED)
  execute_process(COMMAND "${TAMSOR_PATCH_PROGRAM}" -p1 --forward --fuzz=0 --batch --no-backup-if-mismatch -i "${patch}"
                  WORKING_DIRECTORY "${folder}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

# The sources the patch changes, relative to the modules folder.
function(tamsor_juce_patched_sources patch sources_var)
  file(STRINGS "${patch}" targets REGEX "^\\+\\+\\+ b/")
  list(TRANSFORM targets REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1")
  set(${sources_var} "${targets}" PARENT_SCOPE)
endfunction()

# Makes PATCHED_DIR/juce_core, MODULES_DIR's juce_core with PATCH applied, unless the copy there was
# made from the same patch, the same patched sources and the same package version. A patch that does
# not apply stops the configure.
function(tamsor_patched_juce_core modules_dir patched_dir patch package_version)
  tamsor_juce_patched_sources("${patch}" sources)
  file(SHA1 "${patch}" stamp)
  string(APPEND stamp " ${package_version}")
  foreach(source ${sources})
    file(SHA1 "${modules_dir}/${source}" hash)
    string(APPEND stamp " ${source}=${hash}")
  endforeach()
  set(stamp_file "${patched_dir}/patched.stamp")
  set(old_stamp "")
  if(EXISTS "${stamp_file}")
    file(READ "${stamp_file}" old_stamp)
  endif()
  if(old_stamp STREQUAL stamp)
    return()
  endif()
  file(REMOVE_RECURSE "${patched_dir}")
  file(MAKE_DIRECTORY "${patched_dir}")
  file(COPY "${modules_dir}/juce_core" DESTINATION "${patched_dir}")
  tamsor_apply_juce_patch("${patched_dir}" "${patch}" result output)
  if(NOT result EQUAL 0)
    file(REMOVE_RECURSE "${patched_dir}")
    message(FATAL_ERROR "${patch} does not apply to ${modules_dir}/juce_core:\n${output}")
  endif()
  # The copied files keep the package's times, which may be older than objects built from the copy
  # before: everything in it is marked new, so what includes it is compiled again.
  file(GLOB_RECURSE copied "${patched_dir}/juce_core/*")
  file(TOUCH_NOCREATE ${copied})
  file(WRITE "${stamp_file}" "${stamp}")
endfunction()
