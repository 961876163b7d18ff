# The framework's modules that our patches change are compiled from patched copies (see Juce.cmake).
# Kept apart so that a test can run it on a copy of its own.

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

# The sources the patches change, relative to the modules folder.
function(tamsor_juce_patched_sources patches sources_var)
  set(sources "")
  foreach(patch ${patches})
    file(STRINGS "${patch}" targets REGEX "^\\+\\+\\+ b/")
    list(TRANSFORM targets REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1")
    list(APPEND sources ${targets})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  set(${sources_var} "${sources}" PARENT_SCOPE)
endfunction()

# Makes PATCHED_DIR/<module> for each module the PATCHES change: MODULES_DIR's module with the
# patches applied in their order, unless the copies there were made from the same patches, the same
# patched sources and the same package version. A patch that does not apply stops the configure.
function(tamsor_patched_juce_modules modules_dir patched_dir patches package_version)
  tamsor_juce_patched_sources("${patches}" sources)
  set(stamp "${package_version}")
  foreach(patch ${patches})
    file(SHA1 "${patch}" hash)
    string(APPEND stamp " ${hash}")
  endforeach()
  set(modules "")
  foreach(source ${sources})
    file(SHA1 "${modules_dir}/${source}" hash)
    string(APPEND stamp " ${source}=${hash}")
    string(REGEX REPLACE "/.*$" "" module "${source}")
    list(APPEND modules "${module}")
  endforeach()
  list(REMOVE_DUPLICATES modules)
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
  foreach(module ${modules})
    file(COPY "${modules_dir}/${module}" DESTINATION "${patched_dir}")
  endforeach()
  foreach(patch ${patches})
    tamsor_apply_juce_patch("${patched_dir}" "${patch}" result output)
    if(NOT result EQUAL 0)
      file(REMOVE_RECURSE "${patched_dir}")
      message(FATAL_ERROR "${patch} does not apply to ${modules_dir}:\n${output}")
    endif()
  endforeach()
  # The copied files keep the package's times, which may be older than objects built from the copy
  # before: everything in it is marked new, so what includes it is compiled again.
  file(GLOB_RECURSE copied "${patched_dir}/*")
  file(TOUCH_NOCREATE ${copied})
  file(WRITE "${stamp_file}" "${stamp}")
endfunction()
