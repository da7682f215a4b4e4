# The local test build's account statement keys: two RSA-3072 pairs made at
# configure time into the build folder. The public halves are compiled into
# the agent; the private halves stay in the build folder for the store double
# and the tests, never committed, never installed.
set(NEXORY_STORE_KEYS_DIR "${PROJECT_BINARY_DIR}/store-keys")
file(MAKE_DIRECTORY "${NEXORY_STORE_KEYS_DIR}")
find_program(NEXORY_OPENSSL openssl REQUIRED)

foreach(key statement legacy)
  set(private "${NEXORY_STORE_KEYS_DIR}/${key}-private.pem")
  set(public "${NEXORY_STORE_KEYS_DIR}/${key}-public.pem")
  if(NOT EXISTS "${public}")
    execute_process(
      COMMAND "${NEXORY_OPENSSL}" genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out "${private}"
      RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND "${NEXORY_OPENSSL}" pkey -in "${private}" -pubout -out "${public}"
      RESULT_VARIABLE exported OUTPUT_QUIET ERROR_QUIET)
    if(NOT made EQUAL 0 OR NOT exported EQUAL 0)
      message(FATAL_ERROR "could not make the ${key} statement key")
    endif()
  endif()
  file(READ "${public}" NEXORY_${key}_PUBLIC_PEM)
endforeach()

configure_file("${PROJECT_SOURCE_DIR}/cmake/store_keys.h.in" "${PROJECT_BINARY_DIR}/generated/store_keys.h" @ONLY)
