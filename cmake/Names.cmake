# The names of this build (the local test configuration by default), written
# once into the generated header common/names/names.h with the version of
# project(): the programs and the tests take them from there.
set(NEXORY_AGENT_SERVICE "TorvaNexoryTestAgent" CACHE STRING "Service name of the agent")
set(NEXORY_UPDATER_SERVICE "TorvaNexoryTestUpdater" CACHE STRING "Service name of the updater")
set(NEXORY_AGENT_PIPE "store.torva.nexory.localtest.agent" CACHE STRING "Name of the agent's local pipe")
set(NEXORY_SETUP_ID "{7C2D9A41-3E58-4B07-9F16-A2C4D8E05B93}" CACHE STRING "Identifier of the setup's uninstall key")
foreach(name NEXORY_AGENT_SERVICE NEXORY_UPDATER_SERVICE NEXORY_AGENT_PIPE NEXORY_SETUP_ID)
  if("${${name}}" STREQUAL "" OR "${${name}}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${name} must be a non-empty text without quotes or backslashes")
  endif()
endforeach()
# The store's hosts that are test hosts in this build (the store double's,
# served on this computer): their answers on this computer or its network are
# expected, not a redirection. Empty in a release build.
set(NEXORY_TEST_STORE_HOSTS "store.nexory.localtest" CACHE STRING
    "Store hosts, separated by spaces, that resolve to this computer or its network on purpose")
if(NEXORY_TEST_STORE_HOSTS MATCHES "[\"\\\\]")
  message(FATAL_ERROR "NEXORY_TEST_STORE_HOSTS must be host names without quotes or backslashes")
endif()
configure_file("${PROJECT_SOURCE_DIR}/common/names/names.h.in"
               "${PROJECT_BINARY_DIR}/generated/common/names/names.h" @ONLY)
