# Runs vorn_assetgen twice over a small fixture (a dot-file, a subfolder, an overriding second
# root and a define) and checks that the output names every key once, in bytewise order, holds no
# absolute path, does not change between runs and is not rewritten when nothing changed.
# Expects ASSETGEN (the tool) and WORK_DIR (a scratch folder).
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/pages/index.html" "<a href=\"@VORN_REMOTE_URL@\">start</a>")
file(WRITE "${WORK_DIR}/pages/.gitignore.auth" "supabase-config.js\n")
file(WRITE "${WORK_DIR}/pages/examples/README.md" "# Examples\n")
file(WRITE "${WORK_DIR}/pages/Z.js" "upper case sorts first\n")
file(WRITE "${WORK_DIR}/extra/index.html" "override @VORN_REMOTE_URL@")
file(WRITE "${WORK_DIR}/extra/vendor/supabase.js" "export {};\n")

function(run_tool out)
  execute_process(
    COMMAND "${ASSETGEN}" --out "${out}" --define VORN_REMOTE_URL=https://remote.test
            --root "${WORK_DIR}/pages" --root "${WORK_DIR}/extra"
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "vorn_assetgen failed (${result}): ${error}")
  endif()
endfunction()

run_tool("${WORK_DIR}/first/assets.cpp")
run_tool("${WORK_DIR}/second/assets.cpp")
file(READ "${WORK_DIR}/first/assets.cpp" first)
file(READ "${WORK_DIR}/second/assets.cpp" second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "two runs over the same folders gave different output")
endif()

string(REGEX MATCHALL "std::string_view\\(\"[^\"]*\"" keys "${first}")
set(expected_keys
    "std::string_view(\"/.gitignore.auth\""
    "std::string_view(\"/Z.js\""
    "std::string_view(\"/examples/README.md\""
    "std::string_view(\"/index.html\""
    "std::string_view(\"/vendor/supabase.js\"")
if(NOT keys STREQUAL expected_keys)
  message(FATAL_ERROR "unexpected keys or order: ${keys}")
endif()
if(first MATCHES "${WORK_DIR}")
  message(FATAL_ERROR "the output holds an absolute path")
endif()

# An unchanged run must leave the file alone, so that the build does not compile it again.
file(TIMESTAMP "${WORK_DIR}/first/assets.cpp" before "%s%f")
run_tool("${WORK_DIR}/first/assets.cpp")
file(TIMESTAMP "${WORK_DIR}/first/assets.cpp" after "%s%f")
if(NOT before STREQUAL after)
  message(FATAL_ERROR "an unchanged run rewrote the output")
endif()

# A changed define changes the output.
execute_process(
  COMMAND "${ASSETGEN}" --out "${WORK_DIR}/third/assets.cpp"
          --define VORN_REMOTE_URL=https://other.test
          --root "${WORK_DIR}/pages" --root "${WORK_DIR}/extra"
  RESULT_VARIABLE result)
file(READ "${WORK_DIR}/third/assets.cpp" third)
if(NOT result EQUAL 0 OR third STREQUAL first)
  message(FATAL_ERROR "a different define did not change the output")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
