# What a release build refuses. A release build (CMAKE_BUILD_TYPE Release or MinSizeRel) is the
# one users install, so it may carry nothing that exists for tests, demos or the sign-in sandbox.
# Configuring stops with every reason at once.
#
# Included from the top-level CMakeLists after VornSettings.cmake. A setting that only a
# development or test build may have gets one more block below: a condition and the reason,
# naming the setting, as a whole sentence.

string(TOUPPER "${CMAKE_BUILD_TYPE}" _vorn_build_type)
if(NOT _vorn_build_type MATCHES "^(RELEASE|MINSIZEREL)$")
  return()
endif()

# The reasons are kept as text, one line each, not as a CMake list: a list would split a reason
# at each of its semicolons.
set(_vorn_refusals "")
function(_vorn_refuse reason)
  set(_vorn_refusals "${_vorn_refusals}\n  - ${reason}" PARENT_SCOPE)
endfunction()

if(NOT VORN_EXTRA_CA STREQUAL "")
  _vorn_refuse("VORN_EXTRA_CA: a release build trusts no extra certificate; leave it empty.")
endif()
if(VORN_AUTOMATION)
  _vorn_refuse("VORN_AUTOMATION: a release build cannot be driven by WebDriver; set it OFF.")
endif()
if(VORN_DEVELOPER_TOOLS)
  _vorn_refuse("VORN_DEVELOPER_TOOLS: a release build keeps the web view's inspector off; \
set it OFF.")
endif()
if(NOT VORN_EXTRA_ASSETS STREQUAL "")
  _vorn_refuse("VORN_EXTRA_ASSETS: a release build embeds only the page folder; leave it empty.")
endif()
if(NOT VORN_SUPABASE_CONFIG STREQUAL "")
  _vorn_refuse("VORN_SUPABASE_CONFIG: a release build embeds webapp/supabase-config.js, not a \
sandbox or test configuration; leave it empty.")
endif()
if(VORN_LIVE_PAGES)
  _vorn_refuse("VORN_LIVE_PAGES: a release build serves the pages it embeds, not the page folder \
on disk; set it OFF.")
endif()

# The authentication settings that the build embeds: the page folder's own.
set(_vorn_auth_config "${PROJECT_SOURCE_DIR}/webapp/supabase-config.js")
if(NOT EXISTS "${_vorn_auth_config}")
  _vorn_refuse("webapp/supabase-config.js is missing: copy webapp/supabase-config.example.js to \
it and fill in your project's url and anonKey.")
else()
  file(READ "${_vorn_auth_config}" _vorn_auth_text)
  if(NOT _vorn_auth_text MATCHES "url[ \t\r\n]*:[ \t\r\n]*['\"`]([^'\"`]*)['\"`]")
    _vorn_refuse("webapp/supabase-config.js names no url.")
  else()
    set(_vorn_auth_url "${CMAKE_MATCH_1}")
    if(NOT _vorn_auth_url MATCHES "^https://[^/]")
      _vorn_refuse("webapp/supabase-config.js: the auth address \"${_vorn_auth_url}\" is not an \
https: address.")
    endif()
  endif()
  if(_vorn_auth_text MATCHES "your-project-ref|your-anon-public-key")
    _vorn_refuse("webapp/supabase-config.js still holds the placeholders of \
supabase-config.example.js.")
  endif()
endif()

if(_vorn_refusals)
  message(FATAL_ERROR "This ${CMAKE_BUILD_TYPE} build refuses settings that only a development "
                      "or test build may have:${_vorn_refusals}")
endif()
