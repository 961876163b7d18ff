# Files compiled into the program. A list of "name<TAB>file" lines (in catalogue order) becomes
# generated C++ by tools/catalogue (tamsor_embed): one constant per file and the tables names,
# data and sizes, in namespace <NAMESPACE>, included as "catalogues/<NAMESPACE>.h".

set(TAMSOR_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

# tamsor_embed_catalogue(<target> NAMESPACE <name> LIST <list file> DEPENDS <what makes the list>)
function(tamsor_embed_catalogue target)
  cmake_parse_arguments(ARG "" "NAMESPACE;LIST" "DEPENDS" ${ARGN})
  set(base "${TAMSOR_GENERATED_DIR}/catalogues/${ARG_NAMESPACE}")
  add_custom_command(
    OUTPUT "${base}.h" "${base}.cpp"
    COMMAND tamsor_embed "${ARG_LIST}" "${base}" ${ARG_NAMESPACE}
    DEPENDS tamsor_embed ${ARG_DEPENDS}
    COMMENT "Embedding ${ARG_NAMESPACE}"
    VERBATIM)
  target_sources(${target} PRIVATE "${base}.cpp" "${base}.h")
  # Large tables of bytes, generated during the build: each compiled on its own.
  set_source_files_properties("${base}.cpp" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PUBLIC "${TAMSOR_GENERATED_DIR}")
endfunction()

# The generated pictures (tools/art): interface art, tips pages, placed items, the icon, each group
# with its list: ui.list, wizard.list, placed.list, resources.list.
set(TAMSOR_ART_DIR "${CMAKE_BINARY_DIR}/content/art")
set(TAMSOR_ART_STAMP "${CMAKE_BINARY_DIR}/content/art.stamp")
function(tamsor_generate_art)
  add_custom_command(
    OUTPUT "${TAMSOR_ART_STAMP}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${TAMSOR_ART_DIR}"
    COMMAND tamsor_art "${TAMSOR_ART_DIR}"
    COMMAND ${CMAKE_COMMAND} -E touch "${TAMSOR_ART_STAMP}"
    DEPENDS tamsor_art
    COMMENT "Generating the interface art"
    VERBATIM)
endfunction()

# The factory presets (tools/presets): a folder of ".jpg" and ".pre" pairs per category under
# TAMSOR_PRESETS_DIR, presets.list (every file, category by category) and folders.list (each
# category's folder with the number of its files). Generated again only when the generator (and so
# the layers it draws with), the content bundle or the photo changes.
set(TAMSOR_PRESETS_DIR "${CMAKE_BINARY_DIR}/content/presets" CACHE INTERNAL "Generated factory presets")
set(TAMSOR_PRESETS_STAMP "${CMAKE_BINARY_DIR}/content/presets.stamp" CACHE INTERNAL "")
set(TAMSOR_PRESETS_PHOTO "${PROJECT_SOURCE_DIR}/tools/presets/thumbnail-photo.jpg" CACHE INTERNAL
    "The photo the factory preset thumbnails are drawn from")
function(tamsor_generate_factory_presets)
  # A build step needs no display: the generator opens none (its reproducibility test gives it a
  # display that counts connections), and leaks of a generator are that test's to find.
  add_custom_command(
    OUTPUT "${TAMSOR_PRESETS_STAMP}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${TAMSOR_PRESETS_DIR}"
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:tamsor_presets> "${TAMSOR_PRESETS_DIR}" "${TAMSOR_PRESETS_PHOTO}"
    COMMAND ${CMAKE_COMMAND} -E touch "${TAMSOR_PRESETS_STAMP}"
    DEPENDS tamsor_presets "${TAMSOR_PRESETS_PHOTO}" "${TAMSOR_CONTENT_BUNDLE}"
    COMMENT "Generating the factory presets"
    VERBATIM)
endfunction()
