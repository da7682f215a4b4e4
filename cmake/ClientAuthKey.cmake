# The client authentication key (32 bytes, shared with the store) is a build
# setting, never a text in the sources. NEXORY_CLIENT_AUTH_KEY_FILE names a
# file holding it as 64 hexadecimal characters; when unset, the local test
# build makes one at configure time in its build folder, where the store
# double reads it too. The generated header is the agent's only copy.
set(NEXORY_CLIENT_AUTH_KEY_FILE "" CACHE FILEPATH "File with the 32-byte client authentication key in hexadecimal")
set(client_auth_key_file "${NEXORY_CLIENT_AUTH_KEY_FILE}")
if(client_auth_key_file STREQUAL "")
  set(client_auth_key_file "${PROJECT_BINARY_DIR}/store-keys/client-auth.key")
  if(NOT EXISTS "${client_auth_key_file}")
    find_program(NEXORY_OPENSSL openssl REQUIRED)
    file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/store-keys")
    execute_process(COMMAND "${NEXORY_OPENSSL}" rand -hex 32
      OUTPUT_FILE "${client_auth_key_file}" RESULT_VARIABLE made ERROR_QUIET)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "could not make the client authentication key")
    endif()
  endif()
endif()
file(READ "${client_auth_key_file}" client_auth_key_hex)
string(STRIP "${client_auth_key_hex}" client_auth_key_hex)
string(TOLOWER "${client_auth_key_hex}" client_auth_key_hex)
string(LENGTH "${client_auth_key_hex}" client_auth_key_length)
if(NOT client_auth_key_length EQUAL 64 OR NOT client_auth_key_hex MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "${client_auth_key_file} must hold 64 hexadecimal characters")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," NEXORY_CLIENT_AUTH_KEY_BYTES "${client_auth_key_hex}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/client_auth_key_setting.h.in"
  "${PROJECT_BINARY_DIR}/generated/client_auth_key_setting.h" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${client_auth_key_file}")
