# Build-time settings of the application: the remote web application's address and the
# certificate that a loopback demo or test build may trust for it.

set(VORN_REMOTE_URL "" CACHE STRING
    "HTTPS root address of the remote web application (host and optional port, no path)")
set(VORN_EXTRA_CA "" CACHE FILEPATH
    "PEM certificate trusted for the remote host; only accepted for a loopback host")
set(VORN_SUPABASE_CONFIG "" CACHE FILEPATH
    "supabase-config.js to embed instead of webapp/supabase-config.js (sandbox and test builds)")
set(VORN_EXTRA_ASSETS "" CACHE PATH
    "A folder whose files join the embedded assets (test fixtures); empty for a release build")
option(VORN_AUTOMATION "Let WebKit's WebDriver drive the application (test builds only)" OFF)
option(VORN_DEVELOPER_TOOLS
       "Enable the web view's inspector and View > Toggle Developer Tools (development builds only)"
       OFF)

if(VORN_REMOTE_URL STREQUAL "")
  message(FATAL_ERROR
    "VORN_REMOTE_URL is not set: give the remote web application's address, for instance "
    "-DVORN_REMOTE_URL=https://app.example.com (the presets other than \"release\" set one)")
endif()
# A spelling that only differs from an address Vorn takes (trailing "/", an upper-case scheme or
# host, the default port) is refused naming the form to write; any other shape is refused as such.
string(REGEX REPLACE "/+$" "" _vorn_candidate "${VORN_REMOTE_URL}")
string(REGEX REPLACE "^[Hh][Tt][Tt][Pp][Ss]://" "https://" _vorn_candidate "${_vorn_candidate}")
if(NOT _vorn_candidate MATCHES "^https://([A-Za-z0-9._~-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?$")
  message(FATAL_ERROR
    "VORN_REMOTE_URL must be \"https://\" followed by a host and an optional port, "
    "with no path and no trailing \"/\"; got \"${VORN_REMOTE_URL}\"")
endif()
set(VORN_REMOTE_HOST "${CMAKE_MATCH_1}")
# The bridge is given to the pages whose origin equals this address, as the web view reports it:
# a lower-case host and no default port.
set(_vorn_port "${CMAKE_MATCH_2}")
string(REGEX REPLACE "^:0+([0-9])" ":\\1" _vorn_port "${_vorn_port}")
if(_vorn_port STREQUAL ":443")
  set(_vorn_port "")
endif()
string(TOLOWER "${VORN_REMOTE_HOST}" _vorn_host)
set(_vorn_canonical "https://${_vorn_host}${_vorn_port}")
if(NOT VORN_REMOTE_URL STREQUAL _vorn_canonical)
  message(FATAL_ERROR
    "VORN_REMOTE_URL must be written as the origin that the web view reports for it: "
    "\"${_vorn_canonical}\" (lower-case, no default port, no trailing \"/\"); "
    "got \"${VORN_REMOTE_URL}\"")
endif()
set(VORN_REMOTE_HOST "${_vorn_host}")
# The web view never connects to the ports of other kinds of service (the Fetch Standard's bad
# ports, which shell/core/navigation/restricted_port.cpp lists too): on one of them the window
# stays blank.
set(_vorn_restricted_ports
    0 1 7 9 11 13 15 17 19 20 21 22 23 25 37 42 43 53 69 77 79 87 95 101 102 103 104 109 110 111
    113 115 117 119 123 135 137 139 143 161 179 389 427 465 512 513 514 515 526 530 531 532 540
    548 554 556 563 587 601 636 989 990 993 995 1719 1720 1723 2049 3659 4045 4190 5060 5061 6000
    6566 6665 6666 6667 6668 6669 6679 6697 10080)
string(REGEX REPLACE "^:" "" _vorn_port_number "${_vorn_port}")
list(FIND _vorn_restricted_ports "${_vorn_port_number}" _vorn_restricted_index)
if(NOT _vorn_port_number STREQUAL "" AND NOT _vorn_restricted_index EQUAL -1)
  message(FATAL_ERROR
    "VORN_REMOTE_URL names port ${_vorn_port_number}, which the web view never connects to (it "
    "belongs to another kind of service than the web); serve the remote application on another "
    "port; got \"${VORN_REMOTE_URL}\"")
endif()

if(VORN_EXTRA_CA)
  if(NOT VORN_REMOTE_HOST MATCHES "^(127\\.0\\.0\\.1|localhost)$")
    message(FATAL_ERROR
      "VORN_EXTRA_CA is only accepted for a loopback remote address (127.0.0.1, localhost); "
      "the remote host is \"${VORN_REMOTE_HOST}\"")
  endif()
  if(NOT EXISTS "${VORN_EXTRA_CA}")
    message(FATAL_ERROR "VORN_EXTRA_CA names \"${VORN_EXTRA_CA}\", which does not exist")
  endif()
  file(READ "${VORN_EXTRA_CA}" VORN_EXTRA_CA_PEM)
  if(NOT VORN_EXTRA_CA_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "VORN_EXTRA_CA (\"${VORN_EXTRA_CA}\") holds no PEM certificate")
  endif()
else()
  set(VORN_EXTRA_CA_PEM "")
endif()

option(VORN_LIVE_PAGES
       "Serve the pages from the page folder on disk and reload the window when they change (development builds only)"
       OFF)

