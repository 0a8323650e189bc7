# ZN_CONTAINER_KEY: optional build-time override of the scrambled container's key.
# Empty keeps the default of fs/container_key.h.
set(ZN_CONTAINER_KEY "" CACHE STRING "Scrambled container key: exactly 13 printable ASCII characters (empty: default)")
if(NOT ZN_CONTAINER_KEY STREQUAL "")
  string(LENGTH "${ZN_CONTAINER_KEY}" zn_key_length)
  if(NOT zn_key_length EQUAL 13 OR NOT ZN_CONTAINER_KEY MATCHES "^[ -~]+$")
    message(FATAL_ERROR "ZN_CONTAINER_KEY must be exactly 13 printable ASCII characters")
  endif()
  # Written as hex escapes so quotes and backslashes in the key need no quoting.
  string(HEX "${ZN_CONTAINER_KEY}" zn_key_hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" zn_key_escaped "${zn_key_hex}")
  set(zn_key_dir ${CMAKE_BINARY_DIR}/generated)
  file(WRITE ${zn_key_dir}/zn_container_key_override.h.tmp
       "// Generated from the CMake cache variable ZN_CONTAINER_KEY.\n#pragma once\n#define ZN_CONTAINER_KEY \"${zn_key_escaped}\"\n")
  file(COPY_FILE ${zn_key_dir}/zn_container_key_override.h.tmp ${zn_key_dir}/zn_container_key_override.h ONLY_IF_DIFFERENT)
  target_include_directories(zanth_engine PUBLIC ${zn_key_dir})
  target_compile_definitions(zanth_engine PUBLIC ZN_CONTAINER_KEY_OVERRIDE=1)
endif()
