# The authentication service's browser client, packaged as one ES module among the embedded
# assets (/vendor/supabase.js), and the service settings (/supabase-config.js) that auth.js
# imports beside it.
#
# Included from the top-level CMakeLists before the shell: appends the generated files to
# VORN_GENERATED_ASSET_FILES and their targets to VORN_GENERATED_ASSET_TARGETS.
#
# Run as a script (cmake -DVORN_CHECK_BUNDLE=<file> -P SupabaseBundle.cmake) it checks that a
# bundle loads nothing from the network when it is imported.

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT VORN_CHECK_BUNDLE)
    message(FATAL_ERROR "SupabaseBundle.cmake in script mode needs -DVORN_CHECK_BUNDLE=<file>")
  endif()
  file(READ "${VORN_CHECK_BUNDLE}" _vorn_bundle)
  # A static import or re-export from an address, or any dynamic import(), would reach for the
  # network (or for a file that is not embedded) while the page loads.
  if(_vorn_bundle MATCHES "(^|[^A-Za-z0-9_$.])import[ \t\r\n]*\\(")
    message(FATAL_ERROR "${VORN_CHECK_BUNDLE} contains a dynamic import()")
  endif()
  if(_vorn_bundle MATCHES "(import|from)[ \t\r\n]*[\"'`](https?:)?//")
    message(FATAL_ERROR "${VORN_CHECK_BUNDLE} imports a module from a remote address")
  endif()
  if(_vorn_bundle MATCHES "(^|[;}\r\n])(import|export)[ \t\r\n]*[^;]*from[ \t\r\n]*[\"'`]")
    message(FATAL_ERROR "${VORN_CHECK_BUNDLE} still imports another module; it must be self-contained")
  endif()
  return()
endif()

get_filename_component(_vorn_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_vorn_node_modules "${_vorn_root}/node_modules")
set(_vorn_esbuild "${_vorn_node_modules}/esbuild/bin/esbuild")
set(_vorn_supabase_manifest "${_vorn_node_modules}/@supabase/supabase-js/package.json")

if(NOT EXISTS "${_vorn_esbuild}" OR NOT EXISTS "${_vorn_supabase_manifest}")
  message(FATAL_ERROR
    "The authentication client library is not installed: ${_vorn_node_modules} lacks "
    "esbuild or @supabase/supabase-js. Run `npm ci` in ${_vorn_root} (or scripts/setup), "
    "then configure again.")
endif()

set(_vorn_generated_webapp "${CMAKE_BINARY_DIR}/generated/webapp")
set(_vorn_bundle_work "${CMAKE_BINARY_DIR}/supabase-bundle")
set(_vorn_bundle_entry "${_vorn_bundle_work}/entry.js")
set(_vorn_bundle_output "${_vorn_generated_webapp}/vendor/supabase.js")

# Written only when its content changes, so that a new configure does not rebuild the bundle.
file(CONFIGURE OUTPUT "${_vorn_bundle_entry}"
     CONTENT "export { createClient } from '@supabase/supabase-js';\n" @ONLY)

# npm rewrites node_modules/.package-lock.json on every install, so a new `npm ci` rebuilds.
set(_vorn_bundle_inputs "${_vorn_bundle_entry}" "${_vorn_supabase_manifest}")
foreach(_vorn_lock "${_vorn_root}/package-lock.json" "${_vorn_node_modules}/.package-lock.json")
  if(EXISTS "${_vorn_lock}")
    list(APPEND _vorn_bundle_inputs "${_vorn_lock}")
  endif()
endforeach()

add_custom_command(
  OUTPUT "${_vorn_bundle_output}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_vorn_generated_webapp}/vendor"
  COMMAND "${CMAKE_COMMAND}" -E env "NODE_PATH=${_vorn_node_modules}"
          "${_vorn_esbuild}" "${_vorn_bundle_entry}" --bundle --format=esm --minify
          --log-level=warning "--outfile=${_vorn_bundle_output}"
  COMMAND "${CMAKE_COMMAND}" "-DVORN_CHECK_BUNDLE=${_vorn_bundle_output}"
          -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS ${_vorn_bundle_inputs} "${CMAKE_CURRENT_LIST_FILE}"
  WORKING_DIRECTORY "${_vorn_root}"
  COMMENT "Bundling the authentication client into /vendor/supabase.js"
  VERBATIM)
add_custom_target(vorn_supabase_bundle DEPENDS "${_vorn_bundle_output}")

list(APPEND VORN_GENERATED_ASSET_FILES "${_vorn_bundle_output}")
list(APPEND VORN_GENERATED_ASSET_TARGETS vorn_supabase_bundle)

# The service settings: a file named at configure time (sandbox and test builds) takes the place
# of webapp/supabase-config.js, which a release build must have.
if(VORN_SUPABASE_CONFIG)
  get_filename_component(_vorn_config_source "${VORN_SUPABASE_CONFIG}" ABSOLUTE
                         BASE_DIR "${CMAKE_BINARY_DIR}")
  if(NOT EXISTS "${_vorn_config_source}" OR IS_DIRECTORY "${_vorn_config_source}")
    message(FATAL_ERROR
      "VORN_SUPABASE_CONFIG names \"${VORN_SUPABASE_CONFIG}\", which is not a file")
  endif()
  set(_vorn_config_output "${_vorn_generated_webapp}/supabase-config.js")
  # Copied at configure time; CMake configures again when the source file changes.
  configure_file("${_vorn_config_source}" "${_vorn_config_output}" COPYONLY)
  list(APPEND VORN_GENERATED_ASSET_FILES "${_vorn_config_output}")
else()
  # A copy left by an earlier sandbox configure of this build folder would override the page
  # folder's own settings.
  file(REMOVE "${_vorn_generated_webapp}/supabase-config.js")
endif()
if(NOT VORN_SUPABASE_CONFIG AND NOT EXISTS "${_vorn_root}/webapp/supabase-config.js")
  message(FATAL_ERROR
    "webapp/supabase-config.js is missing. Copy webapp/supabase-config.example.js to "
    "webapp/supabase-config.js and fill in your project's url and anonKey "
    "(or pass -DVORN_SUPABASE_CONFIG=<file> for a sandbox build).")
endif()
