# Configure-time refusals, tested by configuring a scratch build folder of this source tree with
# the refused settings and looking for the refusal's message.
#
# Each row: test name | the message to find | the settings, separated by spaces.
set(_vorn_refusals
  "ReleaseRefusesLivePages|a Release build refuses it|-DCMAKE_BUILD_TYPE=Release -DVORN_LIVE_PAGES=ON"
)

foreach(_vorn_row IN LISTS _vorn_refusals)
  string(REPLACE "|" ";" _vorn_fields "${_vorn_row}")
  list(GET _vorn_fields 0 _vorn_name)
  list(GET _vorn_fields 1 _vorn_message)
  list(GET _vorn_fields 2 _vorn_settings)
  separate_arguments(_vorn_settings UNIX_COMMAND "${_vorn_settings}")
  set(_vorn_scratch "${CMAKE_BINARY_DIR}/configure-tests/${_vorn_name}")
  add_test(NAME "Configure.${_vorn_name}"
           COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${_vorn_scratch}"
                   -G "${CMAKE_GENERATOR}" ${_vorn_settings})
  # The output decides alone: the configure must fail, and with this message.
  set_tests_properties("Configure.${_vorn_name}" PROPERTIES
                       PASS_REGULAR_EXPRESSION "${_vorn_message}"
                       FAIL_REGULAR_EXPRESSION "Configuring done|Generating done")
endforeach()
