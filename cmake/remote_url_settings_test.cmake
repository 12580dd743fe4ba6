# Runs the build-time settings' check of VORN_REMOTE_URL over a table of addresses: each is taken
# as it is, refused with a message that names the form to write instead, or, where no such form
# exists, refused for its shape.
# Expects SETTINGS (VornSettings.cmake).
set(cases
  # address | the canonical form named in the refusal, "ok", or "shape" (no form to name)
  "https://app.example.com|ok"
  "https://127.0.0.1:47443|ok"
  "https://app.example.com:8443|ok"
  "https://App.Example.com|https://app.example.com"
  "https://app.example.com:443|https://app.example.com"
  "https://APP.example.com:0443|https://app.example.com"
  "https://app.example.com:08443|https://app.example.com:8443"
  "https://app.example.com/|https://app.example.com"
  "https://127.0.0.1:47443//|https://127.0.0.1:47443"
  "HTTPS://App.Example.com:443/|https://app.example.com"
  "https://app.example.com/app|shape"
  "http://app.example.com|shape"
  "https://app.example.com?x=1|shape")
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
  elseif(expected STREQUAL "shape")
    if(NOT error MATCHES "must be \"https://\" followed by a host")
      message(FATAL_ERROR "${address}: not refused for its shape: ${error}")
    endif()
  elseif(NOT error MATCHES "must be written as [^\"]*\"${expected}\" \\(")
    message(FATAL_ERROR "${address}: the refusal does not name ${expected}: ${error}")
  endif()
endforeach()
