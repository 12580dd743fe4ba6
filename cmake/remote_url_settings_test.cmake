# Runs the build-time settings' check of VORN_REMOTE_URL over a table of addresses: each is taken
# as it is, or refused with a message that names the form to write instead.
# Expects SETTINGS (VornSettings.cmake).
set(cases
  # address | the canonical form named in the refusal, or "ok"
  "https://app.example.com|ok"
  "https://127.0.0.1:47443|ok"
  "https://app.example.com:8443|ok"
  "https://App.Example.com|https://app.example.com"
  "https://app.example.com:443|https://app.example.com"
  "https://APP.example.com:0443|https://app.example.com"
  "https://app.example.com:08443|https://app.example.com:8443")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 address)
  list(GET parts 1 expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DVORN_REMOTE_URL=${address}" -P "${SETTINGS}"
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${address} was refused: ${error}")
    endif()
  elseif(result EQUAL 0)
    message(FATAL_ERROR "${address} was taken; it should be written ${expected}")
  elseif(NOT error MATCHES "\"${expected}\" \\(lower-case host, no default port\\)")
    message(FATAL_ERROR "${address}: the refusal does not name ${expected}: ${error}")
  endif()
endforeach()
